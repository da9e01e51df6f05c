// Placeholder until the protected-folder screens land.
#include "folder/folder_screen.h"

namespace bvd {

void FolderScreen::show_unlock_screen() {}
void FolderScreen::show_browser() {}

}  // namespace bvd
