// The "Un archivo" screen driven headless: real frames, real containers, a fake dialog.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "browse/single_file_screen.h"
#include "shell/theme.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"
#include "support/ui/task_wait.h"

namespace bvd {
namespace {

namespace fs = std::filesystem;

// BVD_VECTORS_DIR comes from the build as a string literal. Tests that change or delete a
// container copy it out of here first.
const fs::path VECTORS = fs::path(BVD_VECTORS_DIR) / "containers";
constexpr std::string_view PASSPHRASE = "correct horse battery staple";
// The plain text of the small vectors ("doc.txt" and friends): 11 bytes.
constexpr std::string_view SMALL_SHA256 = "41d85e0b52944ee2917adfd73a2b7ce3d3c8368533a75e54db881fac6c9ad176";
// ImGui does not display a label that starts with "##", so this is the field's identity for the
// harness and not text on the screen.
constexpr std::string_view FIELD = "##single-file-passphrase";

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// fails instead of throwing.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two lowercase digits per byte, high half first, to match the form of SMALL_SHA256: 0x41 becomes
// "41".
std::string sha256_hex(const std::string& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    static constexpr char HEX[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out += HEX[digest[i] >> 4];
        out += HEX[digest[i] & 15];
    }
    return out;
}

// Names only, without descending into subfolders. The order of directory_iterator is unspecified,
// so the exact comparisons in these tests are made with at most one entry.
std::vector<fs::path> entries_of(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename());
    return out;
}

// Gives each test its own screen, fake platform, UI harness and temporary folder. Inputs made by a
// test go into `dir` and results into `out`, so that entries_of(out) shows exactly what a
// decryption left behind, temporary files included.
class SingleFileScreenTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "bvd-single-XXXXXX").string();
        // mkdtemp replaces the X's inside the string itself, so `pattern` must be writable and is
        // read only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        out = dir / "out";
        fs::create_directory(out);
    }
    void TearDown() override { fs::remove_all(dir); }

    void draw_frame() { ui.frame(draw); }
    const ui::ProbeItem* decrypt_button() { return ui.find("Descifrar"); }
    // Each acts on what the screen shows now, so the current state is drawn first.
    void type_passphrase(std::string_view text) {
        draw_frame();
        ui.type_into(FIELD, text, draw);
    }
    // The click starts the checks off the frame; frames run until their outcome has been taken.
    void click_decrypt() {
        draw_frame();
        ui.click("Descifrar", draw);
        ui.frames_until([this] { return !screen.busy(); }, draw);
    }
    // Calls the action directly, without the button or any frame, so it runs even where the button
    // would be disabled. Tests that look at drawn text use click_decrypt or draw a frame
    // themselves.
    void decrypt_and_wait() {
        screen.decrypt();
        testing::finish_tasks(screen);
    }

    // `platform` stands before `screen` because members are constructed in declaration order and
    // the screen is built from it.
    testing::FakePlatform platform;
    testing::UiHarness ui;
    SingleFileScreen screen{platform};
    // Tests set this one and not screen.dragging, which `draw` overwrites in every frame.
    bool dragging = false;
    std::function<void()> draw = [this] {
        screen.dragging = dragging;
        show_single_file_screen(screen);
    };
    fs::path dir;
    fs::path out;
};

