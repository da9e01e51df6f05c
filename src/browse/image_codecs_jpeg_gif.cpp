// JPEG through libjpeg-turbo (its errors come back through setjmp), GIF through giflib (first frame
// only, drawn onto the logical screen).
#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
// jpeglib.h first: jerror.h needs its types.
#include <jpeglib.h>
#include <jerror.h>

#include "browse/image_codecs.h"

namespace bvd::codecs {
namespace {

// Progressive files may hold any number of scans, each costing a pass over the whole picture.
constexpr int JPEG_MAX_SCANS = 500;
// libjpeg's own working memory: a progressive picture keeps every coefficient of the whole picture,
// at any output scale (about 3 bytes a pixel). Past this libjpeg stops with an error; it has no
// temporary files to spill into.
constexpr long JPEG_WORK_MEMORY = 1L << 30;

// Plain C layout so that libjpeg's error manager pointer leads back to the jump buffer.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct JpegJob {
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    jpeg_progress_mgr progress{};
    bool created = false;
    RgbaImage out;
    std::uint64_t pixel_budget = 0;
    int max_side = 0;
    ImageFailure failure = ImageFailure::Undecodable;
    ~JpegJob() {
        if (created) jpeg_destroy_decompress(&info);
    }
};

[[noreturn]] void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }
void jpeg_quiet(j_common_ptr, int) {}
void jpeg_no_output(j_common_ptr) {}
void jpeg_scan_limit(j_common_ptr info) {
    auto* d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->input_scan_number > JPEG_MAX_SCANS) jpeg_fail(info);
}

// libjpeg shrinks by 1/2, 1/4 or 1/8 while decoding (each side rounded up), at little more than
// the cost of the smaller picture. The smallest reduction that keeps the picture within the budget
// and, where one does, within the largest side; 0 when even 1/8 is over the budget.
unsigned jpeg_reduction(std::uint64_t width, std::uint64_t height, std::uint64_t pixel_budget, int max_side) {
    bool fits_budget = false;
    for (unsigned d : {1u, 2u, 4u, 8u}) {
        const std::uint64_t w = (width + d - 1) / d, h = (height + d - 1) / d;
        if (!within_budget(static_cast<std::int64_t>(w), static_cast<std::int64_t>(h), pixel_budget)) continue;
        fits_budget = true;
        const auto side = static_cast<std::uint64_t>(max_side);
        if (max_side <= 0 || (w <= side && h <= side)) return d;
    }
    return fits_budget ? 8 : 0;  // past the side at every scale: the smallest, shrunk further later
}

// Everything between setjmp and the last libjpeg call lives in `job`, owned by the caller, so a
// longjmp back here skips only libjpeg's own C frames and leaves no C++ object half-built.
bool run_jpeg(JpegJob& job, std::span<const std::uint8_t> bytes) {
    if (setjmp(job.errors.jump)) {
        const int code = job.errors.manager.msg_code;
        if (code == JERR_OUT_OF_MEMORY || code == JERR_NO_BACKING_STORE) job.failure = ImageFailure::TooLarge;
        return false;
    }
    jpeg_create_decompress(&job.info);
    job.created = true;
    job.info.mem->max_memory_to_use = JPEG_WORK_MEMORY;
    job.progress.progress_monitor = jpeg_scan_limit;
    job.info.progress = &job.progress;
    jpeg_mem_src(&job.info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&job.info, TRUE) != JPEG_HEADER_OK) return false;
    const unsigned reduction =
        jpeg_reduction(job.info.image_width, job.info.image_height, job.pixel_budget, job.max_side);
    if (reduction == 0) {
        job.failure = ImageFailure::TooLarge;
        return false;
    }
    job.info.scale_num = 1;
    job.info.scale_denom = reduction;

    const bool cmyk = job.info.jpeg_color_space == JCS_CMYK || job.info.jpeg_color_space == JCS_YCCK;
    job.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&job.info);
    if (job.info.output_components != 4) return false;
    job.out.width = static_cast<int>(job.info.output_width);
    job.out.height = static_cast<int>(job.info.output_height);
    const std::size_t row_bytes = static_cast<std::size_t>(job.out.width) * 4;
    // Sized by the caller-owned vector before any further libjpeg call; a failed allocation throws
    // from here, before libjpeg could jump over it.
    job.out.pixels.resize(row_bytes * job.out.height);
    while (job.info.output_scanline < job.info.output_height) {
        JSAMPROW row = job.out.pixels.data() + row_bytes * job.info.output_scanline;
        if (jpeg_read_scanlines(&job.info, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&job.info);

    if (cmyk) {
        // Adobe writers store CMYK inverted; the others as is.
        const bool inverted = job.info.saw_Adobe_marker;
        for (std::size_t i = 0; i < job.out.pixels.size(); i += 4) {
            std::uint8_t* p = job.out.pixels.data() + i;
            unsigned c = p[0], m = p[1], y = p[2], k = p[3];
            if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            p[0] = static_cast<std::uint8_t>(c * k / 255);
            p[1] = static_cast<std::uint8_t>(m * k / 255);
            p[2] = static_cast<std::uint8_t>(y * k / 255);
            p[3] = 255;
        }
    }
    return true;
}

struct GifSource {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

int gif_read(GifFileType* gif, GifByteType* out, int wanted) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(wanted, 0)),
                                                source->bytes.size() - source->position);
    std::memcpy(out, source->bytes.data() + source->position, n);
    source->position += n;
    return static_cast<int>(n);
}

