// Fonts in the atlas and the widget presets, driven headless.
#include <gtest/gtest.h>

#include <string>

#include "shell/secret_text.h"
#include "shell/theme.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

using ui::Face;

// Fonts are checked directly in ImGui's atlas, and the widget presets are drawn through a harness
// that needs no window. A test passes its draw function to the harness, which runs it for frames,
// clicks and typing. The items drawn are then found by their visible label, or by id for the
// passphrase field, and their rectangle, colour and enabled state are compared. State changes show
// up only in what is drawn afterwards, so tests draw again and look the item up again.
ImVec2 size_of(const ui::ProbeItem& item) { return {item.max.x - item.min.x, item.max.y - item.min.y}; }

TEST(Fonts, EverySizeTheScreensUseIsLoadedExactly) {
    testing::UiHarness ui;
    struct Case {
        Face face;
        float size;
    };
    const Case cases[] = {{Face::Regular, 11},   {Face::Regular, 12},   {Face::Regular, 12.5f}, {Face::Regular, 13},
                          {Face::Regular, 13.5f}, {Face::Regular, 14},   {Face::Regular, 15},    {Face::SemiBold, 11},
                          {Face::SemiBold, 14},  {Face::SemiBold, 15},  {Face::SemiBold, 26},   {Face::Mono, 12.5f}};
    for (const Case& c : cases) {
        ImFont* f = ui::font(c.face, c.size);
        ASSERT_NE(f, nullptr) << c.size;
        // The size matters more than the null check: ui::font answers with the closest size, so a
        // missing one would quietly come back as its neighbour.
        EXPECT_FLOAT_EQ(f->FontSize, c.size) << "face " << static_cast<int>(c.face);
    }
    EXPECT_NE(ui::font(Face::Regular, 13), ui::font(Face::SemiBold, 13));
    EXPECT_EQ(ui::font(Face::Regular, 12.9f), ui::font(Face::Regular, 13));  // the closest one
    EXPECT_EQ(ImGui::GetIO().FontDefault, ui::font(Face::Regular, 12.5f));
}

