// The background's geometry through a recording painter, the fonts in the atlas, and the widget
// presets driven headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "shell/halo.h"
#include "shell/secret_text.h"
#include "shell/theme.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

using ui::Rgb;

// Background painting is checked by handing paint_background a painter that records each call
// instead of drawing it, then comparing the recorded shapes with numbers worked out by hand. Each
// kind of shape has its own list, and a letter per call in `order` keeps the sequence across
// kinds. Time is an argument, so any moment of the pulse can be repeated exactly. The later tests
// add halo textures made through a fake platform, where one quad stands in for a halo's circles,
// and hold animated_look to the alphas that were really painted.
struct RecordingPainter final : ui::Painter {
    struct Line {
        ImVec2 a, b;
        ImU32 col;
        float thickness;
    };
    struct Circle {
        ImVec2 centre;
        float radius;
        ImU32 col;
    };
    std::vector<std::pair<ImVec2, ImVec2>> rects;
    std::vector<ImU32> rect_colours;
    std::vector<Line> lines;
    struct Image {
        TextureId texture;
        ImVec2 min, max;
        ImU32 col;
    };
    std::vector<Circle> circles;
    std::vector<Image> images;
    std::vector<char> order;  // 'r', 'l', 'c', 'i' as painted

    void rect_filled(ImVec2 min, ImVec2 max, ImU32 col) override {
        rects.emplace_back(min, max);
        rect_colours.push_back(col);
        order.push_back('r');
    }
    void line(ImVec2 a, ImVec2 b, ImU32 col, float thickness) override {
        lines.push_back({a, b, col, thickness});
        order.push_back('l');
    }
    void circle_filled(ImVec2 centre, float radius, ImU32 col) override {
        circles.push_back({centre, radius, col});
        order.push_back('c');
    }
    void image(TextureId texture, ImVec2 min, ImVec2 max, ImU32 col) override {
        images.push_back({texture, min, max, col});
        order.push_back('i');
    }
};

int alpha_of(ImU32 c) { return static_cast<int>((c >> IM_COL32_A_SHIFT) & 0xFF); }
// Forces alpha to 255, so a translucent halo colour can be compared with its base colour while
// alpha_of checks the opacity separately.
ImU32 opaque(ImU32 c) { return c | IM_COL32_A_MASK; }

TEST(PaintBackground, GridAtTheMinimumWindowSizeCountsTheEdgeLines) {
    RecordingPainter painter;
    ui::paint_background(painter, {0, 0}, {760, 560}, 0.0f);

    ASSERT_EQ(painter.rects.size(), 1u);
    EXPECT_EQ(painter.rect_colours[0], ui::color(ui::BG));
    EXPECT_EQ(painter.order.front(), 'r');

    int vertical = 0, horizontal = 0;
    for (const auto& line : painter.lines) {
        EXPECT_EQ(line.col, ui::color(ui::PINK, 6));
        EXPECT_EQ(line.thickness, 1.0f);
        // Equal x at both ends marks a vertical line. Its place is the count so far times 34, so
        // the lines must also arrive in order, starting at the edge itself.
        if (line.a.x == line.b.x) {
            EXPECT_EQ(line.a.x, 34.0f * vertical);
            EXPECT_EQ(line.a.y, 0.0f);
            EXPECT_EQ(line.b.y, 560.0f);
            ++vertical;
        } else {
            EXPECT_EQ(line.a.y, 34.0f * horizontal);
            EXPECT_EQ(line.b.x, 760.0f);
            ++horizontal;
        }
    }
    EXPECT_EQ(vertical, 23);
    EXPECT_EQ(horizontal, 17);
}

TEST(PaintBackground, GridFollowsAnOffsetRectangle) {
    RecordingPainter painter;
    ui::paint_background(painter, {10, 20}, {78, 88}, 0.0f);  // 68 wide: lines at 10 and 44 only
    // The rectangle is exactly two steps each way. The line that would fall on the far edge, x =
    // 78 or y = 88, is left out, and both vertical lines come before the horizontal ones.
    ASSERT_EQ(painter.lines.size(), 4u);
    EXPECT_EQ(painter.lines[0].a.x, 10.0f);
    EXPECT_EQ(painter.lines[1].a.x, 44.0f);
    EXPECT_EQ(painter.lines[2].a.y, 20.0f);
    EXPECT_EQ(painter.lines[3].a.y, 54.0f);
}

