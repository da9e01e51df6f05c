/*
 * Picks a decoder by the leading bytes of the data and shrinks decoded pictures by averaging boxes
 * of pixels. decode_image sniffs the format, hands the bytes and the budget to the matching codec
 * and returns its result, turning an allocation failure into a too-large result. downscale_to_fit
 * is a separate step that the caller applies to a decoded picture.
 */
#include "browse/image_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "browse/image_codecs.h"

namespace bvd {
namespace {

// The length comes from strlen, so a signature containing a zero byte would be cut short. Input
// too short for the signature gives false without being read.
bool starts_with(std::span<const std::uint8_t> bytes, std::size_t offset, const char* magic) {
    const std::size_t n = std::strlen(magic);
    return bytes.size() >= offset + n && std::memcmp(bytes.data() + offset, magic, n) == 0;
}

}  // namespace

std::optional<ImageFormat> sniff_image_format(std::span<const std::uint8_t> bytes) {
    if (starts_with(bytes, 0, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (starts_with(bytes, 0, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (starts_with(bytes, 0, "GIF87a") || starts_with(bytes, 0, "GIF89a")) return ImageFormat::Gif;
    // RIFF is a container shared with other formats such as WAV, so the form type at offset 8
    // decides; the four bytes between are the chunk size.
    if (starts_with(bytes, 0, "RIFF") && starts_with(bytes, 8, "WEBP")) return ImageFormat::Webp;
    if (starts_with(bytes, 0, "BM")) return ImageFormat::Bmp;
    return std::nullopt;
}

ImageResult decode_image(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget, int max_side) {
    const auto format = sniff_image_format(bytes);
    if (!format) return codecs::undecodable();
    try {
        switch (*format) {
            case ImageFormat::Png: return codecs::decode_png(bytes, pixel_budget);
            case ImageFormat::Jpeg: return codecs::decode_jpeg(bytes, pixel_budget, max_side);
            case ImageFormat::Gif: return codecs::decode_gif(bytes, pixel_budget);
            case ImageFormat::Webp: return codecs::decode_webp(bytes, pixel_budget);
            case ImageFormat::Bmp: return codecs::decode_bmp(bytes, pixel_budget);
        }
    } catch (const std::bad_alloc&) {
        // A picture within the budget can still be more than this machine has free.
        return codecs::too_large();
    }
    return codecs::undecodable();
}

RgbaImage downscale_to_fit(const RgbaImage& image, int max_side) {
    const int w = image.width, h = image.height;
    if (max_side < 1 || (w <= max_side && h <= max_side)) return image;
    // The longer side sets the scale for both: 4000 by 3000 with a limit of 1000 gives 0.25, so
    // 1000 by 750. For 5000 by 1 the height rounds to 0 and the clamp lifts it to 1.
    const double scale = static_cast<double>(max_side) / std::max(w, h);
    const int nw = std::clamp(static_cast<int>(std::lround(w * scale)), 1, max_side);
    const int nh = std::clamp(static_cast<int>(std::lround(h * scale)), 1, max_side);

    RgbaImage out;
    out.width = nw;
    out.height = nh;
    out.pixels.resize(static_cast<std::size_t>(nw) * nh * 4);
    for (int oy = 0; oy < nh; ++oy) {
        const int y0 = static_cast<int>(static_cast<std::int64_t>(oy) * h / nh);
        // Each box ends where the next begins, so no source row is skipped or counted twice: 10
        // rows reduced to 4 give 0-2, 2-5, 5-7 and 7-10, ends excluded. The max keeps at least one
        // row in a box, so the pixel count is not zero.
        const int y1 = std::max(y0 + 1, static_cast<int>(static_cast<std::int64_t>(oy + 1) * h / nh));
        for (int ox = 0; ox < nw; ++ox) {
            const int x0 = static_cast<int>(static_cast<std::int64_t>(ox) * w / nw);
            const int x1 = std::max(x0 + 1, static_cast<int>(static_cast<std::int64_t>(ox + 1) * w / nw));
            std::uint64_t r = 0, g = 0, b = 0, a = 0;
            for (int y = y0; y < y1; ++y) {
                const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * w + x0) * 4;
                for (int x = x0; x < x1; ++x, p += 4) {
                    r += std::uint64_t{p[0]} * p[3];
                    g += std::uint64_t{p[1]} * p[3];
                    b += std::uint64_t{p[2]} * p[3];
                    a += p[3];
                }
            }
            const std::uint64_t count = static_cast<std::uint64_t>(y1 - y0) * (x1 - x0);
            std::uint8_t* o = out.pixels.data() + (static_cast<std::size_t>(oy) * nw + ox) * 4;
            // Dividing by the alpha sum undoes the weighting, and adding half the divisor rounds
            // to nearest. An opaque red pixel beside a transparent one gives r = 65025 and a =
            // 255, so red stays 255 while alpha becomes 128. A fully transparent box has no colour
            // to recover and gets 0.
            o[0] = a ? static_cast<std::uint8_t>((r + a / 2) / a) : 0;
            o[1] = a ? static_cast<std::uint8_t>((g + a / 2) / a) : 0;
            o[2] = a ? static_cast<std::uint8_t>((b + a / 2) / a) : 0;
            o[3] = static_cast<std::uint8_t>((a + count / 2) / count);
        }
    }
    return out;
}

}  // namespace bvd
