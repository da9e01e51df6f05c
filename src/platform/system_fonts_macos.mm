// The system's font fallback on macOS (Core Text): for each character, the face the system itself
// would draw it with. Its file is given by path and PostScript name (the file may be a collection).
#include "platform/system_fonts.h"

#import <CoreText/CoreText.h>
#import <Foundation/Foundation.h>

#include <climits>
#include <string_view>

namespace bvd::platform {
namespace {

// The code point as UTF-16 (a surrogate pair above U+FFFF).
CFStringRef string_of(char32_t cp) {
    UniChar units[2];
    CFIndex count = 1;
    if (cp > 0xFFFF) {
        const char32_t v = cp - 0x10000;
        units[0] = static_cast<UniChar>(0xD800 + (v >> 10));
        units[1] = static_cast<UniChar>(0xDC00 + (v & 0x3FF));
        count = 2;
    } else {
        units[0] = static_cast<UniChar>(cp);
    }
    return CFStringCreateWithCharacters(kCFAllocatorDefault, units, count);
}

std::optional<SystemFont> font_for(CTFontRef base, char32_t cp) {
    CFStringRef text = string_of(cp);
    if (text == nullptr) return std::nullopt;
    const CFIndex length = CFStringGetLength(text);
    CTFontRef font = CTFontCreateForString(base, text, CFRangeMake(0, length));
    std::optional<SystemFont> found;
    if (font != nullptr) {
        // The fallback answers with some font even when none has the character: check the glyph.
        UniChar units[2];
        CGGlyph glyphs[2] = {0, 0};
        CFStringGetCharacters(text, CFRangeMake(0, length), units);
        const bool has = CTFontGetGlyphsForCharacters(font, units, glyphs, length) && glyphs[0] != 0;
        CFURLRef url = has ? static_cast<CFURLRef>(CTFontCopyAttribute(font, kCTFontURLAttribute)) : nullptr;
        CFStringRef name = has ? CTFontCopyPostScriptName(font) : nullptr;
        char path[PATH_MAX];
        char postscript[256];
        // "LastResort" answers every character with a box naming its block: no glyph of the character.
        if (url != nullptr && name != nullptr &&
            CFURLGetFileSystemRepresentation(url, true, reinterpret_cast<UInt8*>(path), sizeof path) &&
            CFStringGetCString(name, postscript, sizeof postscript, kCFStringEncodingUTF8) &&
            std::string_view(postscript) != "LastResort") {
            found = SystemFont{path, -1, postscript};
        }
        if (url != nullptr) CFRelease(url);
        if (name != nullptr) CFRelease(name);
        CFRelease(font);
    }
    CFRelease(text);
    return found;
}

}  // namespace

std::vector<std::optional<SystemFont>> system_fonts_for(std::span<const char32_t> code_points, bool monospace) {
    std::vector<std::optional<SystemFont>> found(code_points.size());
    if (code_points.empty()) return found;
    @autoreleasepool {
        CTFontRef base = CTFontCreateUIFontForLanguage(monospace ? kCTFontUIFontUserFixedPitch : kCTFontUIFontSystem,
                                                       13.0, nullptr);
        if (base == nullptr) return found;
        for (std::size_t i = 0; i < code_points.size(); ++i) found[i] = font_for(base, code_points[i]);
        CFRelease(base);
    }
    return found;
}

}  // namespace bvd::platform