// Follows the whole path of a success: choose, type, click, save. The button is checked in
// between, as it needs both the file and the passphrase.
TEST_F(SingleFileScreenTest, DropTypeDecryptSavesTheFileEmptiesTheFieldAndChimesOnce) {
    screen.choose_file(VECTORS / "ok_unicode_name.bvd");  // what the window does with a drop
    draw_frame();
    const auto* name = ui.find("ok_unicode_name.bvd");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->colour, ui::color(ui::TEAL));
    EXPECT_FALSE(decrypt_button()->enabled);

    type_passphrase(PASSPHRASE);
    EXPECT_EQ(screen.passphrase.view(), PASSPHRASE);
    draw_frame();
    EXPECT_TRUE(decrypt_button()->enabled);

    // Differs from the name in the header on purpose, so the proposal and the place actually
    // written can be told apart.
    const fs::path destination = out / "informe.pdf";
    // The answer has to be queued before the click, because the fake dialog replies from this list
    // and counts as cancelled when it is empty.
    platform.save_answers.push_back(destination);
    click_decrypt();

    // The header's name is proposed, not the container's own name.
    EXPECT_EQ(platform.save_calls, std::vector<std::string>{"Informe final (versión 2).pdf"});
    EXPECT_EQ(sha256_hex(read_all(destination)), SMALL_SHA256);
    EXPECT_EQ(entries_of(out), std::vector<fs::path>{"informe.pdf"});
    EXPECT_EQ(screen.status, OpStatus::saved(destination));
    EXPECT_TRUE(screen.passphrase.empty());
    EXPECT_EQ(platform.chimes, 1);
    // The file stays chosen, so it can be decrypted again once the passphrase is typed anew.
    EXPECT_EQ(screen.chosen, VECTORS / "ok_unicode_name.bvd");

    // One more frame with the outcome already taken: the notice is still shown and the chime must
    // not sound a second time.
    draw_frame();
    EXPECT_NE(ui.find_containing("Guardado"), nullptr);
    EXPECT_FALSE(decrypt_button()->enabled);
    EXPECT_EQ(platform.chimes, 1);
}

TEST_F(SingleFileScreenTest, WrongPassphraseShowsTheMessageKeepsTheFieldAndWritesNothing) {
    screen.choose_file(VECTORS / "ok_size_1.bvd");
    // PASSPHRASE without its last letter.
    type_passphrase("correct horse battery stapl");
    // With an answer ready, a decryption that wrongly went on would leave a file, which gives the
    // check for an empty folder its meaning.
    platform.save_answers.push_back(out / "datos-1.bin");
    click_decrypt();

    EXPECT_EQ(screen.status, OpStatus::failed("Contraseña incorrecta."));
    EXPECT_EQ(screen.passphrase.view(), "correct horse battery stapl");
    EXPECT_TRUE(entries_of(out).empty());
    EXPECT_EQ(platform.chimes, 0);
    const auto* error = ui.find("✕ Contraseña incorrecta.");
    ASSERT_NE(error, nullptr) << "the error row is drawn in the frame that takes the outcome";
    EXPECT_EQ(error->colour, ui::color(ui::RED));
}

// The destination exists beforehand, so this shows that a failed decryption neither truncates nor
// replaces it.
TEST_F(SingleFileScreenTest, WrongPassphraseLeavesAnExistingDestinationUntouched) {
    const fs::path destination = out / "doc.txt";
    { std::ofstream(destination, std::ios::binary) << "lo que ya estaba"; }

    screen.choose_file(VECTORS / "ok_trailing_garbage.bvd");
    screen.passphrase.assign("otra cosa");
    platform.save_answers.push_back(destination);
    decrypt_and_wait();

    EXPECT_EQ(screen.status.kind, OpStatus::Kind::Failed);
    EXPECT_EQ(read_all(destination), "lo que ya estaba");
    EXPECT_EQ(entries_of(out), std::vector<fs::path>{"doc.txt"}) << "no temporary file is left behind";
}

TEST_F(SingleFileScreenTest, CancellingTheSaveDialogChangesNothing) {
    screen.choose_file(VECTORS / "ok_size_1.bvd");
    // Set after choose_file, which clears the status.
    screen.status = OpStatus::failed("Contraseña incorrecta.");  // an earlier outcome stays shown
    type_passphrase(PASSPHRASE);
    click_decrypt();  // the fake answers "cancelled"

    // The recorded call proves that the passphrase was accepted and the dialog reached, so the
    // unchanged state comes from the cancellation and not from an earlier failure.
    EXPECT_EQ(platform.save_calls, std::vector<std::string>{"datos-1.bin"});
    EXPECT_EQ(screen.status, OpStatus::failed("Contraseña incorrecta."));
    EXPECT_EQ(screen.passphrase.view(), PASSPHRASE);
    EXPECT_EQ(screen.chosen, VECTORS / "ok_size_1.bvd");
    EXPECT_EQ(platform.chimes, 0);
    EXPECT_TRUE(entries_of(out).empty());
}

