// The Spanish sentence for each library error, and the status row that shows an outcome.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <new>
#include <stdexcept>
#include <system_error>

#include "shell/status.h"
#include "shell/theme.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

constexpr std::string_view WRONG = "Contraseña incorrecta.";
constexpr std::string_view MISSING = "No encontramos el archivo o la carpeta.";

TEST(UserMessage, MapsLibraryTextsToFixedSentences) {
    struct Case {
        std::string_view error;
        std::string expected;
    };
    const Case cases[] = {
        // The library's own texts.
        {"authentication failed: wrong passphrase or corrupted data", std::string(WRONG)},
        {"authentication failed: wrong passphrase or corrupted vault", std::string(WRONG)},
        {"io error: No such file or directory", std::string(MISSING)},
        {"no such file or directory", std::string(MISSING)},
        {"io error: Permission denied", "Algo salió mal: io error: Permission denied"},
        {"bad container format: stream ended before final chunk",
         "Algo salió mal: bad container format: stream ended before final chunk"},
        // Every word of the first rule, in any letter case.
        {"could not DECRYPT", std::string(WRONG)},
        {"bad Tag", std::string(WRONG)},
        {"Password rejected", std::string(WRONG)},
        {"CONTRASEÑA mala", std::string(WRONG)},
        {"Authentication Failed", std::string(WRONG)},
        {"Entry NOT FOUND", std::string(MISSING)},
        // The first rule is tested first.
        {"tag: no such file", std::string(WRONG)},
        // Lower-casing is Unicode-wide, but the text shown keeps its own case.
        {"AUTHENTİCATION FAILED", "Algo salió mal: AUTHENTİCATION FAILED"},  // "İ" lowers to i + dot above
        {"ÉCHEC: Fichier Introuvable", "Algo salió mal: ÉCHEC: Fichier Introuvable"},
        {"DÉCRYPTAGE", std::string(WRONG)},  // contains "tag" once lower-cased
        {"", "Algo salió mal: "},
        {std::string_view("io error: \xFF\xFE NOT FOUND"), std::string(MISSING)},  // invalid UTF-8 kept
    };
    for (const Case& c : cases) EXPECT_EQ(user_message(c.error), c.expected) << "error text: " << c.error;
}

// A failure escaped from the program's own code (not a library error) gets Spanish after
// "Algo salió mal: ", never the standard library's English.
TEST(UserMessage, AnEscapedFailureIsToldInSpanish) {
    struct Case {
        std::function<void()> thrower;
        std::string expected;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "Algo salió mal: no hay memoria suficiente."},
        {[] { throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory)); },
         "Algo salió mal: no existe el archivo o la carpeta."},
        {[] { throw std::filesystem::filesystem_error("directory_iterator", std::make_error_code(std::errc::permission_denied)); },
         "Algo salió mal: no hay permiso para hacerlo."},
        // EAGAIN (a thread not started) has no words of ours: none of the system's English either.
        {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again)); },
         "Algo salió mal: ocurrió un error inesperado en el programa."},
        {[] { throw std::length_error("basic_string::_M_create"); }, "Algo salió mal: ocurrió un error inesperado en el programa."},
        {[] { throw 7; }, "Algo salió mal: ocurrió un error inesperado en el programa."},
    };
    for (const Case& c : cases) {
        OpStatus status;
        try {
            c.thrower();
        } catch (...) {
            fail_from_escape(status);
        }
        EXPECT_EQ(status.message, c.expected);
        EXPECT_EQ(status.kind, OpStatus::Kind::Failed);
    }
}

struct StatusRowTest : ::testing::Test {
    testing::UiHarness ui;
    testing::FakePlatform platform;
    OpStatus status;
    std::function<void()> draw = [this] {
        ui::label("before", 13.0f, ui::TEXT);
        status_row(status, platform);
        ui::label("after", 13.0f, ui::TEXT);
    };
};

TEST_F(StatusRowTest, NoneDrawsNothingAndTakesNoSpace) {
    ui.frame(draw);
    ASSERT_EQ(ui.probe().items.size(), 2u);
    float gap = ui.find("after")->min.y - ui.find("before")->max.y;
    EXPECT_FLOAT_EQ(gap, ImGui::GetStyle().ItemSpacing.y);
}

TEST_F(StatusRowTest, FailedShowsTheCrossAndMessageInRedAfterAnIndent) {
    status = OpStatus::failed(std::string(WRONG));
    ui.frame(draw);
    const auto* line = ui.find("✕ Contraseña incorrecta.");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->colour, ui::color(ui::RED));
    EXPECT_FLOAT_EQ(line->min.x - ui.find("before")->min.x, 16.0f);
    EXPECT_EQ(ui.find("Mostrar"), nullptr);
}

TEST_F(StatusRowTest, SavedShowsTheNoticeAndEachClickRevealsThePath) {
    const std::filesystem::path saved = "/tmp/carpeta con espacios/Año 2024 — informe.pdf";
    status = OpStatus::saved(saved);
    ui.frame(draw);
    const auto* done = ui.find("✓ Guardado");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->colour, ui::color(ui::TEAL));
    const auto* show = ui.find("Mostrar");
    ASSERT_NE(show, nullptr);
    EXPECT_EQ(show->colour, ui::color(ui::PINK));
    EXPECT_GT(show->min.x, done->max.x);
    // Neither the path nor the name is on screen.
    EXPECT_EQ(ui.find_containing("informe"), nullptr);

    ui.click("Mostrar", draw);
    ui.click("Mostrar", draw);
    ASSERT_EQ(platform.revealed.size(), 2u);
    EXPECT_EQ(platform.revealed[0], saved);
    EXPECT_EQ(platform.revealed[1], saved);
    EXPECT_NE(ui.find("✓ Guardado"), nullptr);  // the notice stays
}

}  // namespace
}  // namespace bvd
