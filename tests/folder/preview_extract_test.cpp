// The preview column driven headless over an opened protected folder: loading a preview on every
// click, the size text, extraction through the save panel, and every failure on the way.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <unistd.h>
#include <functional>
#include <string>

#include "folder/folder_screen.h"
#include "shell/theme.h"
#include "support/folder_fixture.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/settle.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;
using test::file_node;
using test::folder_node;

// A 4 × 3 RGBA picture.
const fixtures::Bytes PNG_4X3 = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00,
    0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x03, 0x08, 0x06, 0x00, 0x00, 0x00, 0xb4, 0xf4, 0xae, 0xc6, 0x00,
    0x00, 0x00, 0x2a, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x15, 0xc8, 0x31, 0x01, 0x00, 0x20, 0x10, 0xc4,
    0xb0, 0x0a, 0x43, 0xc4, 0xcb, 0x39, 0x39, 0x88, 0x38, 0x11, 0xb8, 0x82, 0x32, 0x64, 0x09, 0x70, 0xee,
    0x52, 0x54, 0xc1, 0x18, 0x8a, 0x3a, 0x3f, 0xb6, 0xa1, 0xa8, 0x7a, 0xa4, 0x69, 0x1d, 0x4d, 0x19, 0x31,
    0xc2, 0x4a, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Repeats one 30-byte line until the buffer holds at least `size` bytes, then cuts it to exactly
// that. "í" takes two bytes in UTF-8, so a size that leaves a remainder of 2 when divided by 30
// would end in half a character. 1024 leaves 4 and ends after "Lín"; 600,000 is a whole number of
// lines.
fixtures::Bytes text_of_size(std::size_t size) {
    fixtures::Bytes out;
    const std::string line = "Línea de prueba del informe.\n";  // ASCII but for one "í"
    while (out.size() < size) out.insert(out.end(), line.begin(), line.end());
    out.resize(size);
    return out;
}

// A platform whose save panel can run a step of the test before answering, to change the folder
// between the check and the write.
class HookedPlatform final : public Platform {
public:
    // Holds the queued answers and the counters. Every call below is passed on to it, so the tests
    // read what happened from here.
    testing::FakePlatform fake;
    // Empty by default. It runs on the way into a save panel, after the panel has been asked for
    // and before the queued answer is handed back.
    std::function<void()> before_save;

    std::unique_ptr<OpenDialog> show_dialog(const DialogRequest& request) override {
        // Other kinds of dialog skip the hook, and so does a save panel when no hook is set.
        if (request.kind == DialogRequest::Kind::SaveFile && before_save) before_save();
        return fake.show_dialog(request);
    }
    void reveal_in_finder(const fs::path& p) override { fake.reveal_in_finder(p); }
    void play_chime() override { fake.play_chime(); }
    std::vector<fs::path> volume_folders() override { return fake.volume_folders(); }
    TextureId create_texture(int w, int h, std::span<const std::uint8_t> rgba) override {
        return fake.create_texture(w, h, rgba);
    }
    void destroy_texture(TextureId id) override { fake.destroy_texture(id); }
    int max_texture_size() override { return fake.max_texture_size(); }
};

