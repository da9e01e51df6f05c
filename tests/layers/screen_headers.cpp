// The browse screens' headers (state, actions and the entry point of their drawing) take in no
// toolkit: a file that holds a screen's state compiles without ImGui.
#include "browse/explore_screen.h"
#include "browse/fs_tree.h"
#include "browse/preview.h"
#include "browse/single_file_screen.h"

#ifdef IMGUI_VERSION
#error "a browse screen's header takes in ImGui"
#endif
