// The start screen inside the whole window at its start size: the tree row, the passphrase, "Abrir",
// then "Extraer" and the decrypted picture are all on screen without scrolling. With
// BVD_EXPLORE_DIR and BVD_LAYOUT_OUT set, the container (and its plain picture) are written into
// that folder and the widgets' places into the layout file ("name x y" centres, and "picture" with
// its rectangle), so the scripted end-to-end run never guesses where to click.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "image_fixtures.h"
#include "app/app.h"
#include "shell/theme.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

const ImVec2 START_SIZE{960, 660};

bool inside_window(const ui::ProbeItem& item) {
    return item.min.x >= 0 && item.min.y >= 0 && item.max.x <= START_SIZE.x && item.max.y <= START_SIZE.y;
}

// Four colour bands (pink, teal, white, dark) with a transparent corner: easy to find in a screenshot.
testing::Picture banner() {
    testing::Picture p{480, 240, {}};
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (x < 40 && y < 40) p.pixels.push_back({0, 0, 0, 0});
            else if (x < 120) p.pixels.push_back({255, 116, 243, 255});
            else if (x < 240) p.pixels.push_back({94, 234, 212, 255});
            else if (x < 360) p.pixels.push_back({255, 255, 255, 255});
            else p.pixels.push_back({30, 30, 90, 255});
        }
    return p;
}

class ExploreWindowLayout : public ::testing::Test {
protected:
    void SetUp() override {
        const char* dir = std::getenv("BVD_EXPLORE_DIR");
        folder = dir ? fs::path(dir) : temp.path();
        fs::create_directories(folder);
        previous_cwd = fs::current_path();
        fs::current_path(folder);
    }
    void TearDown() override { fs::current_path(previous_cwd); }

    fixtures::TempDir temp;
    fs::path folder;
    fs::path previous_cwd;
};

TEST_F(ExploreWindowLayout, PickOpenAndExtractAreOnScreenAtTheStartSize) {
    const auto png = testing::encode_png(banner());
    fixtures::write_file(folder / "foto.bvd", fixtures::simple_container("clave", png, "foto.png"));
    fixtures::write_file(folder / "foto.expected.png.plain", png);

    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };
    ui.frames(2, draw, false);
    // The folders are read off the frame; their rows show once they have been.
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.tree.listing_pending(); }, [&] { ui.frame(draw, false); }));
    ui.frame(draw, false);
    ASSERT_EQ(app.mode, AppMode::Explore);

    std::vector<std::pair<std::string, ui::ProbeItem>> found;
    auto take = [&](const char* name, const std::string& label) {
        const auto* item = ui.find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(inside_window(*item)) << label << " at " << item->min.x << "," << item->min.y;
        found.emplace_back(name, *item);
    };

    take("row", std::string(ui::ICON_LOCK) + "  foto.bvd");
    ui.click(found.back().second.label, draw, false);
    ui.frame(draw, false);
    ASSERT_EQ(app.explore.selected, folder / "foto.bvd");
    take("passphrase", "##explore-passphrase");
    ui.type_into("##explore-passphrase", "clave", draw, false);
    take("open", "Abrir");
    ui.click("Abrir", draw, false);
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { ui.frame(draw, false); }));
    ui.frame(draw, false);
    ASSERT_TRUE(app.explore.opened);
    take("extract", "Extraer");
    take("picture", "explore-prev");

    if (const char* out = std::getenv("BVD_LAYOUT_OUT")) {
        std::ofstream file(out);
        for (const auto& [name, item] : found) {
            file << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
                 << static_cast<int>((item.min.y + item.max.y) / 2);
            if (name == "picture")
                file << ' ' << static_cast<int>(item.min.x) << ' ' << static_cast<int>(item.min.y) << ' '
                     << static_cast<int>(item.max.x) << ' ' << static_cast<int>(item.max.y);
            file << '\n';
        }
    }
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

// Long texts for the scripted end-to-end run (BVD_EXPLORE_DIR, BVD_LAYOUT_OUT as above): a JSON
// text of one 20,000-character line and a text of 1,000 lines, with the places of both tree rows,
// the passphrase field, "Abrir" and the middle of the opened preview.
class ExploreLongTextLayout : public ExploreWindowLayout {};

TEST_F(ExploreLongTextLayout, BothTextsOpenAndTheirPreviewIsOnScreen) {
    std::string json = "{\"valores\":[";
    for (int i = 0; json.size() < 20'000 - 7; ++i) json += std::to_string(i) + ",";
    json.resize(20'000 - 7);
    json += "\"fin\"]}";
    std::string lines;
    for (int i = 1; i <= 1'000; ++i) lines += "línea " + std::to_string(i) + " de un texto de mil líneas\n";
    fixtures::write_file(folder / "json.bvd", fixtures::simple_container("clave", fixtures::bytes_of(json), "datos.json"));
    fixtures::write_file(folder / "lineas.bvd", fixtures::simple_container("clave", fixtures::bytes_of(lines), "mil.txt"));

    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };
    ui.frames(2, draw, false);
    // The folders are read off the frame; their rows show once they have been.
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.tree.listing_pending(); }, [&] { ui.frame(draw, false); }));
    ui.frame(draw, false);

    std::vector<std::pair<std::string, ui::ProbeItem>> found;
    auto take = [&](const char* name, const std::string& label) {
        const auto* item = ui.find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(inside_window(*item)) << label;
        found.emplace_back(name, *item);
    };
    take("row_json", std::string(ui::ICON_LOCK) + "  json.bvd");
    take("row_lines", std::string(ui::ICON_LOCK) + "  lineas.bvd");
    ui.click(found[1].second.label, draw, false);
    ui.frame(draw, false);
    take("passphrase", "##explore-passphrase");
    ui.type_into("##explore-passphrase", "clave", draw, false);
    take("open", "Abrir");
    ui.click("Abrir", draw, false);
    ASSERT_TRUE(testing::run_until([&] { return !app.explore.busy(); }, [&] { ui.frame(draw, false); }));
    ui.frame(draw, false);
    ASSERT_TRUE(app.explore.opened);
    take("preview", "línea 1 de un texto de mil líneas");

    if (const char* out = std::getenv("BVD_LAYOUT_OUT")) {
        std::ofstream file(out);
        for (const auto& [name, item] : found)
            file << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
                 << static_cast<int>(name == "preview" ? item.min.y + 40 : (item.min.y + item.max.y) / 2) << '\n';
    }
}

}  // namespace
}  // namespace bvd