// Each test gets its own folder on disk, already unlocked and drawn once. Tests queue the panel's
// answer in `fake`, click through the helpers, then look at `screen`, `ui` and the files in `out`.
class PreviewExtractTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Other lines reach into this list by position: [2] is the pdf, [4] is "falta.png" and [8]
        // is "datos.bin". Add new nodes at the end, or those indexes will point at other files.
        recipe.nodes = {
            folder_node(2, 1, "docs"),
            file_node(3, 1, "notas.txt", text_of_size(1024)),
            file_node(4, 1, "informe.pdf", fixtures::pattern(70000)),
            file_node(5, 1, "foto.png", PNG_4X3),
            file_node(6, 1, "falta.png", fixtures::pattern(500)),
            file_node(7, 2, "otra.md", fixtures::bytes_of("# hola")),
            file_node(8, 1, "vacío.txt", {}),
            file_node(9, 1, "grande.log", text_of_size(600'000)),
            file_node(10, 1, "datos.bin", fixtures::pattern(5 * 65536 + 123)),
        };
        // The pdf's blob is absent too: any attempt to read it for a preview would fail visibly.
        recipe.nodes[2].write_blob = false;
        // Must be set before write_folder, which takes the recipe as it stands at that moment.
        recipe.nodes[4].write_blob = false;
        test::write_folder(store.path(), recipe);

        screen.chosen = store.path();
        screen.passphrase.assign(recipe.passphrase);
        // Unlocking runs as a task, so the vault can be checked once finish_tasks returns. If the
        // ASSERT fails, GoogleTest skips the test's body.
        screen.unlock();
        testing::finish_tasks(screen);
        ASSERT_TRUE(screen.vault.has_value()) << screen.status.message;
        // The first frame puts the rows on the screen, for tests that look at it before any click.
        draw_frame();
    }

    void draw_frame() { ui.frame(draw); }
    // The click starts the load and settle_preview waits for it to end. The last frame draws the
    // result, without which `ui.shows` would still see the frame from before it.
    void click_file(std::string_view name) {
        ui.click(file_row_label(std::string(name)), draw);
        EXPECT_TRUE(testing::settle_preview(screen));
        draw_frame();
    }
    // Queue the save answer before calling this, since the panel may ask for it while the frames
    // run. Drawing has to go on during the wait because `draw` is what collects the outcomes of
    // tasks. The extra frame shows the final status.
    void click_extract() {
        ui.click("Extraer", draw);
        ui.frames_until([this] { return !screen.busy(); }, draw);
        draw_frame();
    }
    // The "message: " prefix keeps a fixed message apart from a file whose own text has the same
    // words. An empty file gives "", because its text exists and is empty.
    std::string preview_text() const {
        if (!screen.selected) return "<nothing selected>";
        if (const auto* t = screen.selected->preview.text()) return t->text;
        if (const auto* m = screen.selected->preview.message()) return "message: " + m->text;
        return "<image>";
    }

    fixtures::TempDir store;
    fixtures::TempDir out;
    test::FolderRecipe recipe;
    // Declared before `screen`, which is built on it. Members are destroyed in reverse order, so
    // the platform is still there while the screen is torn down.
    HookedPlatform platform;
    testing::FakePlatform& fake = platform.fake;
    testing::UiHarness ui;
    FolderScreen screen{platform};
    std::function<void()> draw = [this] {
        // Outcomes come first, so a task that has finished shows in this same frame and not in the
        // next one.
        screen.take_outcomes();
        screen.show_browser();
    };
};

TEST_F(PreviewExtractTest, ClickingATextFileShowsItsTextNameAndSize) {
    EXPECT_TRUE(ui.shows("Elegí un archivo para previsualizarlo"));
    EXPECT_FALSE(ui.shows("Extraer"));
    click_file("notas.txt");

    ASSERT_TRUE(screen.selected.has_value());
    EXPECT_EQ(screen.selected->ino, 3u);
    EXPECT_EQ(screen.selected->size, 1024u);
    const auto expected = text_of_size(1024);
    EXPECT_EQ(preview_text(), std::string(expected.begin(), expected.end()));
    EXPECT_TRUE(ui.shows("notas.txt"));
    // 1024 / 1024 = 1.0, so the text uses units of 1024 bytes.
    EXPECT_TRUE(ui.shows("1.0 KB"));
    EXPECT_EQ(ui.find("1.0 KB")->colour, ui::color(ui::MUTED));
    EXPECT_TRUE(ui.shows("Extraer"));
    EXPECT_FALSE(ui.shows("Elegí un archivo para previsualizarlo"));
    // Pink marks the selected row; the last check of this test sees the same row go back to teal
    // once another file is chosen.
    EXPECT_EQ(ui.find(file_row_label("notas.txt"))->colour, ui::color(ui::PINK));
    EXPECT_EQ(screen.status, OpStatus::none());

    click_file("otra.md");  // inside "docs"
    EXPECT_EQ(preview_text(), "# hola");
    EXPECT_TRUE(ui.shows("6 B"));
    EXPECT_EQ(ui.find(file_row_label("notas.txt"))->colour, ui::color(ui::TEAL));
}

