#include "progress.h"

#include <cinttypes>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace bvd::cli {

std::string size_text(std::uint64_t bytes) {
    static constexpr const char* UNITS[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024) return std::to_string(bytes) + " B";
    double value = static_cast<double>(bytes) / 1024;
    // TiB is the last unit, so 2^50 bytes print as "1024.0 TiB".
    std::size_t unit = 0;
    // 1023.96 KiB would print as "1024.0 KiB": move up before rounding reaches the next unit.
    while (value >= 1023.95 && unit + 1 < std::size(UNITS)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
    return text;
}

std::string progress_text(std::uint64_t done, std::uint64_t total, double bytes_per_second, std::uint64_t files_done,
                          std::uint64_t files_total) {
    std::string line = size_text(done) + " of " + size_text(total);
    if (bytes_per_second > 0) {
        char text[64];
        std::snprintf(text, sizeof text, ", %.1f MiB/s", bytes_per_second / (1024.0 * 1024.0));
        line += text;
        // More bytes than the announced total count as nothing left; the unsigned subtraction
        // would otherwise wrap.
        const double left = done >= total ? 0 : static_cast<double>(total - done) / bytes_per_second;
        // Rounding up keeps the last fraction of a second at 0:00:01, and the cap of 99:59:59 also
        // keeps the cast in range at tiny rates.
        const auto seconds = static_cast<std::uint64_t>(std::min(std::ceil(left), 359999.0));  // under 100 hours
        std::snprintf(text, sizeof text, ", %" PRIu64 ":%02" PRIu64 ":%02" PRIu64 " left", seconds / 3600,
                      seconds / 60 % 60, seconds % 60);
        line += text;
    }
    if (files_total > 0) line += ", " + std::to_string(files_done) + " of " + std::to_string(files_total) + " files";
    return line;
}

namespace {

// True when both descriptors are one terminal: the output shown there would have the line drawn
// inside it. The same device is the same terminal; so are two descriptors that are each the
// controlling terminal (tcgetsid answers only for that one), which /dev/tty reaches under a
// device number of its own.
bool same_terminal(int a, int b) {
    struct stat sa {}, sb {};
    if (::isatty(a) != 1 || ::isatty(b) != 1) return false;
    if (::fstat(a, &sa) != 0 || ::fstat(b, &sb) != 0) return false;
    if (sa.st_rdev == sb.st_rdev) return true;
    return ::tcgetsid(a) != -1 && ::tcgetsid(b) != -1;
}

// True when writing to `output` shows on the terminal standard error is on: /dev/stdout,
// /dev/tty, /dev/fd/2 or that terminal's own device. Opened as the writer would open it next,
// never becoming the controlling terminal.
bool output_on_stderr_terminal(const std::string& output) {
    struct stat st {};
    if (::stat(output.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    int fd;
    do {
        fd = ::open(output.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return false;
    const bool same = same_terminal(fd, STDERR_FILENO);
    ::close(fd);
    return same;
}

// The terminal's width in columns; 0 when it does not say.
std::size_t terminal_columns() {
    struct winsize size {};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

}  // namespace

std::string fit_to_width(std::string line, std::size_t columns) {
    // The last column is left free: a terminal that wraps there would move the cursor down a row.
    if (columns > 0 && line.size() >= columns) line.resize(columns - 1);
    return line;
}

bool progress_wanted(bool quiet) { return !quiet && ::isatty(STDERR_FILENO) == 1; }

bool progress_wanted_for(bool quiet, const std::string& output) {
    if (!progress_wanted(quiet)) return false;
    if (output == "-") return !same_terminal(STDOUT_FILENO, STDERR_FILENO);
    return !output_on_stderr_terminal(output);
}

Progress::Progress(bool shown, std::uint64_t total_bytes, std::uint64_t total_files)
    : shown_(shown),
      total_bytes_(total_bytes),
      total_files_(total_files),
      start_(Clock::now()),
      last_draw_(start_ - INTERVAL) {}  // the first piece of work shows the line at once

// Erases the line on early returns too.
Progress::~Progress() { clear(); }

void Progress::add_bytes(std::uint64_t n) {
    done_bytes_ += n;
    maybe_draw();
}

void Progress::file_done() {
    ++done_files_;
    maybe_draw();
}

void Progress::clear() {
    if (!drawn_) return;
    std::fputs("\r\x1b[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

// The callback holds `this`, so it must not outlive the object.
ProgressFn Progress::counter() {
    return [this](std::uint64_t n) { add_bytes(n); };
}

void Progress::maybe_draw() {
    if (!shown_) return;
    const auto now = Clock::now();
    if (now - last_draw_ < INTERVAL) return;
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? static_cast<double>(done_bytes_) / seconds : 0;
    // Cut to the terminal's width, asked at each draw (it may be resized): a wrapped line could not
    // be erased from its start.
    const std::string text =
        fit_to_width(progress_text(done_bytes_, total_bytes_, rate, done_files_, total_files_), terminal_columns());
    // Back to the line's start, the new text, and whatever the older text left on its right erased.
    std::fprintf(stderr, "\r%s\x1b[K", text.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace bvd::cli
