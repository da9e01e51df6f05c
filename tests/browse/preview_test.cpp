// Classification by name, the text cut and the drawing size of pictures.
#include <gtest/gtest.h>

#include "browse/preview.h"
#include "browse/preview_view.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

using Kind = PreviewKind::Kind;

// Views the characters as bytes without copying, so the string behind s must outlive the span.
std::span<const std::uint8_t> as_bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// With no dot the whole name counts as the extension, and a trailing dot gives an empty one. The
// later rows need Unicode lower-casing, where the result can have a different byte length than the
// input.
TEST(PreviewExtension, TakesTheTextAfterTheLastDotLowerCased) {
    const struct {
        std::string_view name, extension;
    } cases[] = {
        {"IMG_0001.JPEG", "jpeg"},
        {"Informe.Md", "md"},
        {"archive.tar.GZ", "gz"},
        {"readme", "readme"},
        {"archivo.", ""},
        {".bashrc", "bashrc"},
        {"", ""},
        {"FOTO.ÉCLAIR", "éclair"},        // beyond ASCII
        {"x.ΣΟΦΊΑ", "σοφία"},              // Greek capitals (final-sigma rule not applied: medial form)
        {"x.\xC4\xB0MG", "i\xCC\x87mg"},  // U+0130 lower-cases to two code points
        {"x.ＰＮＧ", "ｐｎｇ"},              // full-width letters lower-case too
    };
    for (const auto& c : cases) EXPECT_EQ(preview_extension(c.name), c.extension) << c.name;
}

// No file content is involved. The extension is reported for unsupported names too, and a bare
// "txt" is text because a name without a dot is its own extension. Only the last part counts, so
// "a.png.bak" is not an image.
TEST(ClassifyPreview, UsesTheNameOnlyAndWholeExtensionMatches) {
    const struct {
        std::string_view name;
        Kind kind;
        std::string_view extension;
    } cases[] = {
        {"IMG_0001.JPEG", Kind::Image, "jpeg"}, {"a.png", Kind::Image, "png"},   {"a.JPG", Kind::Image, "jpg"},
        {"a.gif", Kind::Image, "gif"},          {"a.webp", Kind::Image, "webp"}, {"a.BMP", Kind::Image, "bmp"},
        {"Informe.Md", Kind::Text, "md"},       {"build.rs", Kind::Text, "rs"},  {"notes.TXT", Kind::Text, "txt"},
        {"txt", Kind::Text, "txt"},             {"a.yaml", Kind::Text, "yaml"},  {"a.sh", Kind::Text, "sh"},
        {"a.htm", Kind::Text, "htm"},           {"a.toml", Kind::Text, "toml"},
        {"doc.rst", Kind::Unsupported, "rst"},  {"contrato.PDF", Kind::Unsupported, "pdf"},
        {"picture.dat", Kind::Unsupported, "dat"},
        {"readme", Kind::Unsupported, "readme"},
        {"archivo.", Kind::Unsupported, ""},
        {"a.png.bak", Kind::Unsupported, "bak"},
        {"a.pngx", Kind::Unsupported, "pngx"},
    };
    for (const auto& c : cases) {
        const PreviewKind kind = classify_preview(c.name);
        // The name is printed with a failure because all rows share this one assertion.
        EXPECT_EQ(kind.kind, c.kind) << c.name;
        EXPECT_EQ(kind.extension, c.extension) << c.name;
    }
}

TEST(UnsupportedPreview, SentenceWrapsTheExtension) {
    // The three escaped bytes are the UTF-8 form of an em dash.
    EXPECT_EQ(unsupported_preview("pdf").message()->text, "Sin vista previa para .pdf \xE2\x80\x94 extraelo para abrirlo.");
    // An empty extension leaves the two pieces side by side.
    EXPECT_EQ(unsupported_preview("").message()->text, "Sin vista previa para . \xE2\x80\x94 extraelo para abrirlo.");
}

