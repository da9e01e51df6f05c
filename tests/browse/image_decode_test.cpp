// Every format decoded from a picture made in the test; signatures, not names, pick the decoder;
// damaged data, oversized claims and pictures too big for the device end in a message or a shrink.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "browse/image_decode.h"
#include "browse/preview.h"
#include "image_fixtures.h"
#include "support/ui/fake_platform.h"

namespace bvd {
namespace {

using testing::Bytes;
using testing::Picture;
using testing::Pixel;

// Used where size is not the point; the tests of the limit itself pass their own numbers.
constexpr std::uint64_t BUDGET = IMAGE_PIXEL_BUDGET;

// Pixels are four bytes each, row after row with no padding: in a 16-wide picture (13, 2) starts
// at byte (2 × 16 + 13) × 4 = 180. Nothing checks x and y against the image, so callers assert its
// size first or rely on a known one. The tolerance applies to each channel, alpha included.
void expect_pixel(const RgbaImage& image, int x, int y, Pixel want, int tolerance, const std::string& what) {
    const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + x) * 4;
    EXPECT_NEAR(p[0], want.r, tolerance) << what << " red at " << x << "," << y;
    EXPECT_NEAR(p[1], want.g, tolerance) << what << " green at " << x << "," << y;
    EXPECT_NEAR(p[2], want.b, tolerance) << what << " blue at " << x << "," << y;
    EXPECT_NEAR(p[3], want.a, tolerance) << what << " alpha at " << x << "," << y;
}

struct FormatCase {
    std::string name;
    std::function<Bytes(const Picture&)> encode;
    ImageFormat format;
    // False skips the transparency check, for encodings that drop the picture's alpha.
    bool keeps_alpha;
    int tolerance;  // lossy formats differ a little
};

// The table is shared by the pixel test and the budget test, so a new row is held to both. BMP
// appears twice because its 24-bit and 32-bit forms differ in alpha while sharing one signature.
std::vector<FormatCase> formats() {
    return {
        {"png", testing::encode_png, ImageFormat::Png, true, 0},
        {"jpeg", [](const Picture& p) { return testing::encode_jpeg(p); }, ImageFormat::Jpeg, false, 12},
        {"gif", [](const Picture& p) { return testing::encode_gif({p}); }, ImageFormat::Gif, true, 0},
        {"webp", testing::encode_webp, ImageFormat::Webp, true, 0},
        {"bmp24", testing::encode_bmp24, ImageFormat::Bmp, false, 0},
        {"bmp32", testing::encode_bmp32, ImageFormat::Bmp, true, 0},
    };
}

TEST(DecodeImage, EachFormatGivesItsPixelsAsStraightRgba) {
    const Picture picture = testing::test_picture(16, 8);
    for (const auto& f : formats()) {
        const Bytes file = f.encode(picture);
        // Checking the signature apart from the decoding tells a wrong choice of decoder from a
        // decoder that fails.
        EXPECT_EQ(sniff_image_format(file), f.format) << f.name;
        const auto image = decode_image(file, BUDGET);
        ASSERT_TRUE(image) << f.name;
        ASSERT_EQ(image->width, 16) << f.name;
        ASSERT_EQ(image->height, 8) << f.name;
        ASSERT_EQ(image->pixels.size(), 16u * 8 * 4) << f.name;
        expect_pixel(*image, 2, 2, {255, 0, 0, 255}, f.tolerance, f.name);
        expect_pixel(*image, 13, 2, {0, 0, 255, 255}, f.tolerance, f.name);
        if (f.keeps_alpha) {
            // Straight alpha: the transparent row keeps its colour channels where the format stores them.
            const std::uint8_t* last_row = image->pixels.data() + 7 * 16 * 4;
            // This is the alpha of pixel (0, 7), at byte 7 × 16 × 4 + 3. Colour under full
            // transparency is not compared, since formats differ in what they store there.
            EXPECT_EQ(last_row[3], 0) << f.name;
        }
    }
}

TEST(DecodeImage, SemiTransparentColourIsNotPremultiplied) {
    // Premultiplied, the red would come out as 200 × 128 / 255, about 100 instead of 200, so the
    // exact comparison catches it. GIF and JPEG are not in the loop because neither can store
    // partial alpha.
    Picture picture{2, 1, {{200, 100, 50, 128}, {10, 20, 30, 255}}};
    for (const auto& [name, file] : {std::pair{"png", testing::encode_png(picture)},
                                     std::pair{"webp", testing::encode_webp(picture)},
                                     std::pair{"bmp32", testing::encode_bmp32(picture)}}) {
        const auto image = decode_image(file, BUDGET);
        ASSERT_TRUE(image) << name;
        expect_pixel(*image, 0, 0, {200, 100, 50, 128}, 0, name);
    }
}

TEST(DecodeImage, JpegColourModels) {
    // The file has one channel, and the decoder must repeat it in red, green and blue and add an
    // opaque alpha.
    const auto gray = decode_image(testing::encode_jpeg_gray(8, 8, 100), BUDGET);
    ASSERT_TRUE(gray);
    expect_pixel(*gray, 4, 4, {100, 100, 100, 255}, 2, "gray");
    // Adobe CMYK is stored inverted: (255, 0, 0, 255) is full red.
    const auto cmyk = decode_image(testing::encode_jpeg_cmyk(8, 8, 255, 0, 0, 255), BUDGET);
    ASSERT_TRUE(cmyk);
    // With inverted values a channel is its ink value × K / 255: red is 255 × 255 / 255 = 255,
    // green and blue are 0.
    expect_pixel(*cmyk, 4, 4, {255, 0, 0, 255}, 3, "cmyk");
}

TEST(DecodeImage, GifFirstFrameOnItsScreenAndInterlacedRows) {
    Picture red = testing::test_picture(8, 8);
    Picture green{8, 8, std::vector<Pixel>(64, Pixel{0, 255, 0, 255})};
    // The second frame is solid green, so showing the last frame, or drawing it over the first,
    // would fail at the sampled pixel.
    const auto first = decode_image(testing::encode_gif({red, green}), BUDGET);
    ASSERT_TRUE(first);
    expect_pixel(*first, 1, 1, {255, 0, 0, 255}, 0, "first frame");

    // Interlaced rows arrive out of order; a picture with a distinct colour per row shows the order.
    Picture rows{4, 8, {}};
    // Rows 0, 3 and 6 are red and the others blue. An eight-row interlaced GIF stores them as 0,
    // 4, 2, 6, 1, 3, 5, 7; left in that order, row 5 would show source row 3, red where blue is
    // expected.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 4; ++x) rows.pixels.push_back(y % 3 == 0 ? Pixel{255, 0, 0, 255} : Pixel{0, 0, 255, 255});
    const auto interlaced = decode_image(testing::encode_gif({rows}, true), BUDGET);
    ASSERT_TRUE(interlaced);
    for (int y = 0; y < 8; ++y) expect_pixel(*interlaced, 0, y, rows.at(0, y), 0, "interlaced row " + std::to_string(y));

    // A frame smaller than the screen is placed at its offset; the rest stays transparent.
    Picture dot{2, 2, std::vector<Pixel>(4, Pixel{0, 0, 255, 255})};
    // The screen is 6 × 5 and the 2 × 2 frame starts at (3, 2). That corner is the pixel checked
    // below, so an offset one too large in either direction fails.
    const auto placed = decode_image(testing::encode_gif_offset(dot, 6, 5, 3, 2), BUDGET);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->width, 6);
    EXPECT_EQ(placed->height, 5);
    expect_pixel(*placed, 3, 2, {0, 0, 255, 255}, 0, "inside the frame");
    expect_pixel(*placed, 0, 0, {0, 0, 0, 0}, 0, "outside the frame");
}

