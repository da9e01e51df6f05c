// The whole window state driven headless: tabs, drops, screens kept across tabs, status rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "app/app.h"
#include "shell/theme.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

// Runs DecryptorApp frame by frame in a headless harness and checks it from two sides: its public
// state, and the items the widgets recorded in the probe with their text, rectangle and colour. In
// the fixture, tests act through click and drop, which put frames around the event, or set the
// app's fields directly and then draw a frame. A null result from ui.find means that the text was
// not on screen. The AppStart tests build their own app, because what they check happens in its
// constructor.
const fs::path VECTORS = BVD_VECTORS_DIR;
constexpr std::string_view PASSPHRASE = "correct horse battery staple";
// ImGui shows nothing of a label from "##" on, so this text serves only to find the field.
constexpr std::string_view SINGLE_FIELD = "##single-file-passphrase";

ImVec2 size_of(const ui::ProbeItem& item) { return {item.max.x - item.min.x, item.max.y - item.min.y}; }
float centre_x(const ui::ProbeItem& item) { return (item.min.x + item.max.x) / 2.0f; }

// A scratch folder with a file, a folder and links to both.
struct Scratch {
    // The process ID keeps test processes running at the same time apart. Tests within one process
    // reuse the path one after the other, which is why the constructor clears it first.
    fs::path root = fs::temp_directory_path() / ("bvd-app-" + std::to_string(::getpid()));
    Scratch() {
        fs::remove_all(root);
        fs::create_directories(root / "carpeta");
        // One byte is enough: the tests only choose these files and look at their names, and never
        // decrypt them.
        std::ofstream(root / "uno.bvd") << "x";
        std::ofstream(root / "dos.bvd") << "y";
        fs::create_directory_symlink(root / "carpeta", root / "enlace-carpeta");
        fs::create_symlink(root / "uno.bvd", root / "enlace-archivo");
    }
    ~Scratch() { fs::remove_all(root); }
};

// Members are built in the order they are declared, and app is given platform, so platform has to
// come before it. The draw function captures this and reads app, input and scratch through the
// fixture, so it belongs to this one object.
struct AppTest : ::testing::Test {
    testing::UiHarness ui;
    testing::FakePlatform platform;
    DecryptorApp app{platform, 1.0f};
    FrameInput input;
    Scratch scratch;
    std::function<void()> draw = [this] {
        // The clock moves inside the draw function, so the frames the harness runs by itself
        // during a click or while typing also advance it by a sixtieth of a second.
        input.time += 1.0 / 60.0;
        app.update(input);
    };

    void frame() { ui.frame(draw, false); }
    // The first frame lays out the state as the test has just set it, so that the label can be
    // found. The last one records what the click changed.
    void click(std::string_view label) {
        frame();
        ui.click(label, draw, false);
        frame();
    }
    // The paths stay in the input for a single frame, as one drop would. The second frame shows
    // the result with no drop pending, and would reveal a choice that did not last.
    void drop(std::vector<fs::path> paths) {
        input.dropped = std::move(paths);
        frame();
        input.dropped.clear();
        frame();
    }
    // tab_button_int paints the selected tab's text in BG and the others' in MUTED. A tab that is
    // not on screen also gives false, so false alone does not prove that the tab is there.
    bool selected(std::string_view tab) const {
        const auto* item = ui.find(tab);
        return item != nullptr && item->colour == ui::color(ui::BG);
    }
};

TEST_F(AppTest, StartsOnExploreWithOneFilePreselected) {
    frame();
    EXPECT_EQ(app.mode, AppMode::Explore);
    EXPECT_EQ(app.drop_mode, DropMode::SingleFile);
    EXPECT_TRUE(selected("Explorar"));
    EXPECT_EQ(ui.find("Arrastrar")->colour, ui::color(ui::MUTED));
    EXPECT_EQ(ui.find("Un archivo"), nullptr);  // the drop tabs show only under "Arrastrar"
    EXPECT_NE(ui.find("Brimvolder"), nullptr);
    EXPECT_NE(ui.find("Descifrador portable"), nullptr);
    EXPECT_EQ(DecryptorApp::clear_colour().x, 8 / 255.0f);
    EXPECT_EQ(DecryptorApp::clear_colour().y, 9 / 255.0f);
    EXPECT_EQ(DecryptorApp::clear_colour().z, 13 / 255.0f);
    EXPECT_EQ(DecryptorApp::clear_colour().w, 1.0f);
}

