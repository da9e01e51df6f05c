// The halo texture against the stacked circles it stands in for, blended the way an 8-bit
// framebuffer does (each layer rounded), over the whole pulse; and the textures' life through the
// platform.
#include <gtest/gtest.h>

#include <cmath>

#include "shell/halo.h"
#include "shell/theme.h"
#include "support/ui/fake_platform.h"

namespace bvd {
namespace {

using ui::HaloRings;
using ui::Rgb;

// One channel of `colour` blended over `below` at an unmultiplied alpha, rounded as stored.
int blend(int below, int colour, double alpha) { return static_cast<int>(std::lround(below + (colour - below) * alpha)); }

int channel(Rgb c, int k) { return k == 0 ? c.r : k == 1 ? c.g : c.b; }

// The texel alpha at a distance from the centre, along the middle row.
int texel_at(const std::vector<std::uint8_t>& rgba, int size, float distance) {
    const int x = static_cast<int>(static_cast<float>(size) / 2.0f + distance);
    return rgba[(static_cast<std::size_t>(size / 2) * size + x) * 4 + 3];
}

TEST(HaloTexture, OneQuadLooksLikeTheStackedCirclesThroughoutThePulse) {
    const struct {
        const char* name;
        HaloRings rings;
        Rgb colour;
    } halos[] = {{"pink", ui::PINK_HALO, ui::PINK}, {"teal", ui::TEAL_HALO, ui::TEAL}};
    for (const auto& halo : halos) {
        const auto rgba = ui::halo_texture(halo.rings);
        const int size = ui::halo_texture_size(halo.rings);
        const float centre_opacity = ui::fitted_layer_alphas(halo.rings).front();
        int worst = 0;
        // Inside circles k..count only: halfway between circle k − 1 and circle k.
        for (int k = 1; k <= halo.rings.count; ++k) {
            const float inner = k == 1 ? 0.0f : halo.rings.radius(k - 1);
            const int texel = texel_at(rgba, size, (inner + halo.rings.radius(k)) / 2.0f);
            for (int step = 0; step <= 128; ++step) {
                const float pulse = static_cast<float>(step) / 128.0f;
                const double quad = ui::halo_quad_alpha(centre_opacity, pulse) / 255.0 * texel / 255.0;
                for (int c = 0; c < 3; ++c) {
                    int stacked = channel(ui::BG, c);
                    for (int i = halo.rings.count; i >= k; --i)
                        stacked = blend(stacked, channel(halo.colour, c), halo.rings.alpha(i, pulse) / 255.0);
                    const int one = blend(channel(ui::BG, c), channel(halo.colour, c), quad);
                    worst = std::max(worst, std::abs(stacked - one));
                }
            }
        }
        EXPECT_LE(worst, 4) << halo.name;
    }
}

TEST(HaloTexture, WhiteOpaqueAtTheCentreAndClearPastTheLargestCircle) {
    for (const HaloRings& rings : {ui::PINK_HALO, ui::TEAL_HALO}) {
        const auto rgba = ui::halo_texture(rings);
        const int size = ui::halo_texture_size(rings);
        ASSERT_EQ(size, static_cast<int>(std::ceil(2 * rings.outer_radius())));
        ASSERT_EQ(rgba.size(), static_cast<std::size_t>(size) * size * 4);
        EXPECT_EQ(texel_at(rgba, size, 0.0f), 255);
        // One flat band inside the largest circle, up to its feathered edge.
        EXPECT_EQ(texel_at(rgba, size, rings.outer_radius() - 2.0f), texel_at(rgba, size, rings.outer_radius() - 6.0f));
        EXPECT_EQ(rgba[3], 0) << "corner";
        EXPECT_EQ(rgba[rgba.size() - 1], 0) << "corner";
        // Symmetric: the same alpha four ways round.
        const auto at = [&](int x, int y) { return rgba[(static_cast<std::size_t>(y) * size + x) * 4 + 3]; };
        EXPECT_EQ(at(size / 2 + 50, size / 2 - 30), at(size / 2 - 51, size / 2 + 29));
        for (std::size_t i = 0; i < rgba.size(); i += 4) {
            if (rgba[i] != 255 || rgba[i + 1] != 255 || rgba[i + 2] != 255) {
                ADD_FAILURE() << "not white at byte " << i;
                break;
            }
        }
    }
}

TEST(BackgroundHalos, MadeOnceThroughThePlatformAndReleasedWithIt) {
    testing::FakePlatform platform;
    {
        ui::BackgroundHalos halos(platform);
        EXPECT_EQ(platform.textures_created, 2);
        ASSERT_EQ(platform.live_textures.size(), 2u);
        EXPECT_EQ(platform.live_textures.at(halos.pink().id), (std::pair{804, 804}));
        EXPECT_EQ(platform.live_textures.at(halos.teal().id), (std::pair{600, 600}));
    }
    EXPECT_TRUE(platform.live_textures.empty());
}

TEST(BackgroundHalos, AHaloTooBigForTheDeviceHasNoTexture) {
    testing::FakePlatform platform;
    platform.max_texture = 700;
    {
        ui::BackgroundHalos halos(platform);
        EXPECT_EQ(halos.pink().id, 0u);
        EXPECT_NE(halos.teal().id, 0u);
        EXPECT_EQ(platform.live_textures.size(), 1u);
    }
    EXPECT_TRUE(platform.live_textures.empty());
}

}  // namespace
}  // namespace bvd
