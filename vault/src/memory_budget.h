// The figures available_memory() is made of, read apart from the rule that combines them, so the
// rule is tested with any machine's figures on any machine.
#pragma once

#include <cstdint>
#include <optional>

namespace bvd::memory {

// One of the process's own limits (getrlimit) and how much of it is in use, in bytes.
struct Limit {
    std::uint64_t allowed = 0;
    std::uint64_t used = 0;
};

// Apple's virtual-memory counters (host_statistics64, HOST_VM_INFO64), in pages of `page_size`.
struct MachPages {
    std::uint64_t free = 0;
    std::uint64_t inactive = 0;  // cache the system hands out again on demand
    std::uint64_t page_size = 0;
};

// What a system says; each figure is absent where that system has no such figure or the read failed.
struct Readings {
    std::optional<std::uint64_t> meminfo_available;  // Linux: MemAvailable of /proc/meminfo (bytes)
    std::optional<MachPages> mach;                   // Apple
    std::optional<std::uint64_t> free_pages_bytes;   // sysconf(_SC_AVPHYS_PAGES) × page size
    std::optional<std::uint64_t> physical_memory;    // Apple: hw.memsize, when the counters fail
    std::optional<Limit> address_space;              // RLIMIT_AS against the process's size
    std::optional<Limit> data;                       // RLIMIT_DATA against its data segment
};

// This machine's figures, now.
Readings read_system();

// The smaller of what the system has to give (the first figure it has, in the order of the fields
// above) and what each limit leaves; the largest value when nothing is known.
std::uint64_t available_from(const Readings& readings);

}  // namespace bvd::memory
