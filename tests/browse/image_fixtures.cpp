/*
 * Builds image files in memory as byte vectors, so that a decoder can be checked against pixels
 * the caller already knows. JPEG, GIF, WebP and the ordinary PNG go through their libraries; BMP,
 * the stored PNG and the animated WebP container are laid out byte by byte with the endian
 * helpers. Where a library allocates the output, it is copied into the result and released before
 * returning. claim_size works on a finished file and rewrites its size fields in place, relying on
 * the layout these encoders produce.
 */
#include <array>
#include "image_fixtures.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace bvd::testing {
namespace {

// Appends the lowest n bytes of v, least significant first, and drops the rest: 23 with n = 3
// gives 17 00 00 in hex. n goes up to 4, since shifting a 32-bit value by 32 is undefined.
void put_le(Bytes& out, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Overwrites four bytes, most significant first: 300 becomes 00 00 01 2C. The caller must make
// sure the range lies inside the vector, because operator[] does not check.
void set_be32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
}
void set_le(Bytes& b, std::size_t at, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t crc32(const std::uint8_t* data, std::size_t n) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1u) is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// `data` holds `height` rows of width × components bytes without padding, and `components` must
// agree with `space`: 3 for RGB, 1 for grey, 4 for CMYK.
Bytes jpeg_compress(int width, int height, int components, J_COLOR_SPACE space, const std::uint8_t* data) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Starting from a null buffer, libjpeg allocates and grows its own; `out` and `size` are final
    // only after jpeg_finish_compress.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = space;
    // The defaults depend on in_color_space, so that is set first, and they would reset the
    // quality, so that comes after.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is what ends the loop. The const_cast
    // only satisfies the library's signature: the encoder just reads the row.
    while (info.next_scanline < info.image_height) {
        auto* row = const_cast<JSAMPROW>(data + static_cast<std::size_t>(info.next_scanline) * width * components);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    // Destroying the compressor leaves the output buffer alone. It came from malloc, hence free.
    std::free(out);
    return bytes;
}

// Output callback for giflib: UserData is the vector given to EGifOpen. Returning fewer than n
// bytes would count as a write error.
int gif_write(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<Bytes*>(gif->UserData)->insert(static_cast<Bytes*>(gif->UserData)->end(), data, data + n);
    return n;
}

// The four colours every test GIF uses; index 3 is the transparent one.
const GifColorType GIF_COLOURS[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};

// Alpha is tested first, so a transparent pixel gets index 3 whatever its colour. After that red
// wins over blue, and everything else becomes green; a channel of exactly 128 does not count as
// set.
std::uint8_t gif_index(Pixel p) {
    if (p.a == 0) return 3;
    if (p.r > 128) return 0;
    if (p.b > 128) return 1;
    return 2;
}

// The graphics control extension applies to the image that follows it, so it has to be written
// before the image descriptor. The null colour map makes the frame use the global one.
void gif_put_frame(GifFileType* gif, const Picture& picture, int left, int top, bool interlaced) {
    const std::uint8_t control[4] = {0x01, 0, 0, 3};  // transparent index 3
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    EGifPutImageDesc(gif, left, top, picture.width, picture.height, interlaced, nullptr);
    std::vector<int> rows;
    if (interlaced) {
        // giflib stores lines in the order it receives them, so the interlaced order is made here.
        // For 16 rows the passes are 0 8, then 4 12, then 2 6 10 14, then the odd rows.
        const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < picture.height; y += step[pass]) rows.push_back(y);
    } else {
        for (int y = 0; y < picture.height; ++y) rows.push_back(y);
    }
    std::vector<GifPixelType> line(static_cast<std::size_t>(picture.width));
    for (int y : rows) {
        for (int x = 0; x < picture.width; ++x) line[static_cast<std::size_t>(x)] = gif_index(picture.at(x, y));
        EGifPutLine(gif, line.data(), picture.width);
    }
}

Bytes gif_file(const std::vector<Picture>& frames, int screen_w, int screen_h, int left, int top, bool interlaced) {
    Bytes out;
    int error = 0;
    // giflib keeps the pointer to `out` and writes through it until EGifCloseFile, so the vector
    // must not move or go away before then.
    GifFileType* gif = EGifOpen(&out, gif_write, &error);
    ColorMapObject* map = GifMakeMapObject(4, GIF_COLOURS);
    // Transparency needs GIF89a. The version goes out with the screen descriptor, so it is chosen
    // before that call.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, screen_w, screen_h, 8, 0, map);
    for (const auto& frame : frames) gif_put_frame(gif, frame, left, top, interlaced);
    // Closing writes the trailer and frees `gif`. The colour map is still ours, because giflib
    // made its own copy.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<std::uint8_t> rgba_bytes(const Picture& picture) {
    std::vector<std::uint8_t> out;
    for (Pixel p : picture.pixels) out.insert(out.end(), {p.r, p.g, p.b, p.a});
    return out;
}

