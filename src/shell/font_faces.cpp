#include "shell/font_faces.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

// Our own copy of stb_truetype, compiled from the header ImGui carries (a source checkout has it,
// a system stb may not). Static, so it clashes neither with ImGui's copy nor with a shared libstb.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <imstb_truetype.h>
#pragma GCC diagnostic pop

#include "platform/system_fonts.h"

extern "C" const unsigned char poppins_regular_ttf[];
extern "C" const unsigned char poppins_regular_ttf_end[];
extern "C" const unsigned char poppins_semibold_ttf[];
extern "C" const unsigned char poppins_semibold_ttf_end[];
extern "C" const unsigned char dejavu_sans_ttf[];
extern "C" const unsigned char dejavu_sans_ttf_end[];
extern "C" const unsigned char dejavu_sans_mono_ttf[];
extern "C" const unsigned char dejavu_sans_mono_ttf_end[];
extern "C" const unsigned char emoji_ttf[];
extern "C" const unsigned char emoji_ttf_end[];

namespace bvd::ui::faces {
namespace {

constexpr float ICON_EM = 0.9f;  // emoji em per pixel of text size: about the height of capitals
// A font file past this is not read (real ones, CJK collections included, are well under it).
constexpr std::uintmax_t MAX_FONT_FILE = 64u << 20;

struct Face {
    std::vector<unsigned char> owned;  // a system face's file
    const unsigned char* bytes = nullptr;
    int size = 0;
    int index = 0;
    stbtt_fontinfo info{};
};

struct Registry {
    std::mutex lock;
    std::vector<Face> faces;
    std::map<std::pair<std::string, int>, int> by_file;
    // The system face chosen for a code point, by monospace or not; NONE when none has it.
    std::unordered_map<char32_t, int> system[2];

    Registry() {
        add_embedded(poppins_regular_ttf, poppins_regular_ttf_end);
        add_embedded(poppins_semibold_ttf, poppins_semibold_ttf_end);
        add_embedded(dejavu_sans_ttf, dejavu_sans_ttf_end);
        add_embedded(dejavu_sans_mono_ttf, dejavu_sans_mono_ttf_end);
        add_embedded(emoji_ttf, emoji_ttf_end);
    }
    void add_embedded(const unsigned char* begin, const unsigned char* end) {
        Face f;
        f.bytes = begin;
        f.size = static_cast<int>(end - begin);
        stbtt_InitFont(&f.info, begin, stbtt_GetFontOffsetForIndex(begin, 0));
        faces.push_back(std::move(f));
    }
};

Registry& registry() {
    static Registry r;
    return r;
}

bool has_glyph(const Face& f, char32_t cp) { return f.info.data != nullptr && stbtt_FindGlyphIndex(&f.info, static_cast<int>(cp)) != 0; }

// The name table's PostScript name (ID 6) of the face at `offset`, ASCII only.
std::string postscript_name(const stbtt_fontinfo& info) {
    int length = 0;
    // Windows platform, Unicode BMP, US English: UTF-16 big-endian.
    if (const char* s = stbtt_GetFontNameString(&info, &length, 3, 1, 0x409, 6)) {
        std::string out;
        for (int i = 0; i + 1 < length; i += 2) out += s[i + 1];
        return out;
    }
    if (const char* s = stbtt_GetFontNameString(&info, &length, 1, 0, 0, 6)) return std::string(s, length);
    return {};
}

// Loads the face of a system font file once; NONE when it cannot be read or is no outline font.
int load_system_face(Registry& r, const platform::SystemFont& font) {
    const auto key = std::make_pair(font.path + '\n' + font.postscript_name, font.index);
    if (auto it = r.by_file.find(key); it != r.by_file.end()) return it->second;
    int id = NONE;
    std::ifstream in(font.path, std::ios::binary);
    in.seekg(0, std::ios::end);
    const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (length > 0 && static_cast<std::uintmax_t>(length) <= MAX_FONT_FILE) {
        Face f;
        f.owned.resize(static_cast<std::size_t>(length));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(f.owned.data()), length);
        if (in) {
            f.bytes = f.owned.data();
            f.size = static_cast<int>(length);
            int index = font.index;
            if (index < 0) {  // by PostScript name, among the collection's faces
                const int count = std::max(stbtt_GetNumberOfFonts(f.bytes), 1);
                for (int i = 0; i < count && index < 0; ++i) {
                    stbtt_fontinfo probe;
                    const int offset = stbtt_GetFontOffsetForIndex(f.bytes, i);
                    if (offset >= 0 && stbtt_InitFont(&probe, f.bytes, offset) && postscript_name(probe) == font.postscript_name)
                        index = i;
                }
                if (index < 0) index = 0;
            }
            const int offset = stbtt_GetFontOffsetForIndex(f.bytes, index);
            if (offset >= 0 && stbtt_InitFont(&f.info, f.bytes, offset)) {
                f.index = index;
                id = static_cast<int>(r.faces.size());
                r.faces.push_back(std::move(f));
                // The vector may have moved the bytes: the face info must point at them again.
                Face& placed = r.faces.back();
                placed.bytes = placed.owned.data();
                stbtt_InitFont(&placed.info, placed.bytes, stbtt_GetFontOffsetForIndex(placed.bytes, index));
            }
        }
    }
    r.by_file.emplace(key, id);
    return id;
}

// Line box (ascent to descent) per em, in the face's units.
float height_per_em(const stbtt_fontinfo& info) {
    int ascent = 0, descent = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &ascent, &descent, &gap);
    const float em_scale = stbtt_ScaleForMappingEmToPixels(&info, 1.0f);  // 1 / units per em
    return em_scale > 0 && ascent > descent ? static_cast<float>(ascent - descent) * em_scale : 1.0f;
}

}  // namespace