TEST_F(SingleFileScreenTest, ChooseButtonOpensTheFilteredDialogAndTakesItsAnswer) {
    draw_frame();
    // No answer is queued yet, so this first click counts as cancelled and must leave nothing
    // chosen.
    ui.click("Elegir archivo…", draw);  // cancelled
    ASSERT_EQ(platform.open_file_calls.size(), 1u);
    EXPECT_EQ(platform.open_file_calls[0], std::make_pair(std::string("Brimvolder"), std::string("bvd")));
    EXPECT_FALSE(screen.chosen.has_value());
    draw_frame();
    EXPECT_TRUE(ui.shows("Ningún archivo elegido"));

    screen.status = OpStatus::failed("Contraseña incorrecta.");
    platform.open_file_answers.push_back(VECTORS / "ok_export_id_null.bvd");
    ui.click("Elegir archivo…", draw);
    EXPECT_EQ(screen.chosen, VECTORS / "ok_export_id_null.bvd");
    // The header's name is known as soon as the file is chosen, before any passphrase is typed.
    EXPECT_EQ(screen.original_name, "doc.txt");
    EXPECT_EQ(screen.status, OpStatus::none()) << "choosing a file clears the status";
    draw_frame();
    EXPECT_TRUE(ui.shows("ok_export_id_null.bvd"));
}

// Builds its own containers, because the names under test need a header written to order. A name
// that leads through folders is cut to its last component, and ".." leaves none, so the default is
// proposed.
TEST_F(SingleFileScreenTest, AHeaderNameWithFoldersProposesOnlyItsLastComponent) {
    const auto key = fixtures::test_key(3);
    const NoncePrefix prefix{1, 2, 3, 4, 5, 6, 7, 8};
    const auto plain = fixtures::bytes_of("contenido");
    struct Case {
        std::string_view header_name;
        std::string_view proposed;
    };
    static constexpr Case cases[] = {{"../../secreto.txt", "secreto.txt"}, {"/etc/cron.d/x", "x"}, {"..", "archivo-descifrado"}};
    for (const auto& c : cases) {
        // The header and the chunk stream must carry the same key and nonce prefix, or the content
        // would not decrypt.
        const auto bytes = fixtures::container(
            fixtures::file_header_json({fixtures::passphrase_slot(key, "pw")}, fixtures::base64(prefix), c.header_name),
            fixtures::chunk_stream(key, prefix, plain));
        const fs::path input = dir / "hecho.bvd";
        // The temporary stream closes at the end of this statement, so the file is complete before
        // choose_file reads it.
        std::ofstream(input, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                     static_cast<std::streamsize>(bytes.size()));
        // The fake collects calls across the loop; clearing them lets each round expect exactly
        // one.
        platform.save_calls.clear();
        screen.choose_file(input);
        // original_name keeps the header's text unaltered; only the proposal is shortened.
        EXPECT_EQ(screen.original_name, c.header_name);
        screen.passphrase.assign("pw");
        platform.save_answers.push_back(out / "elegido");
        decrypt_and_wait();
        EXPECT_EQ(platform.save_calls, std::vector<std::string>{std::string(c.proposed)});
        // The file goes where the dialog answered, whatever the header says.
        EXPECT_EQ(read_all(out / "elegido"), "contenido");
        EXPECT_EQ(entries_of(out), std::vector<fs::path>{"elegido"});
    }
}

TEST_F(SingleFileScreenTest, AnEmptyHeaderNameProposesTheDefaultName) {
    screen.choose_file(VECTORS / "ok_empty_name.bvd");
    EXPECT_EQ(screen.original_name, "");
    screen.passphrase.assign(PASSPHRASE);
    // No answer is queued, so the dialog ends as cancelled. Only the name it was offered matters
    // here.
    decrypt_and_wait();
    EXPECT_EQ(platform.save_calls, std::vector<std::string>{"archivo-descifrado"});
}

