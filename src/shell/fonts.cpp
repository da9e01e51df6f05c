// The faces and sizes the screens use, loaded into ImGui's atlas, and the glyphs asked for on demand.
//
// This ImGui has fixed-size fonts, so each (face, size) pair is its own ImFont, rasterised at the
// pixel density (2x on high-DPI screens, with io.FontGlobalScale = 1/density so layout stays in
// points). Each font takes its glyphs from a chain of faces (font_faces.h): Poppins (or DejaVu Sans
// Mono for the text preview), DejaVu Sans, the emoji face, the system's fonts. ImWchar is 16 bits
// here, so characters above U+FFFF (most emoji) cannot be font glyphs at all: they are drawn with
// stb_truetype into custom atlas rectangles under private-use stand-ins (display_text.h; the icons
// have fixed ones in theme.h). They are alpha-only like every glyph, so an emoji takes the colour of
// the label it sits in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <imgui_internal.h>

#include "shell/display_text.h"
#include "shell/font_faces.h"
#include "shell/glyphs.h"
#include "shell/theme.h"

namespace bvd::ui {
namespace {

// Text sizes in points. Regular: labels, status rows, tree rows, the step numbers, the field text
// (12.5, the body size). SemiBold: headings, buttons, tabs, file-name titles, the product name.
constexpr std::array<float, 7> REGULAR_SIZES{11.0f, 12.0f, 12.5f, 13.0f, 13.5f, 14.0f, 15.0f};
constexpr std::array<float, 6> SEMIBOLD_SIZES{11.0f, 12.0f, 13.0f, 14.0f, 15.0f, 26.0f};
constexpr float MONO_SIZE = 12.5f;
constexpr float BODY_SIZE = 12.5f;

// The fixed set: the fixed texts' characters and what most Latin, Greek and Cyrillic names need.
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
    char32_t codepoint;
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

int primary_face(Face face) {
    switch (face) {
        case Face::Regular: return faces::POPPINS_REGULAR;
        case Face::SemiBold: return faces::POPPINS_SEMIBOLD;
        case Face::Mono: return faces::DEJAVU_MONO;
    }
    return faces::POPPINS_REGULAR;
}

// One bit per BMP code point.
class CodeSet {
public:
    bool test(char32_t c) const { return (words_[c >> 6] >> (c & 63)) & 1u; }
    void set(char32_t c) { words_[c >> 6] |= std::uint64_t{1} << (c & 63); }
    void clear() { words_.fill(0); }
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t w = 0; w < words_.size(); ++w)
            for (std::uint64_t bits = words_[w]; bits != 0; bits &= bits - 1)
                f(static_cast<char32_t>(w * 64 + static_cast<std::size_t>(__builtin_ctzll(bits))));
    }

private:
    std::array<std::uint64_t, 0x10000 / 64> words_{};
};

struct OnDemand {
    char32_t code_point;  // BMP: a real character or a stand-in
    int face;
};

struct Slot {
    Face face = Face::Regular;
    float size = 0;
    const ImWchar* fixed = nullptr;
    bool icons = false;
    std::size_t cap = 0;
    // Asked for already: in the atlas, in no face, or refused past the cap. Not asked again.
    std::unique_ptr<CodeSet> asked = std::make_unique<CodeSet>();
    std::unique_ptr<CodeSet> pending = std::make_unique<CodeSet>();
    std::unique_ptr<CodeSet> used = std::make_unique<CodeSet>();  // drawn since the last frame began
    bool any_pending = false, any_used = false;
    std::vector<OnDemand> on_demand;
    // What the atlas was last built with; the atlas keeps pointers into these until it is cleared.
    std::vector<ImWchar> ranges;
    std::vector<ImWchar> extra_ranges;
    std::map<int, std::vector<ImWchar>> system_ranges;
    ImFont* font = nullptr;
};

struct AtlasState {
    float density = 1;
    std::vector<Slot> slots;
    unsigned generation = 0;
    bool wanted = false;
};

// One state per atlas (a test makes several contexts); the atlas is made only on the frame's thread.
std::map<const ImFontAtlas*, AtlasState>& states() {
    static std::map<const ImFontAtlas*, AtlasState> all;
    return all;
}

AtlasState* state_of(const ImFontAtlas* atlas) {
    auto& all = states();
    auto it = all.find(atlas);
    return it == all.end() ? nullptr : &it->second;
}