// The two rows of tabs write to separate fields, mode and drop_mode, and each click must leave the
// other field as it was.
TEST_F(AppTest, TabClicksChangeOnlyTheirOwnValue) {
    click("Arrastrar");
    EXPECT_EQ(app.mode, AppMode::Drop);
    EXPECT_TRUE(selected("Arrastrar"));
    EXPECT_TRUE(selected("Un archivo"));
    EXPECT_FALSE(selected("Carpeta protegida"));

    click("Carpeta protegida");
    EXPECT_EQ(app.drop_mode, DropMode::ProtectedFolder);
    EXPECT_TRUE(selected("Carpeta protegida"));
    EXPECT_EQ(ui.find("Un archivo")->colour, ui::color(ui::MUTED));

    click("Explorar");
    EXPECT_EQ(app.mode, AppMode::Explore);
    EXPECT_EQ(app.drop_mode, DropMode::ProtectedFolder);  // remembered while hidden
    EXPECT_EQ(ui.find("Carpeta protegida"), nullptr);

    click("Explorar");  // the selected tab: nothing changes
    EXPECT_EQ(app.mode, AppMode::Explore);
}

TEST_F(AppTest, HeaderAndTabRowsLayOutAsDesigned) {
    for (ImVec2 display : {ImVec2(960, 660), ImVec2(760, 560), ImVec2(1400, 900)}) {
        ui.set_display_size(display);
        app.mode = AppMode::Drop;
        // ImGui takes some sizes from the frame before, so the rectangles are read after a second
        // frame at the new display size.
        frame();
        frame();
        // The width between side margins of 34: a display of 960 leaves 892.
        const float inner = display.x - 2 * 34.0f;
        // The header is centred on the window.
        EXPECT_NEAR(centre_x(*ui.find("Brimvolder")), display.x / 2, 1.0f) << display.x;
        EXPECT_NEAR(centre_x(*ui.find("Descifrador portable")), display.x / 2, 1.0f);
        // Tabs: 170 × 36, after the room left beside 380 (and 360) points is split.
        for (std::string_view tab : {"Explorar", "Arrastrar", "Un archivo", "Carpeta protegida"}) {
            ASSERT_NE(ui.find(tab), nullptr) << tab;
            // pill_button takes 170 as a minimum, so an exact 170 also shows that no label has
            // outgrown its tab.
            EXPECT_EQ(size_of(*ui.find(tab)).x, 170.0f) << tab;
            EXPECT_EQ(size_of(*ui.find(tab)).y, 36.0f) << tab;
        }
        // At 960 this is 34 + (892 - 380) / 2 = 290. The two tabs and their gap take only 170 + 8
        // + 170 = 348 of the 380, so the pair sits 16 points left of the true centre.
        EXPECT_FLOAT_EQ(ui.find("Explorar")->min.x, 34.0f + (inner - 380.0f) / 2);
        EXPECT_FLOAT_EQ(ui.find("Arrastrar")->min.x, ui.find("Explorar")->max.x + 8.0f);
        EXPECT_FLOAT_EQ(ui.find("Un archivo")->min.x, 34.0f + (inner - 360.0f) / 2);
        EXPECT_FLOAT_EQ(ui.find("Un archivo")->min.y - ui.find("Explorar")->max.y, 16.0f + 6.0f);
    }
}

