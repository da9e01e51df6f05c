// Decoding untrusted picture bytes into straight-alpha RGBA. The format comes from the data's own
// signature; every decoder runs behind its error guard, and the pixel count is checked from the
// header before any pixel is decompressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace bvd {

enum class ImageFormat { Png, Jpeg, Gif, Webp, Bmp };

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4, rows top to bottom, straight alpha
};

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// Nothing when the data is not a picture of a known format, is damaged, or holds more than
// `pixel_budget` pixels. Animated GIF and WebP give their first frame.
std::optional<RgbaImage> decode_image(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);

// Box-filtered reduction so that neither side exceeds `max_side` (aspect kept, sides at least 1).
// Colour is averaged weighted by alpha, so transparent pixels do not darken the edges.
RgbaImage downscale_to_fit(const RgbaImage& image, int max_side);

}  // namespace bvd