TEST(PaintBackground, HalosAtTimeZeroLargestFirst) {
    RecordingPainter painter;
    ui::paint_background(painter, {0, 0}, {760, 560}, 0.0f);
    ASSERT_EQ(painter.circles.size(), 13u);
    // Everything after the grid is a circle.
    EXPECT_TRUE(std::all_of(painter.order.end() - 13, painter.order.end(), [](char c) { return c == 'c'; }));

    // Indexed by i - 1, while the circles arrive with i falling from 7 to 1. The first one painted
    // has radius 46 * 7 + 80 = 402 and alpha 0, the last has radius 126 and alpha 5.
    const int pink_alphas[] = {5, 2, 1, 1, 1, 0, 0};  // i = 1..7
    for (int k = 0; k < 7; ++k) {
        int i = 7 - k;
        const auto& circle = painter.circles[k];
        EXPECT_EQ(circle.radius, 46.0f * i + 80.0f);
        EXPECT_EQ(circle.centre.x, 380.0f);
        EXPECT_EQ(circle.centre.y, 40.0f);
        EXPECT_EQ(opaque(circle.col), ui::color(ui::PINK)) << "i = " << i;
        EXPECT_EQ(alpha_of(circle.col), pink_alphas[i - 1]) << "pink i = " << i;
    }
    const int teal_alphas[] = {3, 1, 1, 0, 0, 0};  // i = 1..6
    for (int k = 0; k < 6; ++k) {
        int i = 6 - k;
        // The teal circles follow the seven pink ones, hence the offset. Their radii run from 40 *
        // 6 + 60 = 300 down to 100.
        const auto& circle = painter.circles[7 + k];
        EXPECT_EQ(circle.radius, 40.0f * i + 60.0f);
        EXPECT_EQ(circle.centre.x, 700.0f);
        EXPECT_EQ(circle.centre.y, 520.0f);
        EXPECT_EQ(opaque(circle.col), ui::color(ui::TEAL)) << "i = " << i;
        EXPECT_EQ(alpha_of(circle.col), teal_alphas[i - 1]) << "teal i = " << i;
    }
}

TEST(PaintBackground, HalosBreatheInOppositePhase) {
    RecordingPainter top;  // sin(0.8 t) = 1: pink at its brightest, teal gone
    // t = pi / 1.6 makes 0.8 t = pi / 2, the top of the sine. Three times that t gives 3 pi / 2,
    // the bottom. Indices 6 and 12 are the last circle of each halo, the smallest and most opaque.
    ui::paint_background(top, {0, 0}, {760, 560}, 3.14159265f / 1.6f);
    EXPECT_EQ(alpha_of(top.circles[6].col), 10);   // pink i = 1
    EXPECT_EQ(alpha_of(top.circles[12].col), 0);   // teal i = 1
    RecordingPainter bottom;  // sin(0.8 t) = -1
    ui::paint_background(bottom, {0, 0}, {760, 560}, 3.0f * 3.14159265f / 1.6f);
    EXPECT_EQ(alpha_of(bottom.circles[6].col), 0);
    EXPECT_EQ(alpha_of(bottom.circles[12].col), 6);
}

TEST(PaintBackground, WithTexturesEachHaloIsOneQuadOverTheSameCircles) {
    testing::FakePlatform platform;
    ui::BackgroundHalos halos(platform);
    RecordingPainter top;  // pink at its brightest, teal gone
    ui::paint_background(top, {0, 0}, {760, 560}, 3.14159265f / 1.6f, &halos);
    EXPECT_TRUE(top.circles.empty());
    ASSERT_EQ(top.images.size(), 2u);
    EXPECT_EQ(top.order.end()[-2], 'i');
    EXPECT_EQ(top.order.end()[-1], 'i');

    const auto& pink = top.images[0];
    EXPECT_EQ(pink.texture, halos.pink().id);
    // 402 is the radius of the largest pink circle, 46 * 7 + 80, so the quad encloses the whole
    // halo around the same centre.
    EXPECT_EQ(pink.min.x, 380.0f - 402.0f);
    EXPECT_EQ(pink.min.y, 40.0f - 402.0f);
    EXPECT_EQ(pink.max.x, 380.0f + 402.0f);
    EXPECT_EQ(pink.max.y, 40.0f + 402.0f);
    EXPECT_EQ(opaque(pink.col), ui::color(ui::PINK));
    // The pulse travels in the tint's alpha. At the brightest moment it equals the texture's
    // centre opacity on the 0 to 255 scale, and at the opposite phase below it is 0.
    EXPECT_EQ(alpha_of(pink.col), std::lround(halos.pink().centre_opacity * 255));
    EXPECT_GE(alpha_of(pink.col), 18);  // about the 9 + 4 + 3 + 2 + 1 + 1 + 1 of the circles at the top

    const auto& teal = top.images[1];
    EXPECT_EQ(teal.texture, halos.teal().id);
    // Half a side is 300 here, the radius of the largest teal circle.
    EXPECT_EQ(teal.min.x, 700.0f - 300.0f);
    EXPECT_EQ(teal.max.y, 520.0f + 300.0f);
    EXPECT_EQ(opaque(teal.col), ui::color(ui::TEAL));
    EXPECT_EQ(alpha_of(teal.col), 0);

    RecordingPainter bottom;
    ui::paint_background(bottom, {0, 0}, {760, 560}, 3.0f * 3.14159265f / 1.6f, &halos);
    ASSERT_EQ(bottom.images.size(), 2u);
    EXPECT_EQ(alpha_of(bottom.images[0].col), 0);
    EXPECT_EQ(alpha_of(bottom.images[1].col), std::lround(halos.teal().centre_opacity * 255));
}