// The container and the passphrase are checked before the save dialog is shown: whatever fails
// there is reported without asking where to save.
TEST_F(SingleFileScreenTest, WhatIsNoContainerIsRefusedBeforeTheSaveDialog) {
    const fs::path not_a_container = dir / "notas.bvd";
    { std::ofstream(not_a_container) << "esto no es un contenedor"; }
    const fs::path picture = dir / "foto.png";
    { std::ofstream(picture, std::ios::binary) << "\x89PNG\r\n\x1a\n" << std::string(200, '\0'); }
    // The folder carries the .bvd extension, so the extension alone cannot decide the outcome.
    const fs::path folder = dir / "carpeta.bvd";
    fs::create_directory(folder);
    struct Case {
        fs::path input;
        std::string message;
    };
    const Case cases[] = {
        {VECTORS / "fmt_wrong_magic.bvd", "Ese archivo no es un archivo cifrado .bvd."},
        {not_a_container, "Ese archivo no es un archivo cifrado .bvd."},
        {picture, "Ese archivo no es un archivo cifrado .bvd."},
        {folder, "Eso es una carpeta: elegí un archivo .bvd."},
        {dir / "no-existe.bvd", "No encontramos el archivo o la carpeta."},
        {VECTORS / "ok_size_1.bvd", "Contraseña incorrecta."},  // the unlock comes before the dialog too
    };
    for (const auto& c : cases) {
        platform.save_calls.clear();
        // Assigned and not appended: these answers should never be used, and appending would pile
        // them up from round to round.
        platform.save_answers = {out / "salida"};
        screen.choose_file(c.input);
        // ok_size_1.bvd is the one input with a readable header. It gets a wrong passphrase and
        // the rest get PASSPHRASE, so each case has a single reason to fail.
        const bool real_container = c.input.filename() == "ok_size_1.bvd";
        if (!real_container) EXPECT_EQ(screen.original_name, "") << c.input;
        screen.passphrase.assign(real_container ? "no es esta" : PASSPHRASE);
        decrypt_and_wait();
        EXPECT_EQ(screen.status, OpStatus::failed(c.message)) << c.input;
        EXPECT_TRUE(platform.save_calls.empty()) << c.input << ": the save dialog was shown";
        EXPECT_TRUE(entries_of(out).empty()) << c.input;
    }
    EXPECT_EQ(platform.chimes, 0);
}

TEST_F(SingleFileScreenTest, FailuresBecomeTheFixedSpanishSentences) {
    struct Case {
        fs::path input;
        std::string message;
    };
    // The cut body is reported with the detail of the format error. The flipped byte gives the
    // wrong-passphrase sentence even though the passphrase typed is the usual one for the vectors.
    const Case cases[] = {
        {VECTORS / "stream_body_cut.bvd", "Algo salió mal: bad container format: truncated chunk body"},
        {VECTORS / "stream_flipped_byte.bvd", "Contraseña incorrecta."},
        {dir / "borrado.bvd", "No encontramos el archivo o la carpeta."},
    };
    for (const auto& c : cases) {
        screen.choose_file(c.input);
        screen.passphrase.assign(PASSPHRASE);
        platform.save_answers.push_back(out / "salida");
        decrypt_and_wait();
        EXPECT_EQ(screen.status, OpStatus::failed(c.message)) << c.input;
        // After a failure the field keeps its text; it is emptied only by a successful save.
        EXPECT_EQ(screen.passphrase.view(), PASSPHRASE) << c.input;
        EXPECT_TRUE(entries_of(out).empty()) << c.input;
    }
    EXPECT_EQ(platform.chimes, 0);
}

TEST_F(SingleFileScreenTest, AContainerRemovedAfterChoosingIsReportedAsMissing) {
    const fs::path copy = dir / "copia.bvd";
    // Works on a copy, since the test deletes it and the vectors are shared.
    fs::copy_file(VECTORS / "ok_size_1.bvd", copy);
    screen.choose_file(copy);
    // Shows that the header was read while the file still existed, so the later error comes from
    // the decryption's own attempt to open it.
    EXPECT_EQ(screen.original_name, "datos-1.bin");
    fs::remove(copy);

    screen.passphrase.assign(PASSPHRASE);
    platform.save_answers.push_back(out / "datos-1.bin");
    decrypt_and_wait();
    EXPECT_EQ(screen.status, OpStatus::failed("No encontramos el archivo o la carpeta."));
    EXPECT_TRUE(entries_of(out).empty());
}

