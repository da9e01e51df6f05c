/*
 * Each helper prints one line and returns the matching exit status; `%.*s` is needed because a
 * string_view may lack a terminating null.
 */
#include "commands.h"

#include <cstdio>

namespace bvd::cli {

int usage_error(const Command& command) {
    std::fprintf(stderr, "usage: %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
    return EXIT_USAGE;
}

int failure(std::string_view text) {
    std::fprintf(stderr, "bvd: %.*s\n", static_cast<int>(text.size()), text.data());
    return EXIT_FAILED;
}

}  // namespace bvd::cli
