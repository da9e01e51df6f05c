// The table of real names, one per script, that the script tests draw, and what they check of a
// drawn string: every character a visible glyph of its own, and the marks of its display form.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>
#include <utf8proc.h>

#include "shell/display_text.h"
#include "shell/theme.h"

namespace bvd::script_table {

struct Script {
    const char* what;
    std::string name;  // a file's name, as stored
};

inline const std::vector<Script>& scripts() {
    static const std::vector<Script> all = {
        {"Hebrew", "\xD7\x93\xD7\x95\xD7\x97 \xD7\xA9\xD7\xA0\xD7\xAA\xD7\x99.txt"},  // דוח שנתי
        {"Arabic", "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 \xD8\xA7\xD9\x84\xD9\x85\xD9\x8A\xD8\xB2\xD8\xA7\xD9\x86\xD9\x8A\xD8\xA9.txt"},  // تقرير الميزانية
        {"Devanagari", "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80 \xE0\xA4\xA6\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA4\xBE\xE0\xA4\xB5\xE0\xA5\x87\xE0\xA4\x9C.txt"},  // हिन्दी दस्तावेज
        {"Thai", "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB8\x87\xE0\xB8\xB2\xE0\xB8\x99\xE0\xB8\x9B\xE0\xB8\xA3\xE0\xB8\xB0\xE0\xB8\x88\xE0\xB8\xB3\xE0\xB8\x9B\xE0\xB8\xB5.txt"},  // รายงานประจำปี
        {"Chinese", "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE5\x91\x8A.txt"},  // 中文报告
        {"Japanese", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xB3\x87\xE6\x96\x99.txt"},  // 日本語の資料
        {"Korean", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x84\x9C.txt"},  // 한국어 문서
        {"Greek", "\xCE\x88\xCE\xBA\xCE\xB8\xCE\xB5\xCF\x83\xCE\xB7.txt"},  // Έκθεση
        {"Cyrillic", "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82.txt"},  // Отчёт
        {"emoji", "\xF0\x9F\xA6\xA9\xF0\x9F\x93\x8A\xE2\x9C\x85 notas.txt"},  // 🦩📊✅
        {"decomposed Spanish accents", "an\xCC\x83o espan\xCC\x83ol.txt"},  // año español, marks apart
    };
    return all;
}

inline std::u32string code_points(std::string_view s) {
    std::u32string out;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(s.data());
    utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(s.size());
    while (left > 0) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p, left, &cp);
        if (n <= 0) return out + U'\xFFFD';
        out += static_cast<char32_t>(cp);
        p += n;
        left -= n;
    }
    return out;
}

// Every character of `shown` has a glyph of its own in font `f`.
inline void expect_own_glyphs_in(std::string_view shown, ImFont* f, const char* where) {
    SCOPED_TRACE(where);
    ASSERT_NE(f, nullptr);
    for (char32_t cp : code_points(shown)) {
        EXPECT_NE(cp, 0xFFFDu) << "a replacement glyph in \"" << shown << "\"";
        ASSERT_LE(cp, 0xFFFFu) << "an astral character reached the toolkit";
        const ImFontGlyph* glyph = f->FindGlyphNoFallback(static_cast<ImWchar>(cp));
        EXPECT_NE(glyph, nullptr) << "U+" << std::hex << static_cast<unsigned>(cp) << " has no glyph in \"" << shown << "\"";
        if (glyph != nullptr && cp != ' ') {
            EXPECT_TRUE(glyph->Visible) << std::hex << static_cast<unsigned>(cp);
        }
    }
}

// ... in the font of that face and size.
inline void expect_own_glyphs(std::string_view shown, ui::Face face, float size, const char* where) {
    expect_own_glyphs_in(shown, ui::font(face, size), where);
}

// What tells a script's display form from its logical bytes.
inline void expect_display_form(const Script& s, std::string_view shown) {
    const std::u32string cps = code_points(shown);
    const std::string what = s.what;
    if (what == "Arabic") {
        for (char32_t cp : cps) EXPECT_FALSE(cp >= 0x0600 && cp <= 0x06FF) << "an Arabic letter not in a joined form";
    } else if (what == "Hebrew") {
        EXPECT_EQ(shown.substr(0, 4), "txt.");  // a right-to-left line: the extension on the left
    } else if (what == "decomposed Spanish accents") {
        EXPECT_NE(shown.find("a\xC3\xB1o espa\xC3\xB1ol"), std::string::npos) << shown;
    } else if (what == "emoji") {
        EXPECT_EQ(stood_in_for(cps[0]), 0x1F9A9u);
        EXPECT_EQ(stood_in_for(cps[1]), 0x1F4CAu);
    }
}

}  // namespace bvd::script_table