TEST_F(SingleFileScreenTest, SavingOntoTheContainerIsRefusedInSpanish) {
    const fs::path copy = dir / "copia.bvd";
    fs::copy_file(VECTORS / "ok_size_1.bvd", copy);
    // Taken before the attempt, so that the comparison below would reveal a container that was
    // overwritten or cut short.
    const std::string before = read_all(copy);
    screen.choose_file(copy);
    screen.passphrase.assign(PASSPHRASE);
    platform.save_answers.push_back(copy);
    decrypt_and_wait();
    // The same words as the start screen's.
    EXPECT_EQ(screen.status, OpStatus::failed("No se pudo guardar: ese archivo es el contenedor cifrado."));
    EXPECT_EQ(read_all(copy), before);
    EXPECT_EQ(platform.chimes, 0);
}

// Choosing a folder is accepted and its name is shown; the refusal comes only when decryption is
// asked for.
TEST_F(SingleFileScreenTest, ADroppedDirectoryFailsWithAMessageAndLeavesNothing) {
    const fs::path folder = dir / "una carpeta";
    fs::create_directory(folder);
    screen.choose_file(folder);
    draw_frame();
    EXPECT_TRUE(ui.shows("una carpeta"));

    type_passphrase(PASSPHRASE);
    platform.save_answers.push_back(out / "archivo-descifrado");
    click_decrypt();
    // Only the kind of status and the presence of some text on screen are checked here; the exact
    // sentence for a folder is compared in WhatIsNoContainerIsRefusedBeforeTheSaveDialog.
    ASSERT_EQ(screen.status.kind, OpStatus::Kind::Failed);
    EXPECT_FALSE(screen.status.message.empty());
    EXPECT_NE(ui.find_containing(screen.status.message), nullptr);
    EXPECT_TRUE(entries_of(out).empty());
    EXPECT_TRUE(entries_of(folder).empty());
    EXPECT_EQ(platform.chimes, 0);
}

// Goes through the four combinations of file and passphrase, plus a single space, which counts as
// a passphrase because nothing is trimmed.
TEST_F(SingleFileScreenTest, DecryptIsEnabledOnlyWithAFileAndAPassphrase) {
    struct Case {
        bool file;
        std::string_view passphrase;
        bool enabled;
    };
    static constexpr Case cases[] = {
        {false, "", false}, {true, "", false}, {false, "x", false}, {true, "x", true}, {true, " ", true},
    };
    for (const auto& c : cases) {
        // The rounds share one screen, and a case without a file never calls choose_file, so the
        // previous choice and status must be cleared by hand.
        screen.chosen.reset();
        screen.status = OpStatus::none();
        if (c.file) screen.choose_file(VECTORS / "ok_size_1.bvd");
        screen.passphrase.assign(c.passphrase);
        platform.save_answers = {out / "salida"};
        platform.save_calls.clear();
        draw_frame();
        ASSERT_NE(decrypt_button(), nullptr);
        EXPECT_EQ(decrypt_button()->enabled, c.enabled) << c.file << " '" << c.passphrase << "'";
        // The click is made in the disabled cases too; there no task starts, so the wait inside
        // ends at once and the status stays none.
        click_decrypt();
        // None of these passphrases opens the file: a click that was taken ends in the refusal, before
        // any dialog; a disabled button ignores it.
        EXPECT_EQ(screen.status, c.enabled ? OpStatus::failed("Contraseña incorrecta.") : OpStatus::none())
            << "a disabled button ignores clicks";
        EXPECT_TRUE(platform.save_calls.empty());
    }
}

TEST_F(SingleFileScreenTest, EmptyingTheFieldDisablesDecryptAgain) {
    screen.choose_file(VECTORS / "ok_size_1.bvd");
    type_passphrase("ab");
    draw_frame();
    EXPECT_TRUE(decrypt_button()->enabled);
    // One Backspace for each of the two letters typed above.
    ui.press_key(ImGuiKey_Backspace, draw);
    ui.press_key(ImGuiKey_Backspace, draw);
    EXPECT_TRUE(screen.passphrase.empty());
    draw_frame();
    EXPECT_FALSE(decrypt_button()->enabled);
}

