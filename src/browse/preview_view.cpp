// Drawing of a preview: a picture at its fitted size, a text through its line layout, a sentence.
#include "browse/preview_view.h"

#include <algorithm>
#include <cstdint>

#include "shell/long_text.h"
#include "shell/probe.h"
#include "shell/status.h"
#include "shell/text_layout.h"
#include "shell/theme.h"

namespace bvd {
namespace {

// Draws whichever of the three kinds of content a preview holds, using Dear ImGui. show_preview
// sets the indent and then passes control to one drawing helper, which places its content at the
// cursor left there. Pictures are sized by preview_image_draw_size from the width still available
// after the indent.
constexpr float INDENT = 16.0f;

ImVec2 texture_size(const TextureHandle& texture) {
    return {static_cast<float>(texture.width()), static_cast<float>(texture.height())};
}

void draw_image(const PreviewContent::Image& image) {
    const ImVec2 size = preview_image_draw_size(texture_size(image.texture), ImGui::GetContentRegionAvail().x);
    // The dummy reserves the layout space and supplies the rectangle; painting through the draw
    // list adds no item, so the probe below still sees the dummy as the last one.
    ImGui::Dummy(size);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    auto texture = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(image.texture.id()));
    ImGui::GetWindowDrawList()->AddImageRounded(texture, min, max, {0, 0}, {1, 1}, IM_COL32_WHITE, 8.0f);
    ui::probe_last_item(image.name);
}

// A message can quote a name (the extension of a name without a dot is the whole name).
void draw_message(std::string_view text) {
    ImGui::PushTextWrapPos(0.0f);
    ui::label(shorten_middle(text, MESSAGE_CHARS_SHOWN), 13, ui::MUTED);
    ImGui::PopTextWrapPos();
}

void draw_text(PreviewContent::Text& text) { text.lines.draw(text.text, ui::font(ui::Face::Mono, 12.5f), ui::TEXT); }

}  // namespace

ImVec2 preview_image_draw_size(ImVec2 texture_size, float available_width) {
    if (texture_size.x <= 0 || texture_size.y <= 0) return {0, 0};
    // A 2000 by 1000 texture with 624 points available gets a limit of 600 and a scale of 0.3, so
    // it is drawn at 600 by 300.
    const float limit = std::max(available_width - 24.0f, 80.0f);
    const float scale = std::min(limit / texture_size.x, 1.0f);
    return {texture_size.x * scale, texture_size.y * scale};
}

void show_preview(PreviewContent& content, bool spaced_message_style) {
    ImGui::Dummy({0, 2});
    ImGui::Dummy({INDENT, 0});
    ImGui::SameLine(0, 0);
    if (const auto* image = content.image()) {
        draw_image(*image);
    } else if (auto* text = std::get_if<PreviewContent::Text>(&content.value)) {
        draw_text(*text);
    } else if (const auto* msg = content.message()) {
        if (spaced_message_style) {
            // The group keeps the indent for both items; without it the message would start back
            // at the left edge after the spacer.
            ImGui::BeginGroup();
            ImGui::Dummy({0, 20});
            draw_message(msg->text);
            ImGui::EndGroup();
        } else {
            draw_message(msg->text);
        }
    }
}

}  // namespace bvd
