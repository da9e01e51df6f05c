// A rebuild places the glyphs the last build drew again instead of rasterising them again: what
// comes out must be what a build from nothing gives, glyph for glyph and pixel for pixel, in every
// font, through several rebuilds, with glyphs dropped past a font's cap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <imgui_internal.h>

#include "shell/glyphs.h"
#include "shell/theme.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

using ui::Face;

// Encodes one code point as UTF-8. There is no one-byte form, so cp must be 0x80 or above. U+5000
// takes the middle branch: 0xE0 | 5, then two continuation bytes of zero bits, giving E5 80 80.
std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    // The low six bits close the sequence in each of the three lengths.
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

struct Font {
    Face face;
    float size;
};
const Font FONTS[] = {{Face::Regular, 11},  {Face::Regular, 12},   {Face::Regular, 12.5f}, {Face::Regular, 13},
                      {Face::Regular, 13.5f}, {Face::Regular, 14}, {Face::Regular, 15},    {Face::SemiBold, 11},
                      {Face::SemiBold, 12}, {Face::SemiBold, 13},  {Face::SemiBold, 14},   {Face::SemiBold, 15},
                      {Face::SemiBold, 26}, {Face::Mono, 12.5f}};

// Rounds of names and texts: scripts from the embedded faces and the system's, astral emoji
// behind stand-ins, marks; the last round pushes the 13-point font past its cap.
std::vector<std::string> rounds() {
    std::string many;
    // Consecutive, so all different: 300 more ideographs than the cap, at three bytes each.
    for (std::size_t i = 0; i < ui::ON_DEMAND_GLYPHS + 300; ++i) many += utf8(0x5000 + static_cast<char32_t>(i));
    return {
        "\xD7\x93\xD7\x95\xD7\x97 \xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 \xF0\x9F\xA6\xA9\xF0\x9F\x93\x8A \xE2\x9C\x85",
        "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE5\x91\x8A \xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xE0\xB8\xA3\xE0\xB8\xB2 "
        "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8 n\xCC\x83 \xF0\x9F\x93\x81",
        many,
    };
}

void draw(const std::string& text, int round) {
    // Doubling turns the half sizes into whole numbers before the remainder is taken. In round 0,
    // size 12 gives 24 % 3 = 0 and a third of the bytes, 12.5 gives 25 and two thirds, 13 gives 26
    // and the whole; each later round shifts the shares by one.
    for (const Font& f : FONTS) {
        // Each font a different share of the text, so the fonts' on-demand sets differ.
        const std::size_t cut = text.size() * static_cast<std::size_t>(1 + (static_cast<int>(f.size * 2) + round) % 3) / 3;
        // The cut counts bytes and can fall inside a character. Trailing continuation bytes go
        // first, then the lead byte they belonged to, so a multi-byte character at the end is
        // dropped even if it was complete, while an ASCII one stays.
        std::string part = text.substr(0, cut);
        while (!part.empty() && (static_cast<unsigned char>(part.back()) & 0xC0) == 0x80) part.pop_back();
        if (!part.empty() && static_cast<unsigned char>(part.back()) >= 0xC0) part.pop_back();
        // In round 2 size 13 would get only two thirds (26 + 2 = 28, remainder 1), so both faces
        // of that size are given the whole text to go past the cap.
        ui::label(f.size == 13 && round == 2 ? text : part, f.size, ui::TEXT, f.face);
    }
}