TEST_F(AppTest, DropsGoToTheSelectedDropScreenWhateverTabIsShown) {
    // On the explore view, with "Un archivo" preselected: only the first of three files counts.
    drop({scratch.root / "uno.bvd", scratch.root / "dos.bvd", scratch.root / "carpeta"});
    // A drop fills the drop screen's choice without switching to it.
    EXPECT_EQ(app.mode, AppMode::Explore);
    ASSERT_TRUE(app.single.chosen.has_value());
    EXPECT_EQ(*app.single.chosen, scratch.root / "uno.bvd");
    EXPECT_FALSE(app.explore.selected.has_value());
    EXPECT_FALSE(app.folder.chosen.has_value());
    // Visible once the drop screen is shown.
    click("Arrastrar");
    EXPECT_NE(ui.find("uno.bvd"), nullptr);

    // A directory goes to choose_file like any path.
    drop({scratch.root / "carpeta"});
    EXPECT_EQ(*app.single.chosen, scratch.root / "carpeta");
    // A drop without a path changes nothing.
    drop({fs::path()});
    EXPECT_EQ(*app.single.chosen, scratch.root / "carpeta");
}

TEST_F(AppTest, ProtectedFolderTakesOnlyDirectoriesAndKeepsThePassphrase) {
    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.passphrase.assign("tecleada");
    struct Case {
        fs::path dropped;
        std::optional<fs::path> chosen_after;
    };
    // The cases run in order on one app, so each expected value includes what earlier drops left
    // behind. A refused drop keeps the previous choice, as the last case shows, and a link to a
    // folder is kept as the link's own path, not its target.
    const Case cases[] = {
        {scratch.root / "uno.bvd", std::nullopt},                                    // a plain file
        {scratch.root / "no-existe", std::nullopt},                                  // nothing there
        {scratch.root / "enlace-archivo", std::nullopt},                             // a link to a file
        {scratch.root / "carpeta", scratch.root / "carpeta"},                        // a folder
        {scratch.root / "enlace-carpeta", scratch.root / "enlace-carpeta"},          // a link to a folder
        {scratch.root / "dos.bvd", scratch.root / "enlace-carpeta"},                 // kept
    };
    for (const Case& c : cases) {
        drop({c.dropped});
        EXPECT_EQ(app.folder.chosen, c.chosen_after) << c.dropped;
    }
    EXPECT_EQ(app.folder.passphrase.view(), "tecleada");
    EXPECT_FALSE(app.single.chosen.has_value());
}

TEST_F(AppTest, AnOpenVaultStaysOpenWhenAnotherFolderIsDropped) {
    // Opens a real vault from the test vectors, so the passphrase has to be the one that vault was
    // made with.
    auto opened = open_vault(VECTORS / "vaults" / "top",
                             std::span(reinterpret_cast<const std::uint8_t*>(PASSPHRASE.data()), PASSPHRASE.size()));
    ASSERT_TRUE(opened.ok()) << opened.error().display();
    app.folder.vault = std::move(opened.value());
    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::ProtectedFolder;
    frame();
    EXPECT_EQ(ui.find("Elegir carpeta…"), nullptr);  // the browser, not the unlock screen

    drop({scratch.root / "carpeta"});
    // The new folder is remembered as the choice, but the vault in use and the browser showing it
    // stay as they were.
    EXPECT_EQ(app.folder.chosen, scratch.root / "carpeta");
    ASSERT_TRUE(app.folder.vault.has_value());
    EXPECT_EQ(app.folder.vault->root.filename(), "top");
    EXPECT_EQ(ui.find("Elegir carpeta…"), nullptr);
}

TEST_F(AppTest, ScreensKeepTheirStateAcrossTabs) {
    click("Arrastrar");
    drop({scratch.root / "uno.bvd"});
    ui.type_into(SINGLE_FIELD, "mi clave", draw, false);
    EXPECT_EQ(app.single.passphrase.view(), "mi clave");
    // Set directly, so that every screen holds something of its own before the tabs are switched.
    app.folder.chosen = scratch.root / "carpeta";
    app.explore.selected = scratch.root / "dos.bvd";

    click("Explorar");
    click("Arrastrar");
    click("Carpeta protegida");
    click("Un archivo");
    EXPECT_EQ(app.single.passphrase.view(), "mi clave");
    EXPECT_EQ(app.single.chosen, scratch.root / "uno.bvd");
    EXPECT_EQ(app.folder.chosen, scratch.root / "carpeta");
    EXPECT_EQ(app.explore.selected, scratch.root / "dos.bvd");
    EXPECT_NE(ui.find("uno.bvd"), nullptr);
}

