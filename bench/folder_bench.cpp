// Opening a protected folder of 100,000 files (index about 15 MB) with the cheapest Argon2 costs,
// plus building its tree, against simdjson parsing the same index text and nothing else.
//
// A folder is opened once per run of the program, into memory that process has never used, so the
// figure is taken in a fresh process each time, and so is simdjson's parse (a fresh parser). The
// same pair repeated inside one process (reused heap, a parser that has parsed before) is shown too.
#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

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

struct Fixture {
    std::filesystem::path root;
    std::filesystem::path self;  // this program, started again for each one-shot measurement
    std::string index;
    simdjson::padded_string padded;
    simdjson::dom::parser warm_parser;
    bvd::test::FolderRecipe recipe;
};

Fixture* fixture = nullptr;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// --- one measurement in this (fresh) process: prints the seconds taken ---------------------------

int one_shot(const std::string& what, const std::filesystem::path& root) {
    double seconds = -1;
    if (what == "open") {
        const bvd::test::FolderRecipe recipe;
        const auto start = Clock::now();
        auto vault = bvd::open_vault(root, bytes_of(recipe.passphrase));
        if (!vault) return 1;
        auto tree = bvd::build_tree(*vault);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (tree.empty()) return 1;
    } else if (what == "simdjson") {
        simdjson::padded_string text;
        if (simdjson::padded_string::load((root / INDEX_TEXT_FILE).string()).get(text) != simdjson::SUCCESS) return 1;
        const auto start = Clock::now();
        simdjson::dom::parser parser;
        simdjson::dom::element doc;
        if (parser.parse(text).get(doc) != simdjson::SUCCESS) return 1;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } else {
        return 2;
    }
    std::printf("%.9f\n", seconds);
    std::fflush(stdout);
    std::_Exit(0);  // dropping a 100,000-file tree is no part of any figure
}

void in_fresh_process(benchmark::State& state, const char* what) {
    const std::string command =
        "'" + fixture->self.string() + "' --one-shot " + what + " '" + fixture->root.string() + "'";
    for (auto _ : state) {
        FILE* child = ::popen(command.c_str(), "r");
        double seconds = -1;
        if (child == nullptr || std::fscanf(child, "%lf", &seconds) != 1) seconds = -1;
        if (child != nullptr && ::pclose(child) != 0) seconds = -1;
        if (seconds < 0) {
            state.SkipWithError("one-shot measurement failed");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

// --- repeated in this process --------------------------------------------------------------------

void open_and_build(benchmark::State& state) {
    for (auto _ : state) {
        auto vault = bvd::open_vault(fixture->root, bytes_of(fixture->recipe.passphrase));
        if (!vault) {
            state.SkipWithError(vault.error().display().c_str());
            break;
        }
        auto tree = bvd::build_tree(*vault);
        // The screen keeps both for the rest of the run: dropping them is not part of opening.
        state.PauseTiming();
        tree = {};
        vault = bvd::fail(bvd::FsError::of(bvd::FsErrorKind::NotFound));
        state.ResumeTiming();
    }
}

void simdjson_parse_warm(benchmark::State& state) {
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (fixture->warm_parser.parse(fixture->padded).get(doc) != simdjson::SUCCESS)
            state.SkipWithError("simdjson rejected the index");
        benchmark::DoNotOptimize(doc);
    }
}

// Parts of the figure, shown in the log to see where the time goes.
void parse_index_only(benchmark::State& state) {
    for (auto _ : state) {
        auto index = bvd::parse_index_file(fixture->index);
        if (!index) state.SkipWithError(index.error().display().c_str());
        benchmark::DoNotOptimize(index);
    }
}

// The same text with one unknown key, which only the strict record reader takes.
void strict_reader_only(benchmark::State& state) {
    const std::string text = "{\"unknown\":0," + fixture->index.substr(1);
    for (auto _ : state) {
        auto index = bvd::parse_index_file(text);
        if (!index) state.SkipWithError(index.error().display().c_str());
        benchmark::DoNotOptimize(index);
    }
}

void build_tree_only(benchmark::State& state) {
    auto vault = bvd::open_vault(fixture->root, bytes_of(fixture->recipe.passphrase));
    for (auto _ : state) {
        auto tree = bvd::build_tree(*vault);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        tree = {};
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--one-shot") return one_shot(argv[2], argv[3]);

    const std::size_t files = bvd::bench::smoke_run() ? 1000 : 100000;
    Fixture f;
    f.self = bvd::bench::this_program();
    f.root = bvd::bench::fresh_bench_folder("folder");
    f.recipe.with_index = false;
    const bvd::KeyBytes key = bvd::test::write_folder(f.root, f.recipe);
    f.index = bvd::bench::index_text(bvd::bench::big_index(files));
    bvd::fixtures::write_file(f.root / "index", bvd::fixtures::sealed_blob(key, bvd::fixtures::bytes_of(f.index)));
    bvd::fixtures::write_file(f.root / INDEX_TEXT_FILE, bvd::fixtures::bytes_of(f.index));
    f.padded = simdjson::padded_string(f.index);
    simdjson::dom::element warm_up;
    if (f.warm_parser.parse(f.padded).get(warm_up) != simdjson::SUCCESS) return 1;
    fixture = &f;
    std::fprintf(stderr, "index: %zu files, %.1f MB of JSON\n", files, static_cast<double>(f.index.size()) / 1e6);

    const int reps = bvd::bench::repetitions(21);
    auto timed = [reps](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    auto manual = [reps](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
    };
    manual(benchmark::RegisterBenchmark("open_vault_build_tree_fresh_process", in_fresh_process, "open"));
    manual(benchmark::RegisterBenchmark("simdjson_parse_fresh_process", in_fresh_process, "simdjson"));
    timed(benchmark::RegisterBenchmark("open_vault_build_tree_repeated", open_and_build));
    timed(benchmark::RegisterBenchmark("simdjson_parse_warm", simdjson_parse_warm));
    timed(benchmark::RegisterBenchmark("detail_parse_index_file", parse_index_only));
    timed(benchmark::RegisterBenchmark("detail_build_tree", build_tree_only));
    benchmark::RegisterBenchmark("detail_strict_reader", strict_reader_only)
        ->Iterations(1)->Repetitions(std::min(reps, 3))->UseRealTime()->Unit(benchmark::kMillisecond);

    const std::vector<Comparison> table = {
        {"4. open_vault (tiny Argon2) + build_tree, 100,000 files, once in a fresh process",
         "open_vault_build_tree_fresh_process", "simdjson DOM parse of the same index text, once in a fresh process",
         {"simdjson_parse_fresh_process"}, Limit::TimeAtMost, 4.0},
        {"4. the same, repeated in one process", "open_vault_build_tree_repeated",
         "simdjson DOM parse with a parser reused from an earlier parse", {"simdjson_parse_warm"},
         Limit::TimeAtMost, 4.0},
    };
    const int status = bvd::bench::run_and_report(argc, argv, table);
    std::filesystem::remove_all(f.root);
    return status;
}
