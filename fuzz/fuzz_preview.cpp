// The preview path on decrypted bytes: the first byte picks text or picture (and the device's largest
// texture, so the downscale runs too); the rest is the file's content.
#include <cstdlib>
#include <string_view>

#include "browse/preview.h"
#include "support/ui/fake_platform.h"

namespace {

void check_text(std::span<const std::uint8_t> bytes) {
    const bvd::PreviewContent content = bvd::make_text_preview(bytes);
    if (const auto* text = content.text()) {
        // Shown text is exactly the head of the file, never past the limit.
        const std::size_t expected = std::min(bytes.size(), bvd::TEXT_PREVIEW_LIMIT);
        if (text->text.size() != expected) std::abort();
        if (!std::equal(text->text.begin(), text->text.end(), bytes.begin(),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            std::abort();
    } else if (!content.message() || content.message()->text != bvd::MESSAGE_NOT_TEXT) {
        std::abort();
    }
}

void check_image(std::span<const std::uint8_t> bytes, int max_texture) {
    bvd::testing::FakePlatform platform;
    platform.max_texture = max_texture;
    {
        const bvd::PreviewContent content = bvd::make_image_preview(platform, "fuzz-prev", bytes);
        if (const auto* image = content.image()) {
            const auto& t = image->texture;
            if (!t.valid() || t.width() < 1 || t.height() < 1) std::abort();
            if (t.width() > max_texture || t.height() > max_texture) std::abort();
            const auto live = platform.live_textures.find(t.id());
            if (live == platform.live_textures.end() || live->second != std::pair{t.width(), t.height()}) std::abort();
            if (static_cast<std::uint64_t>(t.width()) * t.height() > bvd::IMAGE_PIXEL_BUDGET) std::abort();
        } else if (!content.message() || (content.message()->text != bvd::MESSAGE_NOT_IMAGE &&
                                           content.message()->text != bvd::MESSAGE_IMAGE_TOO_LARGE)) {
            std::abort();
        }
        if (platform.live_textures.size() > 1) std::abort();
    }
    // Dropping the preview gives its texture back.
    if (!platform.live_textures.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint8_t selector = data[0];
    const std::span<const std::uint8_t> content(data + 1, size - 1);
    if (selector & 1) {
        check_text(content);
    } else {
        // 64 to 16,384 pixels: small limits make the downscale run on small pictures.
        const int max_texture = 64 << ((selector >> 1) % 9);
        check_image(content, max_texture);
    }
    return 0;
}
