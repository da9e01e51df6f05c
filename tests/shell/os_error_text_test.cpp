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
    };
    for (const auto& c : cases) {
        EXPECT_EQ(spanish_errno_text(c.err), c.spanish) << c.err;
        // What the library keeps is strerror's text: it is recognised as the same value.
        EXPECT_EQ(spanish_os_text(std::strerror(c.err)), c.spanish) << std::strerror(c.err);
        EXPECT_EQ(save_failed_message(VaultError::io_errno(c.err)), std::string("No se pudo guardar: ") + c.spanish);
        EXPECT_EQ(open_failed_message(VaultError::io_errno(c.err)), std::string("No se pudo abrir: ") + c.spanish);
    }
}

TEST(SpanishOsText, AnythingElseKeepsTheSystemsOrTheLibrarysWords) {
    // A value outside the table: the system's text rather than nothing.
    EXPECT_EQ(spanish_errno_text(EHOSTUNREACH), std::strerror(EHOSTUNREACH));
    EXPECT_EQ(spanish_os_text(std::strerror(EHOSTUNREACH)), std::strerror(EHOSTUNREACH));
    // Texts that are not a system's: unchanged, a near miss included.
    EXPECT_EQ(spanish_os_text("unexpected end of file"), "unexpected end of file");
    EXPECT_EQ(spanish_os_text("No such file or directory (2)"), "No such file or directory (2)");
    EXPECT_EQ(spanish_os_text(""), "");

    // The library refusing to write over the container reads the same on every screen.
    EXPECT_EQ(save_failed_message(VaultError::io(OUTPUT_IS_INPUT_TEXT)), SAVE_ONTO_CONTAINER);
    // A library error that is not the system's keeps its own text.
    EXPECT_EQ(save_failed_message(VaultError::format("x")), "No se pudo guardar: bad container format: x");
}

}  // namespace
}  // namespace bvd