// A failed ASSERT returns from this function only; the test goes on to its next round.
void expect_same_fonts(testing::UiHarness& kept, testing::UiHarness& fresh, const std::string& what) {
    // Leaves the harness's context current. The pixels belong to its atlas, so the pointer holds
    // only until that atlas is cleared or built again.
    const auto pixels = [](testing::UiHarness& h, int& width, int& height) {
        ImGui::SetCurrentContext(h.context());
        unsigned char* p = nullptr;
        ImGui::GetIO().Fonts->GetTexDataAsAlpha8(&p, &width, &height);
        return p;
    };
    int kw = 0, kh = 0, fw = 0, fh = 0;
    const unsigned char* kp = pixels(kept, kw, kh);
    const unsigned char* fp = pixels(fresh, fw, fh);
    ASSERT_NE(kp, nullptr);
    ASSERT_NE(fp, nullptr);
    for (const Font& f : FONTS) {
        ImGui::SetCurrentContext(kept.context());
        const ImFont* a = ui::font(f.face, f.size);
        ImGui::SetCurrentContext(fresh.context());
        const ImFont* b = ui::font(f.face, f.size);
        const std::string font = what + ", size " + std::to_string(f.size) + " face " + std::to_string(static_cast<int>(f.face));
        // With equal counts and no code point repeated, finding each glyph of one font in the
        // other proves the sets equal.
        ASSERT_EQ(a->Glyphs.Size, b->Glyphs.Size) << font;
        EXPECT_EQ(a->Ascent, b->Ascent) << font;
        EXPECT_EQ(a->FallbackGlyph->Codepoint, b->FallbackGlyph->Codepoint) << font;
        int compared = 0;
        for (const ImFontGlyph& ga : a->Glyphs) {
            // Without the fallback, a missing glyph shows up as null and not as the replacement
            // glyph's metrics.
            const ImFontGlyph* gb = b->FindGlyphNoFallback(static_cast<ImWchar>(ga.Codepoint));
            ASSERT_NE(gb, nullptr) << font << ": U+" << std::hex << ga.Codepoint;
            // Compared exactly, without a tolerance. Texture coordinates are left out because the
            // two atlases may pack the same glyph in different places.
            ASSERT_TRUE(ga.Visible == gb->Visible && ga.X0 == gb->X0 && ga.Y0 == gb->Y0 && ga.X1 == gb->X1 &&
                        ga.Y1 == gb->Y1 && ga.AdvanceX == gb->AdvanceX)
                << font << ": metrics of U+" << std::hex << ga.Codepoint;
            if (!ga.Visible) continue;
            const int w = static_cast<int>(ga.X1 - ga.X0), h = static_cast<int>(ga.Y1 - ga.Y0);
            // Texture coordinates are fractions of each atlas's own size. Adding a half before
            // truncating keeps a product such as 99.9999 at texel 100.
            const int ax = static_cast<int>(ga.U0 * kw + 0.5f), ay = static_cast<int>(ga.V0 * kh + 0.5f);
            const int bx = static_cast<int>(gb->U0 * fw + 0.5f), by = static_cast<int>(gb->V0 * fh + 0.5f);
            // Row by row, since the atlases may differ in width and so in stride.
            for (int row = 0; row < h; ++row)
                ASSERT_EQ(0, std::memcmp(kp + (ay + row) * kw + ax, fp + (by + row) * fw + bx, static_cast<std::size_t>(w)))
                    << font << ": pixels of U+" << std::hex << ga.Codepoint << ", row " << std::dec << row;
            ++compared;
        }
        // Guards against a pass in which hardly any visible glyph was compared.
        EXPECT_GT(compared, 150) << font;  // the title font holds Latin only
    }
}

// Both harnesses draw the same rounds: the first frame asks for glyphs, the second has them. One
// harness carries its atlas from round to round, so later rounds also test glyphs already kept
// before.
TEST(GlyphsRebuild, KeepingTheLastBuildsGlyphsGivesWhatABuildFromNothingGives) {
    testing::UiHarness kept, fresh;
    const std::vector<std::string> texts = rounds();
    for (int round = 0; round < static_cast<int>(texts.size()); ++round) {
        const auto body = [&] { draw(texts[static_cast<std::size_t>(round)], round); };
        kept.frame(body);
        fresh.frame(body);
        ImGui::SetCurrentContext(kept.context());
        const unsigned before = ui::glyph_generation(ImGui::GetIO());
        // If nothing were wanted, the next frame would have no rebuild to test.
        ASSERT_TRUE(ui::glyphs_wanted(ImGui::GetIO())) << round;
        // Without its last texture the atlas has nothing to keep: built from nothing.
        ImGui::SetCurrentContext(fresh.context());
        ImGui::GetIO().Fonts->ClearTexData();
        kept.frame(body);
        fresh.frame(body);
        ImGui::SetCurrentContext(kept.context());
        // Exactly one rebuild between the two frames. The context is switched back first because
        // the counter is read through the current one.
        EXPECT_EQ(ui::glyph_generation(ImGui::GetIO()), before + 1) << round;
        expect_same_fonts(kept, fresh, "round " + std::to_string(round));
    }
}

}  // namespace
}  // namespace bvd
