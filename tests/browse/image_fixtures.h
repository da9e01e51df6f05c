// Small pictures encoded in the test itself with the formats' own encoders (or by hand for BMP and
// the animated WebP container), so each decoder sees real files of known pixels.
#pragma once

#include <cstdint>
#include <vector>

namespace bvd::testing {

using Bytes = std::vector<std::uint8_t>;

struct Pixel {
    std::uint8_t r, g, b, a;
};

// A width × height RGBA picture: `pixels` row by row, top row first.
struct Picture {
    int width;
    int height;
    std::vector<Pixel> pixels;
    Pixel at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Left half red, right half blue; the bottom row half transparent green.
Picture test_picture(int width, int height);

Bytes encode_png(const Picture& picture);
// A photo-sized RGBA PNG whose data is stored, not compressed (so width × height × 4 bytes and a
// little more on disk), made row by row: the quarters in QUADRANT_COLOURS.
Bytes encode_png_stored(int width, int height);
Bytes encode_jpeg(const Picture& picture, int quality = 95);  // alpha dropped
Bytes encode_jpeg_gray(int width, int height, std::uint8_t level);
// A photo-sized JPEG made row by row (small on disk, cheap to encode): top left, top right, bottom
// left and bottom right quarters in QUADRANT_COLOURS, in that order.
inline constexpr Pixel QUADRANT_COLOURS[4] = {{255, 116, 243, 255}, {94, 234, 212, 255}, {255, 255, 255, 255}, {30, 30, 90, 255}};
Bytes encode_jpeg_quadrants(int width, int height, bool progressive = false);

// Adobe-style (inverted) CMYK, every pixel the same four values.
Bytes encode_jpeg_cmyk(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k);
// Indexed with a four-colour map; `frames` pictures of the same size, the first with index 3
// transparent wherever the picture's alpha is 0. `interlaced` writes rows in the four-pass order.
Bytes encode_gif(const std::vector<Picture>& frames, bool interlaced = false);
// One frame of `picture` placed at (left, top) on a larger logical screen.
Bytes encode_gif_offset(const Picture& picture, int screen_width, int screen_height, int left, int top);
Bytes encode_webp(const Picture& picture);  // lossless
// Animated WebP container holding the frames (all at 0,0, same size).
Bytes encode_webp_animation(const std::vector<Picture>& frames);
// 24-bit bottom-up BMP (alpha dropped) or 32-bit top-down BMP with an alpha mask.
Bytes encode_bmp24(const Picture& picture);
Bytes encode_bmp32(const Picture& picture);

// Rewrites the pixel size a file declares, leaving its pixel data as it was (CRC fixed for PNG).
Bytes claim_size(Bytes file, std::uint32_t width, std::uint32_t height);

}  // namespace bvd::testing