// Writes a RIFF chunk. An odd payload gets a zero byte that the size field does not count: 5 bytes
// are stored as size 5 and take 6, plus 8 of header.
void put_chunk(Bytes& out, const char* tag, const Bytes& payload) {
    out.insert(out.end(), tag, tag + 4);
    put_le(out, static_cast<std::uint32_t>(payload.size()), 4);
    out.insert(out.end(), payload.begin(), payload.end());
    if (payload.size() % 2) out.push_back(0);
}

}  // namespace

// The bottom row has alpha 0, and a height of 1 gives only that row. With an odd width the extra
// column is blue: for 5, columns 0 and 1 are red and 2 to 4 blue.
Picture test_picture(int width, int height) {
    Picture p{width, height, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y == height - 1)
                p.pixels.push_back({0, 255, 0, 0});
            else
                p.pixels.push_back(x < width / 2 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 255});
        }
    return p;
}

Bytes encode_png(const Picture& picture) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGBA;
    const auto rgba = rgba_bytes(picture);
    png_alloc_size_t size = 0;
    // The first call, without a buffer, only asks for the size; the second writes the file and
    // sets `size` to the bytes used, which `out` is then trimmed to.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("png");
    Bytes out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) throw std::runtime_error("png");
    out.resize(size);
    return out;
}

namespace {

// Table-driven CRC-32 that takes one lookup per byte instead of eight steps, which matters for the
// photo-sized data of encode_png_stored. The table is built once, on first use.
std::uint32_t crc32_of(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void put_be32(Bytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length field counts only the data, while the CRC covers the type and the data but not the
// length. An empty IEND therefore has length 0 and a CRC over its four letters.
void put_png_chunk(Bytes& out, const char* type, const Bytes& data) {
    put_be32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_be32(out, crc32_of(out.data() + start, out.size() - start));
}

}  // namespace

Bytes encode_png_stored(int width, int height) {
    // The scanlines: a filter byte of 0, then RGBA.
    Bytes raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 4 * static_cast<std::size_t>(width)));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);
        for (int x = 0; x < width; ++x) {
            // The row half adds 2 and the column half adds 1, so bottom right is index 3. In odd
            // sizes the middle row or column belongs to the bottom or right part.
            const Pixel p = QUADRANT_COLOURS[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
            raw.insert(raw.end(), {p.r, p.g, p.b, p.a});
        }
    }
    // zlib: header, stored blocks of at most 65,535 bytes, Adler-32 of the raw bytes.
    Bytes z{0x78, 0x01};
    // Adler-32: `a` is 1 plus the sum of the bytes and `b` the sum of the successive values of
    // `a`. Bytes 0 and 255 give a = 256 and b = 1 + 256 = 257.
    std::uint32_t a = 1, b = 0;
    for (const std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block has a 16-bit length, so larger data is split: 70,000 bytes become blocks of
    // 65,535 and 4,465. Only the last carries the final flag, and the length is followed by its
    // complement, both little-endian.
    for (std::size_t at = 0; at < raw.size();) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.insert(z.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                           static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at), raw.begin() + static_cast<std::ptrdiff_t>(at + n));
        at += n;
    }
    put_be32(z, (b << 16) | a);
    // Frees the scanlines before `out` is built, since they are as large as the picture; clear()
    // would keep the memory.
    Bytes().swap(raw);

    Bytes out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put_be32(header, static_cast<std::uint32_t>(width));
    put_be32(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    put_png_chunk(out, "IHDR", header);
    put_png_chunk(out, "IDAT", z);
    put_png_chunk(out, "IEND", {});
    return out;
}

// Dropping alpha turns the transparent bottom row of test_picture into solid green.
Bytes encode_jpeg(const Picture& picture, int) {
    std::vector<std::uint8_t> rgb;
    for (Pixel p : picture.pixels) rgb.insert(rgb.end(), {p.r, p.g, p.b});
    return jpeg_compress(picture.width, picture.height, 3, JCS_RGB, rgb.data());
}

