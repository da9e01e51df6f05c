// The keyboard, on the whole window: Enter in a passphrase field runs the screen's action when the
// button could; Esc lets go of a field and never changes what was typed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include <imgui_internal.h>

#include "app/app.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

const fs::path CONTAINER = fs::path(BVD_VECTORS_DIR) / "containers" / "ok_size_65537.bvd";
constexpr std::string_view PASSPHRASE = "correct horse battery staple";
constexpr std::string_view SINGLE_FIELD = "##single-file-passphrase";
constexpr std::string_view EXPLORE_FIELD = "##explore-passphrase";

struct KeyboardTest : ::testing::Test {
    testing::UiHarness ui;
    testing::FakePlatform platform;
    DecryptorApp app{platform, 1.0f};
    FrameInput input;
    fs::path scratch = fs::temp_directory_path() / ("bvd-keys-" + std::to_string(::getpid()));
    std::function<void()> draw = [this] {
        input.time += 1.0 / 60.0;
        app.update(input);
    };
    KeyboardTest() { fs::create_directories(scratch); }
    ~KeyboardTest() override { fs::remove_all(scratch); }

    void frame() { ui.frame(draw, false); }
    void click(std::string_view label) {
        frame();
        ui.click(label, draw, false);
        frame();
    }
    void press(ImGuiKey key) {
        ui.press_key(key, draw, false);
        frame();
    }
    void type(std::string_view field, std::string_view text) {
        // Half a second on: a click soon after the last one would be a double click (selects all).
        ui.frames(30, draw, false);
        ui.type_into(field, text, draw, false);
    }
    // A text field is active: what the keyboard types goes into it.
    bool typing() const { return GImGui->ActiveId != 0 && GImGui->InputTextState.ID == GImGui->ActiveId; }
};

TEST_F(KeyboardTest, EnterInTheFieldRunsTheScreensActionOnlyWhenItsButtonIsEnabled) {
    click("Arrastrar");
    // No file chosen: "Descifrar" is disabled, and so is Enter.
    type(SINGLE_FIELD, PASSPHRASE);
    press(ImGuiKey_Enter);
    EXPECT_TRUE(platform.save_calls.empty());

    app.single.choose_file(CONTAINER);
    const fs::path out = scratch / "descifrado.bin";
    platform.save_answers = {out};
    type(SINGLE_FIELD, "");
    press(ImGuiKey_Enter);
    ui.frames_until([&] { return !app.single.busy(); }, draw, false);
    ASSERT_EQ(platform.save_calls.size(), 1u) << "Enter did not start \"Descifrar\"";
    EXPECT_EQ(app.single.status.kind, OpStatus::Kind::Saved);
    EXPECT_EQ(fs::file_size(out), 65537u);
    EXPECT_EQ(platform.chimes, 1);

    // Carpeta protegida: "Abrir" runs on a folder that holds no store, and says so.
    click("Carpeta protegida");
    app.folder.chosen = scratch;
    type("##folder-passphrase", "clave");
    press(ImGuiKey_KeyPadEnter);
    ui.frames_until([&] { return !app.folder.busy(); }, draw, false);
    EXPECT_EQ(app.folder.status.kind, OpStatus::Kind::Failed);
    EXPECT_EQ(app.folder.status.message, "No encontramos el archivo o la carpeta.");

    // Explorar: "Abrir" opens the picked container.
    click("Explorar");
    app.explore.pick_container(CONTAINER);
    frame();
    type(EXPLORE_FIELD, PASSPHRASE);
    press(ImGuiKey_Enter);
    // The open runs off the frame: frames until its outcome has arrived.
    EXPECT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { frame(); }));
    EXPECT_TRUE(app.explore.opened.has_value()) << app.explore.status.message;
    EXPECT_EQ(platform.chimes, 2);
}

TEST_F(KeyboardTest, EscLetsGoOfTheFieldAndKeepsWhatWasTyped) {
    click("Arrastrar");
    // Into an empty field: the toolkit would put the empty text back.
    type(SINGLE_FIELD, "secreto");
    ASSERT_TRUE(typing());
    press(ImGuiKey_Escape);
    EXPECT_FALSE(typing());
    EXPECT_EQ(app.single.passphrase.view(), "secreto");

    // Into a field that held text already: still nothing undone, however long the text.
    const std::string long_text(5000, 'x');
    type(SINGLE_FIELD, long_text);
    const std::string typed(app.single.passphrase.view());
    EXPECT_EQ(typed.size(), 5007u);
    press(ImGuiKey_Escape);
    EXPECT_TRUE(app.single.passphrase.view() == typed) << app.single.passphrase.size() << " bytes kept";

    // Esc with no field active changes nothing either.
    press(ImGuiKey_Escape);
    EXPECT_TRUE(app.single.passphrase.view() == typed) << app.single.passphrase.size() << " bytes kept";
}

TEST_F(KeyboardTest, TabReachesTheButtonsWithARingAndShiftTabComesBack) {
    click("Arrastrar");
    app.single.choose_file(CONTAINER);
    type(SINGLE_FIELD, "clave");
    ASSERT_TRUE(typing());

    // Field → "Descifrar": the field lets go, the button shows the ring, Enter presses it.
    press(ImGuiKey_Tab);
    EXPECT_FALSE(typing());
    EXPECT_FALSE(GImGui->NavDisableHighlight) << "no focus ring";
    EXPECT_NE(GImGui->NavId, 0u);
    press(ImGuiKey_Enter);
    ui.frames_until([&] { return !app.single.busy(); }, draw, false);
    // "clave" does not open it: the refusal comes before any save dialog.
    EXPECT_EQ(app.single.status, OpStatus::failed("Contraseña incorrecta.")) << "Enter on the focused \"Descifrar\"";
    EXPECT_TRUE(platform.save_calls.empty());
    EXPECT_EQ(app.single.passphrase.view(), "clave");

    // Back with Shift+Tab: the field is active again and takes what is typed, after what it held.
    ImGui::GetIO().KeyShift = true;
    press(ImGuiKey_Tab);
    ImGui::GetIO().KeyShift = false;
    ASSERT_TRUE(typing()) << "Shift+Tab did not come back to the field";
    ImGui::GetIO().AddInputCharactersUTF8("2");
    frame();
    EXPECT_EQ(app.single.passphrase.view(), "clave2");

    // On past the last stop it wraps round to the first, the "Explorar" tab; Space presses it.
    press(ImGuiKey_Tab);
    press(ImGuiKey_Tab);
    EXPECT_EQ(app.mode, AppMode::Drop);
    press(ImGuiKey_Space);
    EXPECT_EQ(app.mode, AppMode::Explore) << "the focus did not wrap to the first tab";
}

}  // namespace
}  // namespace bvd
