// How much memory this process can still take, so that a size read from input is checked before
// anything that large is reserved (on Linux an allocation beyond it often "succeeds" and the
// process is killed later, as the pages are touched).
#include "bvd/vault.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace bvd {
namespace {

constexpr std::uint64_t UNKNOWN = std::numeric_limits<std::uint64_t>::max();

std::uint64_t page_size() {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

// What the system has free to use, page cache it can drop included.
std::uint64_t system_room() {
    if (std::FILE* meminfo = std::fopen("/proc/meminfo", "re")) {
        char line[256];
        unsigned long long kib = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, meminfo) != nullptr)
            found = std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1;
        std::fclose(meminfo);
        if (found) return static_cast<std::uint64_t>(kib) * 1024;
    }
#ifdef _SC_AVPHYS_PAGES
    const long pages = ::sysconf(_SC_AVPHYS_PAGES);
    if (pages > 0) return static_cast<std::uint64_t>(pages) * page_size();
#endif
    return UNKNOWN;
}

// What one of the process's own limits leaves, given how much of it is in use (pages).
std::uint64_t limit_room(int resource, std::uint64_t used_pages) {
    struct rlimit limit {};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return UNKNOWN;
    const std::uint64_t used = used_pages * page_size();
    return limit.rlim_cur > used ? limit.rlim_cur - used : 0;
}

}  // namespace

std::uint64_t available_memory() {
    std::uint64_t room = system_room();
    // /proc/self/statm: size, resident, shared, text, lib, data (all in pages).
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data) != 6)
            size = data = 0;
        std::fclose(statm);
    }
    room = std::min(room, limit_room(RLIMIT_AS, size));
    room = std::min(room, limit_room(RLIMIT_DATA, data));
    return room;
}

}  // namespace bvd
