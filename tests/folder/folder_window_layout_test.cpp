// The protected-folder mode inside the whole window at its start size: a store with a picture is
// chosen, unlocked and the picture previewed, and everything a user needs stays on screen.
// For the scripted end-to-end run: with BVD_STORE_OUT set the store is written there (with the
// picture's plain bytes beside it as "<dir>.png"), and with BVD_LAYOUT_OUT set the centres of the
// widgets the script clicks are written there ("name x y" per line), so the script never guesses.
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "app/app.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

// Used both as the size of the test window and as the limit in `inside_window`, so the two can't
// drift apart.
const ImVec2 START_SIZE{960, 660};
constexpr int PICTURE_W = 480;
constexpr int PICTURE_H = 300;

// The whole rectangle has to fit, edges included: an item that ends at y = 660 passes and one that
// ends at 661 does not.
bool inside_window(const ui::ProbeItem& item) {
    return item.min.x >= 0 && item.min.y >= 0 && item.max.x <= START_SIZE.x && item.max.y <= START_SIZE.y;
}

// A dusk sky over two hills: a PNG made here, so the store's picture is a real encoded file.
fixtures::Bytes dusk_png() {
    // Four bytes per pixel, 480 * 300 * 4 = 576,000 in all, rows from top to bottom.
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(PICTURE_W) * PICTURE_H * 4);
    for (int y = 0; y < PICTURE_H; ++y) {
        for (int x = 0; x < PICTURE_W; ++x) {
            // Runs from 0 at the top to just under 1 at the bottom. Halfway down, at y = 150, the
            // sky is r 147.5, g 75, b 150.
            const float t = static_cast<float>(y) / PICTURE_H;
            float r = 40 + 215 * t, g = 30 + 90 * t, b = 90 + 120 * (1 - t);
            const float sun = std::hypot(x - 330.0f, y - 170.0f);
            // The commas make three assignments one statement, so all of them depend on the `if`.
            // The same form is used for the hills. The disc has a radius of 46 around (330, 170),
            // and its green fades from 200 at the centre.
            if (sun < 46) r = 255, g = 200 - sun, b = 120;
            const float hill1 = 230 - 40 * std::sin(x / 70.0f);
            const float hill2 = 250 - 25 * std::cos(x / 45.0f + 1);
            // y grows downwards, so a pixel below the curve is inside the hill. The order matters:
            // each shape paints over the earlier ones, which puts the second hill in front.
            if (y > hill1) r = 24, g = 60 + (y - hill1) / 2, b = 70;
            if (y > hill2) r = 12, g = 36, b = 48;
            // For x = 2, y = 1 the offset is (480 + 2) * 4 = 1,928.
            auto* px = &rgba[(static_cast<std::size_t>(y) * PICTURE_W + x) * 4];
            // Clamped because converting a float outside the range of the target type is
            // undefined.
            px[0] = static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
            px[1] = static_cast<std::uint8_t>(std::clamp(g, 0.0f, 255.0f));
            px[2] = static_cast<std::uint8_t>(std::clamp(b, 0.0f, 255.0f));
            px[3] = 255;
        }
    }
    fixtures::Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point. The structures are then released and
    // an empty result is returned, which the calling test rejects.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // Output is appended to `out` in memory instead of going to a file. libpng keeps the pointer
    // and hands it to the callback, so `out` has to stay alive until the last write.
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t size) {
            auto* sink = static_cast<fixtures::Bytes*>(png_get_io_ptr(p));
            sink->insert(sink->end(), data, data + size);
        },
        nullptr);
    // libpng needs this order: the header settings, then the info, the rows and the end. Colour
    // type and depth must agree with the four 8-bit channels in `rgba`.
    png_set_IHDR(png, info, PICTURE_W, PICTURE_H, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < PICTURE_H; ++y) png_write_row(png, &rgba[static_cast<std::size_t>(y) * PICTURE_W * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}


// Two folders and a loose file. The first two numbers of a node are its ino and its parent's, with
// 1 as the root: the picture is ino 3 inside "Fotos", ino 2. The picture has to be real because
// the test previews it; the PDF and the JPEG are only filler bytes of a given length.
test::FolderRecipe demo_store(const fixtures::Bytes& picture) {
    using test::file_node;
    using test::folder_node;
    test::FolderRecipe recipe;
    recipe.passphrase = "atardecer en la sierra";
    recipe.nodes = {
        folder_node(2, 1, "Fotos"),
        file_node(3, 2, "atardecer.png", picture),
        file_node(4, 2, "perfil.jpg", fixtures::pattern(20480)),
        folder_node(5, 1, "Documentos"),
        file_node(6, 5, "contrato.pdf", fixtures::pattern(183500)),
        file_node(7, 5, "notas.txt", fixtures::bytes_of("Comprar pilas.\nLlamar a Marta.\n")),
        file_node(8, 1, "leeme.md", fixtures::bytes_of("# Carpeta de viaje\n")),
    };
    return recipe;
}

TEST(FolderWindowLayout, UnlockAndPictureFitTheWindowAtItsStartSize) {
    const fixtures::Bytes picture = dusk_png();
    ASSERT_FALSE(picture.empty());
    fixtures::TempDir scratch;
    const char* store_out = std::getenv("BVD_STORE_OUT");
    // With the variable set, the store is outside `scratch` and so outlasts the test; otherwise it
    // lives in the temporary folder.
    const fs::path store = store_out ? fs::path(store_out) : scratch / "viaje";
    const test::FolderRecipe recipe = demo_store(picture);
    test::write_folder(store, recipe);
    if (store_out) fixtures::write_file(store.string() + ".png", picture);

    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };
    std::vector<std::pair<std::string, ui::ProbeItem>> found;
    // Records a widget at the moment it is on screen, as a copy, since later frames replace the
    // probe. A failed ASSERT leaves only this lambda: the test is marked as failed but goes on
    // with the next step.
    auto take = [&](const char* name, std::string_view label) {
        const auto* item = ui.find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(inside_window(*item)) << label << " spans y " << item->min.y << ".." << item->max.y;
        found.emplace_back(name, *item);
    };

    ui.frame(draw, false);
    take("drop_tab", "Arrastrar");
    ui.click("Arrastrar", draw, false);
    ui.frame(draw, false);
    take("folder_tab", "Carpeta protegida");
    ui.click("Carpeta protegida", draw, false);
    ui.frame(draw, false);
    ASSERT_EQ(app.drop_mode, DropMode::ProtectedFolder);
    take("choose", "Elegir carpeta…");

    // Must be queued before the click that opens the picker.
    platform.folder_answers.push_back(store);
    ui.click("Elegir carpeta…", draw, false);
    ui.frame(draw, false);
    take("passphrase", "##folder-passphrase");
    ui.type_into("##folder-passphrase", recipe.passphrase, draw, false);
    ui.frame(draw, false);
    take("open", "Abrir");
    ui.click("Abrir", draw, false);
    // Waits for both halves of the app while drawing, since the outcome is picked up in `update`.
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    ASSERT_TRUE(app.folder.vault.has_value()) << app.folder.status.message;
    ui.frame(draw, false);

    const std::string row = file_row_label("atardecer.png");
    take("picture_row", row);
    ui.click(row, draw, false);
    // The preview is prepared after the click, so it has to settle first, and the frame after it
    // puts the result in the probe.
    ASSERT_TRUE(testing::settle_preview(app.folder));
    ui.frame(draw, false);
    ASSERT_TRUE(app.folder.selected.has_value());
    const auto* image = app.folder.selected->preview.image();
    ASSERT_NE(image, nullptr);
    // The texture keeps the picture's full size; fitting it to the window must not shrink the
    // decoded image.
    EXPECT_EQ(image->texture.width(), PICTURE_W);
    EXPECT_EQ(image->texture.height(), PICTURE_H);
    EXPECT_TRUE(ui.shows("atardecer.png"));
    // The size shown is that of the encoded file, not of its pixels.
    EXPECT_TRUE(ui.shows(size_text(picture.size())));
    take("extract", "Extraer");

    if (const char* out = std::getenv("BVD_LAYOUT_OUT")) {
        std::ofstream file(out);
        // Centres are cut to whole points: an item from x = 100 to 181 has its centre at 140.5 and
        // is written as 140.
        for (const auto& [name, item] : found) {
            file << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
                 << static_cast<int>((item.min.y + item.max.y) / 2) << '\n';
        }
    }
}

