// A running task under its action: a thin bar with bytes done of the total, the speed and the time
// left, or a moving bar and a sentence while the total is unknown; and the button that cancels.
#pragma once

#include <string>
#include <string_view>

#include "shell/task.h"

namespace bvd::ui {

// "512.0 KiB", "12.5 MiB", "2.0 GiB" (binary units, one decimal; bytes below 1 KiB).
std::string binary_size_text(std::uint64_t bytes);
// "14 s", "2 min 05 s", "1 h 03 min".
std::string duration_text(double seconds);
// The line under a bar whose total is known: done "de" total, then the speed and the time left once
// there is enough to tell them by (half a second and some bytes).
std::string progress_text(const TaskProgress& progress);

// The bar and its line, `width` points wide, at the cursor; `working` is the line while the total
// is unknown.
void task_progress(const TaskProgress& progress, std::string_view working, float width);
// The height task_progress takes, with the gap after it.
float task_progress_height();
// "Cancelar", centred in the row.
bool cancel_button();

}  // namespace bvd::ui
