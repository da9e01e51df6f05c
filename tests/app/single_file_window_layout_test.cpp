// The single-file screen inside the whole window at its start size: everything a user needs is
// on screen without scrolling. With BVD_LAYOUT_OUT set, the centres of the widgets the scripted
// end-to-end run clicks are written there ("name x y" per line), so the script never guesses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "app/app.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

const ImVec2 START_SIZE{960, 660};

bool inside_window(const ui::ProbeItem& item) {
    return item.min.x >= 0 && item.min.y >= 0 && item.max.x <= START_SIZE.x && item.max.y <= START_SIZE.y;
}

TEST(SingleFileWindowLayout, TheDropScreenFitsTheWindowAtItsStartSize) {
    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };

    ui.frame(draw, false);
    const auto* drop_tab = ui.find("Arrastrar");
    ASSERT_NE(drop_tab, nullptr);
    EXPECT_TRUE(inside_window(*drop_tab));
    const ui::ProbeItem tab = *drop_tab;

    ui.click("Arrastrar", draw, false);
    ui.frame(draw, false);
    ASSERT_EQ(app.mode, AppMode::Drop);
    ASSERT_EQ(app.drop_mode, DropMode::SingleFile);

    struct Wanted {
        const char* name;
        const char* label;
    };
    static constexpr Wanted wanted[] = {
        {"choose", "Elegir archivo…"},
        {"passphrase", "##single-file-passphrase"},
        {"decrypt", "Descifrar"},
    };
    std::vector<std::pair<std::string, ui::ProbeItem>> found = {{"drop_tab", tab}};
    for (const auto& w : wanted) {
        const auto* item = ui.find(w.label);
        ASSERT_NE(item, nullptr) << w.label;
        EXPECT_TRUE(inside_window(*item)) << w.label << " ends at y " << item->max.y;
        found.emplace_back(w.name, *item);
    }

    if (const char* out = std::getenv("BVD_LAYOUT_OUT")) {
        std::ofstream file(out);
        for (const auto& [name, item] : found) {
            file << name << ' ' << static_cast<int>((item.min.x + item.max.x) / 2) << ' '
                 << static_cast<int>((item.min.y + item.max.y) / 2) << '\n';
        }
    }
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

// At the smallest window the whole card shows, its last row (the status) and its bottom margin
// included, with a chosen file and either status.
TEST(SingleFileWindowLayout, TheCardFitsTheSmallestWindow) {
    const ImVec2 smallest{760, 560};
    constexpr float CARD_MARGIN = 14.0f;  // the card's own margin at this height
    testing::FakePlatform platform;
    testing::UiHarness ui;
    DecryptorApp app(platform, 1.0f);
    ui.set_display_size(smallest);
    FrameInput input;
    const auto draw = [&] { app.update(input); };
    ui.frame(draw, false);
    ui.click("Arrastrar", draw, false);
    ui.frame(draw, false);
    app.single.chosen = "/tmp/informe-anual-de-la-cooperativa.bvd";

    const OpStatus statuses[] = {OpStatus::saved("/tmp/informe.pdf"), OpStatus::failed("Contraseña incorrecta.")};
    const char* rows[] = {"Mostrar", "✕ Contraseña incorrecta."};
    for (int i = 0; i < 2; ++i) {
        app.single.status = statuses[i];
        ui.frame(draw, false);
        const auto* row = ui.find(rows[i]);
        ASSERT_NE(row, nullptr) << rows[i];
        EXPECT_LE(row->max.y + CARD_MARGIN, smallest.y) << rows[i] << ": the card runs past the bottom edge at " << row->max.y + CARD_MARGIN;
        for (const char* label : {"Elegir archivo…", "##single-file-passphrase", "Descifrar"}) {
            const auto* item = ui.find(label);
            ASSERT_NE(item, nullptr) << label;
            EXPECT_LE(item->max.y, smallest.y) << label;
        }
    }
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

// For the end-to-end ping check of a slow unlock (tests/e2e/ping_unlock.sh): with BVD_COSTLY_OUT set,
// writes there a container whose only slot costs 1 GiB of Argon2id (one pass, one lane) and a
// 1 MiB plaintext beside it; otherwise there is nothing to do.
TEST(SingleFileWindowLayout, CostlyUnlockFixture) {
    const char* out = std::getenv("BVD_COSTLY_OUT");
    if (out == nullptr) GTEST_SKIP() << "BVD_COSTLY_OUT not set";
    const KdfParams costly{1024 * 1024, 1, 1};
    const auto plaintext = fixtures::pattern(1 << 20);
    const auto key = fixtures::test_key(7);
    const NoncePrefix prefix{};
    const auto slot = fixtures::passphrase_slot(key, "clave", costly);
    const std::string header = fixtures::file_header_json({slot}, fixtures::base64(prefix), "costoso.bin");
    fixtures::write_file(std::filesystem::path(out) / "costoso.bvd",
                         fixtures::container(header, fixtures::chunk_stream(key, prefix, plaintext)));
    fixtures::write_file(std::filesystem::path(out) / "costoso.plain", plaintext);
}

// For the end-to-end ping check of a long decryption: with BVD_BIG_OUT and BVD_BIG_BYTES set,
// writes there "grande.bvd" of that many plain bytes (a repeating pattern, cheapest Argon2id),
// chunk by chunk, never whole in memory.
TEST(SingleFileWindowLayout, BigContainerFixture) {
    const char* out = std::getenv("BVD_BIG_OUT");
    const char* bytes = std::getenv("BVD_BIG_BYTES");
    if (out == nullptr || bytes == nullptr) GTEST_SKIP() << "BVD_BIG_OUT and BVD_BIG_BYTES not set";
    const std::uint64_t total = std::strtoull(bytes, nullptr, 10);
    const auto key = fixtures::test_key(9);
    const NoncePrefix prefix{};
    const auto slot = fixtures::passphrase_slot(key, "clave");
    const std::string header = fixtures::file_header_json({slot}, fixtures::base64(prefix), "grande.bin");
    const auto piece = fixtures::pattern(CHUNK_PLAINTEXT_MAX, 3);
    std::ofstream file(std::filesystem::path(out) / "grande.bvd", std::ios::binary);
    const auto start = fixtures::container(header, {});
    file.write(reinterpret_cast<const char*>(start.data()), static_cast<std::streamsize>(start.size()));
    // Full chunks, then a final one (empty when the size is a whole number of chunks).
    std::uint32_t counter = 0;
    std::uint64_t left = total;
    while (true) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, CHUNK_PLAINTEXT_MAX));
        const bool last = left < CHUNK_PLAINTEXT_MAX;
        const auto sealed = fixtures::chunk(key, prefix, counter++, last, std::span(piece).first(n));
        file.write(reinterpret_cast<const char*>(sealed.data()), static_cast<std::streamsize>(sealed.size()));
        left -= n;
        if (last) break;
    }
    ASSERT_TRUE(file.good());
}

}  // namespace
}  // namespace bvd

