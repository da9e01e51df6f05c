// Opening a protected folder of 100,000 files (index about 15 MB) with the cheapest Argon2 costs,
// plus building its tree, against simdjson parsing the same index text and nothing else.
#include <simdjson.h>

#include <bvd/vault.h>

#include "bench_table.h"
#include "big_container.h"
#include "big_index.h"
#include "folder/vault_tree.h"
#include "support/folder_fixture.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;

struct Fixture {
    std::filesystem::path root;
    std::string index;
    bvd::test::FolderSpec spec;
};

Fixture* fixture = nullptr;

std::span<const std::uint8_t> passphrase() {
    return {reinterpret_cast<const std::uint8_t*>(fixture->spec.passphrase.data()), fixture->spec.passphrase.size()};
}

void open_and_build(benchmark::State& state) {
    for (auto _ : state) {
        auto vault = bvd::open_vault(fixture->root, passphrase());
        if (!vault) {
            state.SkipWithError(vault.error().display().c_str());
            break;
        }
        auto tree = bvd::build_tree(*vault, bvd::ROOT_INO);
        // The screen keeps both for the rest of the run: dropping them is not part of opening.
        state.PauseTiming();
        tree.clear();
        vault = bvd::fail(bvd::FsError::of(bvd::FsErrorKind::NotFound));
        state.ResumeTiming();
    }
}

void simdjson_parse(benchmark::State& state) {
    const simdjson::padded_string text(fixture->index);
    simdjson::dom::parser parser;  // reused, as simdjson is meant to be used
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(text).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson rejected the index");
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
    auto vault = bvd::open_vault(fixture->root, passphrase());
    for (auto _ : state) {
        auto tree = bvd::build_tree(*vault, bvd::ROOT_INO);
        benchmark::DoNotOptimize(tree);
        state.PauseTiming();
        tree.clear();
        state.ResumeTiming();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t files = bvd::bench::smoke_run() ? 1000 : 100000;
    Fixture f;
    f.root = bvd::bench::fresh_bench_folder("folder");
    f.spec.with_index = false;
    const bvd::KeyBytes key = bvd::test::write_folder(f.root, f.spec);
    f.index = bvd::bench::index_text(bvd::bench::big_index(files));
    bvd::fixtures::write_file(f.root / "index", bvd::fixtures::sealed_blob(key, bvd::fixtures::bytes_of(f.index)));
    fixture = &f;
    std::fprintf(stderr, "index: %zu files, %.1f MB of JSON\n", files, static_cast<double>(f.index.size()) / 1e6);

    const int reps = bvd::bench::repetitions(21);
    auto timed = [reps](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    timed(benchmark::RegisterBenchmark("open_vault_build_tree", open_and_build));
    timed(benchmark::RegisterBenchmark("simdjson_parse", simdjson_parse));
    timed(benchmark::RegisterBenchmark("detail_parse_index_file", parse_index_only));
    timed(benchmark::RegisterBenchmark("detail_build_tree", build_tree_only));
    benchmark::RegisterBenchmark("detail_strict_reader", strict_reader_only)
        ->Iterations(1)->Repetitions(std::min(reps, 3))->UseRealTime()->Unit(benchmark::kMillisecond);

    const std::vector<Comparison> table = {
        {"4. open_vault (tiny Argon2) + build_tree, 100,000 files", "open_vault_build_tree",
         "simdjson DOM parse of the same index text", {"simdjson_parse"}, Limit::TimeAtMost, 4.0},
    };
    const int status = bvd::bench::run_and_report(argc, argv, table);
    std::filesystem::remove_all(f.root);
    return status;
}
