// What a preview holds for decrypted bytes, and how it is made; its drawing is in preview_view.cpp.
#include "browse/preview.h"

#include <algorithm>
#include <array>
#include <new>

#include "browse/image_decode.h"
#include "shell/texts.h"
#include "shell/unicode_text.h"

namespace bvd {
namespace {

// Turns decrypted bytes into what a pane shows, in two stages. The file name alone picks picture,
// text or refusal; the preparing functions then decode and check the bytes without touching the
// platform, and finish_preview uploads a waiting picture as a texture. Pixels or finished content
// travel between the stages in a PreparedPreview. From the upload on, a TextureHandle owns the
// texture and gives it back to the platform that made it.
constexpr std::array<std::string_view, 6> IMAGE_EXTENSIONS{"png", "jpg", "jpeg", "gif", "webp", "bmp"};
// "rs" is the whole entry; "rst" is not in the list.
constexpr std::array<std::string_view, 18> TEXT_EXTENSIONS{"txt", "md",  "csv", "json", "log", "xml",
                                                           "html", "htm", "yml", "yaml", "rs",  "ts",
                                                           "js",  "css", "ini", "toml", "sql", "sh"};

// An exact, case-sensitive match, so the extension must already be lower-cased.
template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view extension) {
    return std::find(list.begin(), list.end(), extension) != list.end();
}

// Copies the text, so a caller may pass a view of a local string, as unsupported_preview does.
PreviewContent message(std::string_view text) { return {PreviewContent::Message{std::string(text)}}; }

}  // namespace

// The old texture is destroyed before the new one is taken over, and the source is left empty, so
// one id never has two owners. Without the self check, reset() would destroy the very texture
// being kept.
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

// A null platform_ marks an empty handle, which makes a second call, or one on a moved-from
// handle, do nothing.
void TextureHandle::reset() {
    if (platform_) platform_->destroy_texture(id_);
    platform_ = nullptr;
    id_ = 0;
    width_ = height_ = 0;
}

// "a.tar.GZ" gives "gz", "notes." gives an empty string, and "README" gives "readme".
std::string preview_extension(std::string_view file_name) {
    const auto dot = file_name.rfind('.');
    const std::string_view piece = dot == std::string_view::npos ? file_name : file_name.substr(dot + 1);
    return lowercase_utf8(piece);
}

// A name without a dot is matched whole, so a file called just "png" counts as an image.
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

PreviewContent make_text_preview(std::string&& bytes) {
    // Shortening in place keeps the buffer, which the return below then hands over.
    if (bytes.size() > TEXT_PREVIEW_LIMIT) bytes.resize(TEXT_PREVIEW_LIMIT);
    if (!is_valid_utf8(bytes)) return message(MESSAGE_NOT_TEXT);
    return {PreviewContent::Text{std::move(bytes)}};
}

PreparedPreview prepare_image_preview(std::string_view texture_name, std::span<const std::uint8_t> bytes,
                                      int max_side) {
    // Starts as the failure message, so the undecodable path returns it unchanged.
    PreparedPreview prepared{message(MESSAGE_NOT_IMAGE), std::string(texture_name)};
    try {
        // With max_side 8192, a 12000×9000 JPEG (108 million pixels) comes back at 1/2, 6000×4500;
        // a 10000×5000 PNG comes back whole and is shrunk below to 8192×4096.
        auto decoded = decode_image(bytes, IMAGE_PIXEL_BUDGET, max_side);
        if (!decoded) {
            if (decoded.error() == ImageFailure::TooLarge) prepared.value = message(MESSAGE_IMAGE_TOO_LARGE);
            return prepared;
        }
        // The device cannot hold a texture past this side; a shrunk picture beats a black pane.
        if (max_side > 0 && (decoded->width > max_side || decoded->height > max_side))
            *decoded = downscale_to_fit(*decoded, max_side);
        prepared.value = std::move(*decoded);
    } catch (const std::bad_alloc&) {
        // More than this machine has free: a true picture all the same.
        prepared.value = message(MESSAGE_IMAGE_TOO_LARGE);
    }
    return prepared;
}

PreparedPreview prepare_preview(const PreviewKind& kind, std::string_view texture_name,
                                std::span<const std::uint8_t> bytes, int max_side) {
    if (kind.is_image()) return prepare_image_preview(texture_name, bytes, max_side);
    if (kind.is_text()) return {make_text_preview(bytes), std::string(texture_name)};
    return {unsupported_preview(kind.extension), std::string(texture_name)};
}

PreviewContent finish_preview(Platform& platform, PreparedPreview prepared) {
    auto* picture = std::get_if<RgbaImage>(&prepared.value);
    if (!picture) return std::move(std::get<PreviewContent>(prepared.value));
    const TextureId id = platform.create_texture(picture->width, picture->height, picture->pixels);
    // Id 0 means no texture was made, so return before a handle would own it.
    if (id == 0) return message(MESSAGE_NOT_IMAGE);
    return {PreviewContent::Image{TextureHandle(platform, id, picture->width, picture->height),
                                  std::move(prepared.texture_name)}};
}

// Zero for unsupported kinds: their message needs only the extension.
std::uint64_t preview_byte_limit(const PreviewKind& kind) {
    if (kind.is_image()) return IMAGE_DECODE_BYTE_LIMIT;
    if (kind.is_text()) return TEXT_PREVIEW_LIMIT;
    return 0;
}

PreviewContent make_image_preview(Platform& platform, std::string_view texture_name,
                                  std::span<const std::uint8_t> bytes) {
    // prepare_image_preview handles running out of memory while decoding; this catch covers what
    // lies outside its try, such as copying the name and the upload.
    try {
        return finish_preview(platform, prepare_image_preview(texture_name, bytes, platform.max_texture_size()));
    } catch (const std::bad_alloc&) {
        return message(MESSAGE_IMAGE_TOO_LARGE);
    }
}

PreviewContent unsupported_preview(std::string_view extension) {
    std::string text = texts::PREVIEW_UNSUPPORTED_BEFORE;
    text += extension;
    text += texts::PREVIEW_UNSUPPORTED_AFTER;
    return message(text);
}

}  // namespace bvd