TEST_F(PreviewExtractTest, UnsupportedKindIsNeverRead) {
    click_file("informe.pdf");
    // The blob does not exist, so a read would have ended in the read-failed message. Getting the
    // message for the extension shows that the kind was decided without touching the blob.
    EXPECT_EQ(preview_text(), "message: Sin vista previa para .pdf — extraelo para abrirlo.");
    // 70,000 / 1024 = 68.36, shown with one decimal. The size comes from the index, as there is no
    // blob to measure.
    EXPECT_TRUE(ui.shows("68.4 KB"));
}

TEST_F(PreviewExtractTest, MissingBlobFailsThePreviewAndTheExtractionWithoutAPanel) {
    click_file("falta.png");
    EXPECT_EQ(preview_text(), "message: No se pudo leer el archivo.");
    EXPECT_TRUE(ui.shows("No se pudo leer el archivo."));
    EXPECT_EQ(fake.textures_created, 0);

    // An answer is ready even though no panel is expected: if one did open, it would be recorded
    // in `save_calls` and could lead to a file in `out`, and both are checked below.
    fake.save_answers.push_back(out / "falta.png");
    click_extract();
    EXPECT_EQ(screen.status, OpStatus::failed("No se pudo abrir el archivo."));
    EXPECT_TRUE(fake.save_calls.empty()) << "a file that cannot be read never shows the save panel";
    EXPECT_TRUE(ui.shows("✕ No se pudo abrir el archivo."));
    EXPECT_TRUE(out.entries().empty());

    // The store stays usable.
    click_file("notas.txt");
    EXPECT_EQ(screen.selected->preview.text()->text.size(), 1024u);
}

TEST_F(PreviewExtractTest, PictureBecomesATextureReleasedWithTheSelection) {
    click_file("foto.png");
    const auto* image = screen.selected->preview.image();
    ASSERT_NE(image, nullptr) << preview_text();
    EXPECT_EQ(image->texture.width(), 4);
    EXPECT_EQ(image->texture.height(), 3);
    // The texture's name carries the file's inode number, 5 for "foto.png".
    EXPECT_EQ(image->name, "prev-5");
    EXPECT_EQ(fake.live_textures.size(), 1u);

    click_file("foto.png");  // every click reads and decodes again
    // Two textures were made in total while one is alive, so the second load released the first
    // one's texture.
    EXPECT_EQ(fake.textures_created, 2);
    EXPECT_EQ(fake.live_textures.size(), 1u);

    click_file("notas.txt");
    EXPECT_TRUE(fake.live_textures.empty());
}

TEST_F(PreviewExtractTest, LongTextIsShownUpToTheLimit) {
    click_file("grande.log");
    EXPECT_EQ(preview_text().size(), TEXT_PREVIEW_LIMIT);
    // The size text tells the whole file's size, 600,000 / 1024 = 585.9, and not that of the part
    // shown.
    EXPECT_TRUE(ui.shows("585.9 KB"));
}

TEST_F(PreviewExtractTest, ExtractionWritesTheExactBytesAndTheNoticeStays) {
    click_file("datos.bin");
    const fs::path destination = out / "copia.bin";
    fake.save_answers.push_back(destination);
    click_extract();

    EXPECT_EQ(fake.save_calls, std::vector<std::string>{"datos.bin"});
    // The content is 327,803 bytes: five runs of 65,536 and 123 more. A copy that dropped the
    // incomplete last piece would fail here.
    EXPECT_EQ(fixtures::read_file(destination), fixtures::pattern(5 * 65536 + 123));
    EXPECT_EQ(out.entries(), std::vector<std::string>{"copia.bin"}) << "no temporary file is left";
    EXPECT_EQ(screen.status, OpStatus::saved(destination));
    const auto* saved = ui.find_containing("Guardado");
    ASSERT_NE(saved, nullptr);
    // The count of one comes from the unlock in SetUp.
    EXPECT_EQ(fake.chimes, 1) << "only the unlock chimed; extraction plays no chime";

    click_file("notas.txt");
    EXPECT_EQ(screen.status, OpStatus::saved(destination));
    EXPECT_NE(ui.find_containing("Guardado"), nullptr) << "the notice stays under another file";
}

