// Glyphs on demand: what a frame draws that the atlas lacks arrives before the next frame, from the
// chain of faces; a character no face has stays the replacement glyph without rebuilding again and
// again; each font's set stays within its cap, keeping what is on screen.
#include "shell/glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/display_text.h"
#include "shell/long_text.h"
#include "shell/theme.h"
#include "shell/wrapped_text.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

using ui::Face;

std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

bool has(Face face, float size, char32_t cp) {
    const ImFontGlyph* g = ui::font(face, size)->FindGlyphNoFallback(static_cast<ImWchar>(cp));
    return g != nullptr && g->Visible;
}

TEST(Glyphs, WhatAFrameDrawsArrivesBeforeTheNext) {
    testing::UiHarness ui;
    const std::string name = "\xE4\xB8\xAD\xE6\x96\x87 \xD7\xA9 \xE2\x9C\x85 \xF0\x9F\xA6\xA9";  // 中文 ש ✅ 🦩
    EXPECT_FALSE(has(Face::Regular, 13, 0x4E2D));
    const unsigned before = ui::glyph_generation(ImGui::GetIO());
    ui.frame([&] { ui::label(name, 13, ui::TEXT); });
    EXPECT_TRUE(ui::glyphs_wanted(ImGui::GetIO()));
    ui.frame([&] { ui::label(name, 13, ui::TEXT); });
    EXPECT_EQ(ui::glyph_generation(ImGui::GetIO()), before + 1);
    EXPECT_FALSE(ui::glyphs_wanted(ImGui::GetIO()));
    EXPECT_TRUE(has(Face::Regular, 13, 0x4E2D));  // 中, from the system's fonts
    EXPECT_TRUE(has(Face::Regular, 13, 0x05E9));  // ש, from DejaVu Sans
    EXPECT_TRUE(has(Face::Regular, 13, 0x2705));  // ✅, from the emoji face
    EXPECT_TRUE(has(Face::Regular, 13, stand_in_for(0x1F9A9)));  // 🦩 behind its stand-in
    // Only the font that drew them took them.
    EXPECT_FALSE(has(Face::Regular, 15, 0x4E2D));
    EXPECT_FALSE(has(Face::Mono, 12.5f, 0x4E2D));
    // The probe has the drawn form, every character a glyph of its own.
    const ui::ProbeItem* item = ui.find(name);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->shown, display_text(name));
}

TEST(Glyphs, ACharacterNoFaceHasIsTheReplacementGlyphAndAskedForOnce) {
    testing::UiHarness ui;
    const std::string unassigned = utf8(0x0378) + utf8(0x10FFFD);  // unassigned; private use, plane 16
    ui.frame([&] { ui::label(unassigned, 13, ui::TEXT); });
    ui.frame([&] { ui::label(unassigned, 13, ui::TEXT); });
    const unsigned generation = ui::glyph_generation(ImGui::GetIO());
    ui.frames(3, [&] { ui::label(unassigned, 13, ui::TEXT); });
    EXPECT_EQ(ui::glyph_generation(ImGui::GetIO()), generation) << "the atlas is made again on every frame";
    EXPECT_FALSE(ui::glyphs_wanted(ImGui::GetIO()));
    ImFont* f = ui::font(Face::Regular, 13);
    EXPECT_EQ(f->FindGlyph(0x0378), f->FindGlyph(0xFFFD));
}

TEST(Glyphs, EachFontStaysWithinItsCapKeepingWhatIsOnScreen) {
    testing::UiHarness ui;
    // Far more CJK ideographs than one font keeps, drawn in batches; the last batch is on screen.
    const std::size_t batch = ui::ON_DEMAND_GLYPHS / 2 + 100;
    std::string last;
    for (int round = 0; round < 3; ++round) {
        std::string text;
        for (std::size_t i = 0; i < batch; ++i) text += utf8(0x4E00 + static_cast<char32_t>(round * batch + i));
        ui.frames(2, [&] { ui::label(text, 13, ui::TEXT); });
        last = text;
    }
    const ui::AtlasFigures figures = ui::atlas_figures(ImGui::GetIO());
    EXPECT_LE(figures.on_demand, ui::ON_DEMAND_GLYPHS);
    for (std::size_t i = 0; i < batch; ++i)
        ASSERT_TRUE(has(Face::Regular, 13, 0x4E00 + static_cast<char32_t>(2 * batch + i))) << i;
    EXPECT_FALSE(has(Face::Regular, 13, 0x4E00));  // from the first batch, off screen since
}

TEST(Glyphs, AWholeChineseTextPreviewsWithEveryGlyph) {
    testing::UiHarness ui;
    // 512 KiB of text over 3,500 different ideographs (what real Chinese prose uses), 120 to a line:
    // as wide as the pane at the replacement glyph's advance, twice as wide once the glyphs are in.
    std::string text;
    std::size_t logical_lines = 0;
    for (std::size_t i = 0; text.size() < 524'288 - 4; ++i) {
        text += utf8(0x4E00 + static_cast<char32_t>((i * 7919) % 3500));
        if (i % 120 == 119) {
            text += '\n';
            ++logical_lines;
        }
    }
    ui::WrappedText lines;
    const auto draw = [&] { lines.draw(text, ui::font(Face::Mono, 12.5f), ui::TEXT); };
    ui.frames(3, draw);
    for (char32_t cp = 0x4E00; cp < 0x4E00 + 3500; ++cp) ASSERT_TRUE(has(Face::Mono, 12.5f, cp)) << std::hex << static_cast<unsigned>(cp);
    const ui::ProbeItem* first = ui.find_containing(utf8(0x4E00));
    ASSERT_NE(first, nullptr);
    // Laid out again with the real advances: each line of the text takes two on screen.
    EXPECT_GE(lines.line_count(), 2 * logical_lines);
}

}  // namespace
}  // namespace bvd
