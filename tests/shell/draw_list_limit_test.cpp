// The harness takes a frame as the real renderer does: with 16-bit vertex indices, a draw list
// past 65,535 vertices ends the real program, so here it fails the test instead, before rendering.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

#include "support/ui/harness.h"

namespace bvd {
namespace {

TEST(DrawListLimit, AFrameThatWouldAbortTheProgramFailsItsTestAndTheNextFramesGoOn) {
    testing::UiHarness ui({760, 560});
    // One wrapped label draws every glyph from its start, also those scrolled out of sight.
    const std::string line(20'000, 'x');
    EXPECT_NONFATAL_FAILURE(ui.frame([&] { ImGui::TextWrapped("%s", line.c_str()); }), "vertices");
    EXPECT_GE(ui.largest_draw_list(), 1 << 16);

    ui.frame([] { ImGui::TextUnformatted("hola"); });
    EXPECT_LT(ui.largest_draw_list(), 1000);
}

TEST(DrawListLimit, TheHarnessDeclaresWhatTheOpenGlBackendDeclares) {
    testing::UiHarness ui;
    EXPECT_TRUE(ImGui::GetIO().BackendFlags & ImGuiBackendFlags_RendererHasVtxOffset);
}

}  // namespace
}  // namespace bvd