Bytes encode_jpeg_quadrants(int width, int height, bool progressive) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 75, TRUE);
    // Replaces the scan script set by the defaults, so it must stand between them and
    // jpeg_start_compress. The frame header is then marked C2 instead of C0, and claim_size
    // accepts both.
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    // Two rows serve the whole picture: nothing of its size is ever held.
    auto row_of = [width](Pixel left, Pixel right) {
        std::vector<std::uint8_t> row;
        row.reserve(static_cast<std::size_t>(width) * 3);
        for (int x = 0; x < width; ++x) {
            const Pixel p = x < width / 2 ? left : right;
            row.insert(row.end(), {p.r, p.g, p.b});
        }
        return row;
    };
    std::vector<std::uint8_t> top = row_of(QUADRANT_COLOURS[0], QUADRANT_COLOURS[1]);
    std::vector<std::uint8_t> bottom = row_of(QUADRANT_COLOURS[2], QUADRANT_COLOURS[3]);
    while (info.next_scanline < info.image_height) {
        // Splits an odd height as encode_png_stored does: of 5 rows, 0 and 1 are top and 2 to 4
        // bottom.
        JSAMPROW row = static_cast<int>(info.next_scanline) < height / 2 ? top.data() : bottom.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    Bytes bytes(out, out + size);
    jpeg_destroy_compress(&info);
    std::free(out);
    return bytes;
}

Bytes encode_jpeg_gray(int width, int height, std::uint8_t level) {
    std::vector<std::uint8_t> gray(static_cast<std::size_t>(width) * height, level);
    return jpeg_compress(width, height, 1, JCS_GRAYSCALE, gray.data());
}

// The four values are stored as given, with no inversion here; for CMYK libjpeg's defaults add the
// Adobe marker.
Bytes encode_jpeg_cmyk(int width, int height, std::uint8_t c, std::uint8_t m, std::uint8_t y, std::uint8_t k) {
    std::vector<std::uint8_t> cmyk;
    for (int i = 0; i < width * height; ++i) cmyk.insert(cmyk.end(), {c, m, y, k});
    return jpeg_compress(width, height, 4, JCS_CMYK, cmyk.data());
}

// The logical screen takes the size of the first frame; an empty list throws std::out_of_range
// from at().
Bytes encode_gif(const std::vector<Picture>& frames, bool interlaced) {
    return gif_file(frames, frames.at(0).width, frames.at(0).height, 0, 0, interlaced);
}

Bytes encode_gif_offset(const Picture& picture, int screen_width, int screen_height, int left, int top) {
    return gif_file({picture}, screen_width, screen_height, left, top, false);
}