TEST_F(SingleFileScreenTest, TheFileLineFollowsTheChoiceAndTheDrag) {
    draw_frame();
    ASSERT_NE(ui.find("Ningún archivo elegido"), nullptr);
    EXPECT_EQ(ui.find("Ningún archivo elegido")->colour, ui::color(ui::MUTED));

    // Takes effect with the next frame, when `draw` copies it into the screen.
    dragging = true;
    draw_frame();
    ASSERT_NE(ui.find("Soltá el archivo aquí"), nullptr);
    EXPECT_EQ(ui.find("Soltá el archivo aquí")->colour, ui::color(ui::MUTED));
    EXPECT_FALSE(ui.shows("Ningún archivo elegido"));

    // The drag hint replaces only the "nothing chosen" line, so a choice made during the drag is
    // visible right away.
    screen.choose_file(VECTORS / "ok_size_1.bvd");
    draw_frame();  // still dragging: the chosen name wins
    EXPECT_TRUE(ui.shows("ok_size_1.bvd"));
    EXPECT_FALSE(ui.shows("Soltá el archivo aquí"));
}

TEST_F(SingleFileScreenTest, ASecondDropAfterSavingClearsTheNoticeAndKeepsTheFieldEmpty) {
    screen.choose_file(VECTORS / "ok_size_1.bvd");
    screen.passphrase.assign(PASSPHRASE);
    platform.save_answers.push_back(out / "datos-1.bin");
    decrypt_and_wait();
    // An assertion and not an expectation: without a real saved notice, the checks that it
    // disappears would prove nothing.
    ASSERT_EQ(screen.status.kind, OpStatus::Kind::Saved);

    screen.choose_file(VECTORS / "ok_size_0.bvd");
    draw_frame();
    EXPECT_EQ(screen.status, OpStatus::none());
    EXPECT_EQ(ui.find_containing("Guardado"), nullptr);
    EXPECT_TRUE(ui.shows("ok_size_0.bvd"));
    EXPECT_TRUE(screen.passphrase.empty());
}

TEST_F(SingleFileScreenTest, ThePassphraseIsUsedExactlyAsTyped) {
    screen.choose_file(VECTORS / "ok_spaces_kept.bvd");
    // Two spaces at each end. A field or decryption that trimmed them would use a different
    // passphrase and be refused.
    type_passphrase("  con espacios  ");
    platform.save_answers.push_back(out / "doc.txt");
    click_decrypt();
    EXPECT_EQ(screen.status, OpStatus::saved(out / "doc.txt"));
    EXPECT_EQ(sha256_hex(read_all(out / "doc.txt")), SMALL_SHA256);
}

TEST_F(SingleFileScreenTest, WidgetsHaveTheirSizesAndAreCentredInTheColumn) {
    screen.choose_file(VECTORS / "ok_size_1.bvd");
    draw_frame();
    // The widgets are compared with the middle of the viewport, so the test does not depend on a
    // particular window width.
    const float centre = ImGui::GetMainViewport()->Size.x * 0.5f;
    struct Case {
        std::string_view label;
        float width, height;
    };
    static constexpr Case cases[] = {
        {"Elegir archivo…", 180, 40},
        {FIELD, 260, 38},
        {"Descifrar", 160, 40},
    };
    for (const auto& c : cases) {
        const auto* item = ui.find(c.label);
        ASSERT_NE(item, nullptr) << c.label;
        // Sizes may differ by half a pixel and centres by one, which leaves room for rounding in
        // the layout.
        EXPECT_NEAR(item->max.x - item->min.x, c.width, 0.5f) << c.label;
        EXPECT_NEAR(item->max.y - item->min.y, c.height, 0.5f) << c.label;
        EXPECT_NEAR((item->min.x + item->max.x) * 0.5f, centre, 1.0f) << c.label;
    }
    // Top to bottom in this order.
    EXPECT_LT(ui.find("ok_size_1.bvd")->max.y, ui.find("Elegir archivo…")->min.y);
    // The comparison is strict, so widgets that overlap or merely touch fail as well.
    EXPECT_LT(ui.find("Elegir archivo…")->max.y, ui.find(FIELD)->min.y);
    EXPECT_LT(ui.find(FIELD)->max.y, ui.find("Descifrar")->min.y);
}

}  // namespace
}  // namespace bvd