float matching_size(int face, float pixels) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (face < FIRST_SYSTEM || face >= static_cast<int>(r.faces.size())) return pixels;
    const float ratio = height_per_em(r.faces[static_cast<std::size_t>(face)].info) / height_per_em(r.faces[DEJAVU].info);
    return pixels * std::clamp(ratio, 0.5f, 2.0f);
}

Data data(int face) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (face < 0 || face >= static_cast<int>(r.faces.size())) return {};
    const Face& f = r.faces[static_cast<std::size_t>(face)];
    return {const_cast<unsigned char*>(f.bytes), f.size, f.index};
}

std::vector<int> resolve(std::span<const char32_t> code_points, int primary) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    const bool mono = primary == DEJAVU_MONO;
    std::vector<int> found(code_points.size(), NONE);
    std::vector<char32_t> ask;
    for (std::size_t i = 0; i < code_points.size(); ++i) {
        const char32_t cp = code_points[i];
        for (int face : {primary, static_cast<int>(DEJAVU), static_cast<int>(EMOJI)}) {
            if (has_glyph(r.faces[static_cast<std::size_t>(face)], cp)) {
                found[i] = face;
                break;
            }
        }
        if (found[i] != NONE) continue;
        if (auto it = r.system[mono].find(cp); it != r.system[mono].end())
            found[i] = it->second;
        else
            ask.push_back(cp);
    }
    if (!ask.empty()) {
        const auto answers = platform::system_fonts_for(ask, mono);
        for (std::size_t k = 0; k < ask.size(); ++k) {
            int face = answers[k] ? load_system_face(r, *answers[k]) : NONE;
            if (face != NONE && !has_glyph(r.faces[static_cast<std::size_t>(face)], ask[k])) face = NONE;
            r.system[mono][ask[k]] = face;
        }
        for (std::size_t i = 0; i < code_points.size(); ++i)
            if (found[i] == NONE) found[i] = r.system[mono][code_points[i]];
    }
    return found;
}

std::size_t system_face_count() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    return r.faces.size() - FIRST_SYSTEM;
}

std::size_t system_face_bytes() {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    std::size_t total = 0;
    for (const Face& f : r.faces) total += f.owned.size();
    return total;
}

std::optional<Box> glyph_box(int face, char32_t code_point, float pixels) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (face < 0 || face >= static_cast<int>(r.faces.size())) return std::nullopt;
    const stbtt_fontinfo& info = r.faces[static_cast<std::size_t>(face)].info;
    const int glyph = stbtt_FindGlyphIndex(&info, static_cast<int>(code_point));
    if (glyph == 0) return std::nullopt;
    Box box;
    box.scale = face == EMOJI ? stbtt_ScaleForMappingEmToPixels(&info, ICON_EM * pixels)
                              : stbtt_ScaleForPixelHeight(&info, pixels);  // the caller matched the size
    int x0, y0, x1, y1, advance, bearing;
    stbtt_GetGlyphBitmapBox(&info, glyph, box.scale, box.scale, &x0, &y0, &x1, &y1);
    stbtt_GetGlyphHMetrics(&info, glyph, &advance, &bearing);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    box.width = x1 - x0;
    box.height = y1 - y0;
    box.x0 = x0;
    box.y0 = y0;
    box.advance = std::round(static_cast<float>(advance) * box.scale);
    return box;
}

void draw_glyph(int face, char32_t code_point, const Box& box, unsigned char* target, int stride) {
    Registry& r = registry();
    std::lock_guard guard(r.lock);
    if (face < 0 || face >= static_cast<int>(r.faces.size())) return;
    const stbtt_fontinfo& info = r.faces[static_cast<std::size_t>(face)].info;
    stbtt_MakeGlyphBitmap(&info, target, box.width, box.height, stride, box.scale, box.scale,
                          stbtt_FindGlyphIndex(&info, static_cast<int>(code_point)));
}

}  // namespace bvd::ui::faces
