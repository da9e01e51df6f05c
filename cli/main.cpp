// `bvd`: the command-line companion. Dispatches to one subcommand per file.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace bvd::cli {
namespace {

// One line per subcommand.
const Command* const COMMANDS[] = {
    &DECRYPT_COMMAND,
    &LS_COMMAND,
    &EXTRACT_COMMAND,
};

int general_usage() {
    std::fputs("usage:\n", stderr);
    for (const Command* c : COMMANDS) std::fprintf(stderr, "  %.*s\n", static_cast<int>(c->usage.size()), c->usage.data());
    return EXIT_USAGE;
}

}  // namespace

int usage_error(const Command& command) {
    std::fprintf(stderr, "usage: %.*s\n", static_cast<int>(command.usage.size()), command.usage.data());
    return EXIT_USAGE;
}

int failure(std::string_view text) {
    std::fprintf(stderr, "bvd: %.*s\n", static_cast<int>(text.size()), text.data());
    return EXIT_FAILED;
}

}  // namespace bvd::cli

int main(int argc, char** argv) {
    using namespace bvd::cli;
    if (argc < 2) return general_usage();
    const std::string_view name = argv[1];
    for (const Command* c : COMMANDS) {
        if (c->name != name) continue;
        // The library returns its failures as values; this catches what a command's own work may
        // still throw (memory running short while it builds its output), so it too ends as one line.
        try {
            return c->run(std::span<char* const>(argv + 2, static_cast<std::size_t>(argc - 2)));
        } catch (const std::bad_alloc&) {
            return failure(std::strerror(ENOMEM));
        } catch (const std::exception& ex) {
            return failure(ex.what());
        }
    }
    return general_usage();
}