TEST(Fonts, CoverTheFixedTextsNamesAndIcons) {
    testing::UiHarness ui;
    const ImWchar text_chars[] = {
        u'—', u'…', u'ñ', u'í', u'ú', u'ó', u'✓', u'✕', 0xFFFD,  // fixed texts, lossy names
        u'ő', u'ș', u'Ω', u'λ', u'Ж', u'я',                       // Latin Extended, Greek, Cyrillic
    };
    for (float size : {11.0f, 12.0f, 12.5f, 13.0f, 13.5f, 14.0f, 15.0f}) {
        // FindGlyphNoFallback returns null for a missing character. The plain lookup would return
        // the fallback glyph and hide the gap.
        ImFont* f = ui::font(Face::Regular, size);
        for (ImWchar c : text_chars) EXPECT_NE(f->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << c << " at " << size;
        // These code points lie in Unicode's private use area, so they take no place from real
        // letters.
        for (ImWchar icon : {0xF001, 0xF002, 0xF003, 0xF004}) {
            const ImFontGlyph* glyph = f->FindGlyphNoFallback(icon);
            ASSERT_NE(glyph, nullptr) << "icon U+" << std::hex << icon << " at " << size;
            EXPECT_TRUE(glyph->Visible);
            // On the text line: within the line box, not above or below it.
            EXPECT_GE(glyph->Y0, -1.0f);
            // Y0 and Y1 are measured downwards from the top of the line. The bounds allow one
            // pixel above it and two below.
            EXPECT_LE(glyph->Y1, f->FontSize + 2.0f);
            EXPECT_GT(glyph->AdvanceX, 0.0f);
        }
    }
    ImFont* mono = ui::font(Face::Mono, 12.5f);
    for (ImWchar c : {u'A', u'ñ', u'Ж', u'Ω'}) EXPECT_NE(mono->FindGlyphNoFallback(c), nullptr);
    // The icon code points in theme.h are the ones loaded.
    EXPECT_EQ(std::string(ui::ICON_FOLDER), "\uF001");
    EXPECT_EQ(std::string(ui::ICON_LOCK), "\uF004");
}

TEST(Fonts, IconPixelsAreDrawnIntoTheAtlas) {
    testing::UiHarness ui;
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // One byte per pixel, row after row. The atlas owns the buffer, so it is not freed here.
    atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    const ImFontGlyph* glyph = ui::font(Face::Regular, 13.5f)->FindGlyphNoFallback(0xF001);
    ASSERT_NE(glyph, nullptr);
    int inked = 0;
    // U and V are fractions of the atlas, so multiplying by its width and height gives the glyph's
    // pixel rectangle.
    for (int y = static_cast<int>(glyph->V0 * height); y < static_cast<int>(glyph->V1 * height); ++y) {
        for (int x = static_cast<int>(glyph->U0 * width); x < static_cast<int>(glyph->U1 * width); ++x) {
            inked += pixels[y * width + x] > 0;
        }
    }
    // The custom rectangle starts blank: ink there means the icon was drawn in.
    EXPECT_GT(inked, 20);
    EXPECT_GE(glyph->Y1 - glyph->Y0, 10.0f);  // about the height of the text's capitals
}

TEST(Fonts, AtlasStaysReasonableOnHighDensityScreens) {
    testing::UiHarness ui;
    ImGuiIO& io = ImGui::GetIO();
    // Density 2 loads each font at twice its size and halves the global scale. A request for 13
    // finds a 26 pixel font, which is drawn 13 high, as the label below confirms.
    ui::install_fonts(io, 2.0f);
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    // Asking for the pixels also builds the atlas, which ImGui needs before a frame can start.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    EXPECT_LE(width, 4096);
    EXPECT_LE(height, 4096);
    EXPECT_FLOAT_EQ(io.FontGlobalScale, 0.5f);
    // Sizes are still asked for in points.
    EXPECT_FLOAT_EQ(ui::font(Face::Regular, 13)->FontSize, 26.0f);
    ui.frame([] { ui::label("Descifrar", 13, ui::TEXT); });
    EXPECT_NEAR(size_of(*ui.find("Descifrar")).y, 13.0f, 0.01f);
}

// GoogleTest constructs the fixture anew for each test, so every test starts with its own harness.
struct WidgetTest : ::testing::Test {
    testing::UiHarness ui;
};

TEST_F(WidgetTest, TabsAre170By36AndAClickSelectsOnlyTheUnselectedTab) {
    int current = 0;
    int clicks = 0;
    auto draw = [&] {
        clicks += ui::tab_button_int(current, 0, "Explorar");
        ImGui::SameLine();
        clicks += ui::tab_button_int(current, 1, "Arrastrar");
    };
    ui.frame(draw);
    ImVec2 size = size_of(*ui.find("Explorar"));
    EXPECT_EQ(size.x, 170.0f);
    EXPECT_EQ(size.y, 36.0f);
    EXPECT_EQ(ui.find("Explorar")->colour, ui::color(ui::BG));  // selected: text on pink
    EXPECT_EQ(ui.find("Arrastrar")->colour, ui::color(ui::MUTED));

    ui.click("Arrastrar", draw);
    EXPECT_EQ(current, 1);
    // Explorar is drawn before Arrastrar handles its click, so it may still have used the old
    // selection. Another frame draws both tabs with the new one.
    ui.frame(draw);
    EXPECT_EQ(ui.find("Arrastrar")->colour, ui::color(ui::BG));
    EXPECT_EQ(ui.find("Explorar")->colour, ui::color(ui::MUTED));

    ui.click("Arrastrar", draw);  // already selected: stays
    EXPECT_EQ(current, 1);
}

TEST_F(WidgetTest, DisabledPillButtonIgnoresClicksAndShowsMuted) {
    // Captured by reference, so the same draw function serves the disabled and the enabled half.
    bool enabled = false;
    int clicks = 0;
    auto draw = [&] { clicks += ui::pill_button("Descifrar", ui::PINK, ui::BG, 160, 40, 15, enabled); };
    ui.frame(draw);
    const auto* button = ui.find("Descifrar");
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->enabled);
    // The call asks for BG as text colour, but being disabled overrides it.
    EXPECT_EQ(button->colour, ui::color(ui::MUTED));
    EXPECT_EQ(size_of(*button).x, 160.0f);
    EXPECT_EQ(size_of(*button).y, 40.0f);
    ui.click("Descifrar", draw);
    EXPECT_EQ(clicks, 0);

    enabled = true;
    ui.frame(draw);
    EXPECT_TRUE(ui.find("Descifrar")->enabled);
    EXPECT_EQ(ui.find("Descifrar")->colour, ui::color(ui::BG));
    ui.click("Descifrar", draw);
    // Exactly one: the button reports a click on a single frame, however many frames the press and
    // release take.
    EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetTest, ButtonsGrowToFitLongLabelsAndHideTheIdPart) {
    auto draw = [&] {
        ui::secondary_button("Elegir archivo…", 180);
        // ImGui uses everything from "##" on for the id and does not display it, so the lookup
        // below leaves it out.
        ui::pill_button("Un texto bastante largo para el botón##x", ui::CHIP, ui::TEXT, 40, 20, 14);
    };
    ui.frame(draw);
    EXPECT_EQ(size_of(*ui.find("Elegir archivo…")).x, 180.0f);
    EXPECT_EQ(size_of(*ui.find("Elegir archivo…")).y, 40.0f);
    const auto* wide = ui.find("Un texto bastante largo para el botón");
    ASSERT_NE(wide, nullptr);
    EXPECT_GT(size_of(*wide).x, 40.0f + 28.0f);
    // The text size of 14 plus 18 gives 32, more than the height of 20 asked for. Both given
    // dimensions act as minimums.
    EXPECT_GE(size_of(*wide).y, 14.0f + 18.0f);
}

