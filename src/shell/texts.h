// Every sentence the window shows, in one place so they can be read and reviewed together.
// Labels that carry an ImGui id keep it after "##"; sentences that end in a reason are prefixes.
#pragma once

namespace bvd::texts {

// --- The window: title, header, tabs ---

// --- Status rows and error sentences (the kit) ---

// --- Un archivo ---

// --- Explorar and the drives tree ---

// --- Preview panes ---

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
