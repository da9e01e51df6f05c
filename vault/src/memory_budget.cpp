// How much memory this process can still take, so that a size read from input is checked before
// anything that large is reserved (on Linux an allocation beyond it often "succeeds" and the
// process is killed later, as the pages are touched).
#include "memory_budget.h"

#include <sys/resource.h>
#include <unistd.h>

#if defined(__APPLE__)
#include <mach/mach.h>
#include <sys/sysctl.h>
#endif

#include <algorithm>
#include <cstdio>
#include <limits>

#include "bvd/vault.h"

namespace bvd {
namespace memory {
namespace {

constexpr std::uint64_t UNKNOWN = std::numeric_limits<std::uint64_t>::max();

std::uint64_t page_size() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

std::uint64_t times(std::uint64_t a, std::uint64_t b) { return b != 0 && a > UNKNOWN / b ? UNKNOWN : a * b; }

std::optional<Limit> limit_of(int resource, std::uint64_t used_pages) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return Limit{static_cast<std::uint64_t>(limit.rlim_cur), times(used_pages, page_size())};
}

#if defined(__APPLE__)
// Free and inactive pages (inactive ones are cache the system gives back at once); the machine's
// whole memory when the counters cannot be had.
void read_apple(Readings& readings) {
    const mach_port_t host = mach_host_self();
    vm_statistics64_data_t vm{};
    mach_msg_type_number_t count = HOST_VM_INFO64_COUNT;
    vm_size_t host_page = 0;
    if (host_statistics64(host, HOST_VM_INFO64, reinterpret_cast<host_info64_t>(&vm), &count) == KERN_SUCCESS &&
        host_page_size(host, &host_page) == KERN_SUCCESS && host_page > 0) {
        readings.mach = MachPages{vm.free_count, vm.inactive_count, static_cast<std::uint64_t>(host_page)};
    }
    mach_port_deallocate(mach_task_self(), host);
    std::uint64_t memsize = 0;
    size_t size = sizeof memsize;
    if (sysctlbyname("hw.memsize", &memsize, &size, nullptr, 0) == 0 && size == sizeof memsize && memsize > 0)
        readings.physical_memory = memsize;
}
#endif

}  // namespace

Readings read_system() {
    Readings readings;
    // What the system has free to use, page cache it can drop included.
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo) != nullptr)
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(meminfo);
        if (found) readings.meminfo_available = times(kib, 1024);
    }
#if defined(__APPLE__)
    read_apple(readings);
#endif
#ifdef _SC_AVPHYS_PAGES
    const long pages = readings.meminfo_available ? 0 : ::sysconf(_SC_AVPHYS_PAGES);
    if (pages > 0) readings.free_pages_bytes = times(static_cast<std::uint64_t>(pages), page_size());
#endif
    // /proc/self/statm: size, resident, shared, text, lib, data (all in pages); none where it is missing.
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data) != 6)
            size = data = 0;
        std::fclose(statm);
    }
    readings.address_space = limit_of(RLIMIT_AS, size);
    readings.data = limit_of(RLIMIT_DATA, data);
    return readings;
}

std::uint64_t available_from(const Readings& readings) {
    std::uint64_t room = UNKNOWN;
    if (readings.meminfo_available) {
        room = *readings.meminfo_available;
    } else if (readings.mach && readings.mach->page_size > 0) {
        const std::uint64_t pages = readings.mach->free > UNKNOWN - readings.mach->inactive
                                        ? UNKNOWN
                                        : readings.mach->free + readings.mach->inactive;
        room = times(pages, readings.mach->page_size);
    } else if (readings.free_pages_bytes) {
        room = *readings.free_pages_bytes;
    } else if (readings.physical_memory) {
        room = *readings.physical_memory;
    }
    for (const auto& limit : {readings.address_space, readings.data}) {
        if (limit) room = std::min(room, limit->allowed > limit->used ? limit->allowed - limit->used : 0);
    }
    return room;
}

}  // namespace memory

std::uint64_t available_memory() { return memory::available_from(memory::read_system()); }

}  // namespace bvd