// Drops in the protected-folder mode: a folder replaces the chosen one and keeps the passphrase; a
// plain file changes nothing; once a store is open the browser stays on it.
TEST(FolderWindowDrops, FoldersReplaceTheChoiceAndNeverLeaveAnOpenStore) {
    const fs::path vaults = fs::path(BVD_VECTORS_DIR) / "vaults";
    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    // Sets the mode directly, since this test is about drops and not about the tabs.
    app.mode = AppMode::Drop;
    app.drop_mode = DropMode::ProtectedFolder;
    app.folder.passphrase.assign("correct horse battery staple");
    FrameInput input;
    const auto draw = [&] { app.update(input); };

    input.dropped = {vaults / "top" / "BRIMVOLDER"};
    ui.frame(draw, false);
    EXPECT_FALSE(app.folder.chosen.has_value()) << "a plain file is not a folder";

    input.dropped = {vaults / "top", vaults / "dotdir"};
    ui.frame(draw, false);
    EXPECT_EQ(app.folder.chosen, vaults / "top") << "only the first of several drops counts";
    EXPECT_EQ(app.folder.passphrase.view(), "correct horse battery staple");
    // `draw` passes the same `input` each time, so a drop left in it would be delivered again in
    // every later frame.
    input.dropped.clear();
    ui.frame(draw, false);
    EXPECT_TRUE(ui.shows("top"));

    ui.click("Abrir", draw, false);

    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    ASSERT_TRUE(app.folder.vault.has_value()) << app.folder.status.message;
    // Here the two paths part: the drop changes `chosen` to "dotdir" while the open vault keeps
    // "top" as its root. Code that needs the open store's place must therefore read `vault->root`
    // and not `chosen`.
    input.dropped = {vaults / "dotdir"};
    ui.frame(draw, false);
    input.dropped.clear();
    ui.frame(draw, false);
    EXPECT_EQ(app.folder.chosen, vaults / "dotdir");
    EXPECT_EQ(app.folder.vault->root, vaults / "top");
    EXPECT_TRUE(ui.shows("ARCHIVOS")) << "the browser stays on the open store";
    EXPECT_FALSE(ui.shows("Abrir"));
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

// Long texts in a store for the scripted end-to-end run (BVD_STORE_OUT, BVD_LAYOUT_OUT as above):
// a JSON text of one 20,000-character line and a text of 1,000 lines, with the places of both
// tree rows and of the middle of the preview.
TEST(FolderLongTextLayout, BothTextsPreviewInTheWindowAtItsStartSize) {
    std::string json = "{\"valores\":[";
    for (int i = 0; json.size() < 20'000 - 7; ++i) json += std::to_string(i) + ",";
    json.resize(20'000 - 7);
    json += "\"fin\"]}";
    std::string lines;
    // Numbered from 1. The first line's text is also the label by which the preview is found
    // further down.
    for (int i = 1; i <= 1'000; ++i) lines += "línea " + std::to_string(i) + " de un texto de mil líneas\n";
    fixtures::TempDir scratch;
    const char* store_out = std::getenv("BVD_STORE_OUT");
    const fs::path store = store_out ? fs::path(store_out) : scratch / "textos";
    test::FolderRecipe recipe;
    recipe.passphrase = "atardecer en la sierra";
    // Both files lie directly under the root, so their rows are there without opening any folder.
    recipe.nodes = {test::file_node(2, 1, "datos.json", fixtures::bytes_of(json)),
                    test::file_node(3, 1, "mil.txt", fixtures::bytes_of(lines))};
    test::write_folder(store, recipe);

    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };
    std::vector<std::pair<std::string, ui::ProbeItem>> found;
    auto take = [&](const char* name, std::string_view label) {
        const auto* item = ui.find(label);
        ASSERT_NE(item, nullptr) << label;
        EXPECT_TRUE(inside_window(*item)) << label;
        found.emplace_back(name, *item);
    };

    ui.frame(draw, false);
    take("drop_tab", "Arrastrar");
    ui.click("Arrastrar", draw, false);
    take("folder_tab", "Carpeta protegida");
    ui.click("Carpeta protegida", draw, false);
    take("choose", "Elegir carpeta…");
    platform.folder_answers.push_back(store);
    ui.click("Elegir carpeta…", draw, false);
    ui.frame(draw, false);
    take("passphrase", "##folder-passphrase");
    ui.type_into("##folder-passphrase", recipe.passphrase, draw, false);
    take("open", "Abrir");
    ui.click("Abrir", draw, false);
    ui.frames_until([&] { return !app.single.busy() && !app.folder.busy(); }, draw, false);
    ASSERT_TRUE(app.folder.vault.has_value()) << app.folder.status.message;
    ui.frame(draw, false);
    // Both rows are recorded for the script, although this test opens only the second.
    take("json_row", file_row_label("datos.json"));
    take("lines_row", file_row_label("mil.txt"));
    ui.click(file_row_label("mil.txt"), draw, false);
    ASSERT_TRUE(testing::settle_preview(app.folder));
    ui.frame(draw, false);
    // The preview is found by the text of its first line, so this checks that line against the
    // window, not the whole preview area.
    take("preview", "línea 1 de un texto de mil líneas");
    take("extract", "Extraer");

    if (const char* out = std::getenv("BVD_LAYOUT_OUT")) {
        std::ofstream file(out);
        // For the preview the point is taken 40 points below the top of its first line, further
        // into the text: a line that starts at y = 200 gives 240. The other entries use their
        // centre.
        for (const auto& [name, item] : found)
            file << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
                 << static_cast<int>(name == "preview" ? item.min.y + 40 : (item.min.y + item.max.y) / 2) << '\n';
    }
}

}  // namespace
}  // namespace bvd
