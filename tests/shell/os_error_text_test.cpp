// The system's reasons in the sentences that quote them, in Spanish.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "shell/os_error_text.h"

namespace bvd {
namespace {

TEST(SpanishOsText, TheCommonErrnoValuesHaveOurWords) {
    const struct {
        int err;
        const char* spanish;
    } cases[] = {
        {ENOENT, "no existe el archivo o la carpeta."},
        {EACCES, "no hay permiso para hacerlo."},
        {EPERM, "el sistema no permite la operación."},
        {ENOSPC, "no queda espacio en el disco."},
        {EDQUOT, "se llenó tu cuota de espacio en el disco."},
        {EROFS, "el disco es de solo lectura."},
        {EEXIST, "ya existe un archivo con ese nombre."},
        {EISDIR, "es una carpeta, no un archivo."},
        {ENOTDIR, "una parte de la ruta no es una carpeta."},
        {ENAMETOOLONG, "el nombre o la ruta es demasiado largo."},
        {EIO, "falló la lectura o escritura en el disco."},
        {EMFILE, "el programa tiene demasiados archivos abiertos."},
        {EXDEV, "no se puede mover entre discos distintos."},
        {ETXTBSY, "el archivo está en uso."},
        {ELOOP, "la ruta tiene demasiados enlaces simbólicos."},
        {ENOMEM, "no hay memoria suficiente."},
        // Two values on Apple (a network volume gives either), one on Linux.
        {ENOTSUP, "ese disco no permite la operación."},
        {EOPNOTSUPP, "ese disco no permite la operación."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spanish_errno_text(c.err), c.spanish) << c.err;
        // The library keeps the errno value beside strerror's text: the value decides.
        EXPECT_EQ(save_failed_message(VaultError::io_errno(c.err)), std::string("No se pudo guardar: ") + c.spanish);
        EXPECT_EQ(open_failed_message(VaultError::io_errno(c.err)), std::string("No se pudo abrir: ") + c.spanish);
        // The same through an extraction's error, held as the folder holds it.
        EXPECT_EQ(save_failed_message(FsError::io_errno(c.err)), std::string("No se pudo guardar: ") + c.spanish);
        EXPECT_EQ(save_failed_message(FsError::from(VaultError::io_errno(c.err))),
                  std::string("No se pudo guardar: ") + c.spanish);
    }
}

TEST(SpanishOsText, AnythingElseKeepsTheSystemsOrTheLibrarysWords) {
    // A value outside the table: the system's text rather than nothing.
    EXPECT_EQ(spanish_errno_text(EHOSTUNREACH), std::strerror(EHOSTUNREACH));
    EXPECT_EQ(save_failed_message(VaultError::io_errno(EHOSTUNREACH)),
              std::string("No se pudo guardar: ") + std::strerror(EHOSTUNREACH));
    // Texts no errno value stands for keep the library's words, even one that reads like the
    // system's: the text is never taken for a fact.
    const char* texts[] = {"unexpected end of file", "No such file or directory (2)", "", "No such file or directory"};
    for (const char* text : texts) {
        EXPECT_EQ(save_failed_message(VaultError::io(text)), std::string("No se pudo guardar: ") + text);
        EXPECT_EQ(open_failed_message(VaultError::io(text)), std::string("No se pudo abrir: ") + text);
        EXPECT_EQ(save_failed_message(FsError::io(text)), std::string("No se pudo guardar: ") + text);
    }
    // A library error that is not the system's keeps its own text.
    EXPECT_EQ(save_failed_message(VaultError::format("x")), "No se pudo guardar: bad container format: x");
    EXPECT_EQ(save_failed_message(FsError::from(VaultError::format("x"))), "No se pudo guardar: bad container format: x");
    EXPECT_EQ(save_failed_message(FsError::of(FsErrorKind::NotFound)), "No se pudo guardar: no such file or directory");
}

// What the writer refused, in the same words on every screen, however the refusal reaches it.
TEST(SpanishOsText, EachRefusalHasOneSentence) {
    const struct {
        Refusal refusal;
        const char* sentence;
    } cases[] = {
        {Refusal::OutputIsInput, "No se pudo guardar: ese archivo es el contenedor cifrado."},
        {Refusal::OutputInStore, "No se pudo guardar: ese archivo es parte de la carpeta protegida."},
        {Refusal::Exists, "No se pudo guardar: ya existe un archivo con ese nombre."},
        {Refusal::NotAFile, "No se pudo guardar: es una tubería, un socket o un dispositivo, no un archivo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.refusal));
        EXPECT_EQ(save_failed_message(VaultError::refused(c.refusal)), c.sentence);
        EXPECT_EQ(save_failed_message(FsError::refused(c.refusal)), c.sentence);
        EXPECT_EQ(save_failed_message(FsError::from(VaultError::refused(c.refusal))), c.sentence);
        // The refusal's English text alone, with no refusal behind it, is not one.
        EXPECT_NE(save_failed_message(VaultError::io(refusal_text(c.refusal))), c.sentence);
    }
    EXPECT_EQ(save_failed_message(VaultError::refused(Refusal::OutputIsInput)), SAVE_ONTO_CONTAINER);
}

}  // namespace
}  // namespace bvd