TEST_F(WidgetTest, StepHeadingCentresItsTitleOnTheBadge) {
    ui.frame([] {
        ui::step_heading("1", "Arrastrá un archivo .bvd o elegilo");
        ui::label("next", 13, ui::TEXT);
    });
    const auto* title = ui.find("Arrastrá un archivo .bvd o elegilo");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->colour, ui::color(ui::TEXT));
    // The badge is 22 high and the title 13, so the title starts (22 - 13) / 2 = 4.5 below the
    // badge's top. Subtracting 4.5 gives that top, and adding 11 gives the badge's centre.
    EXPECT_NEAR((title->min.y + title->max.y) / 2.0f, title->min.y - 4.5f + 11.0f, 0.01f);
    // The next item must clear the bottom of the badge, which reaches 4.5 lower than the title.
    EXPECT_GE(ui.find("next")->min.y, title->min.y - 4.5f + 22.0f);
}

TEST_F(WidgetTest, CardFrameLeavesItsMarginOnEverySide) {
    ImVec2 avail{};
    ui.frame([&] {
        ImVec2 outer = ImGui::GetContentRegionAvail();
        ui::card_frame([&] {
            avail = ImGui::GetContentRegionAvail();
            ui::label("inside", 13, ui::TEXT);
        });
        // `avail` held the space inside the card until here. Now it becomes the difference from
        // the space outside, which is both margins together.
        avail = ImVec2(outer.x - avail.x, outer.y - avail.y);
        ui::label("below", 13, ui::TEXT);
    });
    EXPECT_FLOAT_EQ(avail.x, 48.0f);  // 24 left, 24 right
    EXPECT_FLOAT_EQ(avail.y, 48.0f);  // 24 top, 24 bottom
    // "inside" is the card's last item, so the gap is the bottom margin plus ImGui's usual spacing
    // between items.
    EXPECT_FLOAT_EQ(ui.find("below")->min.y - ui.find("inside")->max.y, 24.0f + ImGui::GetStyle().ItemSpacing.y);
}

TEST_F(WidgetTest, PassphraseFieldTakesAnyLengthAndIsLaidOutExactly) {
    SecretText text;
    auto draw = [&] { ui::passphrase_field("##pass", text, ImVec2(260, 38), ImVec2(10, 9)); };
    ui.frame(draw);
    const auto* field = ui.find("##pass");
    ASSERT_NE(field, nullptr);
    EXPECT_FLOAT_EQ(size_of(*field).x, 260.0f);
    EXPECT_FLOAT_EQ(size_of(*field).y, 38.0f);

    std::string long_passphrase;
    for (int i = 0; i < 40; ++i) long_passphrase += "contraseña-";  // 480 bytes, several growths
    ui.type_into("##pass", long_passphrase, draw);
    EXPECT_EQ(text.view(), long_passphrase);
    ui.press_key(ImGuiKey_Backspace, draw);
    // The text ends in "-", a single byte, so one Backspace shortens it by one. An "ñ" at the end
    // would have taken two.
    EXPECT_EQ(text.view(), long_passphrase.substr(0, long_passphrase.size() - 1));

    text.clear();
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(text.view(), "");
}

TEST(SecretTextTest, AssignAndGrowKeepTheText) {
    SecretText text;
    EXPECT_TRUE(text.empty());
    text.assign("clave");
    EXPECT_EQ(text.view(), "clave");
    // Growing may move the text to another block, so the returned pointer is the one to use.
    char* buffer = text.buffer_with_capacity(1000);
    EXPECT_GE(text.capacity(), 1000u);
    // Building a string from the pointer relies on the terminating zero having been kept along
    // with the text.
    EXPECT_EQ(std::string(buffer), "clave");
    EXPECT_EQ(text.bytes().size(), 5u);
    text.clear();
    EXPECT_EQ(text.size(), 0u);
    // Even an empty text with the smallest request must yield a buffer that starts with a
    // terminator, since ImGui reads it as a C string.
    EXPECT_EQ(std::string(text.buffer_with_capacity(1)), "");
}

}  // namespace
}  // namespace bvd
