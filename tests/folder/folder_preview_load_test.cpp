// The protected-folder pane reads and decodes its preview off the frame, and reads a picture whole
// (up to the decode cap, as Explorar does): a 108-megapixel photo and a 48 MB PNG show in full.
#include <gtest/gtest.h>

#include "browse/image_fixtures.h"
#include "folder/folder_screen.h"
#include "shell/texts.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"

namespace bvd {
namespace {

using test::file_node;

class FolderPreviewLoad : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        big_png = new fixtures::Bytes(testing::encode_png_stored(4000, 3000));
        photo = new fixtures::Bytes(testing::encode_jpeg_quadrants(12000, 9000));
    }
    static void TearDownTestSuite() {
        delete big_png;
        delete photo;
    }
    void SetUp() override {
        fixtures::Bytes cut(big_png->begin(), big_png->begin() + 20'000'000);
        recipe.nodes = {
            file_node(2, 1, "grande.png", *big_png),
            file_node(3, 1, "foto.jpg", *photo),
            file_node(4, 1, "cortada.png", cut),
            file_node(5, 1, "notas.txt", fixtures::bytes_of("hola")),
        };
        test::write_folder(store.path(), recipe);
        screen.chosen = store.path();
        screen.passphrase.assign(recipe.passphrase);
        screen.unlock();
        ASSERT_TRUE(testing::run_until([&] { return screen.vault.has_value() || screen.status.kind == OpStatus::Kind::Failed; },
                                       [&] { ui.frame(draw); }));
        ASSERT_TRUE(screen.vault.has_value()) << screen.status.message;
        ui.frame(draw);
    }
    void load(std::uint64_t ino, std::uint64_t size, std::string name) {
        screen.load_preview(FileClick{ino, size, std::move(name)});
        ASSERT_TRUE(testing::settle_preview(screen));
        ui.frame(draw);
    }

    static fixtures::Bytes* big_png;
    static fixtures::Bytes* photo;
    fixtures::TempDir store;
    test::FolderRecipe recipe;
    testing::FakePlatform platform;
    testing::UiHarness ui;
    FolderScreen screen{platform};
    std::function<void()> draw = [this] { show_folder_screen(screen); };
};
fixtures::Bytes* FolderPreviewLoad::big_png = nullptr;
fixtures::Bytes* FolderPreviewLoad::photo = nullptr;

TEST_F(FolderPreviewLoad, PicturesAreReadWholeUpToTheDecodeCap) {
    ASSERT_GT(big_png->size(), 48'000'000u);
    ASSERT_GT(big_png->size(), IMAGE_READ_LIMIT) << "past the old 12 MiB read";
    const struct {
        std::uint64_t ino;
        const char* name;
        std::size_t size;
        int width, height;  // 0: the decode message
    } cases[] = {
        {2, "grande.png", big_png->size(), 4000, 3000},
        {3, "foto.jpg", photo->size(), 6000, 4500},  // 108 MP is over the budget: decoded at half
        {4, "cortada.png", 20'000'000, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.ino, c.size, c.name);
        ASSERT_TRUE(screen.selected);
        EXPECT_EQ(screen.selected->name, c.name);
        if (c.width == 0) {
            ASSERT_NE(screen.selected->preview.message(), nullptr);
            EXPECT_EQ(screen.selected->preview.message()->text, MESSAGE_NOT_IMAGE);
            continue;
        }
        const auto* image = screen.selected->preview.image();
        ASSERT_NE(image, nullptr) << (screen.selected->preview.message() ? screen.selected->preview.message()->text : "");
        EXPECT_EQ(image->texture.width(), c.width);
        EXPECT_EQ(image->texture.height(), c.height);
        EXPECT_EQ(image->name, "prev-" + std::to_string(c.ino));
        EXPECT_EQ(platform.live_textures.size(), 1u) << "the previous picture's texture is released";
    }
}

TEST_F(FolderPreviewLoad, TheLoadRunsOffTheFrameAndAnotherClickReplacesIt) {
    screen.load_preview(FileClick{2, big_png->size(), "grande.png"});
    ASSERT_TRUE(screen.selected);
    EXPECT_TRUE(screen.selected->loading) << "the click returns before anything is read";
    EXPECT_EQ(screen.selected->name, "grande.png");
    EXPECT_TRUE(screen.busy());
    ui.frame(draw);
    if (screen.selected->loading) {
        EXPECT_TRUE(ui.shows(texts::PREVIEW_LOADING));
        ASSERT_NE(ui.find("Extraer"), nullptr);
        EXPECT_FALSE(ui.find("Extraer")->enabled) << "the store is in use";
    }
    // A click on another file while that one loads: the newer one is what shows.
    load(5, 4, "notas.txt");
    ASSERT_NE(screen.selected->preview.text(), nullptr);
    EXPECT_EQ(screen.selected->preview.text()->text, "hola");
    EXPECT_TRUE(platform.live_textures.empty());
    EXPECT_FALSE(screen.busy());
    ASSERT_NE(ui.find("Extraer"), nullptr);
    EXPECT_TRUE(ui.find("Extraer")->enabled);
}

}  // namespace
}  // namespace bvd
