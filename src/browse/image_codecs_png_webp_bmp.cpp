// PNG through libpng's simplified reader, WebP through libwebp (first frame of an animation through
// its demuxer), BMP through SDL's reader (fuzzed upstream) after our own check of the header size.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include <SDL.h>
#include <png.h>
#include <webp/decode.h>
#include <webp/demux.h>

#include "browse/image_codecs.h"

namespace bvd::codecs {
namespace {

// Turns PNG, WebP and BMP bytes held in memory into tightly packed RGBA pixels. Each decoder reads
// the sides from the header, refuses a picture over the pixel budget, and only then sizes the
// output and fills it. Failures come back as undecodable or too-large results, but a failed
// allocation of the pixel vector throws and is left to the caller. The guard structs release the
// library objects whichever way a decoder returns. The little-endian readers do not check bounds,
// so decode_bmp checks the length before it calls them.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// png_image_free does nothing for an image that holds no reader state, so the destructor is
// correct after a failed begin and after a finished read alike.
struct PngImageGuard {
    png_image image{};
    ~PngImageGuard() { png_image_free(&image); }
};

// Deleting a null decoder is a no-op in libwebp, so the guard can hold the result of a failed
// creation.
struct AnimDecoderGuard {
    WebPAnimDecoder* decoder = nullptr;
    ~AnimDecoderGuard() { WebPAnimDecoderDelete(decoder); }
};

struct SurfaceGuard {
    SDL_Surface* surface = nullptr;
    ~SurfaceGuard() { SDL_FreeSurface(surface); }
};

}  // namespace

ImageResult decode_png(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget) {
    PngImageGuard guard;
    png_image& image = guard.image;
    image.version = PNG_IMAGE_VERSION;
    // The simplified reader catches libpng's errors itself and reports them by its return value.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return undecodable();
    if (!within_budget(image.width, image.height, pixel_budget)) return too_large();
    // Set after the begin call, which fills in the file's own format, and before PNG_IMAGE_SIZE,
    // which derives the bytes per pixel from it.
    image.format = PNG_FORMAT_RGBA;  // 8-bit sRGB, straight alpha
    RgbaImage out;
    out.width = static_cast<int>(image.width);
    out.height = static_cast<int>(image.height);
    out.pixels.resize(PNG_IMAGE_SIZE(image));
    // The stride of 0 asks for rows with no padding, which matches the size computed above. No
    // background colour is needed because the output keeps its alpha.
    if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return undecodable();
    return out;
}

ImageResult decode_webp(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget) {
    WebPBitstreamFeatures features;
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK) return undecodable();
    if (!within_budget(features.width, features.height, pixel_budget)) return too_large();

    RgbaImage out;
    if (!features.has_animation) {
        out.width = features.width;
        out.height = features.height;
        // Widened to size_t before multiplying, so the byte count is not computed in int. A 3 by 2
        // picture takes 24 bytes, with a stride of 12.
        out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
        if (!WebPDecodeRGBAInto(bytes.data(), bytes.size(), out.pixels.data(), out.pixels.size(), out.width * 4))
            return undecodable();
        return out;
    }

    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return undecodable();
    options.color_mode = MODE_RGBA;  // straight alpha
    options.use_threads = 0;
    // Only a view: the decoder reads from the caller's bytes, which must stay alive as long as it
    // does.
    const WebPData data{bytes.data(), bytes.size()};
    AnimDecoderGuard guard{WebPAnimDecoderNew(&data, &options)};
    WebPAnimInfo info;
    if (!guard.decoder || !WebPAnimDecoderGetInfo(guard.decoder, &info)) return undecodable();
    // The demuxer reports its own canvas size, and the copy below uses that one, so it is held to
    // the budget as well.
    if (!within_budget(info.canvas_width, info.canvas_height, pixel_budget)) return too_large();
    std::uint8_t* canvas = nullptr;
    int timestamp = 0;
    if (!WebPAnimDecoderHasMoreFrames(guard.decoder) || !WebPAnimDecoderGetNext(guard.decoder, &canvas, &timestamp))
        return undecodable();
    out.width = static_cast<int>(info.canvas_width);
    out.height = static_cast<int>(info.canvas_height);
    // The canvas belongs to the decoder and is freed with it, so the pixels are copied out before
    // the guard goes out of scope.
    out.pixels.assign(canvas, canvas + static_cast<std::size_t>(out.width) * out.height * 4);
    return out;
}

ImageResult decode_bmp(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget) {
    // File header (14 bytes), then the info header whose first field is its own size.
    if (bytes.size() < 26) return undecodable();
    const std::uint32_t info_size = le32(bytes, 14);
    // 64 bits wide so that negating the lowest 32-bit height does not overflow.
    std::int64_t width = 0, height = 0;
    if (info_size == 12) {  // OS/2 core header: 16-bit sides
        width = le16(bytes, 18);
        height = le16(bytes, 20);
    } else if (info_size >= 16) {
        width = static_cast<std::int32_t>(le32(bytes, 18));
        height = static_cast<std::int32_t>(le32(bytes, 22));
        if (height < 0) height = -height;  // top-down rows
    } else {
        return undecodable();
    }
    if (!within_budget(width, height, pixel_budget)) return too_large();

    // SDL takes the length as an int, so a longer buffer is presented as its first INT32_MAX
    // bytes.
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)));
    if (!source) return undecodable();
    // The 1 makes SDL close the source itself, on failure too, so it must not be closed again
    // here.
    SurfaceGuard loaded{SDL_LoadBMP_RW(source, 1)};
    if (!loaded.surface) return undecodable();
    // RGBA32 names the byte order in memory, R first on any machine, which is the order RgbaImage
    // holds.
    SurfaceGuard rgba{SDL_ConvertSurfaceFormat(loaded.surface, SDL_PIXELFORMAT_RGBA32, 0)};
    if (!rgba.surface) return undecodable();
    if (!within_budget(rgba.surface->w, rgba.surface->h, pixel_budget)) return too_large();

    RgbaImage out;
    out.width = rgba.surface->w;
    out.height = rgba.surface->h;
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 4);
    if (SDL_LockSurface(rgba.surface) != 0) return undecodable();
    // Rows are copied one by one because the surface's pitch may be larger than the width times 4,
    // while the output has no padding.
    const std::size_t row_bytes = static_cast<std::size_t>(out.width) * 4;
    for (int y = 0; y < out.height; ++y)
        std::memcpy(out.pixels.data() + y * row_bytes,
                    static_cast<const std::uint8_t*>(rgba.surface->pixels) + static_cast<std::size_t>(y) * rgba.surface->pitch,
                    row_bytes);
    SDL_UnlockSurface(rgba.surface);
    return out;
}

}  // namespace bvd::codecs
