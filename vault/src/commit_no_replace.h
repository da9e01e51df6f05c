// Putting a finished temporary file in place inside its folder's descriptor: replacing what is
// there (Replace::Allowed) or never replacing anything, whatever the filesystem can do.
#pragma once

#include "safe_write_state.h"

#include <string>

namespace bvd {

// Gives the unnamed file behind `fd` the name `name` inside `dir_fd`; never replaces. A file can
// be named this way only once. False with errno set.
bool link_unnamed(int fd, int dir_fd, const char* name);

// A hidden name beside `destination_name`, new on each call.
std::string temporary_name(const std::string& destination_name);

// Syncs (with `sync`; else the caller has synced the content and syncs the folder after),
// and puts the file in place. On failure the caller discards the state.
Result<void, VaultError> commit_file(SafeFileWriter::State& s, bool sync);

}  // namespace bvd