TEST(DecodeImage, AnimatedWebpGivesItsFirstFrame) {
    Picture red{4, 4, std::vector<Pixel>(16, Pixel{255, 0, 0, 255})};
    Picture blue{4, 4, std::vector<Pixel>(16, Pixel{0, 0, 255, 255})};
    const auto image = decode_image(testing::encode_webp_animation({red, blue}), BUDGET);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 4);
    expect_pixel(*image, 2, 2, {255, 0, 0, 255}, 0, "first frame");
}

TEST(DecodeImage, RefusesEmptyUnknownAndDamagedData) {
    const Picture picture = testing::test_picture(32, 32);
    const Bytes png = testing::encode_png(picture);
    const Bytes gif = testing::encode_gif({picture});
    const Bytes webp = testing::encode_webp(picture);
    const Bytes bmp = testing::encode_bmp24(picture);
    // The cuts fall on format boundaries: 8 bytes is the whole PNG signature, 20 is the RIFF
    // header plus the first chunk header, and 54 is both BMP headers. What remains is recognisable
    // but has no pixels. The last case shows that "RIFF" alone does not make a WebP.
    const struct {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"empty", {}},
        {"text", Bytes{'h', 'o', 'l', 'a'}},
        {"png signature only", Bytes(png.begin(), png.begin() + 8)},
        {"png cut in half", Bytes(png.begin(), png.begin() + png.size() / 2)},
        {"jpeg markers only", Bytes{0xFF, 0xD8, 0xFF, 0xD9}},
        {"gif cut in half", Bytes(gif.begin(), gif.begin() + gif.size() / 2)},
        {"webp header only", Bytes(webp.begin(), webp.begin() + 20)},
        {"bmp header only", Bytes(bmp.begin(), bmp.begin() + 54)},
        {"riff but not webp", Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
    };
    for (const auto& c : cases) {
        const auto image = decode_image(c.bytes, BUDGET);
        ASSERT_FALSE(image) << c.name;
        // Unknown and damaged data share one failure; TooLarge is kept for pictures refused by
        // their size.
        EXPECT_EQ(image.error(), ImageFailure::Undecodable) << c.name;
    }
}

