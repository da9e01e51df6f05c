#include "shell/os_error_text.h"

#include <cerrno>
#include <system_error>

namespace bvd {
namespace {

struct Reason {
    int err;
    std::string_view text;
};

// The values a user meets when opening or saving a file.
constexpr Reason REASONS[] = {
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
    {ENFILE, "el sistema tiene demasiados archivos abiertos."},
    {EXDEV, "no se puede mover entre discos distintos."},
    {ETXTBSY, "el archivo está en uso."},
    {EBUSY, "el archivo o el disco está en uso."},
    {ELOOP, "la ruta tiene demasiados enlaces simbólicos."},
    {EFBIG, "el archivo es demasiado grande para ese disco."},
    {ENOMEM, "no hay memoria suficiente."},
    {ENXIO, "el dispositivo no está disponible."},
    {ENODEV, "el dispositivo no está disponible."},
    {ESTALE, "el archivo ya no está disponible en ese disco de red."},
    {ENOTSUP, "ese disco no permite la operación."},
    {EINVAL, "el sistema no acepta ese nombre o esa operación."},
};

}  // namespace

std::string spanish_errno_text(int err) {
    for (const Reason& r : REASONS)
        if (r.err == err) return std::string(r.text);
    return std::system_category().message(err);
}

std::string spanish_os_text(std::string_view os_text) {
    // The library keeps only the text of an errno value, in the system's words, which are the
    // same words this process gets for the same value.
    for (const Reason& r : REASONS)
        if (os_text == std::system_category().message(r.err)) return std::string(r.text);
    return std::string(os_text);
}

std::string open_failed_message(const VaultError& error) {
    if (error.kind != VaultErrorKind::Io) return std::string(OPEN_FAILED_PREFIX) + error.display();
    return std::string(OPEN_FAILED_PREFIX) + spanish_os_text(error.detail);
}

std::string save_failed_message(const VaultError& error) {
    if (error.kind != VaultErrorKind::Io) return std::string(SAVE_FAILED_PREFIX) + error.display();
    if (error.detail == OUTPUT_IS_INPUT_TEXT) return std::string(SAVE_ONTO_CONTAINER);
    return std::string(SAVE_FAILED_PREFIX) + spanish_os_text(error.detail);
}

}  // namespace bvd
