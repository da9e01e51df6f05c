// Glyphs of every script: the frame of a drives tree of 1,000 rows named in mixed scripts against
// 1,000 Latin rows, and of a 512 KiB Chinese text preview against a Latin one, once the glyphs are
// in the atlas (limit 1.5 each); the cost of one atlas rebuild against the first build at start-up;
// and the atlas's memory with those glyphs against the fixed set alone. Headless frames (the test
// harness: real ImGui frames, no renderer); one frame per repetition, compared by the median.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <fstream>

#include "bench_table.h"
#include "big_container.h"
#include "browse/explore_screen.h"
#include "shell/glyphs.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;

constexpr int WARM_UP_FRAMES = 5;

std::string utf8(char32_t cp) {
    std::string out;
    if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

// Words of real names, one per script; a row's name is its number and two of them (the number
// first, so that rows sorted by name take the scripts in turn on screen).
const char* const WORDS[] = {
    "\xD7\x93\xD7\x95\xD7\x97 \xD7\xA9\xD7\xA0\xD7\xAA\xD7\x99",                          // Hebrew
    "\xD8\xAA\xD9\x82\xD8\xB1\xD9\x8A\xD8\xB1 \xD8\xA7\xD9\x84\xD8\xB9\xD8\xA7\xD9\x85",  // Arabic
    "\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x80",          // Devanagari
    "\xE0\xB8\xA3\xE0\xB8\xB2\xE0\xB8\xA2\xE0\xB8\x87\xE0\xB8\xB2\xE0\xB8\x99",          // Thai
    "\xE4\xB8\xAD\xE6\x96\x87\xE6\x8A\xA5\xE5\x91\x8A",                                  // Chinese
    "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE8\xB3\x87\xE6\x96\x99",          // Japanese
    "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 \xEB\xAC\xB8\xEC\x84\x9C",                      // Korean
    "\xCE\x88\xCE\xBA\xCE\xB8\xCE\xB5\xCF\x83\xCE\xB7",                                  // Greek
    "\xD0\x9E\xD1\x82\xD1\x87\xD1\x91\xD1\x82",                                          // Cyrillic
    "\xF0\x9F\xA6\xA9\xF0\x9F\x93\x8A\xE2\x9C\x85",                                      // emoji
    "an\xCC\x83o espan\xCC\x83ol",                                                        // decomposed accents
};
constexpr std::size_t WORD_COUNT = sizeof WORDS / sizeof WORDS[0];

// The explore screen in a folder of `count` containers, named in mixed scripts or in Latin.
struct TreeCase {
    TreeCase(const std::filesystem::path& folder, std::size_t count, bool mixed) : folder(folder), explore(platform) {
        std::filesystem::create_directories(folder);
        for (std::size_t i = 0; i < count; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "%04zu ", i);
            const std::string name = mixed ? number + std::string(WORDS[i % WORD_COUNT]) + " " + WORDS[(i / WORD_COUNT) % WORD_COUNT] + ".bvd"
                                           : number + std::string("informe anual de cuentas.bvd");
            std::ofstream(folder / name).put('x');
        }
        tree.expanded.insert(bvd::path_key(folder));
        enter();
        // The folder is listed off the frame: frames until its rows show (the first row's number, not
        // ".bvd", which the pane's hint holds too), then the glyphs come in.
        for (int i = 0; i < 1000 && harness.find_containing("0000 ") == nullptr; ++i) {
            harness.frame([this] { draw(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        harness.frames(WARM_UP_FRAMES, [this] { draw(); });
        if (harness.find_containing("0000 ") == nullptr) std::fprintf(stderr, "the rows of %s never showed\n", folder.c_str());
    }
    void enter() const {
        if (::chdir(folder.c_str()) != 0) std::perror("chdir");
    }
    void draw() { bvd::show_explore_screen(explore); }

    std::filesystem::path folder;
    bvd::testing::FakePlatform platform;
    bvd::ExploreScreen explore;
    bvd::FsTree& tree = explore.tree;
    bvd::testing::UiHarness harness;
};

// The explore pane showing a 512 KiB text over 3,500 ideographs, or a Latin one: as prose
// (paragraphs of 300 characters, wrapped by the pane: both fill it) or as short lines of 40.
enum class Shape { Prose, ShortLines };

struct TextCase {
    TextCase(std::size_t bytes, bool chinese, Shape shape) : explore(platform) {
        std::string text;
        const std::size_t line_chars = shape == Shape::Prose ? 300 : 40;
        const char* const words = "una linea de prueba con palabras de un texto ";
        for (std::size_t i = 0; text.size() < bytes; ++i) {
            if (chinese) {
                text += utf8(0x4E00 + static_cast<char32_t>((i * 7919) % 3500));
            } else {
                text += words[i % 45];
            }
            if (i % line_chars == line_chars - 1) text += '\n';
        }
        while (text.size() > bytes) text.pop_back();
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80) text.pop_back();
        if (!text.empty() && static_cast<unsigned char>(text.back()) >= 0xC0) text.pop_back();
        plain.assign(text.begin(), text.end());
        explore.selected = std::filesystem::path("notas.txt.bvd");
        open();
        harness.frames(WARM_UP_FRAMES, [this] { draw(); });
    }
    void open() { explore.opened = bvd::OpenedContainer{"notas.txt", bvd::make_text_preview(plain), nullptr}; }
    void draw() { explore.show_pane(); }

    std::vector<std::uint8_t> plain;
    bvd::testing::FakePlatform platform;
    bvd::ExploreScreen explore;
    bvd::testing::UiHarness harness;
};

TreeCase* tree_mixed = nullptr;
TreeCase* tree_latin = nullptr;
TextCase* text_chinese = nullptr;
TextCase* text_latin = nullptr;
TextCase* lines_chinese = nullptr;
TextCase* lines_latin = nullptr;
// The rebuilds start their text over: cases of their own, so no timed frame is a text's first one.
TreeCase* rebuild_tree = nullptr;
TextCase* rebuild_text = nullptr;

void tree_frame(benchmark::State& state, TreeCase** which) {
    TreeCase& c = **which;
    c.enter();
    for (auto _ : state) c.harness.frame([&c] { c.draw(); });
}

void text_frame(benchmark::State& state, TextCase** which) {
    TextCase& c = **which;
    for (auto _ : state) c.harness.frame([&c] { c.draw(); });
}

// The first build at start-up: the fixed set of every font.
void first_build(benchmark::State& state, TreeCase** which) {
    ImGui::SetCurrentContext((*which)->harness.context());
    for (auto _ : state) bvd::ui::install_fonts(ImGui::GetIO(), 1.0f);
}

// One rebuild, as between two frames, after a frame of the mixed tree asked for its glyphs.
void rebuild_after_tree(benchmark::State& state, TreeCase** which) {
    TreeCase& c = **which;
    c.enter();
    for (auto _ : state) {
        state.PauseTiming();
        ImGui::SetCurrentContext(c.harness.context());
        bvd::ui::install_fonts(ImGui::GetIO(), 1.0f);
        c.harness.frame([&c] { c.draw(); });  // asks for the rows' glyphs; the next frame would take them
        state.ResumeTiming();
        bvd::ui::refresh_glyphs(ImGui::GetIO());
    }
}

// The same with the Chinese text's 3,500 ideographs.
void rebuild_after_text(benchmark::State& state, TextCase** which) {
    TextCase& c = **which;
    for (auto _ : state) {
        state.PauseTiming();
        ImGui::SetCurrentContext(c.harness.context());
        bvd::ui::install_fonts(ImGui::GetIO(), 1.0f);
        c.open();
        c.harness.frame([&c] { c.draw(); });
        state.ResumeTiming();
        bvd::ui::refresh_glyphs(ImGui::GetIO());
    }
}

void memory_row(const std::string& figure, const bvd::ui::AtlasFigures& with, const bvd::ui::AtlasFigures& fixed,
                double limit) {
    const double mib = 1024.0 * 1024.0;
    const double ratio = static_cast<double>(with.texture_bytes) / static_cast<double>(fixed.texture_bytes);
    std::printf("ROW\t%s\t%.1f MiB (%dx%d, %zu glyphs, %zu on demand)\tfixed set only (%dx%d, %zu glyphs)\t%.1f MiB\t%.2f\t≤ %.1f\t%s\t1\n",
                figure.c_str(), with.texture_bytes / mib, with.width, with.height, with.glyphs, with.on_demand, fixed.width,
                fixed.height, fixed.glyphs, fixed.texture_bytes / mib, ratio, limit, ratio <= limit ? "yes" : "NO");
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bvd::bench::smoke_run();
    const std::filesystem::path folder = bvd::bench::fresh_bench_folder("glyphs");
    const std::filesystem::path start = std::filesystem::current_path();
    int status = 1;
    {
        const std::size_t rows = smoke ? 200 : 1000;
        TreeCase mixed(folder / "mezcla", rows, true);
        TreeCase latin(folder / "latin", rows, false);
        const std::size_t bytes = smoke ? 64 * 1024 : 512 * 1024;
        TextCase chinese(bytes, true, Shape::Prose);
        TextCase plain(bytes, false, Shape::Prose);
        TextCase chinese_lines(bytes, true, Shape::ShortLines);
        TextCase plain_lines(bytes, false, Shape::ShortLines);
        tree_mixed = &mixed;
        tree_latin = &latin;
        text_chinese = &chinese;
        text_latin = &plain;
        lines_chinese = &chinese_lines;
        lines_latin = &plain_lines;
        TreeCase tree_for_rebuild(folder / "mezcla-2", rows, true);
        TextCase text_for_rebuild(bytes, true, Shape::Prose);
        rebuild_tree = &tree_for_rebuild;
        rebuild_text = &text_for_rebuild;

        // Memory: the atlas of the tree's context holds the mixed rows' glyphs; the text's the
        // ideographs; a fresh harness the fixed set.
        bvd::ui::AtlasFigures fixed, with_tree, with_text;
        {
            bvd::testing::UiHarness fresh;
            fixed = bvd::ui::atlas_figures(ImGui::GetIO());
        }
        ImGui::SetCurrentContext(mixed.harness.context());
        with_tree = bvd::ui::atlas_figures(ImGui::GetIO());
        ImGui::SetCurrentContext(chinese.harness.context());
        with_text = bvd::ui::atlas_figures(ImGui::GetIO());

        const int reps = bvd::bench::repetitions(200);
        auto timed = [](int r) {
            return [r](benchmark::internal::Benchmark* b) {
                b->Iterations(1)->Repetitions(r)->UseRealTime()->Unit(benchmark::kMicrosecond);
            };
        };
        timed(reps)(benchmark::RegisterBenchmark("tree_frame_mixed_scripts", tree_frame, &tree_mixed));
        timed(reps)(benchmark::RegisterBenchmark("tree_frame_latin", tree_frame, &tree_latin));
        timed(reps)(benchmark::RegisterBenchmark("text_frame_chinese_512k", text_frame, &text_chinese));
        timed(reps)(benchmark::RegisterBenchmark("text_frame_latin_512k", text_frame, &text_latin));
        timed(reps)(benchmark::RegisterBenchmark("text_frame_chinese_short_lines", text_frame, &lines_chinese));
        timed(reps)(benchmark::RegisterBenchmark("text_frame_latin_short_lines", text_frame, &lines_latin));
        const int build_reps = bvd::bench::repetitions(15);
        timed(build_reps)(benchmark::RegisterBenchmark("atlas_first_build", first_build, &tree_latin));
        timed(build_reps)(benchmark::RegisterBenchmark("atlas_rebuild_mixed_tree", rebuild_after_tree, &rebuild_tree));
        timed(build_reps)(benchmark::RegisterBenchmark("atlas_rebuild_chinese_text", rebuild_after_text, &rebuild_text));

        const std::vector<Comparison> table = {
            {"9. drives tree frame, 1,000 rows in mixed scripts", "tree_frame_mixed_scripts",
             "same screen, 1,000 Latin rows", {"tree_frame_latin"}, Limit::TimeAtMost, 1.5},
            {"9. text preview frame, 512 KiB Chinese prose", "text_frame_chinese_512k",
             "same pane, 512 KiB Latin prose", {"text_frame_latin_512k"}, Limit::TimeAtMost, 1.5},
            // As many characters a line, so the ideographs' three bytes and scattered glyphs show most.
            {"9. text preview frame, 512 KiB Chinese in lines of 40", "text_frame_chinese_short_lines",
             "same pane, 512 KiB Latin in lines of 40", {"text_frame_latin_short_lines"}, Limit::TimeAtMost, 1.5},
            {"9. one atlas rebuild, glyphs of the mixed tree", "atlas_rebuild_mixed_tree",
             "first build at start-up (fixed set)", {"atlas_first_build"}, Limit::TimeAtMost, 2.0},
            {"9. one atlas rebuild, 3,500 ideographs of the text", "atlas_rebuild_chinese_text",
             "first build at start-up (fixed set)", {"atlas_first_build"}, Limit::TimeAtMost, 6.0},
        };
        status = bvd::bench::run_and_report(argc, argv, table);
        memory_row("9. glyph atlas, the mixed tree's glyphs in", with_tree, fixed, 2.0);
        memory_row("9. glyph atlas, the Chinese text's glyphs in", with_text, fixed, 4.0);
    }
    std::filesystem::current_path(start);
    std::filesystem::remove_all(folder);
    return status;
}
