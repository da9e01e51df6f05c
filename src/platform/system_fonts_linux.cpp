// fontconfig, opened at run time: the portable package must start on a machine that has no
// fontconfig at all (or one that finds no font), where only the embedded faces are drawn.
#include "platform/system_fonts.h"

#include <dlfcn.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string_view>

#include <fontconfig/fontconfig.h>

namespace bvd::platform {
namespace {

struct Fontconfig {
    decltype(&FcInitLoadConfigAndFonts) init_load_config_and_fonts = nullptr;
    decltype(&FcPatternCreate) pattern_create = nullptr;
    decltype(&FcPatternDestroy) pattern_destroy = nullptr;
    decltype(&FcPatternAddString) pattern_add_string = nullptr;
    decltype(&FcPatternAddCharSet) pattern_add_char_set = nullptr;
    decltype(&FcPatternAddBool) pattern_add_bool = nullptr;
    decltype(&FcPatternGetString) pattern_get_string = nullptr;
    decltype(&FcPatternGetInteger) pattern_get_integer = nullptr;
    decltype(&FcPatternGetCharSet) pattern_get_char_set = nullptr;
    decltype(&FcPatternGetBool) pattern_get_bool = nullptr;
    decltype(&FcCharSetCreate) char_set_create = nullptr;
    decltype(&FcCharSetDestroy) char_set_destroy = nullptr;
    decltype(&FcCharSetAddChar) char_set_add_char = nullptr;
    decltype(&FcCharSetHasChar) char_set_has_char = nullptr;
    decltype(&FcConfigSubstitute) config_substitute = nullptr;
    decltype(&FcDefaultSubstitute) default_substitute = nullptr;
    decltype(&FcFontSort) font_sort = nullptr;
    decltype(&FcFontSetDestroy) font_set_destroy = nullptr;
    FcConfig* config = nullptr;

    template <class F>
    bool bind(void* library, F& slot, const char* name) {
        slot = reinterpret_cast<F>(dlsym(library, name));
        return slot != nullptr;
    }

