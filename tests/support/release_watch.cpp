// The bookkeeping behind BVD_RELEASE_WATCH_OPERATORS. Outside a watch the operators are plain
// malloc and free. Inside the hooks nothing allocates: the state is fixed-size and static.
#include "support/release_watch.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#else
#define VALGRIND_MAKE_MEM_DEFINED_IF_ADDRESSABLE(address, size) ((void)0)
#endif

namespace bvd::test {
namespace {

constexpr std::size_t MAX_NEEDLES = 8;
constexpr std::size_t MAX_NEEDLE = 64;
constexpr std::size_t TABLE_SIZE = std::size_t{1} << 18;  // open addressing, power of two
constexpr std::size_t MAX_LEAK_SIZES = 32;
// Marks a slot whose block was freed. Lookups must walk past it: if A and B both hash to slot 5, B
// sits in 6, and emptying 5 on A's release would hide B.
void* const TOMBSTONE = reinterpret_cast<void*>(1);

struct Block {
    void* address;
    std::size_t size;
};

struct State {
    bool active = false;
    std::size_t needle_count = 0;
    std::uint8_t needles[MAX_NEEDLES][MAX_NEEDLE];
    std::size_t needle_sizes[MAX_NEEDLES];
    Block table[TABLE_SIZE];
    // Entries live right now; it falls on release, while `released` and `leaked` only grow until
    // the next watch resets them.
    std::size_t tracked = 0;
    std::size_t released = 0;
    std::size_t leaked = 0;
    std::size_t leak_sizes[MAX_LEAK_SIZES];
    std::size_t live_bytes = 0;
    std::size_t peak_bytes = 0;
};

State g_state;
// Per thread, so the hooks on other threads skip the table, which has no lock.
thread_local bool t_watching = false;
// Allocations left before the one that fails; negative when none is to fail.
thread_local long long t_fail_countdown = -1;
thread_local bool t_failed = false;

// The shift by 4 drops address bits that alignment usually leaves zero. Shifting the 64-bit
// product by 46 keeps its top 18 bits, which matches TABLE_SIZE = 1 << 18; change the two
// together.
std::size_t slot_of(void* p) { return (reinterpret_cast<std::uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull >> 46; }

void track(void* p, std::size_t size) {
    // At most 131071 entries are live, so the probe below finds a free slot. Blocks past that are
    // still handed out but go unrecorded and are missing from the counts.
    if (!t_watching || p == nullptr || g_state.tracked + 1 >= TABLE_SIZE / 2) return;
    for (std::size_t i = slot_of(p);; i = (i + 1) & (TABLE_SIZE - 1)) {
        Block& b = g_state.table[i];
        if (b.address == nullptr || b.address == TOMBSTONE) {
            b = {p, size};
            ++g_state.tracked;
            g_state.live_bytes += size;
            g_state.peak_bytes = std::max(g_state.peak_bytes, g_state.live_bytes);
            return;
        }
    }
}

bool holds(const std::uint8_t* block, std::size_t size, const std::uint8_t* needle, std::size_t n) {
    // An empty needle matches nothing, and `needle[0]` is not read for it.
    if (n == 0 || size < n) return false;
    for (std::size_t i = 0; i + n <= size; ++i)
        if (block[i] == needle[0] && std::memcmp(block + i, needle, n) == 0) return true;
    return false;
}

// Called just before `p` is freed.
void inspect(void* p) {
    if (!t_watching || p == nullptr) return;
    for (std::size_t i = slot_of(p);; i = (i + 1) & (TABLE_SIZE - 1)) {
        Block& b = g_state.table[i];
        if (b.address == nullptr) return;  // not allocated under this watch
        if (b.address != p) continue;
        ++g_state.released;
        // Bytes never written (a vector's spare capacity) are about to be freed anyway: let memcheck
        // see the search through them without calling it a use of uninitialised memory.
        VALGRIND_MAKE_MEM_DEFINED_IF_ADDRESSABLE(p, b.size);
        const auto* bytes = static_cast<const std::uint8_t*>(p);
        for (std::size_t k = 0; k < g_state.needle_count; ++k) {
            if (holds(bytes, b.size, g_state.needles[k], g_state.needle_sizes[k])) {
                // Only the first 32 sizes are stored, but the count goes on, so readers must clamp
                // it.
                if (g_state.leaked < MAX_LEAK_SIZES) g_state.leak_sizes[g_state.leaked] = b.size;
                ++g_state.leaked;
                // A block holding several needles counts as one leak.
                break;
            }
        }
        b.address = TOMBSTONE;
        --g_state.tracked;
        g_state.live_bytes -= b.size;
        return;
    }
}

}  // namespace

void* watched_allocate(std::size_t size) noexcept {
    // With a skip of 2 the countdown goes 2, 1, 0: two allocations succeed, the third fails and
    // leaves -1, so later ones succeed again.
    if (t_fail_countdown >= 0 && t_fail_countdown-- == 0) {
        t_failed = true;
        return nullptr;
    }
    // malloc(0) may return null, which operator new would report as out of memory.
    void* p = std::malloc(size == 0 ? 1 : size);
    track(p, size);
    return p;
}

void watched_free(void* p) noexcept {
    // The search reads the block, so it has to come before the free.
    inspect(p);
    std::free(p);
}

ReleaseWatch::ReleaseWatch(const std::vector<std::vector<std::uint8_t>>& needles) {
    std::memset(g_state.table, 0, sizeof g_state.table);
    g_state.tracked = g_state.released = g_state.leaked = 0;
    g_state.live_bytes = g_state.peak_bytes = 0;
    g_state.needle_count = 0;
    for (const auto& needle : needles) {
        if (g_state.needle_count == MAX_NEEDLES) std::abort();
        // A longer needle is cut to its first 64 bytes, and a block holding just those counts as a
        // leak.
        const std::size_t n = std::min(needle.size(), MAX_NEEDLE);
        std::memcpy(g_state.needles[g_state.needle_count], needle.data(), n);
        g_state.needle_sizes[g_state.needle_count++] = n;
    }
    g_state.active = true;
    // Set last, once the table is cleared and the needles are copied.
    t_watching = true;
}

ReleaseWatch::~ReleaseWatch() {
    t_watching = false;
    g_state.active = false;
}

FailingAllocation::FailingAllocation(std::size_t skip) {
    t_failed = false;
    t_fail_countdown = static_cast<long long>(skip);
}

// Disarms a failure that was never reached; `t_failed` keeps its value until the next
// construction.
FailingAllocation::~FailingAllocation() { t_fail_countdown = -1; }

bool FailingAllocation::happened() const { return t_failed; }

std::size_t ReleaseWatch::released() const { return g_state.released; }
std::size_t ReleaseWatch::leaked() const { return g_state.leaked; }
std::size_t ReleaseWatch::peak_bytes() const { return g_state.peak_bytes; }
std::vector<std::size_t> ReleaseWatch::leaked_sizes() const {
    // Pauses the watch so that the returned vector's own storage is not recorded and cannot alter
    // the counts or the peak.
    const bool was = t_watching;
    t_watching = false;
    std::vector<std::size_t> sizes(g_state.leak_sizes, g_state.leak_sizes + std::min(g_state.leaked, MAX_LEAK_SIZES));
    t_watching = was;
    return sizes;
}

}  // namespace bvd::test