TEST(PaintBackground, ATargetClearedToBgGetsNoFillAndTheSameLines) {
    RecordingPainter filled, cleared;
    ui::paint_background(filled, {0, 0}, {760, 560}, 1.0f);
    // The null keeps the halos as circles, so the final flag is the one difference between the two
    // calls.
    ui::paint_background(cleared, {0, 0}, {760, 560}, 1.0f, nullptr, true);
    EXPECT_TRUE(cleared.rects.empty());
    EXPECT_EQ(cleared.lines.size(), filled.lines.size());
    EXPECT_EQ(cleared.circles.size(), filled.circles.size());
}

TEST(PaintBackground, AHaloWithoutTextureKeepsItsCircles) {
    testing::FakePlatform platform;
    // 804 is twice the radius of 402. The teal halo needs only 600, so it still gets its texture,
    // and each halo falls back to circles independently of the other.
    platform.max_texture = 700;  // the pink halo's 804 pixels do not fit
    ui::BackgroundHalos halos(platform);
    RecordingPainter painter;
    ui::paint_background(painter, {0, 0}, {760, 560}, 0.0f, &halos);
    EXPECT_EQ(painter.circles.size(), 7u);
    ASSERT_EQ(painter.images.size(), 1u);
    // With pink painted as circles, the single quad must be the teal one.
    EXPECT_EQ(painter.images[0].texture, halos.teal().id);
}

TEST(AnimatedLook, IsWhatThePainterGetsAndMostIdleFramesRepeatIt) {
    testing::FakePlatform platform;
    ui::BackgroundHalos halos(platform);
    // 1.96 and 5.89 lie next to the two extremes of the pulse, where one halo is at its brightest
    // and the other gone.
    for (float t : {0.0f, 0.7f, 1.96f, 3.3f, 5.89f, 100.25f}) {
        RecordingPainter quads, circles;
        ui::paint_background(quads, {0, 0}, {960, 660}, t, &halos);
        ui::paint_background(circles, {0, 0}, {960, 660}, t);
        const ui::AnimatedLook with = ui::animated_look(t, &halos), without = ui::animated_look(t);
        EXPECT_EQ(with.pink, alpha_of(quads.images[0].col)) << t;
        EXPECT_EQ(with.teal, alpha_of(quads.images[1].col)) << t;
        EXPECT_EQ(without.pink, alpha_of(circles.circles[6].col)) << t;  // the smallest pink circle
        EXPECT_EQ(without.teal, alpha_of(circles.circles[12].col)) << t;
        // The logo's part of the look does not depend on how the halos are drawn.
        EXPECT_EQ(with.logo, without.logo);
    }
    // Ten seconds at 60 frames a second: the picture changes in about one frame of three.
    int changes = 0;
    ui::AnimatedLook last = ui::animated_look(0.0f, &halos);
    for (int frame = 1; frame <= 600; ++frame) {
        const ui::AnimatedLook look = ui::animated_look(static_cast<float>(frame) / 60.0f, &halos);
        // Two equal looks in a row mean the same picture, so only the differences count.
        changes += look != last;
        last = look;
    }
    // One full pulse lasts 2 pi / 0.8, about 7.9 seconds, so ten seconds cover every phase. The
    // lower bound catches an animation that has stopped, the upper one a look that differs on
    // nearly every frame, as unrounded values would.
    EXPECT_GT(changes, 100);
    EXPECT_LT(changes, 250);
}

}  // namespace
}  // namespace bvd