// The drop card fits the smallest window whole (single_file_window_layout_test.cpp); a window held
// lower still (a desktop that ignores the minimum size) scrolls instead.
TEST_F(AppTest, BelowTheSmallestWindowTheWheelBringsTheStatusIntoSight) {
    ui.set_display_size({760, 480});
    click("Arrastrar");
    app.single.status = OpStatus::failed("Contraseña incorrecta.");
    frame();
    const auto* error = ui.find("✕ Contraseña incorrecta.");
    ASSERT_NE(error, nullptr);
    ASSERT_GT(error->max.y, 480.0f) << "the status row fits already: nothing to scroll";

    const float tab_y = ui.find("Explorar")->min.y;
    for (int i = 0; i < 20; ++i) {
        ImGui::GetIO().MousePos = {380, 300};
        ImGui::GetIO().MouseWheel = -1.0f;
        frame();
    }
    error = ui.find("✕ Contraseña incorrecta.");
    ASSERT_NE(error, nullptr);
    EXPECT_LE(error->max.y, 480.0f);
    EXPECT_LT(ui.find("Explorar")->min.y, tab_y);  // the whole panel moved, nothing overlaps
}

TEST_F(AppTest, EachScreenShowsItsOwnStatus) {
    app.single.status = OpStatus::failed("Contraseña incorrecta.");
    app.folder.status = OpStatus::failed("No encontramos el archivo o la carpeta.");
    click("Arrastrar");
    const auto* error = ui.find("✕ Contraseña incorrecta.");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->colour, ui::color(ui::RED));
    EXPECT_EQ(ui.find("✕ No encontramos el archivo o la carpeta."), nullptr);

    click("Carpeta protegida");
    EXPECT_NE(ui.find("✕ No encontramos el archivo o la carpeta."), nullptr);
    EXPECT_EQ(ui.find("✕ Contraseña incorrecta."), nullptr);

    // This file is never created: the test only follows its path from the status to the platform's
    // reveal call.
    const fs::path saved = scratch.root / "guardado.txt";
    app.single.status = OpStatus::saved(saved);
    click("Un archivo");
    ASSERT_NE(ui.find("✓ Guardado"), nullptr);
    EXPECT_EQ(ui.find("✓ Guardado")->colour, ui::color(ui::TEAL));
    click("Mostrar");
    ASSERT_EQ(platform.revealed.size(), 1u);
    EXPECT_EQ(platform.revealed[0], saved);

    app.single.status = OpStatus::none();
    frame();
    EXPECT_EQ(ui.find("✓ Guardado"), nullptr);
    EXPECT_EQ(ui.find_containing("✕"), nullptr);
}

TEST(AppStart, SeedsTheTreeWithTheWorkingDirectoryAndItsAncestors) {
    testing::UiHarness ui;
    testing::FakePlatform platform;
    DecryptorApp app(platform, 1.0f);
    fs::path cwd = fs::current_path();
    for (fs::path p = cwd; ; p = p.parent_path()) {
        EXPECT_TRUE(app.explore.tree.expanded.contains(p)) << p;
        if (p == p.parent_path()) break;
    }
}

TEST(AppStart, StartsWithNothingExpandedWhenTheWorkingDirectoryIsGone) {
    fs::path gone = fs::temp_directory_path() / ("bvd-gone-" + std::to_string(::getpid()));
    fs::path back = fs::current_path();
    fs::create_directory(gone);
    ASSERT_EQ(::chdir(gone.c_str()), 0);
    fs::remove(gone);
    testing::UiHarness ui;
    testing::FakePlatform platform;
    DecryptorApp app(platform, 1.0f);
    ASSERT_EQ(::chdir(back.c_str()), 0);
    EXPECT_TRUE(app.explore.tree.expanded.empty());
    FrameInput input;
    ui.frame([&] { app.update(input); }, false);
    EXPECT_NE(ui.find("Explorar"), nullptr);
}

}  // namespace
}  // namespace bvd
