// Photos past the pixel budget: JPEG previews at a reduced scale, other formats say they are too
// large to preview (and not that they could not be decoded).
#include <gtest/gtest.h>

#include <string>

#include "browse/image_decode.h"
#include "browse/preview.h"
#include "image_fixtures.h"
#include "support/ui/fake_platform.h"

namespace bvd {
namespace {

using testing::Bytes;
using testing::Pixel;
using testing::QUADRANT_COLOURS;

// A 108-megapixel phone photo (12000 × 9000), encoded once for every test here.
const Bytes& big_photo() {
    static const Bytes photo = testing::encode_jpeg_quadrants(12000, 9000);
    return photo;
}

void expect_quadrants(const RgbaImage& image, const std::string& what) {
    const int xs[] = {image.width / 4, image.width * 3 / 4};
    const int ys[] = {image.height / 4, image.height * 3 / 4};
    for (int q = 0; q < 4; ++q) {
        const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(ys[q / 2]) * image.width + xs[q % 2]) * 4;
        const Pixel want = QUADRANT_COLOURS[q];
        EXPECT_NEAR(p[0], want.r, 6) << what << " quarter " << q;
        EXPECT_NEAR(p[1], want.g, 6) << what << " quarter " << q;
        EXPECT_NEAR(p[2], want.b, 6) << what << " quarter " << q;
        EXPECT_EQ(p[3], 255) << what << " quarter " << q;
    }
}

TEST(BigPicture, JpegDecodesAtTheLargestScaleWithinTheBudgetAndTheDevice) {
    ASSERT_LT(big_photo().size(), 2'000'000u) << "the fixture stays small on disk";
    const struct {
        int max_side;
        int width, height;
    } cases[] = {
        {16384, 6000, 4500},  // 108 Mpx is over the budget: half the size is within it
        {4096, 3000, 2250},   // a quarter fits the device
        {1000, 1500, 1125},   // nothing fits: the smallest, for the shrink before upload
    };
    for (const auto& c : cases) {
        const auto image = decode_image(big_photo(), IMAGE_PIXEL_BUDGET, c.max_side);
        ASSERT_TRUE(image) << c.max_side;
        EXPECT_EQ(image->width, c.width) << c.max_side;
        EXPECT_EQ(image->height, c.height) << c.max_side;
        EXPECT_LE(static_cast<std::uint64_t>(image->width) * image->height, IMAGE_PIXEL_BUDGET);
        expect_quadrants(*image, "max side " + std::to_string(c.max_side));
    }
    // Scaled to an eighth, each side rounds up: 1201 × 901 gives 151 × 113.
    const auto odd = decode_image(testing::encode_jpeg_quadrants(1201, 901), 20'000, 0);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->width, 151);
    EXPECT_EQ(odd->height, 113);

    // Past the budget even at an eighth: too large, said from the header.
    const auto refused = decode_image(big_photo(), 1'000'000, 0);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ImageFailure::TooLarge);
}

TEST(BigPicture, PhotoPreviewFitsTheTexture) {
    for (int max_texture : {4096, 1024}) {
        testing::FakePlatform platform;
        platform.max_texture = max_texture;
        const PreviewContent content = make_image_preview(platform, "explore-prev", big_photo());
        ASSERT_NE(content.image(), nullptr) << max_texture;
        const auto [w, h] = platform.live_textures.begin()->second;
        EXPECT_LE(std::max(w, h), max_texture);
        EXPECT_EQ(w * 3, h * 4) << "aspect kept: " << w << " x " << h;
    }
}

TEST(BigPicture, ProgressiveJpegBeyondTheWorkingMemoryIsTooLarge) {
    // A small progressive file claiming 65000 × 20000: within the budget at an eighth, but libjpeg
    // would need gigabytes for the coefficients of the whole picture. Refused before any of it.
    const Bytes claimed = testing::claim_size(testing::encode_jpeg_quadrants(64, 64, true), 65000, 20000);
    const auto image = decode_image(claimed, IMAGE_PIXEL_BUDGET, 16384);
    ASSERT_FALSE(image);
    EXPECT_EQ(image.error(), ImageFailure::TooLarge);
}

TEST(BigPicture, OtherFormatsPastTheBudgetSayTheyAreTooLarge) {
    const testing::Picture picture = testing::test_picture(16, 16);
    const struct {
        std::string name;
        Bytes bytes;
    } cases[] = {
        {"png", testing::claim_size(testing::encode_png(picture), 12000, 9000)},
        {"gif", testing::claim_size(testing::encode_gif({picture}), 12000, 9000)},
        {"bmp", testing::claim_size(testing::encode_bmp24(picture), 12000, 9000)},
        {"bmp, huge claim", testing::claim_size(testing::encode_bmp24(picture), 65000, 65000)},
    };
    for (const auto& c : cases) {
        const auto image = decode_image(c.bytes, IMAGE_PIXEL_BUDGET, 16384);
        ASSERT_FALSE(image) << c.name;
        EXPECT_EQ(image.error(), ImageFailure::TooLarge) << c.name;
        testing::FakePlatform platform;
        const PreviewContent content = make_image_preview(platform, "prev-1", c.bytes);
        ASSERT_NE(content.message(), nullptr) << c.name;
        EXPECT_EQ(content.message()->text,
                  "La imagen es demasiado grande para la vista previa \xE2\x80\x94 extraela para abrirla.")
            << c.name;
        EXPECT_TRUE(platform.live_textures.empty()) << c.name;
    }
    // Damage is still damage, whatever the size.
    testing::FakePlatform platform;
    EXPECT_EQ(make_image_preview(platform, "prev-1", Bytes{0xFF, 0xD8, 0xFF, 0xD9}).message()->text, MESSAGE_NOT_IMAGE);
}

}  // namespace
}  // namespace bvd
