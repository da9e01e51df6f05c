// Which file a write really replaces, and whether the guard keeps it: the checks every writer of
// the library makes on the folder it really writes into.
#pragma once

#include "bvd/vault.h"

#include <string_view>
#include <sys/stat.h>

namespace bvd {

FileId file_id(const struct stat& st);

// An existing destination with every link followed, the last one included; else the destination's
// folder resolved and its name (a link to nothing is itself what gets replaced).
std::filesystem::path output_target(const std::filesystem::path& destination);

// Where a write to a path really goes: the folder opened, the name inside it, and what is there
// now (`entry`, lstat; `exists` false when nothing). With `follow_last` a link at the destination
// is followed (its target is what a replacing write replaces); without, it is the entry itself.
struct ResolvedOutput {
    OutputFolder folder;
    std::string name;
    bool exists = false;
    struct stat entry {};
};
// 0 or an errno.
int resolve_output(const std::filesystem::path& destination, bool follow_last, ResolvedOutput& out);
// What is at `name` in `folder` now (lstat); 0, or an errno (ENOENT: nothing).
int look_at(const OutputFolder& folder, const std::string& name, struct stat& entry);

// True when writing `name` inside the folder `folder` (with `entry` there, or nothing) would touch
// what the guard keeps.
bool guard_refuses_entry(const OutputGuard& guard, FileId folder, std::string_view name, const struct stat* entry);

}  // namespace bvd
