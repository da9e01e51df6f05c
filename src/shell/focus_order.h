// Tab and Shift+Tab move the keyboard focus through the window's fields and buttons in the order
// they are drawn, with the toolkit's focus ring on the one that has it (the toolkit's own Tab
// reaches text fields only). Each kit widget reports itself as a stop; the move is worked out at
// the first stop of the next frame from the stops of the frame in which Tab was pressed.
#pragma once

#include <imgui.h>

namespace bvd::ui {

// A text field, before it is drawn: true when Tab brought the focus to it (the caller then asks
// the toolkit to activate it).
bool tab_wants_field(ImGuiID id);
// After any stop's item (a button or a field): records it, and gives a button the focus when Tab
// brought it there. Space or Enter then presses it.
void tab_stop(ImGuiID id);
// True in the frame Enter is pressed on the button that has the keyboard focus (Space is the
// toolkit's own).
bool entered_on(ImGuiID id);

}  // namespace bvd::ui
