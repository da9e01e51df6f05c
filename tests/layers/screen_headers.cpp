// The screens' headers (state, actions and the entry point of their drawing) take in no
// toolkit: a file that holds a screen's state compiles without ImGui.
#include "browse/explore_screen.h"
#include "browse/fs_tree.h"
#include "browse/preview.h"
#include "browse/single_file_screen.h"
#include "folder/folder_preview.h"
#include "folder/folder_screen.h"
#include "folder/folder_tree.h"

#ifdef IMGUI_VERSION
#error "a screen's header takes in ImGui"
#endif
