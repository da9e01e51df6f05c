// Places for the end-to-end ping checks of big protected folders (tests/e2e/ping_million.sh,
// ping_extract.sh), written to BVD_LAYOUT_OUT ("name x y" per line) from the same layout code the
// program runs at its start size: small stores of the same shape as the big ones the scripts
// write (a folder "datos" of files; one file "grande.bin"), opened and used as a user would.
// Without BVD_LAYOUT_OUT there is nothing to do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/app.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

const ImVec2 START_SIZE{960, 660};

class FolderBigLayout : public ::testing::Test {
protected:
    void SetUp() override {
        out = std::getenv("BVD_LAYOUT_OUT");
        if (out == nullptr) GTEST_SKIP() << "BVD_LAYOUT_OUT not set";
    }
    void TearDown() override {
        if (out == nullptr || HasFailure()) return;
        std::ofstream file(out);
        for (const auto& [name, item] : found)
            file << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
                 << static_cast<int>((item.min.y + item.max.y) / 2) << '\n';
    }
    void take(const char* name, std::string_view label) {
        const auto* item = ui.find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(item->min.x >= 0 && item->min.y >= 0 && item->max.x <= START_SIZE.x && item->max.y <= START_SIZE.y)
            << label << " spans y " << item->min.y << ".." << item->max.y;
        found.emplace_back(name, *item);
    }
    // "Arrastrar", "Carpeta protegida", "Elegir carpeta…" (answered with the store), the
    // passphrase and "Abrir", each place taken, up to the open store's tree.
    void open_store() {
        test::write_folder(store.path(), recipe);
        ui.frame(draw, false);
        take("drop_tab", "Arrastrar");
        ui.click("Arrastrar", draw, false);
        ui.frame(draw, false);
        take("folder_tab", "Carpeta protegida");
        ui.click("Carpeta protegida", draw, false);
        ui.frame(draw, false);
        take("choose", "Elegir carpeta…");
        platform.folder_answers.push_back(store.path());
        ui.click("Elegir carpeta…", draw, false);
        ui.frame(draw, false);
        take("passphrase", "##folder-passphrase");
        ui.type_into("##folder-passphrase", recipe.passphrase, draw, false);
        ui.frame(draw, false);
        take("open", "Abrir");
        ui.click("Abrir", draw, false);
        ui.frames_until([&] { return !app.folder.busy(); }, draw, false);
        ASSERT_TRUE(app.folder.vault.has_value()) << app.folder.status.message;
        ui.frame(draw, false);
    }

    const char* out = nullptr;
    fixtures::TempDir store;
    fixtures::TempDir saved;
    test::FolderRecipe recipe;
    testing::FakePlatform platform;
    testing::UiHarness ui{START_SIZE};
    DecryptorApp app{platform, 1.0f};
    FrameInput input;
    std::function<void()> draw = [this] { app.update(input); };
    std::vector<std::pair<std::string, ui::ProbeItem>> found;
};

// A folder "datos" of files: its header and its first row (where the wheel scrolls the tree).
TEST_F(FolderBigLayout, ManyFiles) {
    recipe.nodes = {test::folder_node(2, 1, "datos")};
    for (std::uint64_t i = 0; i < 40; ++i)
        recipe.nodes.push_back(test::file_node(3 + i, 2, "archivo-" + std::to_string(100 + i) + ".txt", {}));
    open_store();
    take("folder_row", folder_row_label("datos"));
    take("first_file_row", file_row_label("archivo-100.txt"));
}

// One big file: its row, "Extraer", and "Cancelar" while the file is being saved.
TEST_F(FolderBigLayout, ExtractionAndCancel) {
    constexpr std::size_t SIZE = 40u << 20;  // still being saved a few frames after the dialog
    recipe.nodes = {test::file_node(2, 1, "grande.bin", fixtures::pattern(SIZE, 3))};
    open_store();
    take("file_row", file_row_label("grande.bin"));
    ui.click(file_row_label("grande.bin"), draw, false);
    ui.frames_until([&] { return !app.folder.busy(); }, draw, false);
    ui.frame(draw, false);
    take("extract", "Extraer");
    app.folder.extract_memory_budget = 1024;  // streamed, as a 2 GiB file is
    platform.save_answers = {saved / "grande.bin"};
    ui.click("Extraer", draw, false);
    ASSERT_TRUE(ui.frames_until([&] { return app.folder.saving.active() && app.folder.saving.progress().done > 0; },
                                draw, false));
    take("cancel", "Cancelar");
    ui.click("Cancelar", draw, false);
    ui.frames_until([&] { return !app.folder.busy(); }, draw, false);
    EXPECT_TRUE(saved.entries().empty()) << "the cancelled save left something";
}

}  // namespace
}  // namespace bvd
