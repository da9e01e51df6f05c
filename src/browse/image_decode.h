// Decoding untrusted picture bytes into straight-alpha RGBA. The format comes from the data's own
// signature; every decoder runs behind its error guard, and the pixel count is checked from the
// header before any pixel is decompressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <bvd/vault.h>

namespace bvd {

enum class ImageFormat { Png, Jpeg, Gif, Webp, Bmp };

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4, rows top to bottom, straight alpha
};

// Why a picture gave no pixels: not a picture of a known format or damaged; or a real picture
// with more than the pixel budget, at the smallest size its format can be decoded at.
enum class ImageFailure { Undecodable, TooLarge };
using ImageResult = Result<RgbaImage, ImageFailure>;

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes);

// The picture's pixels, at most `pixel_budget` of them. JPEG is decoded at 1/2, 1/4 or 1/8 of its
// size where that keeps it within the budget and, when it can, within `max_side` (0: no limit);
// other formats only whole. Animated GIF and WebP give their first frame.
ImageResult decode_image(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget, int max_side = 0);

// Box-filtered reduction so that neither side exceeds `max_side` (aspect kept, sides at least 1).
// Colour is averaged weighted by alpha, so transparent pixels do not darken the edges.
RgbaImage downscale_to_fit(const RgbaImage& image, int max_side);

}  // namespace bvd
