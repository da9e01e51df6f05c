// One function per format behind decode_image (image_decode.h). Each takes the whole file, checks
// the pixel count against the budget before decompressing, and never lets a decoder error escape.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "browse/image_decode.h"

namespace bvd::codecs {

std::optional<RgbaImage> decode_png(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
std::optional<RgbaImage> decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
std::optional<RgbaImage> decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
std::optional<RgbaImage> decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
std::optional<RgbaImage> decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);

// Whether width × height pixels (both positive) fit the budget.
inline bool within_budget(std::int64_t width, std::int64_t height, std::uint64_t pixel_budget) {
    return width > 0 && height > 0 &&
           static_cast<std::uint64_t>(width) <= pixel_budget / static_cast<std::uint64_t>(height);
}

}  // namespace bvd::codecs
