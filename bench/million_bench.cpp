// A protected folder of 1,000,000 files, laid out two ways (all in one folder; 1,000 folders of
// 1,000), opened with the cheapest Argon2 costs and listed whole (every line `bvd ls` prints, one at
// a time; or the window's tree), against simdjson's DOM parse of the same index text. Each
// measurement runs once in a fresh process, as a folder is opened once per run of a program into
// memory that process has never used; the child also reports its peak resident memory, which is
// set against the size of the index text.
#include <simdjson.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

#include <bvd/vault.h>

#include "bench_table.h"
#include "big_container.h"
#include "big_index.h"
#include "folder/folder_tree.h"
#include "support/folder_fixture.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;
using Clock = std::chrono::steady_clock;

constexpr const char* INDEX_TEXT_FILE = "index.json";  // the plain index, beside the store, for simdjson

struct Layout {
    std::string label;  // as shown in the table
    std::string key;    // in the benchmarks' names
    std::filesystem::path root;
    std::size_t index_bytes = 0;
};

std::filesystem::path self_path;
std::vector<Layout>* layouts = nullptr;
std::map<std::string, std::vector<double>> peaks_kib;  // by benchmark name, one per repetition

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

long peak_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
#if defined(__APPLE__)
    return usage.ru_maxrss / 1024;  // bytes there (getrusage(2)), KiB on Linux
#else
    return usage.ru_maxrss;
#endif
}

// --- one measurement in this (fresh) process: prints the seconds taken and the peak KiB ----------

int one_shot(const std::string& what, const std::filesystem::path& root) {
    double seconds = -1;
    std::size_t seen = 0;
    if (what == "ls" || what == "window") {
        const bvd::test::FolderRecipe recipe;
        const auto start = Clock::now();
        auto vault = bvd::open_vault(root, bytes_of(recipe.passphrase));
        if (!vault) return 1;
        if (what == "ls") {
            bvd::for_each_tree_line(*vault, [&seen](std::string_view line) { seen += line.size(); });
        } else {
            const bvd::TreeFolder tree = bvd::build_tree(*vault);
            seen = tree.folders.size() + tree.files.size();
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } else if (what == "simdjson") {
        simdjson::padded_string text;
        if (simdjson::padded_string::load((root / INDEX_TEXT_FILE).string()).get(text) != simdjson::SUCCESS) return 1;
        const auto start = Clock::now();
        simdjson::dom::parser parser;
        simdjson::dom::element doc;
        if (parser.parse(text).get(doc) != simdjson::SUCCESS) return 1;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        seen = 1;
    } else {
        return 2;
    }
    if (seen == 0) return 1;
    std::printf("%.9f %ld\n", seconds, peak_kib());
    std::fflush(stdout);
    std::_Exit(0);  // dropping a million-node tree is no part of any figure
}

void in_fresh_process(benchmark::State& state, std::string what, std::filesystem::path root, std::string name) {
    const std::string command = "'" + self_path.string() + "' --one-shot " + what + " '" + root.string() + "'";
    for (auto _ : state) {
        FILE* child = ::popen(command.c_str(), "r");
        double seconds = -1;
        long kib = -1;
        if (child == nullptr || std::fscanf(child, "%lf %ld", &seconds, &kib) != 2) seconds = -1;
        if (child != nullptr && ::pclose(child) != 0) seconds = -1;
        if (seconds < 0) {
            state.SkipWithError("one-shot measurement failed");
            break;
        }
        state.SetIterationTime(seconds);
        peaks_kib[name].push_back(static_cast<double>(kib));
    }
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Peak memory rows, printed like the timed ones: the peak against the index text's size.
void print_memory_row(const std::string& figure, const std::string& name, const Layout& layout, double limit) {
    const auto found = peaks_kib.find(name);
    if (found == peaks_kib.end()) return;
    const double peak_mib = median(found->second) / 1024;
    const double index_mib = static_cast<double>(layout.index_bytes) / (1024.0 * 1024.0);
    const double ratio = peak_mib / index_mib;
    char limit_text[32] = "—";
    if (limit > 0) std::snprintf(limit_text, sizeof limit_text, "≤ %.2f", limit);
    std::printf("ROW\t%s\t%.0f MiB\tsize of the index text\t%.0f MiB\t%.2f\t%s\t%s\t%zu\n", figure.c_str(), peak_mib,
                index_mib, ratio, limit_text, limit <= 0 ? "(reference)" : (ratio <= limit ? "yes" : "NO"),
                found->second.size());
}

Layout make_layout(std::string label, std::string key, const bvd::IndexFile& index) {
    Layout layout{std::move(label), key, bvd::bench::fresh_bench_folder("million-" + key), 0};
    bvd::test::FolderRecipe recipe;
    recipe.with_index = false;
    const bvd::KeyBytes key_bytes = bvd::test::write_folder(layout.root, recipe);
    const std::string text = bvd::bench::index_text(index);
    layout.index_bytes = text.size();
    bvd::fixtures::write_file(layout.root / "index", bvd::fixtures::sealed_blob(key_bytes, bvd::fixtures::bytes_of(text)));
    bvd::fixtures::write_file(layout.root / INDEX_TEXT_FILE, bvd::fixtures::bytes_of(text));
    std::fprintf(stderr, "%s: %.1f MB of JSON\n", layout.label.c_str(), static_cast<double>(text.size()) / 1e6);
    return layout;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one-shot") return one_shot(argv[2], argv[3]);

    const bool smoke = bvd::bench::smoke_run();
    self_path = bvd::bench::this_program();
    std::vector<Layout> all;
    all.push_back(make_layout(smoke ? "10,000 files in one folder" : "1,000,000 files in one folder", "flat",
                              bvd::bench::big_index(smoke ? 10000 : 1000000)));
    all.push_back(make_layout(smoke ? "10 folders of 1,000 files" : "1,000 folders of 1,000 files", "nested",
                              bvd::bench::big_nested_index(smoke ? 10 : 1000, 1000)));
    layouts = &all;

    const int reps = bvd::bench::repetitions(5);
    std::vector<Comparison> table;
    for (const Layout& l : all) {
        for (const char* what : {"ls", "window", "simdjson"}) {
            const std::string name = std::string(what) + "_" + l.key;
            benchmark::RegisterBenchmark(name.c_str(), in_fresh_process, what, l.root, name)
                ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
        }
        table.push_back({"6. open_vault (tiny Argon2) + every tree line, " + l.label, "ls_" + l.key,
                         "simdjson DOM parse of the same index text", {"simdjson_" + l.key}, Limit::TimeAtMost, 1.0});
        table.push_back({"6. the window's opening: open_vault + build_tree, " + l.label, "window_" + l.key,
                         "open_vault + every tree line, same store", {"ls_" + l.key}, Limit::TimeAtMost, 1.2});
    }
    const int status = bvd::bench::run_and_report(argc, argv, table);
    for (const Layout& l : all) {
        print_memory_row("6. open_vault + every tree line, " + l.label + ": peak memory", "ls_" + l.key, l, 1.5);
        print_memory_row("6. open_vault + build_tree, " + l.label + ": peak memory", "window_" + l.key, l, 1.5);
        print_memory_row("6. (reference) simdjson DOM parse, " + l.label + ": peak memory", "simdjson_" + l.key, l, 0);
    }
    std::fflush(stdout);
    for (const Layout& l : all) std::filesystem::remove_all(l.root);
    return status;
}