TEST_F(PreviewExtractTest, EmptyFileExtractsAsAnEmptyFile) {
    click_file("vacío.txt");
    EXPECT_EQ(preview_text(), "");
    EXPECT_TRUE(ui.shows("0 B"));
    fake.save_answers.push_back(out / "vacío.txt");
    click_extract();
    EXPECT_EQ(fake.save_calls, std::vector<std::string>{"vacío.txt"});
    // Has to be an ASSERT: `file_size` throws when the file is missing.
    ASSERT_TRUE(fs::exists(out / "vacío.txt"));
    EXPECT_EQ(fs::file_size(out / "vacío.txt"), 0u);
}

TEST_F(PreviewExtractTest, TheSavePanelGetsAPlainFileNameWhateverTheIndexSays) {
    // The last part of the path is kept, so "../../etc/cron.d/x.txt" gives "x.txt". A name that
    // ends in "/" has nothing after it, and ".." is no file name, so both get the fixed name. A
    // newline becomes "_".
    const struct {
        const char* stored;
        const char* proposed;
    } cases[] = {{"../../etc/cron.d/x.txt", "x.txt"}, {"informes/2024/", "archivo-extraido"},
                 {"..", "archivo-extraido"}, {"linea\nnueva.txt", "linea_nueva.txt"}};
    for (const auto& c : cases) {
        fake.save_calls.clear();
        // Hands the name straight to the screen with the inode of "notas.txt", so the content is
        // readable and just the name varies.
        screen.load_preview(FileClick{3, 1024, c.stored});
        ASSERT_TRUE(testing::settle_preview(screen));
        // An empty answer cancels the panel. The proposed name has been recorded by then, and
        // nothing is written.
        fake.save_answers.push_back(std::nullopt);
        screen.extract_selected();
        testing::finish_tasks(screen);
        EXPECT_EQ(fake.save_calls, std::vector<std::string>{c.proposed}) << c.stored;
    }
}

TEST_F(PreviewExtractTest, CancelledPanelChangesNothing) {
    click_file("notas.txt");
    fake.save_answers.push_back(std::nullopt);
    click_extract();
    EXPECT_EQ(fake.save_calls.size(), 1u);
    // Cancelling is not a failure, so no notice appears.
    EXPECT_EQ(screen.status, OpStatus::none());
    EXPECT_TRUE(out.entries().empty());
}

TEST_F(PreviewExtractTest, UnwritableDestinationShowsTheSystemReasonInSpanish) {
    click_file("notas.txt");
    // The parent folder does not exist and the extraction does not create it.
    fake.save_answers.push_back(out / "no-existe" / "notas.txt");
    click_extract();
    EXPECT_EQ(screen.status, OpStatus::failed("No se pudo guardar: no existe el archivo o la carpeta."));
    EXPECT_TRUE(ui.shows("✕ No se pudo guardar: no existe el archivo o la carpeta."));
}

TEST_F(PreviewExtractTest, TheStoresOwnFilesAreNeverADestination) {
    click_file("notas.txt");
    for (const fs::path& inside : {store / "index", store / "blobs" / "b3"}) {
        // Read before the click, to prove afterwards that the refusal left the file's bytes alone.
        const auto before = fixtures::read_file(inside);
        fake.save_answers.push_back(inside);
        click_extract();
        EXPECT_EQ(screen.status, OpStatus::failed("No se pudo guardar: ese archivo es parte de la carpeta protegida."));
        EXPECT_EQ(fixtures::read_file(inside), before) << inside;
    }
    // The same selection, without another click on the file, can still be saved elsewhere after
    // the two refusals.
    fake.save_answers.push_back(out / "notas.txt");
    click_extract();
    EXPECT_EQ(screen.status, OpStatus::saved(out / "notas.txt"));
}