// Invalid UTF-8 anywhere in the kept bytes turns the whole preview into a message; nothing is
// replaced or shown in part. Accepted text must come back byte for byte.
TEST(TextPreview, ShowsValidUtf8AndRefusesTheRest) {
    const struct {
        std::string_view bytes;
        bool readable;
    } cases[] = {
        {"", true},
        {"hola\r\nmundo\t\x01", true},          // control characters and line ends unchanged
        {"\xEF\xBB\xBF" "con BOM", true},          // byte-order mark kept as text
        {"a\xFF", false},
        {"\xC0\xAF", false},                     // overlong "/"
        {"\xED\xA0\x80", false},                 // surrogate
        {"\xF4\x90\x80\x80", false},             // above U+10FFFF
        {"\xE2\x82", false},                     // cut short
        {"ñandú 🔒", true},
    };
    for (const auto& c : cases) {
        const PreviewContent content = make_text_preview(as_bytes(c.bytes));
        if (c.readable) {
            // The accessors return pointers, so each is asserted before it is dereferenced on the
            // next line.
            ASSERT_NE(content.text(), nullptr) << c.bytes;
            EXPECT_EQ(content.text()->text, c.bytes);
        } else {
            ASSERT_NE(content.message(), nullptr) << c.bytes;
            EXPECT_EQ(content.message()->text, MESSAGE_NOT_TEXT);
        }
    }
}

