// Explorar's "Abrir" on a 1 GiB text container (4 MiB in a smoke run), driven as the window does
// (the screen, headless frames): the time from the click to the first frame that shows the text,
// against the time the library takes to unlock and decrypt the chunks that text comes from; and the
// memory the whole open takes (until every chunk has verified) above what the process held before
// the click, against 64 MiB and the preview.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "bench_table.h"
#include "big_container.h"
#include "browse/explore_screen.h"
#include "support/fixture_writer.h"
#include "support/ui/fake_platform.h"
#include "support/ui/harness.h"

namespace {

using bvd::bench::Comparison;
using bvd::bench::Limit;
using Clock = std::chrono::steady_clock;

std::filesystem::path container;

// Resident memory of this process, and its peak since the last reset, in KiB.
long status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string k;
    long value = 0;
    std::string unit;
    while (status >> k) {
        if (k == key) {
            status >> value >> unit;
            return value;
        }
        status.ignore(1 << 16, '\n');
    }
    return -1;
}
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// The reference: the library alone opens the container (header, the cheap Argon2, nonce prefix) and
// decrypts the first TEXT_PREVIEW_LIMIT bytes of plaintext, as the preview needs them.
class StopAfter final : public bvd::ByteWriter {
public:
    explicit StopAfter(std::uint64_t limit) : left_(limit) {}
    bvd::Result<void, bvd::VaultError> write(std::span<const std::uint8_t> bytes) override {
        if (bytes.size() >= left_) return bvd::fail(bvd::VaultError::io("enough"));
        left_ -= bytes.size();
        return {};
    }
    bvd::Result<void, bvd::VaultError> flush() override { return {}; }

private:
    std::uint64_t left_;
};

void library_prefix(benchmark::State& state) {
    for (auto _ : state) {
        const auto start = Clock::now();
        auto reader = bvd::FileReader::open(container);
        auto opened = bvd::open_container(*reader, bvd::fixtures::bytes_of(bvd::bench::BENCH_PASSPHRASE));
        StopAfter stop(bvd::TEXT_PREVIEW_LIMIT);
        (void)bvd::decrypt_stream_to_writer(opened->key, opened->prefix, *reader, stop);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

struct Pane {
    bvd::testing::FakePlatform platform;
    bvd::ExploreScreen explore{platform};
    bvd::testing::UiHarness harness;
    void draw() { explore.show_pane(); }
    void ready() {
        explore.pick_container(container);
        explore.passphrase.assign(bvd::bench::BENCH_PASSPHRASE);
        harness.frames(3, [this] { draw(); });
    }
};

void click_to_first_text(benchmark::State& state) {
    for (auto _ : state) {
        Pane pane;
        pane.ready();
        const auto start = Clock::now();
        pane.explore.open_selected();
        while (!(pane.explore.opened && pane.explore.opened->preview.text())) pane.harness.frame([&] { pane.draw(); });
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        pane.explore.cancel_task();  // the rest is not what is timed
    }
}

// The same up to the moment the screen holds the preview, no frame drawn: what the first frame's
// layout of the text adds is the difference.
void click_to_preview_held(benchmark::State& state) {
    for (auto _ : state) {
        Pane pane;
        pane.ready();
        const auto start = Clock::now();
        pane.explore.open_selected();
        while (!(pane.explore.opened && pane.explore.opened->preview.text())) pane.explore.take_outcomes();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        pane.explore.cancel_task();
    }
}

// Peak memory above the baseline over one whole open, in KiB, measured once.
long whole_open_kib() {
    Pane pane;
    pane.ready();
    const long baseline = status_kib("VmRSS:");
    reset_peak();
    pane.explore.open_selected();
    while (pane.explore.busy()) {
        pane.harness.frame([&] { pane.draw(); });
        ::usleep(2000);
    }
    const long peak = status_kib("VmHWM:");
    if (!pane.explore.opened || !pane.explore.opened->key) std::fprintf(stderr, "the open failed: %s\n", pane.explore.status.message.c_str());
    return peak - baseline;
}

}  // namespace

int main(int argc, char** argv) {
    const bool smoke = bvd::bench::smoke_run();
    const std::uint64_t size = smoke ? (4ull << 20) : (1ull << 30);
    const auto folder = bvd::bench::fresh_bench_folder("explore");
    container = folder / "grande.bvd";
    bvd::bench::write_text_container(container, size, bvd::fixtures::CHEAP_KDF);

    const long extra_kib = whole_open_kib();

    const int reps = bvd::bench::repetitions(15);
    benchmark::RegisterBenchmark("explore_click_to_text", click_to_first_text)
        ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("explore_click_to_preview_held", click_to_preview_held)
        ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("library_open_prefix", library_prefix)
        ->Iterations(1)->Repetitions(reps)->UseManualTime()->Unit(benchmark::kMillisecond);
    const std::vector<Comparison> table = {
        {std::string("7. Explorar \"Abrir\", ") + (smoke ? "4 MiB" : "1 GiB") + " text: click to the first text shown",
         "explore_click_to_text", "open_container + decrypting the 512 KiB shown, library alone",
         {"library_open_prefix"}, Limit::TimeAtMost, 2.0},
        {"7. the same, up to the preview held by the screen (no frame drawn)", "explore_click_to_preview_held",
         "open_container + decrypting the 512 KiB shown, library alone", {"library_open_prefix"}, Limit::TimeAtMost, 2.0},
    };
    const int status = bvd::bench::run_and_report(argc, argv, table);

    const double limit_mib = 64.0 + static_cast<double>(bvd::TEXT_PREVIEW_LIMIT) / (1024 * 1024);
    const double extra_mib = static_cast<double>(extra_kib) / 1024;
    std::printf("ROW\t7. Explorar \"Abrir\", %s text, whole stream verified: peak memory above the baseline\t%.1f MiB\t"
                "64 MiB + the 512 KiB preview\t%.1f MiB\t%.2f\t≤ 1.00\t%s\t1\n",
                smoke ? "4 MiB" : "1 GiB", extra_mib, limit_mib, extra_mib / limit_mib,
                extra_mib <= limit_mib ? "yes" : "NO");
    std::fflush(stdout);
    std::filesystem::remove_all(folder);
    return status;
}