Bytes encode_webp(const Picture& picture) {
    const auto rgba = rgba_bytes(picture);
    std::uint8_t* out = nullptr;
    // With the library's default settings, the colour under fully transparent pixels may change,
    // so only their alpha can be relied on. The result is 0 on failure, and the buffer must go
    // back through WebPFree.
    const std::size_t size = WebPEncodeLosslessRGBA(rgba.data(), picture.width, picture.height, picture.width * 4, &out);
    if (size == 0) throw std::runtime_error("webp");
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

Bytes encode_webp_animation(const std::vector<Picture>& frames) {
    const int w = frames.at(0).width, h = frames.at(0).height;
    Bytes body{'W', 'E', 'B', 'P'};
    Bytes vp8x;
    put_le(vp8x, 0x02 | 0x10, 1);  // animation, alpha
    put_le(vp8x, 0, 3);
    // WebP stores the canvas and frame sizes minus one, in 24 bits: a width of 24 is written as
    // 23.
    put_le(vp8x, static_cast<std::uint32_t>(w - 1), 3);
    put_le(vp8x, static_cast<std::uint32_t>(h - 1), 3);
    put_chunk(body, "VP8X", vp8x);
    Bytes anim;
    put_le(anim, 0, 4);  // background
    put_le(anim, 0, 2);  // loop forever
    put_chunk(body, "ANIM", anim);
    for (const auto& frame : frames) {
        // The lossless chunk of a still file: "RIFF" size "WEBP" then "VP8L" size data.
        const Bytes still = encode_webp(frame);
        // The size sits at bytes 16 to 19, after RIFF, size, WEBP and VP8L of four bytes each, so
        // the data starts at 20. The last byte is widened first so that its shift cannot reach an
        // int's sign bit.
        const std::uint32_t vp8l_size = still[16] | still[17] << 8 | still[18] << 16 | std::uint32_t{still[19]} << 24;
        Bytes anmf;
        put_le(anmf, 0, 3);
        put_le(anmf, 0, 3);
        put_le(anmf, static_cast<std::uint32_t>(w - 1), 3);
        put_le(anmf, static_cast<std::uint32_t>(h - 1), 3);
        put_le(anmf, 100, 3);  // duration
        put_le(anmf, 0x02, 1);  // no blending
        put_chunk(anmf, "VP8L", Bytes(still.begin() + 20, still.begin() + 20 + vp8l_size));
        put_chunk(body, "ANMF", anmf);
    }
    Bytes out{'R', 'I', 'F', 'F'};
    // `body` already begins with "WEBP", so its length is the RIFF size: the whole file minus the
    // first 8 bytes.
    put_le(out, static_cast<std::uint32_t>(body.size()), 4);
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

Bytes encode_bmp24(const Picture& picture) {
    // Rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes 16, while
    // 24 needs exactly 72.
    const int row = (picture.width * 3 + 3) / 4 * 4;
    const std::uint32_t data_size = static_cast<std::uint32_t>(row * picture.height);
    Bytes out{'B', 'M'};
    put_le(out, 54 + data_size, 4);
    put_le(out, 0, 4);
    put_le(out, 54, 4);
    put_le(out, 40, 4);
    put_le(out, static_cast<std::uint32_t>(picture.width), 4);
    put_le(out, static_cast<std::uint32_t>(picture.height), 4);  // bottom-up
    put_le(out, 1, 2);
    put_le(out, 24, 2);
    put_le(out, 0, 4);  // BI_RGB
    put_le(out, data_size, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) {
            const Pixel p = picture.at(x, y);
            out.insert(out.end(), {p.b, p.g, p.r});
        }
        for (int pad = picture.width * 3; pad < row; ++pad) out.push_back(0);
    }
    return out;
}

Bytes encode_bmp32(const Picture& picture) {
    // BITMAPV4HEADER (108 bytes) with BI_BITFIELDS and an explicit alpha mask.
    const std::uint32_t data_size = static_cast<std::uint32_t>(picture.width * picture.height * 4);
    const std::uint32_t offset = 14 + 108;
    Bytes out{'B', 'M'};
    put_le(out, offset + data_size, 4);
    put_le(out, 0, 4);
    put_le(out, offset, 4);
    put_le(out, 108, 4);
    put_le(out, static_cast<std::uint32_t>(picture.width), 4);
    // A negative height marks the rows as top-down, which lets the pixels go out in Picture order:
    // 16 is stored as FFFFFFF0. Four-byte pixels need no row padding.
    put_le(out, static_cast<std::uint32_t>(-picture.height), 4);  // top-down
    put_le(out, 1, 2);
    put_le(out, 32, 2);
    put_le(out, 3, 4);  // BI_BITFIELDS
    put_le(out, data_size, 4);
    put_le(out, 2835, 4);
    put_le(out, 2835, 4);
    put_le(out, 0, 4);
    put_le(out, 0, 4);
    put_le(out, 0x00FF0000, 4);  // red
    put_le(out, 0x0000FF00, 4);  // green
    put_le(out, 0x000000FF, 4);  // blue
    put_le(out, 0xFF000000, 4);  // alpha
    put_le(out, 0x73524742, 4);  // "sRGB"
    for (int i = 0; i < 48; ++i) out.push_back(0);  // endpoints and gamma
    for (Pixel p : picture.pixels) out.insert(out.end(), {p.b, p.g, p.r, p.a});
    return out;
}

// The first byte selects the format, and a file that matches no branch, such as WebP, throws. The
// file is taken by value, so the caller's bytes stay as they were.
Bytes claim_size(Bytes file, std::uint32_t width, std::uint32_t height) {
    if (file.size() > 24 && file[0] == 0x89) {  // PNG: IHDR right after the signature
        set_be32(file, 16, width);
        set_be32(file, 20, height);
        // The CRC at 29 covers the 4 type bytes and 13 data bytes from offset 12. It is computed
        // after both sizes are in, or the decoder would stop at the CRC instead of reaching the
        // claimed size.
        set_be32(file, 29, crc32(file.data() + 12, 17));
    } else if (file.size() > 4 && file[0] == 0xFF) {  // JPEG: the frame header
        // Searches from behind the two-byte start marker for a baseline or progressive frame
        // header. Marker, length and precision take 5 bytes, then come height and width, in that
        // order, of which only the low 16 bits are kept.
        for (std::size_t i = 2; i + 8 < file.size(); ++i)
            if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC2)) {
                file[i + 5] = static_cast<std::uint8_t>(height >> 8);
                file[i + 6] = static_cast<std::uint8_t>(height);
                file[i + 7] = static_cast<std::uint8_t>(width >> 8);
                file[i + 8] = static_cast<std::uint8_t>(width);
                break;
            }
    } else if (file.size() > 10 && file[0] == 'G') {  // GIF: logical screen and the first frame
        set_le(file, 6, width, 2);
        set_le(file, 8, height, 2);
        // The header takes 13 bytes and the four-colour global map 12, so the search for the image
        // separator starts at 25. Frames after the first keep their size.
        for (std::size_t i = 13 + 3 * 4; i + 9 < file.size(); ++i)
            if (file[i] == 0x2C) {
                set_le(file, i + 5, width, 2);
                set_le(file, i + 7, height, 2);
                break;
            }
    } else if (file.size() > 26 && file[0] == 'B') {  // BMP
        set_le(file, 18, width, 4);
        set_le(file, 22, height, 4);
    } else {
        throw std::runtime_error("claim_size: unknown format");
    }
    return file;
}

}  // namespace bvd::testing