TEST(TextPreview, CutsAtTheLimitAndASplitCharacterMakesItUnreadable) {
    // The length only has to exceed TEXT_PREVIEW_LIMIT, so that there is something to cut.
    std::string ascii(600'000, 'a');
    ascii[TEXT_PREVIEW_LIMIT] = '\xFF';  // past the cut: never looked at
    const PreviewContent long_json = make_text_preview(as_bytes(ascii));
    ASSERT_NE(long_json.text(), nullptr);
    EXPECT_EQ(long_json.text()->text.size(), TEXT_PREVIEW_LIMIT);
    EXPECT_EQ(long_json.text()->text, ascii.substr(0, TEXT_PREVIEW_LIMIT));

    std::string bad_inside = ascii;
    // One index lower is the last byte kept, so here the same bad value is seen and the text is
    // refused.
    bad_inside[TEXT_PREVIEW_LIMIT - 1] = '\xFF';
    EXPECT_EQ(make_text_preview(as_bytes(bad_inside)).message()->text, MESSAGE_NOT_TEXT);

    // "é" (two bytes) straddling the cut: its first byte is the last one kept.
    std::string split(TEXT_PREVIEW_LIMIT - 1, 'a');
    // The first byte of the character lands at index TEXT_PREVIEW_LIMIT - 1 and the second at
    // TEXT_PREVIEW_LIMIT, where it is cut off, leaving an incomplete sequence.
    split += "\xC3\xA9 y sigue";
    EXPECT_EQ(make_text_preview(as_bytes(split)).message()->text, MESSAGE_NOT_TEXT);
    // The same character ending exactly at the cut is fine.
    std::string whole(TEXT_PREVIEW_LIMIT - 2, 'a');
    // Starting one byte earlier puts both bytes at the last two kept positions; only the ASCII
    // tail is lost.
    whole += "\xC3\xA9 y sigue";
    EXPECT_EQ(make_text_preview(as_bytes(whole)).text()->text, whole.substr(0, TEXT_PREVIEW_LIMIT));
}

// The rows fit a width limit of the available space less 24, but at least 80. For 624 that is 600,
// so 4000 × 1000 is scaled by 0.15 to 600 × 150. Height follows the same factor, and a smaller
// texture keeps its size.
TEST(ImageDrawSize, ShrinksToTheWidthAndNeverEnlarges) {
    const struct {
        ImVec2 texture;
        float available;
        ImVec2 drawn;
    } cases[] = {
        {{4000, 1000}, 624, {600, 150}},
        {{40, 40}, 624, {40, 40}},
        {{400, 200}, 50, {80, 40}},    // below 104 points the limit stays 80
        {{400, 200}, 104, {80, 40}},
        {{600, 10}, 624, {600, 10}},   // exactly the limit
    };
    for (const auto& c : cases) {
        const ImVec2 drawn = preview_image_draw_size(c.texture, c.available);
        EXPECT_FLOAT_EQ(drawn.x, c.drawn.x);
        EXPECT_FLOAT_EQ(drawn.y, c.drawn.y);
    }
}

TEST(TextureHandle, FreesItsTextureOnceWhenDroppedOrReplaced) {
    testing::FakePlatform platform;
    // Four channels for each of 2 × 2 pixels, 16 bytes in all.
    const std::vector<std::uint8_t> pixels(4 * 4, 255);
    {
        TextureHandle a(platform, platform.create_texture(2, 2, pixels), 2, 2);
        // Ownership moves to b and a is left invalid, so the end of the scope must not free the
        // same texture twice.
        TextureHandle b = std::move(a);
        EXPECT_FALSE(a.valid());
        EXPECT_EQ(platform.live_textures.size(), 1u);
        // The new texture exists before the assignment releases the old one, so the count would be
        // 2 if the replaced handle kept its texture.
        b = TextureHandle(platform, platform.create_texture(2, 2, pixels), 2, 2);
        EXPECT_EQ(platform.live_textures.size(), 1u);  // the first one went away
    }
    EXPECT_TRUE(platform.live_textures.empty());
}

// What show_preview draws, seen through the harness: a picture at its fitted size, a text, the two
// message styles.
class ShowPreview : public ::testing::Test {
protected:
    // Leaves 8 points on each side of the 640-point child that draw opens by default.
    testing::UiHarness ui{{640 + 2 * 8, 660}};
    testing::FakePlatform platform;

    // Draws inside a child of exactly `width` points so the indent leaves width − 16.
    void draw(PreviewContent& content, bool spaced, float width = 640) {
        ui.frame([&] {
            ImGui::BeginChild("area", {width, 500});
            show_preview(content, spaced);
            ImGui::EndChild();
        });
    }
};

TEST_F(ShowPreview, PictureIsDrawnAtItsFittedSizeAfterTheIndent) {
    // No pixels are supplied; layout depends on the size given to the handle.
    const TextureId id = platform.create_texture(4000, 1000, {});
    PreviewContent content{PreviewContent::Image{TextureHandle(platform, id, 4000, 1000), "explore-prev"}};
    draw(content, false, 640);
    const auto* item = ui.find("explore-prev");
    ASSERT_NE(item, nullptr);
    // The 640-point child less the indent leaves 624, and the drawing limit is then 600, a quarter
    // of which is the height.
    EXPECT_FLOAT_EQ(item->max.x - item->min.x, 600);
    EXPECT_FLOAT_EQ(item->max.y - item->min.y, 150);
}

TEST_F(ShowPreview, MessageStylesDifferByTheSpaceAbove) {
    PreviewContent content = unsupported_preview("pdf");
    const std::string sentence = content.message()->text;
    draw(content, false);
    const auto* plain = ui.find(sentence);
    ASSERT_NE(plain, nullptr);
    // The position is copied because the next draw produces new items, and the comparison should
    // not depend on the old pointer.
    const ImVec2 plain_min = plain->min;
    draw(content, true);
    const auto* spaced = ui.find(sentence);
    ASSERT_NE(spaced, nullptr);
    EXPECT_GE(spaced->min.y - plain_min.y, 20.0f);
    // The extra space is vertical only; the indent is the same in both styles.
    EXPECT_EQ(spaced->min.x, plain_min.x);
}

TEST_F(ShowPreview, TextIsShownLineByLineAfterTheIndent) {
    // The text mixes a CR LF pair with a lone CR, and both must end a line.
    PreviewContent content = make_text_preview(as_bytes("línea uno\r\nlínea dos\rlínea tres"));
    draw(content, false);
    const auto* first = ui.find("línea uno");
    const auto* third = ui.find("línea tres");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(ui.shows("línea dos"));
    // Equal left edges show that the indent applies to later lines as well as to the first.
    EXPECT_EQ(third->min.x, first->min.x);
    EXPECT_GT(third->min.y, first->min.y);
}

}  // namespace
}  // namespace bvd
