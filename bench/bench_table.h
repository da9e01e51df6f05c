// Each figure is measured as a ratio against a reference timed in the same run: the machine is
// shared and noisy, so an absolute time means little. Repetitions of every benchmark are
// interleaved in random order and compared by their medians. Every bench program ends by
// printing one "ROW" line per comparison, which bench/run-all gathers into one table.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace bvd::bench {

enum class Limit {
    TimeAtMost,  // figure time / reference time must stay at or under the limit
    RateAtLeast  // figure rate / reference rate (reference time / figure time) must reach the limit
};

struct Comparison {
    std::string figure;                   // what is measured, as shown in the table
    std::string figure_benchmark;         // the benchmark's name
    std::string reference;                // what it is measured against
    std::vector<std::string> reference_benchmarks;  // their medians are added up
    Limit kind = Limit::TimeAtMost;
    double limit = 1.0;
};

// BVD_BENCH_SMOKE=1: tiny sizes and one repetition, only to show the programs still work.
inline bool smoke_run() {
    const char* v = std::getenv("BVD_BENCH_SMOKE");
    return v != nullptr && std::string(v) == "1";
}

// A size the run can be told with the environment variable `name`; `smoke` in a smoke run.
inline std::uint64_t setting(const char* name, std::uint64_t normal, std::uint64_t smoke) {
    if (smoke_run()) return smoke;
    const char* v = std::getenv(name);
    return v ? std::strtoull(v, nullptr, 10) : normal;
}

// Repetitions of each benchmark: `normal`, or BVD_BENCH_REPETITIONS where that is more; one in a
// smoke run.
int repetitions(int normal);

// This program's own file, to start it again as a fresh process.
std::filesystem::path this_program();

// Runs every registered benchmark (interleaved repetitions, wall-clock time), then prints the
// comparisons. Returns the process exit status: 0 when every benchmark ran.
int run_and_report(int argc, char** argv, const std::vector<Comparison>& comparisons);

}  // namespace bvd::bench
