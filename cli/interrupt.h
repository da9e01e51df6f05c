// What a signal that ends `bvd` leaves behind: nothing. The named temporary files of this run (on
// filesystems that cannot make unnamed ones: FAT, exFAT, macOS) are registered here; SIGINT,
// SIGTERM and SIGHUP remove them and end the run with 128 + the signal's number (130, 143, 129).
// The library keeps no registry of its own (no globals there): this process-wide one is the
// command's, as the window has its own.
#pragma once

#include "bvd/output_folder.h"

namespace bvd::cli {

// This run's registry, for every writer the commands make.
TemporaryNames& run_temporaries();

// Installs the handlers; once, before any command runs.
void remove_temporaries_on_signals();

}  // namespace bvd::cli