// The blob changes between the check and the save panel's answer (its last chunk cut off). Within
// the memory budget the file was decrypted once and the verified bytes are saved; past it, the
// second decryption on the way to the destination fails and leaves the destination as it was.
TEST_F(PreviewExtractTest, BlobDamagedAfterTheCheck) {
    const auto original = fixtures::pattern(5 * 65536 + 123);
    struct Case {
        std::uint64_t budget;
        bool saved;
    };
    // The file is 327,803 bytes, so a budget of 65,536 is well below it and takes the streaming
    // path.
    for (const Case c : {Case{EXTRACT_MEMORY_BUDGET, true}, Case{65536, false}}) {
        SCOPED_TRACE(c.budget);
        const fs::path blob = test::blob_path(store.path(), recipe.nodes[8]);
        // Kept whole to put the blob back after each case; otherwise the second case would start
        // from a damaged one and fail at the check.
        const auto blob_bytes = fixtures::read_file(blob);
        screen.extract_memory_budget = c.budget;
        click_file("datos.bin");
        const fs::path destination = out / "datos.bin";
        // The destination already has content, which shows whether a failed save touches it.
        fixtures::write_file(destination, fixtures::bytes_of("lo que había"));
        // Runs inside click_extract, when the check has passed and the panel is about to answer.
        // It captures locals of this loop by reference, so it must be cleared before they go out
        // of scope.
        platform.before_save = [&] {
            auto bytes = blob_bytes;
            bytes.resize(bytes.size() - 200);
            fixtures::write_file(blob, bytes);
        };
        fake.save_answers.push_back(destination);
        click_extract();
        platform.before_save = nullptr;
        fixtures::write_file(blob, blob_bytes);

        if (c.saved) {
            EXPECT_EQ(screen.status, OpStatus::saved(destination));
            EXPECT_EQ(fixtures::read_file(destination), original);
        } else {
            EXPECT_EQ(screen.status, OpStatus::failed("No se pudo abrir el archivo."));
            EXPECT_EQ(fixtures::read_file(destination), fixtures::bytes_of("lo que había")) << "left exactly as it was";
        }
        EXPECT_EQ(out.entries(), std::vector<std::string>{"datos.bin"}) << "no temporary file is left";
    }
}

// Past the budget the file is streamed to its destination: the same exact bytes.
TEST_F(PreviewExtractTest, ExtractionPastTheMemoryBudgetStreamsTheExactBytes) {
    // Set before the extraction starts; 65,536 is less than the file's 327,803 bytes.
    screen.extract_memory_budget = 65536;
    click_file("datos.bin");
    fake.save_answers.push_back(out / "copia.bin");
    click_extract();
    EXPECT_EQ(screen.status, OpStatus::saved(out / "copia.bin"));
    EXPECT_EQ(fixtures::read_file(out / "copia.bin"), fixtures::pattern(5 * 65536 + 123));
    EXPECT_EQ(out.entries(), std::vector<std::string>{"copia.bin"});
}

