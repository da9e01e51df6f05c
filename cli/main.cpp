// `bvd`: the command-line companion. Dispatches to one subcommand per file.
#include "arguments.h"
#include "commands.h"
#include "interrupt.h"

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
    &DECRYPT_COMMAND, &LS_COMMAND, &EXTRACT_COMMAND, &EXPORT_COMMAND, &VERIFY_COMMAND, &INFO_COMMAND,
};

void print_usages(FILE* to) {
    for (const Command* c : COMMANDS) std::fprintf(to, "  %.*s\n", static_cast<int>(c->usage.size()), c->usage.data());
}

int general_usage() {
    std::fputs("usage:\n", stderr);
    print_usages(stderr);
    return EXIT_USAGE;
}

int general_help() {
    std::fputs("bvd " BVD_VERSION ": reads Brimvolder \".bvd\" containers and protected folders.\n\nusage:\n", stdout);
    print_usages(stdout);
    std::fputs("  bvd COMMAND --help\n  bvd --version\n\n"
               "The passphrase is the exact bytes of FILE, or typed at the \"Contrase\xc3\xb1" "a: \" prompt. On a terminal,\n"
               "decrypt, extract, export and verify keep a progress line on standard error (--quiet: none).\n"
               "Exit status: 0 success, 1 failure (\"bvd: \" and the reason on standard error), 2 usage error.\n",
               stdout);
    return EXIT_OK;
}

int command_help(const Command& c) {
    std::printf("usage: %.*s\n\n%.*s\n", static_cast<int>(c.usage.size()), c.usage.data(), static_cast<int>(c.help.size()),
                c.help.data());
    return EXIT_OK;
}

}  // namespace
}  // namespace bvd::cli

int main(int argc, char** argv) {
    using namespace bvd::cli;
    if (argc < 2) return general_usage();
    const std::string_view name = argv[1];
    if (name == "--help" && argc == 2) return general_help();
    if (name == "--version" && argc == 2) {
        std::puts("bvd " BVD_VERSION);
        return EXIT_OK;
    }
    const std::span<char* const> rest(argv + 2, static_cast<std::size_t>(argc - 2));
    remove_temporaries_on_signals();
    for (const Command* c : COMMANDS) {
        if (c->name != name) continue;
        if (asks_for_help(rest)) return command_help(*c);
        // The library returns its failures as values; this catches what a command's own work may
        // still throw (memory running short while it builds its output), so it too ends as one line.
        try {
            return c->run(rest);
        } catch (const std::bad_alloc&) {
            return failure(std::strerror(ENOMEM));
        } catch (const std::exception& ex) {
            return failure(ex.what());
        }
    }
    return general_usage();
}
