// `bvd export` of 20,000 files of 16 KiB against `cp -r` of the same plain tree, both as programs
// a user runs, in the same run: small files are where per-file system calls dominate, so the
// export must take at most 1.2 times the copy. Sizes: BVD_COPY_FILES and BVD_COPY_FILE_BYTES
// (defaults 20,000 and 16,384). `--make DIR` writes the store (DIR/store) and the plain tree
// (DIR/plain) alone, for bench/run-all's system-call count.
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

// Paths and plaintext total shared by both benchmarks. `store` and `plain` hold the same files,
// encrypted and as they are.
struct Fixture {
    fs::path folder, store, plain, passphrase, bvd;
    std::uint64_t bytes = 0;
};
// Set by main() before the benchmarks run; it points at main()'s own local, which stays alive
// until they are done.
Fixture* fixture = nullptr;

void write_bytes(const fs::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The store and the same tree in plain files: folders of 1,000 files each.
void write_trees(const fs::path& store, const fs::path& plain, std::uint64_t files, std::uint64_t size) {
    bvd::test::FolderRecipe recipe;
    recipe.passphrase = std::string(bvd::bench::BENCH_PASSPHRASE);
    const std::uint64_t folders = (files + FILES_PER_FOLDER - 1) / FILES_PER_FOLDER;
    // The root is 1, folders follow from 2 and files come after them: 20,000 files make 20
    // folders, 2 to 21, and the first file is 22.
    std::uint64_t ino = 2;
    std::vector<std::uint64_t> folder_inos;
    for (std::uint64_t f = 0; f < folders; ++f) {
        folder_inos.push_back(ino);
        recipe.nodes.push_back(bvd::test::folder_node(ino++, 1, "carpeta " + std::to_string(f)));
        // The folder gets the same name in the plain tree, so both programs create the same
        // directories.
        fs::create_directories(plain / ("carpeta " + std::to_string(f)));
    }
    // All files share this content, so one buffer serves the whole plain tree and every blob.
    const auto content = bvd::fixtures::pattern(static_cast<std::size_t>(size), 5);
    std::vector<std::uint64_t> file_inos;
    for (std::uint64_t i = 0; i < files; ++i) {
        // The same division picks the folder in both trees: file 1,999 goes to "carpeta 1" here
        // and to the second entry of `folder_inos` there.
        const std::string folder = "carpeta " + std::to_string(i / FILES_PER_FOLDER);
        const std::string name = "archivo " + std::to_string(i) + ".bin";
        auto node = bvd::test::file_node(ino, folder_inos[i / FILES_PER_FOLDER], name, {});
        // The node carries no content, so its size is stated here and its blob is written further
        // down.
        node.size = size;
        node.write_blob = false;
        recipe.nodes.push_back(std::move(node));
        file_inos.push_back(ino++);
        write_bytes(plain / folder / name, content);
    }
    // Returns the key the blobs are encrypted with, so they can only be made after it. The inos
    // kept above then give each blob its name and its nonce prefix.
    const bvd::KeyBytes key = bvd::test::write_folder(store, recipe);
    fs::create_directories(store / "blobs");
    for (const auto node_ino : file_inos)
        write_bytes(store / "blobs" / ("b" + std::to_string(node_ino)),
                    bvd::fixtures::chunk_stream(key, bvd::test::node_prefix(node_ino), content));
}

void run_or_fail(benchmark::State& state, const std::string& command) {
    if (std::system(command.c_str()) != 0) state.SkipWithError(("failed: " + command).c_str());
}

std::string quoted(const fs::path& p) { return "'" + p.string() + "'"; }

// `out` must be the path that `command` creates. It is removed with the clock stopped, because an
// output left over would change the next repetition: `cp -r` onto an existing directory puts the
// copy inside it instead of creating it.
void timed_then_removed(benchmark::State& state, const std::string& command, const fs::path& out) {
    for (auto _ : state) {
        run_or_fail(state, command);
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
    }
    // Counts the files' plaintext for both commands, so the rates in the log have the same base.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fixture->bytes));
}

void export_store(benchmark::State& state) {
    const fs::path out = fixture->folder / "exported";
    timed_then_removed(state,
                       quoted(fixture->bvd) + " export " + quoted(fixture->store) + " -o " + quoted(out) +
                           " --quiet --passphrase-file " + quoted(fixture->passphrase),
                       out);
}

void copy_plain_tree(benchmark::State& state) {
    // Does not exist when the command starts, so `cp -r` creates it as the copy of `plain` itself.
    const fs::path out = fixture->folder / "copied";
    timed_then_removed(state, "cp -r " + quoted(fixture->plain) + " " + quoted(out), out);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t files = setting("BVD_COPY_FILES", 20'000, 200);
    // A smoke run reduces only the number of files; their size stays the same.
    const std::uint64_t size = setting("BVD_COPY_FILE_BYTES", 16'384, 16'384);
    if (argc == 3 && std::string(argv[1]) == "--make") {
        write_trees(fs::path(argv[2]) / "store", fs::path(argv[2]) / "plain", files, size);
        // Comes after write_trees(), which creates the directory this file goes into.
        std::ofstream(fs::path(argv[2]) / "passphrase") << bvd::bench::BENCH_PASSPHRASE;
        return 0;
    }
    Fixture f;
    f.folder = bvd::bench::fresh_bench_folder("export-copy");
    f.store = f.folder / "store";
    f.plain = f.folder / "plain";
    f.passphrase = f.folder / "passphrase";
    // 20,000 files of 16,384 bytes make 327,680,000 bytes.
    f.bytes = files * size;
    f.bvd = fs::path(BVD_CLI_PATH);
    write_trees(f.store, f.plain, files, size);
    // Closed at the end of the statement, so the passphrase is on file before the first export
    // starts.
    std::ofstream(f.passphrase) << bvd::bench::BENCH_PASSPHRASE;
    fixture = &f;

    const int reps = bvd::bench::repetitions(7);
    auto timed = [reps](benchmark::internal::Benchmark* b) {
        // Wall-clock time, as both commands run in child processes; each repetition runs its
        // command once.
        b->Iterations(1)->Repetitions(reps)->UseRealTime()->Unit(benchmark::kMillisecond);
    };
    // Both names appear again in the table, where run_and_report() looks up their times.
    timed(benchmark::RegisterBenchmark("bvd_export_small_files", export_store));
    timed(benchmark::RegisterBenchmark("cp_r_same_plain_tree", copy_plain_tree));
    // Whole KiB, rounded down: 16,384 shows as 16 and 1,500 as 1.
    const std::string what = std::to_string(files) + " files of " + std::to_string(size / 1024) + " KiB";
    // The limit applies to the ratio of the medians: if the copy takes 2.0 s, the export may take
    // up to 2.4 s.
    const std::vector<Comparison> table = {
        {"7b. bvd export, " + what + " (time)", "bvd_export_small_files", "cp -r of the same plain tree",
         {"cp_r_same_plain_tree"}, Limit::TimeAtMost, 1.20},
    };
    const int status = bvd::bench::run_and_report(argc, argv, table);
    // The trees are inputs to every repetition, so they go only once all of them are done.
    fs::remove_all(f.folder);
    return status;
}