ImFontConfig config_for(Face face, float pixels, bool merge, int font_no = 0) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;  // the data is linked in, or kept by the face registry
    config.FontNo = font_no;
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

// Sorted code points as ImGui's zero-ended list of [first, last] pairs, after `prefix` pairs.
std::vector<ImWchar> ranges_of(std::vector<char32_t> cps, const ImWchar* prefix = nullptr) {
    std::vector<ImWchar> out;
    for (const ImWchar* p = prefix; p != nullptr && p[0] != 0; p += 2) {
        out.push_back(p[0]);
        out.push_back(p[1]);
    }
    std::sort(cps.begin(), cps.end());
    for (std::size_t i = 0; i < cps.size();) {
        std::size_t j = i;
        while (j + 1 < cps.size() && cps[j + 1] <= cps[j] + 1) ++j;
        out.push_back(static_cast<ImWchar>(cps[i]));
        out.push_back(static_cast<ImWchar>(cps[j]));
        i = j + 1;
    }
    out.push_back(0);
    return out;
}

// A glyph drawn by us once the atlas is packed.
struct Drawn {
    int rect;
    ImFont* font;
    ImWchar id;
    char32_t code_point;
    int face;
    faces::Box box;
};

void add_drawn(ImFontAtlas& atlas, ImFont* font, ImWchar id, char32_t code_point, int face, float pixels,
               std::vector<Drawn>& drawn) {
    const std::optional<faces::Box> box = faces::glyph_box(face, code_point, faces::matching_size(face, pixels));
    if (!box) return;
    // The vertical offset is fixed after the build, once the font's ascent is known.
    const int rect = atlas.AddCustomRectFontGlyph(font, id, box->width, box->height, box->advance,
                                                  ImVec2(static_cast<float>(box->x0), 0.0f));
    drawn.push_back({rect, font, id, code_point, face, *box});
}

// A visible glyph of the last build: where its pixels are in the old texture, and its metrics.
struct KeptGlyph {
    float x0, y0, advance;
    int x, y, width, height;
};

// The last build's visible glyphs and its alpha texture, taken over before the atlas is cleared: a
// rebuild places them again instead of rasterising the whole fixed set of every font again (most of
// a rebuild's time).
struct Kept {
    unsigned char* pixels = nullptr;  // ImGui's allocation: freed with its allocator
    int width = 0;
    std::size_t surface = 0;  // of the glyphs kept, padding included, as the builder counts it
    std::vector<std::unordered_map<ImWchar, KeptGlyph>> by_slot;

    Kept() = default;
    Kept(const Kept&) = delete;
    Kept& operator=(const Kept&) = delete;
    ~Kept() { IM_FREE(pixels); }

    const KeptGlyph* find(std::size_t slot, char32_t cp) const {
        if (by_slot.empty()) return nullptr;
        auto it = by_slot[slot].find(static_cast<ImWchar>(cp));
        return it == by_slot[slot].end() ? nullptr : &it->second;
    }
};

void take_kept(AtlasState& state, ImFontAtlas& atlas, Kept& kept) {
    if (atlas.TexPixelsAlpha8 == nullptr || !atlas.IsBuilt() || atlas.TexWidth <= 0) return;
    for (const Slot& slot : state.slots)
        if (slot.font == nullptr || slot.font->ContainerAtlas != &atlas) return;  // not this state's last build
    const int padding = atlas.TexGlyphPadding;
    kept.by_slot.resize(state.slots.size());
    for (std::size_t i = 0; i < state.slots.size(); ++i) {
        for (const ImFontGlyph& g : state.slots[i].font->Glyphs) {
            if (!g.Visible || g.Codepoint > 0xFFFF) continue;
            KeptGlyph k{g.X0, g.Y0, g.AdvanceX,
                        static_cast<int>(std::lround(g.U0 * static_cast<float>(atlas.TexWidth))),
                        static_cast<int>(std::lround(g.V0 * static_cast<float>(atlas.TexHeight))),
                        static_cast<int>(std::lround(g.X1 - g.X0)), static_cast<int>(std::lround(g.Y1 - g.Y0))};
            // Only a glyph whose box is its bitmap, inside the texture (whole pixels, as built here).
            if (k.width <= 0 || k.height <= 0 || k.x < 0 || k.y < 0 || k.x + k.width > atlas.TexWidth ||
                k.y + k.height > atlas.TexHeight ||
                std::lround((g.U1 - g.U0) * static_cast<float>(atlas.TexWidth)) != k.width ||
                std::lround((g.V1 - g.V0) * static_cast<float>(atlas.TexHeight)) != k.height)
                continue;
            kept.by_slot[i].emplace(static_cast<ImWchar>(g.Codepoint), k);
            kept.surface += static_cast<std::size_t>(k.width + padding) * static_cast<std::size_t>(k.height + padding);
        }
    }
    kept.pixels = atlas.TexPixelsAlpha8;
    kept.width = atlas.TexWidth;
    atlas.TexPixelsAlpha8 = nullptr;  // Clear() would free it
}

