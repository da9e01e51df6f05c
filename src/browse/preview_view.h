// Drawing of a preview (show_preview, declared in preview.h) and the sizes it draws at.
#pragma once

#include <imgui.h>

#include "browse/preview.h"

namespace bvd {

// The size a picture is drawn at when `available_width` points remain after the 16-point indent:
// shrunk to fit (never below an 80-point limit), never enlarged.
ImVec2 preview_image_draw_size(ImVec2 texture_size, float available_width);

}  // namespace bvd
