// The one updating line on standard error while a long command works: bytes done of the total,
// the rate, the time left and, for commands over many files, files done. Only on a terminal and
// without --quiet; at most a few updates a second; erased before any other line is printed and
// when the work ends.
#pragma once

#include "bvd/vault.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace bvd::cli {

// "12.5 MiB": bytes in B, KiB, MiB, GiB or TiB with one decimal (whole bytes under 1 KiB).
std::string size_text(std::uint64_t bytes);

// The line's text. `files_total` 0 leaves out the file count; a rate of 0 leaves out the rate and
// the time left.
std::string progress_text(std::uint64_t done, std::uint64_t total, double bytes_per_second, std::uint64_t files_done,
                          std::uint64_t files_total);

// The line cut to fit `columns` (0: not known, left whole) without touching the last column.
// The line is ASCII: a byte is a column.
std::string fit_to_width(std::string line, std::size_t columns);

// True when a progress line belongs on standard error: a terminal and no --quiet.
bool progress_wanted(bool quiet);
// The same for a command writing to `output` ("-": standard output): never while the output is
// shown on that very terminal, whatever name reaches it (`-o -`, /dev/stdout, /dev/tty, its
// device), since the line would be drawn inside the output and its erasing would take the
// output's last line when that has no newline. On another terminal the line stays where it is.
bool progress_wanted_for(bool quiet, const std::string& output);

class Progress {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr auto INTERVAL = std::chrono::milliseconds(250);

    // Draws nothing at all unless `shown`.
    Progress(bool shown, std::uint64_t total_bytes, std::uint64_t total_files = 0);
    ~Progress();
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    void add_bytes(std::uint64_t n);
    void file_done();
    // Erases the line (if drawn), so that a message can be printed in its place.
    void clear();
    // For the library's operations: counts the bytes they report.
    ProgressFn counter();

private:
    void maybe_draw();

    bool shown_;
    std::uint64_t total_bytes_;
    std::uint64_t total_files_;
    std::uint64_t done_bytes_ = 0;
    std::uint64_t done_files_ = 0;
    Clock::time_point start_;
    Clock::time_point last_draw_;
    bool drawn_ = false;
};

}  // namespace bvd::cli