// The code points of `ranges` (ImGui's zero-ended pairs).
void expand(const ImWchar* ranges, std::vector<char32_t>& out) {
    for (const ImWchar* p = ranges; p != nullptr && p[0] != 0; p += 2)
        for (char32_t c = p[0]; c <= p[1]; ++c) out.push_back(c);
}

// The texture width ImGui's builder picks for this much glyph surface.
int width_for(std::size_t surface) {
    const float side = std::sqrt(static_cast<float>(surface)) + 1.0f;
    return side >= 4096 * 0.7f ? 4096 : side >= 2048 * 0.7f ? 2048 : side >= 1024 * 0.7f ? 1024 : 512;
}

struct Placed {
    int rect;
    const KeptGlyph* glyph;
};

void build(AtlasState& state, ImGuiIO& io) {
    ImFontAtlas& atlas = *io.Fonts;
    Kept kept;
    take_kept(state, atlas, kept);
    atlas.Clear();
    atlas.Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    io.FontGlobalScale = 1.0f / state.density;
    std::vector<Drawn> drawn;
    std::vector<Placed> placed;
    std::size_t fresh_surface = 0;  // glyphs the builder rasterises, at most one em square each
    ImFont* body = nullptr;
    for (std::size_t slot_index = 0; slot_index < state.slots.size(); ++slot_index) {
        Slot& slot = state.slots[slot_index];
        const float pixels = slot.size * state.density;
        const int primary = primary_face(slot.face);
        std::vector<char32_t> extra;
        std::map<int, std::vector<char32_t>> by_system_face;
        for (const OnDemand& g : slot.on_demand) {
            if (g.code_point >= STAND_IN_FIRST && g.code_point <= STAND_IN_LAST) continue;
            if (kept.find(slot_index, g.code_point) != nullptr) continue;
            extra.push_back(g.code_point);
            if (g.face >= faces::FIRST_SYSTEM) by_system_face[g.face].push_back(g.code_point);
        }
        if (kept.by_slot.empty()) {
            slot.ranges = ranges_of(extra, slot.fixed);
        } else {
            // What the last build drew comes back as it was; the builder takes the rest (blanks,
            // characters new to this font).
            std::vector<char32_t> rest;
            expand(slot.fixed, rest);
            std::erase_if(rest, [&](char32_t c) { return kept.find(slot_index, c) != nullptr; });
            rest.insert(rest.end(), extra.begin(), extra.end());
            fresh_surface += rest.size() * static_cast<std::size_t>((pixels + 2) * (pixels + 2));
            slot.ranges = ranges_of(rest);
        }
        slot.extra_ranges = ranges_of(extra);
        slot.system_ranges.clear();

        const faces::Data main = faces::data(primary);
        ImFontConfig main_config = config_for(slot.face, pixels, false);
        ImFont* font = atlas.AddFontFromMemoryTTF(main.bytes, main.size, pixels, &main_config, slot.ranges.data());
        if (primary != faces::DEJAVU) {
            const faces::Data dejavu = faces::data(faces::DEJAVU);
            ImFontConfig merged = config_for(slot.face, pixels, true);
            atlas.AddFontFromMemoryTTF(dejavu.bytes, dejavu.size, pixels, &merged, slot.ranges.data());
        }
        if (!extra.empty()) {
            const faces::Data emoji = faces::data(faces::EMOJI);
            ImFontConfig merged = config_for(slot.face, pixels, true);
            atlas.AddFontFromMemoryTTF(emoji.bytes, emoji.size, pixels, &merged, slot.extra_ranges.data());
        }
        for (auto& [face, cps] : by_system_face) {
            const faces::Data d = faces::data(face);
            std::vector<ImWchar>& ranges = slot.system_ranges[face] = ranges_of(cps);
            const float size = faces::matching_size(face, pixels);
            ImFontConfig merged = config_for(slot.face, size, true, d.index);
            atlas.AddFontFromMemoryTTF(d.bytes, d.size, size, &merged, ranges.data());
        }
        if (!kept.by_slot.empty()) {
            const auto place = [&](char32_t cp) {
                const KeptGlyph* k = kept.find(slot_index, cp);
                if (k == nullptr) return false;
                placed.push_back({atlas.AddCustomRectFontGlyph(font, static_cast<ImWchar>(cp), k->width, k->height,
                                                               k->advance, ImVec2(k->x0, k->y0)),
                                  k});
                return true;
            };
            std::vector<char32_t> wanted;
            expand(slot.fixed, wanted);
            for (const OnDemand& g : slot.on_demand) wanted.push_back(g.code_point);
            if (slot.icons)
                for (const Icon& icon : ICONS) wanted.push_back(icon.private_use);
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            for (char32_t cp : wanted) place(cp);
        }
        if (slot.icons)
            for (const Icon& icon : ICONS)
                if (kept.find(slot_index, icon.private_use) == nullptr)
                    add_drawn(atlas, font, icon.private_use, icon.codepoint, faces::EMOJI, pixels, drawn);
        for (const OnDemand& g : slot.on_demand) {
            if (g.code_point < STAND_IN_FIRST || g.code_point > STAND_IN_LAST) continue;
            if (kept.find(slot_index, g.code_point) != nullptr) continue;
            add_drawn(atlas, font, static_cast<ImWchar>(g.code_point), stood_in_for(g.code_point), g.face, pixels, drawn);
        }
        slot.font = font;
        if (slot.face == Face::Regular && slot.size == BODY_SIZE) body = font;
    }
    io.FontDefault = body;

    // The builder sizes the texture by the glyphs it rasterises; most now come as rectangles.
    atlas.TexDesiredWidth = kept.by_slot.empty() ? 0 : width_for(kept.surface + fresh_surface);
    atlas.Build();
    for (const Placed& p : placed) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(p.rect);
        if (!rect->IsPacked()) continue;
        for (int row = 0; row < p.glyph->height; ++row)
            std::memcpy(atlas.TexPixelsAlpha8 + (rect->Y + row) * atlas.TexWidth + rect->X,
                        kept.pixels + (p.glyph->y + row) * kept.width + p.glyph->x, static_cast<std::size_t>(p.glyph->width));
    }
    for (const Drawn& d : drawn) {
        const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(d.rect);
        if (!rect->IsPacked()) continue;
        unsigned char* target = atlas.TexPixelsAlpha8 + rect->Y * atlas.TexWidth + rect->X;
        faces::draw_glyph(d.face, d.code_point, d.box, target, atlas.TexWidth);
        // Sit the glyph on the text's baseline.
        if (auto* glyph = const_cast<ImFontGlyph*>(d.font->FindGlyphNoFallback(d.id))) {
            const float top = std::round(d.font->Ascent) + static_cast<float>(d.box.y0);
            glyph->Y0 = top;
            glyph->Y1 = top + static_cast<float>(rect->Height);
        }
    }
    ++state.generation;
}

