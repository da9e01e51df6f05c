// The faces and sizes the screens use, loaded into ImGui's atlas.
//
// This ImGui has fixed-size fonts, so each (face, size) pair is its own ImFont, rasterised at the
// pixel density (2x on high-DPI screens, with io.FontGlobalScale = 1/density so layout stays in
// points). Poppins has no Greek, Cyrillic, "✓", "✕" or U+FFFD: DejaVu Sans is merged behind it for
// those. ImWchar is 16 bits here, so the emoji icons (U+1F4C1 and friends) cannot be loaded as
// font glyphs at all: they are rasterised from the monochrome emoji face with stb_truetype into
// custom atlas rectangles and registered under the private-use code points of theme.h
// (U+F001..U+F004). They are alpha-only like every glyph, so an icon takes the colour of the label
// it sits in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

// Our own copy of stb_truetype, compiled from the header ImGui carries (a source checkout has it,
// a system stb may not). Static, so it clashes neither with ImGui's copy nor with a shared libstb.
#define STB_TRUETYPE_IMPLEMENTATION
#define STBTT_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#include <imstb_truetype.h>
#pragma GCC diagnostic pop

#include "shell/theme.h"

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

namespace bvd::ui {
namespace {

struct Embedded {
    const unsigned char* begin;
    const unsigned char* end;
    int size() const { return static_cast<int>(end - begin); }
    void* data() const { return const_cast<unsigned char*>(begin); }
};

// Text sizes in points. Regular: labels, status rows, tree rows, the step numbers, the field text
// (12.5, the body size). SemiBold: headings, buttons, tabs, file-name titles, the product name.
constexpr std::array<float, 7> REGULAR_SIZES{11.0f, 12.0f, 12.5f, 13.0f, 13.5f, 14.0f, 15.0f};
constexpr std::array<float, 6> SEMIBOLD_SIZES{11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 26.0f};
constexpr float MONO_SIZE = 12.5f;
constexpr float BODY_SIZE = 12.5f;
constexpr float ICON_EM = 0.9f;  // icon em per point of text size

// Everything a file name or text preview is likely to need, plus the fixed texts' punctuation.
constexpr ImWchar TEXT_RANGES[] = {
    0x0020, 0x024F,  // Basic Latin, Latin-1, Latin Extended-A and -B
    0x0370, 0x03FF,  // Greek
    0x0400, 0x04FF,  // Cyrillic
    0x2000, 0x206F,  // General punctuation ("—", "…", quotes)
    0x20AC, 0x20AC,  // €
    0x2713, 0x2713,  // ✓
    0x2715, 0x2715,  // ✕
    0xFFFD, 0xFFFD,  // replacement character for names shown lossy
    0,
};
// The product name at 26 needs nothing beyond Latin.
constexpr ImWchar TITLE_RANGES[] = {0x0020, 0x00FF, 0x2013, 0x2026, 0};

struct Icon {
    ImWchar private_use;
    int codepoint;
};
constexpr std::array<Icon, 4> ICONS{{
    {0xF001, 0x1F4C1},  // 📁
    {0xF002, 0x1F4C2},  // 📂
    {0xF003, 0x1F4C4},  // 📄
    {0xF004, 0x1F512},  // 🔒
}};

constexpr std::string_view face_tag(Face face) {
    switch (face) {
        case Face::Regular: return "bvd-regular";
        case Face::SemiBold: return "bvd-semibold";
        case Face::Mono: return "bvd-mono";
    }
    return "";
}

ImFontConfig config_for(Face face, float pixels, bool merge) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the data is linked into the program
    config.SizePixels = pixels;
    config.MergeMode = merge;
    // Whole pixels and no horizontal oversampling: crisp text and an atlas a quarter the size.
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    std::string_view tag = face_tag(face);
    std::memcpy(config.Name, tag.data(), std::min(tag.size(), sizeof(config.Name) - 1));
    return config;
}

// An icon waiting for the atlas to be packed before its pixels are drawn into it.
struct PendingIcon {
    int rect;
    ImFont* font;
    ImWchar private_use;
    int codepoint;
    float scale;
    int y0;  // top of the bitmap relative to the baseline
};

void add_icons(ImFontAtlas& atlas, const stbtt_fontinfo& emoji, ImFont* font, float pixels,
               std::vector<PendingIcon>& pending) {
    // Scaled by the em, not by the line box, whose proportions differ from Poppins': an icon about
    // as tall as the text's capitals and ascenders.
    float scale = stbtt_ScaleForMappingEmToPixels(&emoji, ICON_EM * pixels);
    for (const Icon& icon : ICONS) {
        int x0, y0, x1, y1, advance, bearing;
        stbtt_GetCodepointBitmapBox(&emoji, icon.codepoint, scale, scale, &x0, &y0, &x1, &y1);
        stbtt_GetCodepointHMetrics(&emoji, icon.codepoint, &advance, &bearing);
        if (x1 <= x0 || y1 <= y0) continue;
        // The vertical offset is fixed after the build, once the font's ascent is known.
        int rect = atlas.AddCustomRectFontGlyph(font, icon.private_use, x1 - x0, y1 - y0,
                                                std::round(static_cast<float>(advance) * scale),
                                                ImVec2(static_cast<float>(x0), 0.0f));
        pending.push_back({rect, font, icon.private_use, icon.codepoint, scale, y0});
    }
}

ImFont* add_text_font(ImFontAtlas& atlas, Face face, const Embedded& data, float pixels, const ImWchar* ranges) {
    ImFontConfig main = config_for(face, pixels, false);
    ImFont* font = atlas.AddFontFromMemoryTTF(data.data(), data.size(), pixels, &main, ranges);
    Embedded dejavu{dejavu_sans_ttf, dejavu_sans_ttf_end};
    ImFontConfig fallback = config_for(face, pixels, true);
    atlas.AddFontFromMemoryTTF(dejavu.data(), dejavu.size(), pixels, &fallback, ranges);
    return font;
}

}  // namespace

