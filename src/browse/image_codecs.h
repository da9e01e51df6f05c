// One function per format behind decode_image (image_decode.h). Each takes the whole file, checks
// the pixel count against the budget before decompressing (TooLarge), and never lets a decoder
// error escape (Undecodable).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "browse/image_decode.h"

namespace bvd::codecs {

ImageResult decode_png(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
// Decodes at 1/2, 1/4 or 1/8 of the size where the whole picture would exceed the budget or the
// largest side (`max_side`, 0 for none); only past the budget even at 1/8 is it too large.
ImageResult decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget, int max_side);
ImageResult decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
ImageResult decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);
ImageResult decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget);

inline Err<ImageFailure> undecodable() { return fail(ImageFailure::Undecodable); }
inline Err<ImageFailure> too_large() { return fail(ImageFailure::TooLarge); }

// Whether width × height pixels (both positive) fit the budget.
inline bool within_budget(std::int64_t width, std::int64_t height, std::uint64_t pixel_budget) {
    return width > 0 && height > 0 &&
           static_cast<std::uint64_t>(width) <= pixel_budget / static_cast<std::uint64_t>(height);
}

}  // namespace bvd::codecs