// Takes the pending code points of a slot into its on-demand set, within its cap.
void take_pending(Slot& slot) {
    std::vector<char32_t> asked_for, real;
    slot.pending->for_each([&](char32_t cp) {
        const char32_t r = (cp >= STAND_IN_FIRST && cp <= STAND_IN_LAST) ? stood_in_for(cp) : cp;
        if (r == 0) {
            slot.asked->set(cp);
            return;
        }
        asked_for.push_back(cp);
        real.push_back(r);
    });
    slot.pending->clear();
    slot.any_pending = false;
    const std::vector<int> found = faces::resolve(real, primary_face(slot.face));

    std::size_t fresh = 0;
    for (int f : found) fresh += f != faces::NONE;
    if (slot.on_demand.size() + fresh > slot.cap) {
        // Full: keep what the last frame drew, drop the rest (it is asked for again if it returns).
        std::vector<OnDemand> kept;
        for (const OnDemand& g : slot.on_demand)
            if (slot.used->test(g.code_point)) kept.push_back(g);
        slot.on_demand = std::move(kept);
        slot.asked->clear();
        for (const OnDemand& g : slot.on_demand) slot.asked->set(g.code_point);
    }
    for (std::size_t i = 0; i < asked_for.size(); ++i) {
        slot.asked->set(asked_for[i]);  // in no face, or past the cap: the replacement glyph
        if (found[i] != faces::NONE && slot.on_demand.size() < slot.cap) slot.on_demand.push_back({asked_for[i], found[i]});
    }
}

