// What a pane shows for decrypted bytes: a picture, a text or a sentence, chosen by the file's name.
// Shared by the explore pane and the protected-folder pane; no decryption, file access or drawing
// here (the drawing is in preview_view.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "browse/image_decode.h"
#include "platform/platform.h"
#include "shell/texts.h"
#include "shell/wrapped_text.h"

namespace bvd {

// Bytes of a text file that are decoded and shown.
inline constexpr std::size_t TEXT_PREVIEW_LIMIT = 524'288;
// Bytes of an image file the protected-folder pane reads for a preview.
inline constexpr std::size_t IMAGE_READ_LIMIT = 12'582'912;
// Pixels a preview decodes at most (400 MB of RGBA), checked from the header before any
// decompression: a tiny file can otherwise claim a picture of gigabytes. JPEG photos beyond it are
// decoded at a reduced scale; other formats get MESSAGE_IMAGE_TOO_LARGE.
inline constexpr std::uint64_t IMAGE_PIXEL_BUDGET = 100'000'000;
// Bytes of a picture file both panes hand to the decoder: as many as the largest picture within
// the pixel budget can take (an uncompressed BMP), so every picture the decoder could show arrives
// whole. The memory it needs is checked against what is free before it is read.
inline constexpr std::uint64_t IMAGE_DECODE_BYTE_LIMIT = 4 * IMAGE_PIXEL_BUDGET + 1024 * 1024;

// The sentences a pane shows in place of content.
inline constexpr std::string_view MESSAGE_NOT_TEXT = texts::PREVIEW_NOT_TEXT;
inline constexpr std::string_view MESSAGE_NOT_IMAGE = texts::PREVIEW_NOT_IMAGE;
inline constexpr std::string_view MESSAGE_IMAGE_TOO_LARGE = texts::PREVIEW_IMAGE_TOO_LARGE;
inline constexpr std::string_view MESSAGE_READ_FAILED = texts::PREVIEW_READ_FAILED;

// Owns one texture of the platform; destroys it when dropped. Move-only.
class TextureHandle {
public:
    TextureHandle() = default;
    TextureHandle(Platform& platform, TextureId id, int width, int height)
        : platform_(&platform), id_(id), width_(width), height_(height) {}
    TextureHandle(TextureHandle&& other) noexcept { *this = std::move(other); }
    TextureHandle& operator=(TextureHandle&& other) noexcept;
    TextureHandle(const TextureHandle&) = delete;
    TextureHandle& operator=(const TextureHandle&) = delete;
    ~TextureHandle() { reset(); }

    TextureId id() const { return id_; }
    int width() const { return width_; }
    int height() const { return height_; }
    bool valid() const { return platform_ != nullptr; }
    void reset();

private:
    Platform* platform_ = nullptr;
    TextureId id_ = 0;
    int width_ = 0;
    int height_ = 0;
};

struct PreviewContent {
    struct Image {
        TextureHandle texture;  // its size is the (possibly downscaled) picture's size in pixels
        std::string name;       // a label only ("explore-prev", "prev-<ino>")
    };
    struct Text {
        std::string text;  // valid UTF-8, at most TEXT_PREVIEW_LIMIT bytes
        ui::WrappedText lines = {};  // its visual lines at the pane's width, made when first drawn
    };
    struct Message {
        std::string text;  // a Spanish sentence shown in place of content
    };

    std::variant<Image, Text, Message> value;

    const Image* image() const { return std::get_if<Image>(&value); }
    const Text* text() const { return std::get_if<Text>(&value); }
    const Message* message() const { return std::get_if<Message>(&value); }
};

struct PreviewKind {
    enum class Kind { Image, Text, Unsupported };
    Kind kind = Kind::Unsupported;
    std::string extension;  // the lower-cased extension (always set; used by the Unsupported message)

    bool is_image() const { return kind == Kind::Image; }
    bool is_text() const { return kind == Kind::Text; }
    bool is_unsupported() const { return kind == Kind::Unsupported; }
    bool operator==(const PreviewKind&) const = default;
};

// The text after the last "." (the whole name without one), lower-cased with full Unicode rules.
std::string preview_extension(std::string_view file_name);
PreviewKind classify_preview(std::string_view file_name);

// The first TEXT_PREVIEW_LIMIT bytes as text if they are strictly valid UTF-8 (a cut that splits a
// character makes them invalid), else MESSAGE_NOT_TEXT.
PreviewContent make_text_preview(std::span<const std::uint8_t> bytes);
// The same for bytes already held as a string: they become the preview without a copy.
PreviewContent make_text_preview(std::string&& bytes);
// PNG, JPEG, GIF (first frame), WebP or BMP, told apart by their signatures; uploaded as straight
// RGBA. Pictures wider or taller than the device's largest texture are scaled down to fit first.
// Anything undecodable gives MESSAGE_NOT_IMAGE; a picture over IMAGE_PIXEL_BUDGET even at its
// smallest decodable scale, MESSAGE_IMAGE_TOO_LARGE.
PreviewContent make_image_preview(Platform& platform, std::string_view texture_name,
                                  std::span<const std::uint8_t> bytes);
// "Sin vista previa para .<extension> — extraelo para abrirlo."
PreviewContent unsupported_preview(std::string_view extension);

// A preview made off the frame: everything but the texture upload, which only the frame's thread
// may do. A picture waits as pixels (already shrunk to the device's largest side); anything else is
// the finished content.
struct PreparedPreview {
    std::variant<PreviewContent, RgbaImage> value;
    std::string texture_name;
};
// The preview of `bytes` for a file of this kind: a worker may call these (no platform, no toolkit).
// `max_side` is the device's largest texture side, asked on the frame's thread beforehand.
PreparedPreview prepare_preview(const PreviewKind& kind, std::string_view texture_name,
                                std::span<const std::uint8_t> bytes, int max_side);
PreparedPreview prepare_image_preview(std::string_view texture_name, std::span<const std::uint8_t> bytes,
                                      int max_side);
// On the frame's thread: uploads a waiting picture (MESSAGE_NOT_IMAGE if the device refuses it).
PreviewContent finish_preview(Platform& platform, PreparedPreview prepared);
// How many bytes of a file of this kind a preview looks at.
std::uint64_t preview_byte_limit(const PreviewKind& kind);

// Draws one preview into the current scroll area (preview_view.cpp). `spaced_message_style` selects
// the protected-folder look of a message (20 points of space above it). A text costs only its
// visible lines; its layout is kept in the content until the pane's width changes.
void show_preview(PreviewContent& content, bool spaced_message_style);

}  // namespace bvd