TEST(DecodeImage, PixelBudgetIsCheckedForEveryFormat) {
    const Picture picture = testing::test_picture(16, 16);
    for (const auto& f : formats()) {
        const Bytes file = f.encode(picture);
        // 16 × 16 is 256 pixels, so the limit is inclusive: 256 passes and 255 does not.
        EXPECT_TRUE(decode_image(file, 256)) << f.name << " exactly at the budget";
        const auto over = decode_image(file, 255);
        // At half size a JPEG is 8 × 8 = 64 pixels, which fits in 255. Callers therefore cannot
        // assume that a decoded JPEG has the dimensions its header gives.
        if (f.format == ImageFormat::Jpeg) {
            // JPEG shrinks while decoding instead: half the size is within the budget.
            ASSERT_TRUE(over);
            EXPECT_EQ(over->width, 8);
            EXPECT_EQ(over->height, 8);
            continue;
        }
        ASSERT_FALSE(over) << f.name << " one pixel over";
        EXPECT_EQ(over.error(), ImageFailure::TooLarge) << f.name;
    }
}

TEST(DecodeImage, HugeClaimedSizesAreRefusedBeforeDecoding) {
    // Small files whose headers promise about 4 gigapixels: refused from the header alone.
    const Picture picture = testing::test_picture(16, 16);
    const struct {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"png", testing::claim_size(testing::encode_png(picture), 65000, 65000)},
        {"jpeg", testing::claim_size(testing::encode_jpeg(picture), 65000, 65000)},
        {"gif", testing::claim_size(testing::encode_gif({picture}), 65000, 65000)},
        {"bmp", testing::claim_size(testing::encode_bmp24(picture), 65000, 65000)},
    };
    // JPEG could shrink to an eighth (66 Mpx): a budget below that refuses it as well.
    for (const auto& c : cases) {
        // 65000 × 65000 is 4,225,000,000 pixels, nearly 17 GB as RGBA. A JPEG at one eighth is
        // still 8125 × 8125 = 66,015,625, above the 50,000,000 given here.
        const auto image = decode_image(c.bytes, 50'000'000);
        ASSERT_FALSE(image) << c.name;
        // The data behind each header is that of a 16 × 16 picture. A decoder that read on before
        // checking the size could report damage instead of TooLarge.
        EXPECT_EQ(image.error(), ImageFailure::TooLarge) << c.name;
    }
}