void clear_used(AtlasState& state) {
    for (Slot& slot : state.slots) {
        if (!slot.any_used) continue;
        slot.used->clear();
        slot.any_used = false;
    }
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
    AtlasState& state = states()[io.Fonts];
    state = AtlasState{};
    state.density = pixel_density >= 1.5f ? 2.0f : 1.0f;
    const auto add = [&](Face face, float size, const ImWchar* fixed, bool icons, std::size_t cap) {
        Slot& slot = state.slots.emplace_back();
        slot.face = face;
        slot.size = size;
        slot.fixed = fixed;
        slot.icons = icons;
        slot.cap = cap;
    };
    for (float size : REGULAR_SIZES) add(Face::Regular, size, TEXT_RANGES, true, ON_DEMAND_GLYPHS);
    for (float size : SEMIBOLD_SIZES) {
        const bool title = size > 20.0f;
        add(Face::SemiBold, size, title ? TITLE_RANGES : TEXT_RANGES, !title, ON_DEMAND_GLYPHS);
    }
    add(Face::Mono, MONO_SIZE, TEXT_RANGES, false, ON_DEMAND_GLYPHS_MONO);
    build(state, io);
}

void note_glyphs(ImFont* f, std::string_view shown) {
    if (f == nullptr || f->ContainerAtlas == nullptr) return;
    AtlasState* state = state_of(f->ContainerAtlas);
    if (state == nullptr) return;
    Slot* slot = nullptr;
    for (Slot& s : state->slots)
        if (s.font == f) slot = &s;
    if (slot == nullptr) return;
    const char* p = shown.data();
    const char* end = p + shown.size();
    while (p < end) {
        if (static_cast<unsigned char>(*p) < 0x80) {  // always in the fixed set
            ++p;
            continue;
        }
        unsigned int c = 0;
        p += std::max(ImTextCharFromUtf8(&c, p, end), 1);
        if (c > 0xFFFF) continue;  // display text has stand-ins for these
        if (f->FindGlyphNoFallback(static_cast<ImWchar>(c)) != nullptr) {
            slot->used->set(c);
            slot->any_used = true;
        } else if (!slot->asked->test(c)) {
            slot->pending->set(c);
            slot->any_pending = true;
            state->wanted = true;
        }
    }
}

std::string shown_text(std::string_view text, Face face, float size) {
    std::string shown = display_text(text);
    note_glyphs(font(face, size), shown);
    return shown;
}

bool glyphs_wanted(const ImGuiIO& io) {
    const AtlasState* state = state_of(io.Fonts);
    return state != nullptr && state->wanted;
}

bool refresh_glyphs(ImGuiIO& io) {
    AtlasState* state = state_of(io.Fonts);
    if (state == nullptr) return false;
    if (!state->wanted) {
        clear_used(*state);
        return false;
    }
    for (Slot& slot : state->slots)
        if (slot.any_pending) take_pending(slot);
    clear_used(*state);
    state->wanted = false;
    build(*state, io);
    return true;
}

unsigned glyph_generation(const ImGuiIO& io) {
    const AtlasState* state = state_of(io.Fonts);
    return state == nullptr ? 0 : state->generation;
}

AtlasFigures atlas_figures(const ImGuiIO& io) {
    AtlasFigures figures;
    const ImFontAtlas& atlas = *io.Fonts;
    figures.width = atlas.TexWidth;
    figures.height = atlas.TexHeight;
    for (const ImFont* f : atlas.Fonts) figures.glyphs += static_cast<std::size_t>(f->Glyphs.Size);
    if (const AtlasState* state = state_of(io.Fonts))
        for (const Slot& slot : state->slots) figures.on_demand += slot.on_demand.size();
    const std::size_t pixels = static_cast<std::size_t>(atlas.TexWidth) * static_cast<std::size_t>(atlas.TexHeight);
    figures.texture_bytes = (atlas.TexPixelsAlpha8 ? pixels : 0) + (atlas.TexPixelsRGBA32 ? pixels * 4 : 0);
    figures.system_face_bytes = faces::system_face_bytes();
    return figures;
}

}  // namespace bvd::ui