ImFont* font(Face face, float size) {
    if (ImGui::GetCurrentContext() == nullptr) return nullptr;
    ImGuiIO& io = ImGui::GetIO();
    float density = io.FontGlobalScale > 0.0f ? 1.0f / io.FontGlobalScale : 1.0f;
    std::string_view tag = face_tag(face);
    ImFont* best = nullptr;
    float best_distance = 0.0f;
    for (ImFont* candidate : io.Fonts->Fonts) {
        if (candidate->ConfigData == nullptr || std::string_view(candidate->ConfigData->Name) != tag) continue;
        float distance = std::fabs(candidate->FontSize / density - size);
        if (best == nullptr || distance < best_distance) {
            best = candidate;
            best_distance = distance;
        }
    }
    return best;
}

void install_fonts(ImGuiIO& io, float pixel_density) {
    float density = pixel_density >= 1.5f ? 2.0f : 1.0f;
    ImFontAtlas& atlas = *io.Fonts;
    atlas.Clear();
    io.FontGlobalScale = 1.0f / density;

    stbtt_fontinfo emoji;
    Embedded emoji_data{emoji_ttf, emoji_ttf_end};
    bool have_emoji = stbtt_InitFont(&emoji, emoji_data.begin, stbtt_GetFontOffsetForIndex(emoji_data.begin, 0)) != 0;
    std::vector<PendingIcon> pending;

    Embedded regular{poppins_regular_ttf, poppins_regular_ttf_end};
    Embedded semibold{poppins_semibold_ttf, poppins_semibold_ttf_end};
    ImFont* body = nullptr;
    for (float size : REGULAR_SIZES) {
        ImFont* f = add_text_font(atlas, Face::Regular, regular, size * density, TEXT_RANGES);
        if (size == BODY_SIZE) body = f;
        if (have_emoji) add_icons(atlas, emoji, f, size * density, pending);
    }
    for (float size : SEMIBOLD_SIZES) {
        const ImWchar* ranges = size > 20.0f ? TITLE_RANGES : TEXT_RANGES;
        ImFont* f = add_text_font(atlas, Face::SemiBold, semibold, size * density, ranges);
        if (have_emoji && size <= 20.0f) add_icons(atlas, emoji, f, size * density, pending);
    }
    Embedded mono{dejavu_sans_mono_ttf, dejavu_sans_mono_ttf_end};
    ImFontConfig mono_config = config_for(Face::Mono, MONO_SIZE * density, false);
    atlas.AddFontFromMemoryTTF(mono.data(), mono.size(), MONO_SIZE * density, &mono_config, TEXT_RANGES);
    io.FontDefault = body;

    atlas.Build();
    for (const PendingIcon& icon : pending) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(icon.rect);
        if (!rect->IsPacked()) continue;
        unsigned char* target = atlas.TexPixelsAlpha8 + rect->Y * atlas.TexWidth + rect->X;
        stbtt_MakeCodepointBitmap(&emoji, target, rect->Width, rect->Height, atlas.TexWidth, icon.scale,
                                  icon.scale, icon.codepoint);
        // Sit the icon on the text's baseline.
        if (auto* glyph = const_cast<ImFontGlyph*>(icon.font->FindGlyphNoFallback(icon.private_use))) {
            float top = std::round(icon.font->Ascent) + static_cast<float>(icon.y0);
            glyph->Y0 = top;
            glyph->Y1 = top + static_cast<float>(rect->Height);
        }
    }
}

}  // namespace bvd::ui