    // All or nothing, like the other libraries bound at run time: a partial one counts as absent.
    bool load() {
        void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return false;
        const bool whole = bind(library, init_load_config_and_fonts, "FcInitLoadConfigAndFonts") &&
                           bind(library, pattern_create, "FcPatternCreate") &&
                           bind(library, pattern_destroy, "FcPatternDestroy") &&
                           bind(library, pattern_add_string, "FcPatternAddString") &&
                           bind(library, pattern_add_char_set, "FcPatternAddCharSet") &&
                           bind(library, pattern_add_bool, "FcPatternAddBool") &&
                           bind(library, pattern_get_string, "FcPatternGetString") &&
                           bind(library, pattern_get_integer, "FcPatternGetInteger") &&
                           bind(library, pattern_get_char_set, "FcPatternGetCharSet") &&
                           bind(library, pattern_get_bool, "FcPatternGetBool") &&
                           bind(library, char_set_create, "FcCharSetCreate") &&
                           bind(library, char_set_destroy, "FcCharSetDestroy") &&
                           bind(library, char_set_add_char, "FcCharSetAddChar") &&
                           bind(library, char_set_has_char, "FcCharSetHasChar") &&
                           bind(library, config_substitute, "FcConfigSubstitute") &&
                           bind(library, default_substitute, "FcDefaultSubstitute") &&
                           bind(library, font_sort, "FcFontSort") &&
                           bind(library, font_set_destroy, "FcFontSetDestroy");
        if (whole) config = init_load_config_and_fonts();
        if (config == nullptr) {
            dlclose(library);
            return false;
        }
        return true;  // kept open for the whole run, with its configuration
    }
};

// Loaded once, on the first character the embedded faces lack; asked from the frame's thread only,
// but the lock keeps a second caller from seeing it half made.
Fontconfig* fontconfig() {
    static std::mutex lock;
    static Fontconfig fc;
    static bool tried = false, loaded = false;
    std::lock_guard guard(lock);
    if (!tried) {
        tried = true;
        loaded = fc.load();
    }
    return loaded ? &fc : nullptr;
}

// Outline formats the rasteriser reads; bitmap-only faces (colour emoji, PCF) are left out.
bool readable_format(const Fontconfig& fc, FcPattern* font) {
    FcChar8* format = nullptr;
    if (fc.pattern_get_string(font, FC_FONTFORMAT, 0, &format) != FcResultMatch || format == nullptr) return false;
    const std::string_view f(reinterpret_cast<const char*>(format));
    if (f != "TrueType" && f != "CFF") return false;
    FcBool colour = FcFalse;
    return fc.pattern_get_bool(font, FC_COLOR, 0, &colour) != FcResultMatch || colour == FcFalse;
}

// Characters asked together are sorted together: one block at a time, so that a font covering two
// scripts at once (a Korean face that draws Chinese ideographs as Hangul readings) does not outrank
// the one the system would pick for either. The big blocks are one group each; the rest by page.
std::uint32_t group_of(char32_t cp) {
    if (cp >= 0x3040 && cp <= 0x30FF) return 0x110000;  // Hiragana, Katakana
    if (cp >= 0x3400 && cp <= 0x4DBF) return 0x110001;  // CJK extension A
    if (cp >= 0x4E00 && cp <= 0x9FFF) return 0x110002;  // CJK unified ideographs
    if (cp >= 0xAC00 && cp <= 0xD7AF) return 0x110003;  // Hangul syllables
    if (cp >= 0x20000 && cp <= 0x3FFFF) return 0x110004;  // CJK extensions B and on
    return cp >> 8;
}

void sort_group(Fontconfig* fc, std::span<const char32_t> code_points, const std::vector<std::size_t>& group,
                bool monospace, std::vector<std::optional<SystemFont>>& found) {
    FcPattern* pattern = fc->pattern_create();
    FcCharSet* wanted = fc->char_set_create();
    if (pattern == nullptr || wanted == nullptr) {
        if (pattern) fc->pattern_destroy(pattern);
        if (wanted) fc->char_set_destroy(wanted);
        return;
    }
    for (std::size_t k : group) fc->char_set_add_char(wanted, code_points[k]);
    fc->pattern_add_string(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(monospace ? "monospace" : "sans-serif"));
    fc->pattern_add_char_set(pattern, FC_CHARSET, wanted);
    fc->pattern_add_bool(pattern, FC_SCALABLE, FcTrue);
    fc->config_substitute(fc->config, pattern, FcMatchPattern);
    fc->default_substitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted by closeness; trimmed to the fonts that each add characters the ones before lack.
    FcFontSet* fonts = fc->font_sort(fc->config, pattern, FcTrue, nullptr, &result);
    if (fonts != nullptr) {
        for (int i = 0; i < fonts->nfont; ++i) {
            FcPattern* font = fonts->fonts[i];
            FcCharSet* has = nullptr;
            FcChar8* file = nullptr;
            int index = 0;
            if (!readable_format(*fc, font) || fc->pattern_get_char_set(font, FC_CHARSET, 0, &has) != FcResultMatch ||
                fc->pattern_get_string(font, FC_FILE, 0, &file) != FcResultMatch || file == nullptr)
                continue;
            if (fc->pattern_get_integer(font, FC_INDEX, 0, &index) != FcResultMatch) index = 0;
            for (std::size_t k : group) {
                if (found[k] || !fc->char_set_has_char(has, code_points[k])) continue;
                found[k] = SystemFont{reinterpret_cast<const char*>(file), index & 0xFFFF, {}};
            }
        }
        fc->font_set_destroy(fonts);
    }
    fc->pattern_destroy(pattern);
    fc->char_set_destroy(wanted);
}

}  // namespace

std::vector<std::optional<SystemFont>> system_fonts_for(std::span<const char32_t> code_points, bool monospace) {
    std::vector<std::optional<SystemFont>> found(code_points.size());
    Fontconfig* fc = code_points.empty() ? nullptr : fontconfig();
    if (fc == nullptr) return found;
    std::map<std::uint32_t, std::vector<std::size_t>> groups;
    for (std::size_t k = 0; k < code_points.size(); ++k) groups[group_of(code_points[k])].push_back(k);
    for (const auto& [key, group] : groups) sort_group(fc, code_points, group, monospace, found);
    return found;
}

}  // namespace bvd::platform
