#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace bvd::platform {

// Asks the file manager to show `path` selected. A child process with an argument list, never a
// shell; not waited for; any failure passes silently.
void reveal_in_finder(const std::filesystem::path& path);

// "file://" and the absolute path with every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded.
std::string file_uri(const std::filesystem::path& path);

// The commands tried in turn until one succeeds. Linux: the file manager's ShowItems request
// through gdbus, then through dbus-send, then opening the containing folder with xdg-open.
std::vector<std::vector<std::string>> reveal_commands(const std::filesystem::path& path);

// Finder's way (macOS): `open -R PATH`, the path one argument exactly as stored.
std::vector<std::string> finder_reveal_command(const std::filesystem::path& path);

// Starts `command` (program name first, searched on PATH, no shell) and returns whether it started;
// the exit is collected on a detached thread, never by the caller.
bool start_unwaited(const std::vector<std::string>& command);

}  // namespace bvd::platform