struct GifGuard {
    GifFileType* gif = nullptr;
    ~GifGuard() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// Rows of an interlaced frame arrive in four passes.
std::vector<int> gif_row_order(int height, bool interlaced) {
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(height));
    if (!interlaced) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr int start[] = {0, 4, 2, 1};
    constexpr int step[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int y = start[pass]; y < height; y += step[pass]) rows.push_back(y);
    return rows;
}

}  // namespace

ImageResult decode_jpeg(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget, int max_side) {
    JpegJob job;
    job.pixel_budget = pixel_budget;
    job.max_side = max_side;
    job.info.err = jpeg_std_error(&job.errors.manager);
    job.errors.manager.error_exit = jpeg_fail;
    job.errors.manager.emit_message = jpeg_quiet;  // warnings (damaged data that still decodes) stay silent
    job.errors.manager.output_message = jpeg_no_output;
    if (!run_jpeg(job, bytes)) return fail(job.failure);
    return std::move(job.out);
}

ImageResult decode_gif(std::span<const std::uint8_t> bytes, std::uint64_t pixel_budget) {
    GifSource source{bytes};
    int error = 0;
    GifGuard guard{DGifOpen(&source, gif_read, &error)};
    GifFileType* gif = guard.gif;
    if (!gif) return undecodable();

    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) != GIF_OK) return undecodable();
        if (type == TERMINATE_RECORD_TYPE) return undecodable();  // no picture at all
        if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) != GIF_OK) return undecodable();
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4)
                transparent = (block[1] & 0x01) ? block[4] : -1;
            while (block) {
                if (DGifGetExtensionNext(gif, &block) != GIF_OK) return undecodable();
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) != GIF_OK) return undecodable();
        break;
    }

    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || !colours->Colors) return undecodable();
    if (!within_budget(frame.Width, frame.Height, pixel_budget)) return too_large();
    // A zero-sized logical screen is taken to be the frame's size.
    const int canvas_w = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    const int canvas_h = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    if (!within_budget(canvas_w, canvas_h, pixel_budget)) return too_large();

    RgbaImage out;
    out.width = canvas_w;
    out.height = canvas_h;
    out.pixels.assign(static_cast<std::size_t>(canvas_w) * canvas_h * 4, 0);  // transparent
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    for (int y : gif_row_order(frame.Height, frame.Interlace)) {
        if (DGifGetLine(gif, line.data(), frame.Width) != GIF_OK) return undecodable();
        const int cy = frame.Top + y;
        if (cy < 0 || cy >= canvas_h) continue;
        for (int x = 0; x < frame.Width; ++x) {
            const int cx = frame.Left + x;
            const int index = line[static_cast<std::size_t>(x)];
            if (cx < 0 || cx >= canvas_w || index == transparent || index >= colours->ColorCount) continue;
            std::uint8_t* p = out.pixels.data() + (static_cast<std::size_t>(cy) * canvas_w + cx) * 4;
            const GifColorType& c = colours->Colors[index];
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    return out;
}

}  // namespace bvd::codecs
