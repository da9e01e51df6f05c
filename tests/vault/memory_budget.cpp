// The memory rule over figures a system might report: which figure counts on each system, the
// process's limits, and the figures no system should give (overflow, zero page size).
#include <gtest/gtest.h>

#include <limits>

#include "bvd/vault.h"
#include "memory_budget.h"

// Each row names only the figures it has; the others stay absent on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace bvd {
namespace {

using memory::Limit;
using memory::MachPages;
using memory::Readings;

// Stands for two results in the table below: no figure is known, and a sum or product that would
// not fit in 64 bits.
constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t MiB = 1024 * 1024;
constexpr std::uint64_t GiB = 1024 * MiB;

// The expected value is the smallest of the system's figure and what each limit leaves, allowed
// minus used and never below zero. In the data limit row the system offers 2^20 pages of 16384
// bytes, 16 GiB, the address space leaves 4 GiB and the data limit 512 - 128 = 384 MiB, so 384 MiB
// is expected.
TEST(MemoryBudget, EachSystemsFigureThenTheProcessLimits) {
    struct Case {
        const char* what;
        // A figure left out is absent, which differs from a figure of zero.
        Readings readings;
        std::uint64_t expected;
    };
    // The two overflow rows use numbers whose wrapped results would be plainly small: MAX / 2 +
    // MAX / 2 + 10 wraps to 8 pages, and 2^62 pages of 2^14 bytes make 2^76, which wraps to 0.
    const Case cases[] = {
        {"nothing known", {}, MAX},
        {"Linux: MemAvailable", {.meminfo_available = 8 * GiB}, 8 * GiB},
        {"Linux: MemAvailable wins over the free-page count",
         {.meminfo_available = 8 * GiB, .free_pages_bytes = 1 * GiB}, 8 * GiB},
        {"free pages alone (no /proc)", {.free_pages_bytes = 3 * GiB}, 3 * GiB},
        {"Apple: free + inactive pages of 16 KiB",
         {.mach = MachPages{.free = 1000, .inactive = 3000, .page_size = 16384}, .physical_memory = 16 * GiB},
         4000ull * 16384},
        {"Apple: inactive pages count (cache the system gives back)",
         {.mach = MachPages{.free = 0, .inactive = 65536, .page_size = 4096}}, 256 * MiB},
        {"Apple: counters without a page size fall back to hw.memsize",
         {.mach = MachPages{.free = 1000, .inactive = 1000, .page_size = 0}, .physical_memory = 16 * GiB}, 16 * GiB},
        {"Apple: no counters, hw.memsize", {.physical_memory = 16 * GiB}, 16 * GiB},
        {"Apple: counters past 64 bits saturate, never wrap",
         {.mach = MachPages{.free = MAX / 2, .inactive = MAX / 2 + 10, .page_size = 16384}}, MAX},
        {"Apple: page count times page size past 64 bits saturates",
         {.mach = MachPages{.free = 1ull << 62, .inactive = 0, .page_size = 16384}}, MAX},
        {"address-space limit leaves less than the system",
         {.meminfo_available = 8 * GiB, .address_space = Limit{.allowed = 1 * GiB, .used = 256 * MiB}}, 768 * MiB},
        {"data limit smaller than the address-space one",
         {.mach = MachPages{.free = 1 << 20, .inactive = 0, .page_size = 16384},
          .address_space = Limit{.allowed = 4 * GiB, .used = 0},
          .data = Limit{.allowed = 512 * MiB, .used = 128 * MiB}},
         384 * MiB},
        {"a limit already used up leaves nothing",
         {.meminfo_available = 8 * GiB, .address_space = Limit{.allowed = 1 * GiB, .used = 2 * GiB}}, 0},
        {"a limit alone, system unknown", {.data = Limit{.allowed = 100 * MiB, .used = 1 * MiB}}, 99 * MiB},
        {"the system's figure smaller than the limits",
         {.physical_memory = 2 * GiB, .address_space = Limit{.allowed = 64 * GiB, .used = 1 * GiB}}, 2 * GiB},
    };
    // The readings are passed in, so the Linux and Apple rows run on either system.
    for (const Case& c : cases) EXPECT_EQ(memory::available_from(c.readings), c.expected) << c.what;
}

TEST(MemoryBudget, ThisMachineReportsItsOwnFigure) {
    const Readings here = memory::read_system();
#if defined(__linux__)
    // Must stop the test when absent, because the value is dereferenced below.
    ASSERT_TRUE(here.meminfo_available.has_value());
    EXPECT_FALSE(here.mach.has_value());
    EXPECT_GT(*here.meminfo_available, 0u);
#elif defined(__APPLE__)
    // Either one is enough, since physical memory stands in when the page counters are missing.
    EXPECT_TRUE(here.mach.has_value() || here.physical_memory.has_value());
    EXPECT_FALSE(here.meminfo_available.has_value());
#endif
    // A known machine never reports "unlimited", and the public door uses the same figures.
    const std::uint64_t room = available_memory();
    // Free memory can change between the two readings, so only bounds are checked, not equality
    // with the figures above.
    EXPECT_LT(room, MAX);
    EXPECT_GT(room, 0u);
}

}  // namespace
}  // namespace bvd
