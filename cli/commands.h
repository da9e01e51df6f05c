// The subcommands of `bvd`. Each takes the arguments after its own name and returns the exit
// status: 0 success, 1 failure ("bvd: " and the reason on standard error), 2 usage error.
#pragma once

#include <span>
#include <string_view>

namespace bvd::cli {

inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

struct Command {
    std::string_view name;
    std::string_view usage;  // the whole line, starting with "bvd "
    std::string_view help;   // what `bvd COMMAND --help` prints below the usage line
    int (*run)(std::span<char* const> args);
};

// Prints "usage: " + the command's usage line on standard error and returns EXIT_USAGE.
int usage_error(const Command& command);
// Prints "bvd: " + text on standard error and returns EXIT_FAILED.
int failure(std::string_view text);

extern const Command DECRYPT_COMMAND;
extern const Command LS_COMMAND;
extern const Command EXTRACT_COMMAND;
extern const Command EXPORT_COMMAND;
extern const Command VERIFY_COMMAND;
extern const Command INFO_COMMAND;

}  // namespace bvd::cli
