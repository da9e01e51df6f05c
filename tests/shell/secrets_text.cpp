// The text of a passphrase field is wiped whenever it is let go: SecretText on clear, on growth
// and on destruction, and the field itself when a screen empties it after a successful open. Heap
// blocks are looked at through the release watch at the moment they are released; ImGui's own
// allocations are routed through the same watch for the screen test.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <optional>

#include "browse/explore_screen.h"
#include "shell/secret_text.h"
#include "support/fixture_writer.h"
#include "support/release_watch.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

BVD_RELEASE_WATCH_OPERATORS

namespace bvd {
namespace {

using namespace fixtures;
using test::ReleaseWatch;

const std::string PASSPHRASE = "caballo correcto batería grapa, una frase bastante larga";

Bytes utf8_needle() { return bytes_of(std::string_view(PASSPHRASE).substr(0, 24)); }
// The same characters as ImGui keeps them while editing: 16-bit code units.
Bytes utf16_needle() {
    Bytes out;
    for (unsigned char c : std::string_view(PASSPHRASE).substr(0, 12)) {
        out.push_back(c);
        out.push_back(0);
    }
    return out;
}

TEST(SecretsText, EveryBlockTheTextGivesBackIsWiped) {
    ReleaseWatch watch({utf8_needle()});
    {
        SecretText text;
        text.assign(PASSPHRASE);
        // The field asks for more room as the user types: the old block goes back.
        char* buffer = text.buffer_with_capacity(text.capacity() * 4);
        std::fill(buffer + text.size(), buffer + text.capacity() - 1, 'x');
        text.set_length(text.capacity() - 1);
        text.clear();
        text.assign(PASSPHRASE);
        SecretText moved_into;
        moved_into.assign("otra");
    }
    EXPECT_GE(watch.released(), 4u);
    EXPECT_EQ(watch.leaked(), 0u) << "leaking block sizes: " << ::testing::PrintToString(watch.leaked_sizes());
}

void* watched_imgui_alloc(std::size_t size, void*) { return test::watched_allocate(size); }
void watched_imgui_free(void* p, void*) { test::watched_free(p); }

// ImGui's own allocations go through the watch for as long as this lives.
class ImGuiThroughTheWatch {
public:
    ImGuiThroughTheWatch() {
        ImGui::GetAllocatorFunctions(&alloc_, &free_, &user_);
        ImGui::SetAllocatorFunctions(watched_imgui_alloc, watched_imgui_free);
    }
    ~ImGuiThroughTheWatch() { ImGui::SetAllocatorFunctions(alloc_, free_, user_); }

private:
    ImGuiMemAllocFunc alloc_ = nullptr;
    ImGuiMemFreeFunc free_ = nullptr;
    void* user_ = nullptr;
};

// Typed into the explore pane's field character by character, then "Abrir" succeeds and the screen
// empties the field: neither the field's own copies nor the text's blocks go back holding it.
TEST(SecretsText, ExploreFieldEmptiedAfterOpeningLeavesNoCopyBehind) {
    TempDir tmp;
    write_file(tmp / "c.bvd", simple_container(PASSPHRASE, bytes_of("hola"), "hola.txt"));
    testing::FakePlatform platform;
    ImGuiThroughTheWatch routed;
    std::optional<ReleaseWatch> watch;
    {
        testing::UiHarness ui;
        ExploreScreen explore{platform};
        explore.pick_container(tmp / "c.bvd");
        const auto draw = [&] { explore.show_pane(); };
        ui.frame(draw);
        watch.emplace(std::vector<Bytes>{utf8_needle(), utf16_needle()});
        // As a person types: one character per frame.
        ui.click("##explore-passphrase", draw);
        for (std::size_t i = 0; i < PASSPHRASE.size();) {
            std::size_t n = 1;
            while (i + n < PASSPHRASE.size() && (static_cast<unsigned char>(PASSPHRASE[i + n]) & 0xC0) == 0x80) ++n;
            ImGui::GetIO().AddInputCharactersUTF8(PASSPHRASE.substr(i, n).c_str());
            ui.frame(draw);
            i += n;
        }
        ASSERT_EQ(explore.passphrase.view(), PASSPHRASE);
        ui.click("Abrir", draw);
        ASSERT_TRUE(testing::run_until([&] { return !explore.busy(); }, [&] { ui.frame(draw); }));
        ASSERT_TRUE(explore.opened.has_value()) << explore.status.message;
        EXPECT_TRUE(explore.passphrase.empty());
        ui.frames(3, draw);
        // The window closes: ImGui gives back the field's buffers too, which must hold nothing.
    }
    EXPECT_GT(watch->released(), 0u);
    EXPECT_EQ(watch->leaked(), 0u) << "leaking block sizes: " << ::testing::PrintToString(watch->leaked_sizes());
}

}  // namespace
}  // namespace bvd
