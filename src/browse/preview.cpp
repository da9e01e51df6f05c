#include "browse/preview.h"

#include <algorithm>
#include <array>
#include <new>

#include "browse/image_decode.h"
#include "shell/unicode_text.h"
#include "shell/probe.h"
#include "shell/status.h"
#include "shell/text_layout.h"
#include "shell/theme.h"

namespace bvd {
namespace {

constexpr std::array<std::string_view, 6> IMAGE_EXTENSIONS{"png", "jpg", "jpeg", "gif", "webp", "bmp"};
// "rs" is the whole entry; "rst" is not in the list.
constexpr std::array<std::string_view, 18> TEXT_EXTENSIONS{"txt", "md",  "csv", "json", "log", "xml",
                                                           "html", "htm", "yml", "yaml", "rs",  "ts",
                                                           "js",  "css", "ini", "toml", "sql", "sh"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view extension) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

PreviewContent message(std::string_view text) { return {PreviewContent::Message{std::string(text)}}; }

constexpr float INDENT = 16.0f;

void draw_image(const PreviewContent::Image& image) {
    const ImVec2 size = preview_image_draw_size(image.texture.size(), ImGui::GetContentRegionAvail().x);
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

TextureHandle& TextureHandle::operator=(TextureHandle&& other) noexcept {
    if (this != &other) {
        reset();
        platform_ = std::exchange(other.platform_, nullptr);
        id_ = std::exchange(other.id_, 0);
        width_ = std::exchange(other.width_, 0);
        height_ = std::exchange(other.height_, 0);
    }
    return *this;
}

void TextureHandle::reset() {
    if (platform_) platform_->destroy_texture(id_);
    platform_ = nullptr;
    id_ = 0;
    width_ = height_ = 0;
}

std::string preview_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    const std::string_view piece = dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
    return lowercase_utf8(piece);
}

PreviewKind classify_preview(std::string_view file_name) {
    std::string extension = preview_extension(file_name);
    if (listed(IMAGE_EXTENSIONS, extension)) return {PreviewKind::Kind::Image, std::move(extension)};
    if (listed(TEXT_EXTENSIONS, extension)) return {PreviewKind::Kind::Text, std::move(extension)};
    return {PreviewKind::Kind::Unsupported, std::move(extension)};
}

PreviewContent make_text_preview(std::span<const std::uint8_t> bytes) {
    // The cut is by bytes: a character split by it makes the whole preview unreadable.
    const auto head = bytes.first(std::min(bytes.size(), TEXT_PREVIEW_LIMIT));
    if (!is_valid_utf8(head)) return message(MESSAGE_NOT_TEXT);
    return {PreviewContent::Text{std::string(reinterpret_cast<const char*>(head.data()), head.size())}};
}

PreviewContent make_image_preview(Platform& platform, std::string_view texture_name,
                                  std::span<const std::uint8_t> bytes) {
    try {
        // The device cannot hold a texture past this side; a shrunk picture beats a black pane.
        const int max_side = platform.max_texture_size();
        auto decoded = decode_image(bytes, IMAGE_PIXEL_BUDGET, max_side);
        if (!decoded) {
            return message(decoded.error() == ImageFailure::TooLarge ? MESSAGE_IMAGE_TOO_LARGE : MESSAGE_NOT_IMAGE);
        }
        if (max_side > 0 && (decoded->width > max_side || decoded->height > max_side))
            *decoded = downscale_to_fit(*decoded, max_side);
        const TextureId id = platform.create_texture(decoded->width, decoded->height, decoded->pixels);
        if (id == 0) return message(MESSAGE_NOT_IMAGE);
        return {PreviewContent::Image{TextureHandle(platform, id, decoded->width, decoded->height),
                                      std::string(texture_name)}};
    } catch (const std::bad_alloc&) {
        // More than this machine has free: a true picture all the same.
        return message(MESSAGE_IMAGE_TOO_LARGE);
    }
}

PreviewContent unsupported_preview(std::string_view extension) {
    std::string text = "Sin vista previa para .";
    text += extension;
    text += " \xE2\x80\x94 extraelo para abrirlo.";
    return message(text);
}

ImVec2 preview_image_draw_size(ImVec2 texture_size, float available_width) {
    if (texture_size.x <= 0 || texture_size.y <= 0) return {0, 0};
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