// Past the budget a save that fails while the file streams is told as a save failure, with the
// system's reason, never as a file that could not be read.
TEST_F(PreviewExtractTest, AStreamedSaveThatFailsSaysWhy) {
    screen.extract_memory_budget = 65536;
    // A disk that fills up part-way: a 64 KiB memory filesystem (where this process may mount one).
    const fs::path full = fs::temp_directory_path() / ("bvd-full-" + std::to_string(::getpid()));
    fs::create_directories(full);
    // Mounting usually needs privileges. A result other than 0 skips the full-disk case instead of
    // failing the test.
    const bool mounted = std::system(("mount -t tmpfs -o size=64k tmpfs '" + full.string() + "' 2>/dev/null").c_str()) == 0;
    struct Case {
        fs::path destination;
        std::string status;
    };
    // The queued paths fail for different reasons: a missing parent, no space left, a device, and
    // a file of the store itself. The 64 KiB disk cannot hold 327,803 bytes, so it runs out with
    // part of the file written.
    const Case cases[] = {
        {out / "no-existe" / "datos.bin", "No se pudo guardar: no existe el archivo o la carpeta."},
        {full / "datos.bin", "No se pudo guardar: no queda espacio en el disco."},
        // A device is never written into (a FIFO's open would wait for a reader forever).
        {"/dev/full", "No se pudo guardar: es una tubería, un socket o un dispositivo, no un archivo."},
        {store / "index", "No se pudo guardar: ese archivo es parte de la carpeta protegida."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        if (c.destination == "/dev/full" && !fs::exists("/dev/full")) continue;
        // Without the mount this is an ordinary folder on a disk with room, where the save would
        // succeed.
        if (c.destination.parent_path() == full && !mounted) continue;
        click_file("datos.bin");
        fake.save_answers.push_back(c.destination);
        click_extract();
        // EXPECT and not ASSERT, so that a failing case still reaches the unmount below.
        EXPECT_EQ(screen.status, OpStatus::failed(c.status));
    }
    EXPECT_TRUE(out.entries().empty());
    if (mounted) {
        EXPECT_TRUE(fs::is_empty(full)) << "the part written is removed";
        // Unmounting must come before the folder is removed, since a mount point in use cannot be
        // deleted.
        EXPECT_EQ(std::system(("umount '" + full.string() + "'").c_str()), 0);
    }
    fs::remove(full);
}

// Extraction of every listed file of the vectors' damaged folder gives what the independent writer
// says: the exact content (cut to the recorded size), or no panel at all.
TEST(ExtractVectors, DamagedBlobs) {
    const fs::path vectors = BVD_VECTORS_DIR;
    std::ifstream in(vectors / "manifest.json");
    const auto manifest = nlohmann::json::parse(in);
    // `value` gives "" for entries without a "dir", so they are passed over.
    const auto found = std::find_if(manifest.begin(), manifest.end(),
                                    [](const auto& c) { return c.value("dir", "") == "vaults/damaged_blobs"; });
    ASSERT_NE(found, manifest.end());

    testing::FakePlatform platform;
    FolderScreen screen{platform};
    screen.chosen = vectors / "vaults/damaged_blobs";
    auto passphrase = base64_decode(found->at("passphrase_b64").get<std::string>());
    ASSERT_TRUE(passphrase.ok());
    screen.passphrase.assign(std::string(passphrase->begin(), passphrase->end()));
    screen.unlock();
    testing::finish_tasks(screen);
    ASSERT_TRUE(screen.vault.has_value()) << screen.status.message;

    fixtures::TempDir out;
    for (const auto& [name, outcome] : found->at("expect").at("files").items()) {
        SCOPED_TRACE(name);
        std::optional<DirEntry> node;
        // Searches the tree's file rows by name and stops at the first match. Rows for which
        // file_entry gives nothing are skipped.
        for (std::size_t row = 0; row < screen.tree.files.size() && !node; ++row)
            if (auto file = file_entry(*screen.vault, screen.tree, row); file && file->name == name) node = file;
        ASSERT_TRUE(node.has_value());
        screen.load_preview({node->ino, node->size, std::string(node->name)});
        ASSERT_TRUE(testing::settle_preview(screen));
        // A saved notice outlives a change of selection, so the status is cleared to keep one
        // file's result from passing for the next one's.
        screen.status = OpStatus::none();
        // Taken before the extraction, because `save_calls` grows over the whole loop. An
        // unchanged count means no panel opened for this file.
        const std::size_t panels = platform.save_calls.size();
        platform.save_answers.push_back(out / name);
        screen.extract_selected();
        testing::finish_tasks(screen);
        if (outcome.contains("sha256")) {
            EXPECT_EQ(screen.status, OpStatus::saved(out / name));
            EXPECT_EQ(fixtures::sha256_hex(fixtures::read_file(out / name)), outcome.at("sha256").get<std::string>());
        } else {
            // No panel took the answer, so it is withdrawn; left in the queue, it would go to the
            // next file.
            platform.save_answers.pop_back();
            EXPECT_EQ(screen.status, OpStatus::failed("No se pudo abrir el archivo."));
            EXPECT_EQ(platform.save_calls.size(), panels);
            EXPECT_FALSE(fs::exists(out / name));
        }
    }
}

}  // namespace
}  // namespace bvd
