// The line under a running task's bar: sizes, speed and time left, as a table; and the bar's row
// as drawn for a known and an unknown total.
#include <gtest/gtest.h>

#include "shell/progress.h"
#include "support/ui/harness.h"

namespace bvd {
namespace {

TEST(ProgressText, SizesSpeedAndTimeLeft) {
    constexpr std::uint64_t MiB = 1024 * 1024;
    struct Case {
        TaskProgress progress;
        std::string_view line;
    };
    const Case cases[] = {
        {{0, 2048 * MiB, 0.0}, "0 B de 2.0 GiB"},
        {{512, 1000, 3.0}, "512 B de 1000 B · 0.0 MiB/s · quedan 3 s"},
        {{100 * MiB, 2048 * MiB, 0.2}, "100.0 MiB de 2.0 GiB"},  // too soon to tell a speed
        {{100 * MiB, 300 * MiB, 1.0}, "100.0 MiB de 300.0 MiB · 100.0 MiB/s · quedan 2 s"},
        {{10 * MiB, 1300 * MiB, 1.0}, "10.0 MiB de 1.3 GiB · 10.0 MiB/s · quedan 2 min 09 s"},
        {{1 * MiB, 4000 * MiB, 1.0}, "1.0 MiB de 3.9 GiB · 1.0 MiB/s · quedan 1 h 06 min"},
        {{300 * MiB, 300 * MiB, 2.0}, "300.0 MiB de 300.0 MiB · 150.0 MiB/s · quedan 0 s"},
        // A source that grew past its recorded size never shows more than the whole.
        {{400 * MiB, 300 * MiB, 2.0}, "300.0 MiB de 300.0 MiB · 150.0 MiB/s · quedan 0 s"},
        {{1536, 10 * 1024, 1.0}, "1.5 KiB de 10.0 KiB · 0.0 MiB/s · quedan 6 s"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ui::progress_text(c.progress), c.line) << c.progress.done << " of " << c.progress.total;
    }
}

TEST(ProgressRow, AKnownTotalShowsItsLineAndAnUnknownOneTheWorkingSentence) {
    testing::UiHarness ui;
    TaskProgress known{3u << 20, 6u << 20, 1.0};
    ui.frame([&] { ui::task_progress(known, "Comprobando la contraseña…", 260); });
    EXPECT_TRUE(ui.shows("3.0 MiB de 6.0 MiB · 3.0 MiB/s · quedan 1 s"));
    EXPECT_FALSE(ui.shows("Comprobando la contraseña…"));

    for (double seconds : {0.0, 0.7, 1.4, 100.0}) {  // the moving bar, all along its way
        TaskProgress unknown{0, 0, seconds};
        ui.frame([&] { ui::task_progress(unknown, "Comprobando la contraseña…", 260); });
        EXPECT_TRUE(ui.shows("Comprobando la contraseña…"));
    }
    bool clicked = false;
    ui.frame([&] { clicked = ui::cancel_button(); });
    ui.click("Cancelar", [&] { clicked = clicked || ui::cancel_button(); });
    EXPECT_TRUE(clicked);
}

}  // namespace
}  // namespace bvd
