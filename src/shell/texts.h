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

}  // namespace bvd::texts