TEST(Downscale, BoxFilterKeepsAspectAndWeighsColourByAlpha) {
    RgbaImage wide{256, 32, std::vector<std::uint8_t>(256 * 32 * 4, 200)};
    // The longer side decides the scale: 256 to 64 is a quarter, so 32 becomes 8. Averaging equal
    // pixels must give back 200 with no rounding drift.
    const RgbaImage fitted = downscale_to_fit(wide, 64);
    EXPECT_EQ(fitted.width, 64);
    EXPECT_EQ(fitted.height, 8);
    EXPECT_EQ(fitted.pixels[0], 200);

    // Red beside a transparent black pixel: the colour stays red, the coverage halves.
    RgbaImage pair{2, 1, {255, 0, 0, 255, 0, 0, 0, 0}};
    // Alpha averages to (255 + 0) / 2 = 127.5, rounded up to 128. Red is weighted by alpha, (255 ×
    // 255 + 0 × 0) / 255 = 255; a plain average would halve it and leave dark fringes around
    // transparent edges.
    const RgbaImage one = downscale_to_fit(pair, 1);
    ASSERT_EQ(one.pixels.size(), 4u);
    EXPECT_EQ(one.pixels[0], 255);
    EXPECT_EQ(one.pixels[1], 0);
    EXPECT_EQ(one.pixels[3], 128);

    // A sliver keeps at least one pixel on its short side.
    RgbaImage sliver{1000, 1, std::vector<std::uint8_t>(4000, 9)};
    // The scale is 1/100, which would leave a height of 0.01 and, once rounded, an image with no
    // pixels.
    EXPECT_EQ(downscale_to_fit(sliver, 10).height, 1);
}

TEST(ImagePreview, JpegNamedPngIsShownAndEmptyPngIsNot) {
    testing::FakePlatform platform;
    const Bytes jpeg = testing::encode_jpeg(testing::test_picture(20, 10));
    // The kind of preview is chosen by name, but make_image_preview receives just the bytes, so
    // the wrong extension cannot mislead the decoder.
    ASSERT_TRUE(classify_preview("photo.png").is_image());
    const PreviewContent shown = make_image_preview(platform, "explore-prev", jpeg);
    ASSERT_NE(shown.image(), nullptr);
    EXPECT_EQ(shown.image()->texture.width(), 20);
    EXPECT_EQ(shown.image()->texture.height(), 10);
    EXPECT_EQ(shown.image()->name, "explore-prev");

    const PreviewContent empty = make_image_preview(platform, "explore-prev", {});
    ASSERT_NE(empty.message(), nullptr);
    EXPECT_EQ(empty.message()->text, MESSAGE_NOT_IMAGE);
    // The one live texture belongs to the JPEG preview, still in scope; the failed one uploaded
    // nothing.
    EXPECT_EQ(platform.live_textures.size(), 1u);
}

TEST(ImagePreview, PictureLargerThanTheDeviceIsShrunkBeforeUpload) {
    testing::FakePlatform platform;
    // The limit has to be set before the preview is made, because the picture is fitted to it on
    // the way to the upload.
    platform.max_texture = 64;
    const PreviewContent content = make_image_preview(platform, "prev-7", testing::encode_png(testing::test_picture(256, 32)));
    ASSERT_NE(content.image(), nullptr);
    ASSERT_EQ(platform.live_textures.size(), 1u);
    // The fake platform keeps each live texture's width and height under its id, so this checks
    // the size uploaded: 256 × 32 brought down to 64 × 8.
    EXPECT_EQ(platform.live_textures.begin()->second, (std::pair{64, 8}));
}

TEST(ImagePreview, EveryLoadMakesANewTextureAndTheOldOneGoesWithItsPreview) {
    testing::FakePlatform platform;
    const Bytes png = testing::encode_png(testing::test_picture(4, 4));
    // The platform is declared before the holder and so is destroyed after it, which lets a
    // texture still held at the end be released to a live platform.
    std::optional<PreviewContent> holder = make_image_preview(platform, "explore-prev", png);
    // The id is copied out because the assignment below replaces the preview it comes from.
    const TextureId first = holder->image()->texture.id();
    // The new preview is complete before the assignment drops the old one, so two textures exist
    // for a moment and their ids must differ. Afterwards one is live although two were created.
    holder = make_image_preview(platform, "explore-prev", png);
    EXPECT_NE(holder->image()->texture.id(), first);
    EXPECT_EQ(platform.live_textures.size(), 1u);
    EXPECT_EQ(platform.textures_created, 2);
    holder.reset();
    EXPECT_TRUE(platform.live_textures.empty());
}

}  // namespace
}  // namespace bvd