namespace bvd {
namespace {

// For the end-to-end cancel of "Descifrar" (tests/e2e/ping_decrypt.sh): with BVD_LAYOUT_OUT and
// BVD_LAYOUT_CANCEL set, adds to the places there the one of "Cancelar" while a container is being
// decrypted to a file (the other scripts that read these places do not pay for the decryption).
TEST(SingleFileWindowLayout, CancelWhileDecrypting) {
    const char* out = std::getenv("BVD_LAYOUT_OUT");
    if (out == nullptr || std::getenv("BVD_LAYOUT_CANCEL") == nullptr) GTEST_SKIP() << "BVD_LAYOUT_CANCEL not set";
    constexpr std::size_t SIZE = 40u << 20;  // still being written a few frames after the dialog
    fixtures::TempDir tmp;
    fixtures::write_file(tmp / "grande.bvd", fixtures::simple_container("clave", fixtures::pattern(SIZE, 3), "grande.bin"));
    testing::FakePlatform platform;
    testing::UiHarness ui(START_SIZE);
    DecryptorApp app(platform, 1.0f);
    FrameInput input;
    const auto draw = [&] { app.update(input); };

    ui.frame(draw, false);
    ui.click("Arrastrar", draw, false);
    ui.frame(draw, false);
    platform.open_file_answers.push_back(tmp / "grande.bvd");
    ui.click("Elegir archivo…", draw, false);
    ui.frame(draw, false);
    ui.type_into("##single-file-passphrase", "clave", draw, false);
    ui.frame(draw, false);
    platform.save_answers.push_back(tmp / "grande.bin");
    ui.click("Descifrar", draw, false);
    ASSERT_TRUE(ui.frames_until([&] { return app.single.decrypting.active() && app.single.decrypting.progress().done > 0; },
                                draw, false));
    const auto* cancel = ui.find("Cancelar");
    ASSERT_NE(cancel, nullptr);
    EXPECT_TRUE(inside_window(*cancel)) << "Cancelar ends at y " << cancel->max.y;
    const ui::ProbeItem place = *cancel;
    ui.click("Cancelar", draw, false);
    ui.frames_until([&] { return !app.single.busy(); }, draw, false);
    EXPECT_FALSE(std::filesystem::exists(tmp / "grande.bin")) << "the cancelled decryption left a file";

    std::ofstream file(out, std::ios::app);  // after the drop screen's places
    file << "cancel " << static_cast<int>((place.min.x + place.max.x) / 2) << ' '
         << static_cast<int>((place.min.y + place.max.y) / 2) << '\n';
}

}  // namespace
}  // namespace bvd
