/*
 * Runs the registered benchmarks and turns their times into the table's "ROW" lines. A console
 * reporter prints to standard error while it stores each successful run's time under the
 * benchmark's name. Once the run is over, medians are taken from that store, and each comparison
 * with all its measurements becomes one ratio on standard output, so log and table never mix. The
 * repetition count is needed earlier, when a program registers its benchmarks. Failed or missing
 * benchmarks show in the returned status.
 */
#include "bench_table.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace bvd::bench {
namespace {

// Shows Google Benchmark's usual lines on standard error and keeps every repetition's time.
class CollectingReporter final : public benchmark::ConsoleReporter {
public:
    bool ReportContext(const Context& context) override { return ConsoleReporter::ReportContext(context); }

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Aggregates such as the mean and the deviation arrive through this same call and
            // would otherwise count as extra samples.
            if (run.run_type != Run::RT_Iteration) continue;
            // The bare name, without suffixes such as "/iterations:1", so that it matches the
            // names in a Comparison.
            const std::string name = run.run_name.function_name;
            if (run.error_occurred) {
                failed.push_back(name + ": " + run.error_message);
                continue;
            }
            // The accumulated time covers all iterations of a run: 3 s over 2 iterations is kept
            // as 1.5 s.
            const double iterations = run.iterations > 0 ? static_cast<double>(run.iterations) : 1.0;
            seconds[name].push_back(run.real_accumulated_time / iterations);
        }
    }

    // An entry is created only together with its first time, so median() is never handed an empty
    // list.
    std::map<std::string, std::vector<double>> seconds;
    std::vector<std::string> failed;
};

// Needs at least one value. An even count gives the mean of the middle two: {1, 2, 4, 9} gives 3.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string time_text(double seconds) {
    char text[64];
    if (seconds >= 1.0)
        std::snprintf(text, sizeof text, "%.3g s", seconds);
    else if (seconds >= 1e-3)
        std::snprintf(text, sizeof text, "%.3g ms", seconds * 1e3);
    else
        std::snprintf(text, sizeof text, "%.3g µs", seconds * 1e6);
    return text;
}

}  // namespace

int repetitions(int normal) {
    if (smoke_run()) return 1;
    if (const char* v = std::getenv("BVD_BENCH_REPETITIONS")) {
        // Text that is no number reads as 0 and so leaves `normal` in force.
        const int n = std::atoi(v);
        if (n > normal) return n;  // more, never fewer: the frame figures are medians of 200
    }
    return normal;
}

int run_and_report(int argc, char** argv, const std::vector<Comparison>& comparisons) {
    // Interleaving spreads a burst of load from elsewhere over all benchmarks alike.
    std::vector<char*> args(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string plain = "--benchmark_color=false";
    // Placed right after the program's name, so the same flags given on the command line are read
    // later and win.
    args.insert(args.begin() + 1, {interleave.data(), plain.data()});
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    CollectingReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    for (const auto& f : reporter.failed) std::cerr << "failed: " << f << "\n";
    bool complete = reporter.failed.empty();
    for (const Comparison& c : comparisons) {
        auto figure = reporter.seconds.find(c.figure_benchmark);
        double reference = 0;
        bool have_all = figure != reporter.seconds.end();
        std::size_t runs = have_all ? figure->second.size() : 0;
        for (const auto& name : c.reference_benchmarks) {
            auto r = reporter.seconds.find(name);
            if (r == reporter.seconds.end()) {
                have_all = false;
                break;
            }
            reference += median(r->second);
            // The row reports the smallest number of samples behind any of its medians.
            runs = std::min(runs, r->second.size());
        }
        if (!have_all) {
            std::cerr << "missing a measurement for: " << c.figure << "\n";
            complete = false;
            continue;
        }
        const double figure_time = median(figure->second);
        // Both kinds come from times: 10 s against a reference of 9 s is 1.11 as a time and 0.90
        // as a rate.
        const double ratio = c.kind == Limit::TimeAtMost ? figure_time / reference : reference / figure_time;
        const bool met = c.kind == Limit::TimeAtMost ? ratio <= c.limit : ratio >= c.limit;
        char ratio_text[32], limit_text[32];
        std::snprintf(ratio_text, sizeof ratio_text, "%.2f", ratio);
        std::snprintf(limit_text, sizeof limit_text, "%s %.2f", c.kind == Limit::TimeAtMost ? "≤" : "≥", c.limit);
        std::printf("ROW\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%zu\n", c.figure.c_str(), time_text(figure_time).c_str(),
                    c.reference.c_str(), time_text(reference).c_str(), ratio_text, limit_text, met ? "yes" : "NO",
                    runs);
    }
    std::fflush(stdout);
    // A missed limit shows only as "NO" in its row and leaves the status at 0.
    return complete ? 0 : 1;
}

std::filesystem::path this_program() {
#if defined(__APPLE__)
    // No /proc there: dyld(3) names the executable, asked again with the size it needs.
    std::uint32_t size = 0;
    _NSGetExecutablePath(nullptr, &size);
    std::string path(size, '\0');
    if (_NSGetExecutablePath(path.data(), &size) != 0) return {};
    // The reported size counts the terminating null, which must not stay in the path.
    path.resize(path.find('\0'));
    return std::filesystem::weakly_canonical(path);
#else
    return std::filesystem::read_symlink("/proc/self/exe");
#endif
}

}  // namespace bvd::bench
