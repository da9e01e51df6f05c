// Frame time of the two tree screens with a very large folder open, against the same screen with
// 100 entries: the explore view with a folder of 20,000 containers or of 20,000 sub-folders, and
// the protected-folder browser with 100,000 files in one folder; and of the explore pane showing a
// text as long as a preview can be (512 KiB) against one of 1 KiB. Headless frames (the test harness: real ImGui frames,
// no renderer); one frame per repetition, compared by the median of 200.
#include <unistd.h>

#include <fstream>

#include "bench_table.h"
#include "big_container.h"
#include "big_index.h"
#include "browse/explore_screen.h"
#include "folder/folder_screen.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;

constexpr int WARM_UP_FRAMES = 5;

enum class Entries { Containers, Folders };

// The explore screen started in a folder of `count` containers or sub-folders: that folder is the
// first root and the only open one.
struct ExploreCase {
    ExploreCase(const std::filesystem::path& folder, std::size_t count, Entries entries = Entries::Containers)
        : folder(folder), explore(platform) {
        std::filesystem::create_directories(folder);
        for (std::size_t i = 0; i < count; ++i) {
            char name[48];
            if (entries == Entries::Folders) {
                std::snprintf(name, sizeof name, "carpeta-%05zu", i);
                std::filesystem::create_directory(folder / name);
            } else {
                std::snprintf(name, sizeof name, "contenedor-%05zu.bvd", i);
                std::ofstream(folder / name).put('x');
            }
        }
        tree.expanded.insert(bvd::path_key(folder));
        enter();
        // The folder is read off the frame: warm up until its rows are there.
        harness.frames(WARM_UP_FRAMES, [this] { draw(); });
        while (tree.listing_pending()) harness.frame([this] { draw(); });
        harness.frames(WARM_UP_FRAMES, [this] { draw(); });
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

// The protected-folder browser with `count` files in its one folder, all folders open.
struct FolderCase {
    explicit FolderCase(std::size_t count) : screen(platform) {
        screen.vault.emplace();
        if (!bvd::load_index(*screen.vault, bvd::bench::big_index(count))) std::abort();
        screen.tree = bvd::build_tree(*screen.vault);
        harness.frames(WARM_UP_FRAMES, [this] { draw(); });
    }
    void draw() { screen.show_browser(); }

    bvd::testing::FakePlatform platform;
    bvd::FolderScreen screen;
    bvd::testing::UiHarness harness;
};

// The explore pane showing a decrypted text of `bytes` bytes (short lines, as a log or a CSV).
struct TextCase {
    explicit TextCase(std::size_t bytes) : explore(platform) {
        std::string text;
        char line[64];
        for (int i = 0; text.size() < bytes; ++i) {
            std::snprintf(line, sizeof line, "registro %06d: una linea corta de prueba\n", i);
            text += line;
        }
        text.resize(bytes);
        const std::vector<std::uint8_t> plain(text.begin(), text.end());
        explore.selected = std::filesystem::path("notas.txt.bvd");
        explore.opened = bvd::OpenedContainer{"notas.txt", bvd::make_text_preview(plain), nullptr};
        harness.frames(WARM_UP_FRAMES, [this] { draw(); });  // the first frame lays the text out
    }
    void draw() { explore.show_pane(); }

    bvd::testing::FakePlatform platform;
    bvd::ExploreScreen explore;
    bvd::testing::UiHarness harness;
};

ExploreCase* explore_big = nullptr;
ExploreCase* explore_small = nullptr;
ExploreCase* folders_big = nullptr;
ExploreCase* folders_small = nullptr;
FolderCase* folder_big = nullptr;
FolderCase* folder_huge = nullptr;
FolderCase* folder_small = nullptr;
TextCase* text_big = nullptr;
TextCase* text_small = nullptr;

void explore_frame(benchmark::State& state, ExploreCase** which) {
    ExploreCase& c = **which;
    c.enter();  // the working directory is the first root; the other case may have moved it
    for (auto _ : state) c.harness.frame([&c] { c.draw(); });
}

void folder_frame(benchmark::State& state, FolderCase** which) {
    FolderCase& c = **which;
    for (auto _ : state) c.harness.frame([&c] { c.draw(); });
}

void text_frame(benchmark::State& state, TextCase** which) {
    TextCase& c = **which;
    for (auto _ : state) c.harness.frame([&c] { c.draw(); });
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bvd::bench::smoke_run();
    const std::filesystem::path folder = bvd::bench::fresh_bench_folder("frames");
    const std::filesystem::path start = std::filesystem::current_path();
    int status = 1;
    {
        ExploreCase big(folder / "grande", smoke ? 2000 : 20000);
        ExploreCase small(folder / "chica", 100);
        ExploreCase big_folders(folder / "carpetas-grande", smoke ? 2000 : 20000, Entries::Folders);
        ExploreCase small_folders(folder / "carpetas-chica", 100, Entries::Folders);
        FolderCase fbig(smoke ? 10000 : 100000);
        FolderCase fhuge(smoke ? 20000 : 1000000);
        FolderCase fsmall(100);
        TextCase tbig(512 * 1024);
        TextCase tsmall(1024);
        text_big = &tbig;
        text_small = &tsmall;
        explore_big = &big;
        explore_small = &small;
        folders_big = &big_folders;
        folders_small = &small_folders;
        folder_big = &fbig;
        folder_huge = &fhuge;
        folder_small = &fsmall;

        const int reps = bvd::bench::repetitions(200);
        auto timed = [reps](benchmark::internal::Benchmark* b) {
            b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMicrosecond);
        };
        timed(benchmark::RegisterBenchmark("explore_frame_20000", explore_frame, &explore_big));
        timed(benchmark::RegisterBenchmark("explore_frame_100", explore_frame, &explore_small));
        timed(benchmark::RegisterBenchmark("explore_frame_20000_folders", explore_frame, &folders_big));
        timed(benchmark::RegisterBenchmark("explore_frame_100_folders", explore_frame, &folders_small));
        timed(benchmark::RegisterBenchmark("folder_frame_100000", folder_frame, &folder_big));
        timed(benchmark::RegisterBenchmark("folder_frame_1000000", folder_frame, &folder_huge));
        timed(benchmark::RegisterBenchmark("folder_frame_100", folder_frame, &folder_small));
        timed(benchmark::RegisterBenchmark("text_frame_512k", text_frame, &text_big));
        timed(benchmark::RegisterBenchmark("text_frame_1k", text_frame, &text_small));

        const std::vector<Comparison> table = {
            {"5. explore tree frame, open folder of 20,000 containers", "explore_frame_20000",
             "same screen, 100 containers", {"explore_frame_100"}, Limit::TimeAtMost, 3.0},
            {"5. explore tree frame, open folder of 20,000 sub-folders", "explore_frame_20000_folders",
             "same screen, 100 sub-folders", {"explore_frame_100_folders"}, Limit::TimeAtMost, 3.0},
            {"5. protected-folder tree frame, 100,000 files in one folder", "folder_frame_100000",
             "same screen, 100 files", {"folder_frame_100"}, Limit::TimeAtMost, 3.0},
            {"5. explore text preview frame, 512 KiB text", "text_frame_512k",
             "same pane, 1 KiB text", {"text_frame_1k"}, Limit::TimeAtMost, 3.0},
            {"6. protected-folder tree frame, 1,000,000 files in one folder", "folder_frame_1000000",
             "same screen, 100 files", {"folder_frame_100"}, Limit::TimeAtMost, 3.0},
        };
        status = bvd::bench::run_and_report(argc, argv, table);
    }
    std::filesystem::current_path(start);
    std::filesystem::remove_all(folder);
    return status;
}
