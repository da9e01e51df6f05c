// `bvd export` of a protected folder of 100,000 files holding 1 GiB against `bvd decrypt` of the
// same bytes as one container (decrypt_file_to_path), both as the program a user runs: the rate
// of the whole folder must reach 0.8 of the single file's. Sizes: BVD_EXPORT_FILES and
// BVD_EXPORT_BYTES (defaults 100,000 and 1 GiB). The peak memory of the export is measured by
// bench/run-all (`export_memory_row`); `--make-store DIR` writes the store alone for that.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include <bvd/vault.h>

#include "bench_table.h"
#include "big_container.h"
#include "support/folder_fixture.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;
using bvd::bench::setting;
namespace fs = std::filesystem;

constexpr std::uint64_t FILES_PER_FOLDER = 1000;

// What main() prepares once and both benchmarks read; `bytes` is the plaintext total, the same for
// the store and the container.
struct Fixture {
    fs::path folder;
    fs::path store;
    fs::path container;
    fs::path passphrase;
    fs::path bvd;
    std::uint64_t bytes = 0;
};

// Benchmark functions receive only their State, so they reach the fixture through this. It points
// at a local of main(), which sets it before the run and outlives it.
Fixture* fixture = nullptr;

// Folders of 1,000 files each, the bytes spread evenly; each blob written as it is made.
void write_store(const fs::path& root, std::uint64_t files, std::uint64_t bytes) {
    bvd::test::FolderRecipe recipe;
    recipe.passphrase = std::string(bvd::bench::BENCH_PASSPHRASE);
    // Rounded up, so a partly filled folder counts too: 100,000 files need 100 folders, 1,001 need
    // 2.
    const std::uint64_t folders = (files + FILES_PER_FOLDER - 1) / FILES_PER_FOLDER;
    // 1 is the root, the parent given to each folder below. Files continue the numbering after the
    // folders: with 100 folders they start at 102.
    std::uint64_t ino = 2;
    std::vector<std::uint64_t> folder_inos;
    for (std::uint64_t f = 0; f < folders; ++f) {
        folder_inos.push_back(ino);
        recipe.nodes.push_back(bvd::test::folder_node(ino++, 1, "carpeta " + std::to_string(f)));
    }
    std::vector<std::pair<std::uint64_t, std::uint64_t>> sizes;  // ino, size
    for (std::uint64_t i = 0; i < files; ++i) {
        // The first `bytes % files` files take one byte more, so the sizes add up exactly. With
        // the defaults, 41,824 files get 10,738 bytes and the others 10,737.
        const std::uint64_t size = bytes / files + (i < bytes % files ? 1 : 0);
        auto node = bvd::test::file_node(ino, folder_inos[i / FILES_PER_FOLDER], "archivo " + std::to_string(i) + ".bin", {});
        // The node is made with empty content, so its real size is set by hand and its blob is
        // left to the second loop.
        node.size = size;
        node.write_blob = false;
        recipe.nodes.push_back(std::move(node));
        sizes.emplace_back(ino++, size);
    }
    // The key is known only once the folder is written, which is why the blobs need a second pass
    // over `sizes`.
    const bvd::KeyBytes key = bvd::test::write_folder(root, recipe);
    fs::create_directories(root / "blobs");
    // One byte above the rounded-down share, enough for the larger of the two sizes. Each file's
    // content is a prefix of this pattern.
    const auto pattern = bvd::fixtures::pattern(static_cast<std::size_t>(bytes / files + 1), 5);
    for (const auto& [node_ino, size] : sizes) {
        // The nonce prefix is derived from the file's own ino, so the pairs in `sizes` must keep
        // the numbers given to the nodes.
        const auto stream = bvd::fixtures::chunk_stream(key, bvd::test::node_prefix(node_ino),
                                                        std::span(pattern).first(static_cast<std::size_t>(size)));
        std::ofstream out(root / "blobs" / ("b" + std::to_string(node_ino)), std::ios::binary);
        out.write(reinterpret_cast<const char*>(stream.data()), static_cast<std::streamsize>(stream.size()));
    }
}

void run_or_fail(benchmark::State& state, const std::string& command) {
    // Zero means the command ran and succeeded. Any other status marks the run as an error and
    // puts the command in the message.
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

void export_store(benchmark::State& state) {
    const fs::path out = fixture->folder / "exported";
    for (auto _ : state) {
        run_or_fail(state, quoted(fixture->bvd) + " export " + quoted(fixture->store) + " -o " + quoted(out) +
                               " --quiet --passphrase-file " + quoted(fixture->passphrase));
        // Removing the output is not timed, and it gives the next repetition the same start as the
        // first: no output there yet.
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    // Plaintext bytes, not the encrypted size, so the log's rates for the two commands can be
    // compared. The table's ratio uses the times alone.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->bytes));
}

void decrypt_container(benchmark::State& state) {
    const fs::path out = fixture->folder / "decrypted.bin";
    for (auto _ : state) {
        run_or_fail(state, quoted(fixture->bvd) + " decrypt " + quoted(fixture->container) + " -o " + quoted(out) +
                               " --quiet --passphrase-file " + quoted(fixture->passphrase));
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->bytes));
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t files = setting("BVD_EXPORT_FILES", 100'000, 200);
    const std::uint64_t bytes = setting("BVD_EXPORT_BYTES", 1ull << 30, 2u << 20);
    // Handled before any bench folder is made, so this mode leaves nothing behind but the store in
    // the given directory.
    if (argc == 3 && std::string(argv[1]) == "--make-store") {
        write_store(argv[2], files, bytes);
        return 0;
    }
    Fixture f;
    f.folder = bvd::bench::fresh_bench_folder("export");
    f.store = f.folder / "store";
    f.container = f.folder / "same-bytes.bvd";
    f.passphrase = f.folder / "passphrase";
    f.bytes = bytes;
    f.bvd = fs::path(BVD_CLI_PATH);
    write_store(f.store, files, bytes);
    bvd::bench::write_container(f.container, bytes, bvd::fixtures::CHEAP_KDF);
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // command reads it.
    std::ofstream(f.passphrase) << bvd::bench::BENCH_PASSPHRASE;
    fixture = &f;

    const int reps = bvd::bench::repetitions(5);
    auto timed = [reps](benchmark::internal::Benchmark* b) {
        // One command per repetition, on wall-clock time: the work happens in a child process,
        // which this process's own CPU time does not cover.
        b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    // The names registered here must match those in the table below, or the comparison is reported
    // as missing.
    timed(benchmark::RegisterBenchmark("bvd_export", export_store));
    timed(benchmark::RegisterBenchmark("bvd_decrypt_same_bytes", decrypt_container));
    const std::string size = std::to_string(files) + " files, " + std::to_string(bytes >> 20) + " MiB";
    // Both sides handle the same number of bytes, so the ratio of rates is the inverse ratio of
    // times: 0.80 lets the export take up to 1.25 times as long as the decryption.
    const std::vector<Comparison> table = {
        {"7. bvd export, " + size + " (rate)", "bvd_export",
         "bvd decrypt (decrypt_file_to_path) of the same bytes as one container", {"bvd_decrypt_same_bytes"},
         Limit::RateAtLeast, 0.80},
    };
    const int status = bvd::bench::run_and_report(argc, argv, table);
    // Only after the run, since each repetition reads the store, the container and the passphrase
    // file again.
    fs::remove_all(f.folder);
    return status;
}
