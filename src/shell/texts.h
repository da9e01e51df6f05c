// Every sentence the window shows, in one place so they can be read and reviewed together.
// Labels that carry an ImGui id keep it after "##"; sentences that end in a reason are prefixes.
#pragma once

namespace bvd::texts {

// --- The window: title, header, tabs ---

inline constexpr char WINDOW_TITLE[] = "Brimvolder — Descifrador";
inline constexpr char HEADER_NAME[] = "Brimvolder";
inline constexpr char HEADER_TAGLINE[] = "Descifrador portable";
inline constexpr char TAB_EXPLORE[] = "Explorar";
inline constexpr char TAB_DROP[] = "Arrastrar";
inline constexpr char TAB_SINGLE_FILE[] = "Un archivo";
inline constexpr char TAB_PROTECTED_FOLDER[] = "Carpeta protegida";
// The title of the dialog that picks a container.
inline constexpr char OPEN_DIALOG_TITLE[] = "Brimvolder";

// --- Status rows and error sentences (the kit) ---

inline constexpr char PASSPHRASE_HINT[] = "Contraseña";
inline constexpr char WRONG_PASSPHRASE[] = "Contraseña incorrecta.";
inline constexpr char NOT_FOUND[] = "No encontramos el archivo o la carpeta.";
// Followed by the library's or the system's own text.
inline constexpr char SOMETHING_WENT_WRONG[] = "Algo salió mal: ";
inline constexpr char ERROR_MARK[] = "✕ ";
inline constexpr char SAVED[] = "✓ Guardado";
inline constexpr char SHOW_SAVED[] = "Mostrar";
inline constexpr char OPEN_FAILED[] = "No se pudo abrir: ";
inline constexpr char SAVE_FAILED[] = "No se pudo guardar: ";
// The same words on every screen that can be pointed at the container it decrypts.
inline constexpr char SAVE_ONTO_CONTAINER[] = "No se pudo guardar: ese archivo es el contenedor cifrado.";

// A running task: the line under its progress bar ("12.0 MiB de 2.0 GiB · 85.2 MiB/s · quedan 14 s"),
// and the line while its total is unknown ("Cancelar" is TASK_CANCEL, with Explorar's texts).
inline constexpr char TASK_OF[] = " de ";
inline constexpr char TASK_PER_SECOND[] = "/s";
inline constexpr char TASK_LEFT[] = "quedan ";
inline constexpr char TASK_CHECKING_PASSPHRASE[] = "Comprobando la contraseña…";
inline constexpr char TASK_DECRYPTING[] = "Descifrando…";
inline constexpr char TASK_EXTRACTING[] = "Extrayendo…";

// What a save dialog proposes when the stored name leaves nothing usable: a whole decrypted
// container, a file taken out of a protected folder.
inline constexpr char DECRYPTED_SAVE_NAME[] = "archivo-descifrado";
inline constexpr char EXTRACTED_SAVE_NAME[] = "archivo-extraido";

// Reasons after "No se pudo abrir: " / "No se pudo guardar: ", by errno value.
inline constexpr char REASON_NO_ENTRY[] = "no existe el archivo o la carpeta.";
inline constexpr char REASON_NO_PERMISSION[] = "no hay permiso para hacerlo.";
inline constexpr char REASON_NOT_PERMITTED[] = "el sistema no permite la operación.";
inline constexpr char REASON_NO_SPACE[] = "no queda espacio en el disco.";
inline constexpr char REASON_QUOTA[] = "se llenó tu cuota de espacio en el disco.";
inline constexpr char REASON_READ_ONLY[] = "el disco es de solo lectura.";
inline constexpr char REASON_EXISTS[] = "ya existe un archivo con ese nombre.";
inline constexpr char REASON_IS_FOLDER[] = "es una carpeta, no un archivo.";
inline constexpr char REASON_NOT_FOLDER[] = "una parte de la ruta no es una carpeta.";
inline constexpr char REASON_NAME_TOO_LONG[] = "el nombre o la ruta es demasiado largo.";
inline constexpr char REASON_IO[] = "falló la lectura o escritura en el disco.";
inline constexpr char REASON_PROCESS_FILES[] = "el programa tiene demasiados archivos abiertos.";
inline constexpr char REASON_SYSTEM_FILES[] = "el sistema tiene demasiados archivos abiertos.";
inline constexpr char REASON_CROSS_DEVICE[] = "no se puede mover entre discos distintos.";
inline constexpr char REASON_FILE_BUSY[] = "el archivo está en uso.";
inline constexpr char REASON_BUSY[] = "el archivo o el disco está en uso.";
inline constexpr char REASON_LINK_LOOP[] = "la ruta tiene demasiados enlaces simbólicos.";
inline constexpr char REASON_FILE_TOO_BIG[] = "el archivo es demasiado grande para ese disco.";
inline constexpr char REASON_NO_MEMORY[] = "no hay memoria suficiente.";
inline constexpr char REASON_NO_DEVICE[] = "el dispositivo no está disponible.";
inline constexpr char REASON_STALE[] = "el archivo ya no está disponible en ese disco de red.";
inline constexpr char REASON_NOT_SUPPORTED[] = "ese disco no permite la operación.";
inline constexpr char REASON_INVALID[] = "el sistema no acepta ese nombre o esa operación.";
// Not an errno value: a save chosen onto a pipe, a socket or a device, which is never opened.
inline constexpr char REASON_NOT_A_FILE[] = "es una tubería, un socket o un dispositivo, no un archivo.";
// After "Algo salió mal: " for a failure of the program itself that no system error stands for.
inline constexpr char REASON_UNEXPECTED[] = "ocurrió un error inesperado en el programa.";

// --- Un archivo ---

inline constexpr char SINGLE_STEP_CHOOSE[] = "Arrastrá un archivo .bvd o elegilo";
inline constexpr char SINGLE_DROP_HERE[] = "Soltá el archivo aquí";
inline constexpr char SINGLE_NO_FILE[] = "Ningún archivo elegido";
inline constexpr char SINGLE_CHOOSE_FILE[] = "Elegir archivo…";
inline constexpr char SINGLE_STEP_DECRYPT[] = "Contraseña y descifrar";
inline constexpr char SINGLE_DECRYPT[] = "Descifrar";
// Refused before anything else is asked: a folder, or a file that is no container.
inline constexpr char SINGLE_IS_FOLDER[] = "Eso es una carpeta: elegí un archivo .bvd.";
inline constexpr char SINGLE_NOT_CONTAINER[] = "Ese archivo no es un archivo cifrado .bvd.";

// --- Explorar and the drives tree ---

inline constexpr char TREE_HEADING[] = "UNIDADES Y CARPETAS";
inline constexpr char TREE_LISTING[] = "…";  // a folder still being read
inline constexpr char EXPLORE_PICK_HINT[] = "Elegí un archivo .bvd del árbol";
inline constexpr char EXPLORE_OPEN[] = "Abrir";
inline constexpr char EXPLORE_EXTRACT[] = "Extraer";
inline constexpr char TASK_CANCEL[] = "Cancelar";
inline constexpr char EXPLORE_TOO_LARGE[] =
    "Algo salió mal: el contenido descifrado no entra en la memoria libre de esta computadora.";

// --- Preview panes ---

inline constexpr char PREVIEW_NOT_TEXT[] = "No es texto legible.";
inline constexpr char PREVIEW_NOT_IMAGE[] = "No se pudo decodificar la imagen.";
inline constexpr char PREVIEW_IMAGE_TOO_LARGE[] = "La imagen es demasiado grande para la vista previa — extraela para abrirla.";
inline constexpr char PREVIEW_READ_FAILED[] = "No se pudo leer el archivo.";
inline constexpr char PREVIEW_LOADING[] = "…";  // a preview still being read
// "Sin vista previa para .<extension> — extraelo para abrirlo."
inline constexpr char PREVIEW_UNSUPPORTED_BEFORE[] = "Sin vista previa para .";
inline constexpr char PREVIEW_UNSUPPORTED_AFTER[] = " — extraelo para abrirlo.";

// --- Carpeta protegida ---

inline constexpr char FOLDER_STEP_CHOOSE[] = "Elegí la carpeta o el USB protegido";
inline constexpr char FOLDER_CHOOSE_FOLDER[] = "Elegir carpeta…";
inline constexpr char FOLDER_STEP_UNLOCK[] = "Contraseña y abrir";
inline constexpr char FOLDER_PASSPHRASE_FIELD[] = "##folder-passphrase";
inline constexpr char FOLDER_OPEN[] = "Abrir";
inline constexpr char FOLDER_FILES_HEADING[] = "ARCHIVOS";
inline constexpr char FOLDER_PICK_HINT[] = "Elegí un archivo para previsualizarlo";
inline constexpr char FOLDER_EXTRACT[] = "Extraer";
inline constexpr char FOLDER_FILE_OPEN_FAILED[] = "No se pudo abrir el archivo.";
// Follows "No se pudo guardar: " when the chosen destination is one of the store's own files.
inline constexpr char FOLDER_DESTINATION_IN_STORE[] = "ese archivo es parte de la carpeta protegida.";

}  // namespace bvd::texts
