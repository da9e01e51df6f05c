// bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE] [--quiet]
#include "arguments.h"
#include "commands.h"
#include "interrupt.h"
#include "progress.h"

#include "bvd/vault.h"

#include <sys/stat.h>
#include <unistd.h>

namespace bvd::cli {
namespace {

// The container is opened before either writer is built, so a failed open returns with nothing
// sent to standard output. The plaintext then passes through the counting writer on its way out,
// which feeds the progress line.
Result<std::string, VaultError> decrypt_to_stdout(const std::string& container, std::span<const std::uint8_t> passphrase,
                                                  Progress& progress) {
    auto reader = FileReader::open(container);
    if (!reader) return fail(std::move(reader).error());
    StdoutWriter out;
    CountingWriter counted(out, progress);
    return decrypt_container_to_writer(*reader, passphrase, counted);
}

// The plaintext is about as large as the container (a tag and a few bytes of framing per 64 KiB).
std::uint64_t container_size(const std::string& container) {
    // stat follows links, so a link to a container gives its target's size. A path that cannot be
    // examined, or is not a regular file, such as a pipe, gives 0.
    struct stat st {};
    return ::stat(container.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

int run_decrypt(std::span<char* const> raw_args) {
    const auto args = parse_command_args(raw_args, {.output = true, .quiet = true});
    if (!args || args->operands.size() != 1 || args->operands[0].empty()) return usage_error(DECRYPT_COMMAND);
    const std::string& container = args->operands[0];
    // Standard output is checked as a path to it would be: `>> c.bvd` would append the plaintext
    // to the container itself.
    const bool to_stdout = *args->output == "-";
    if (to_stdout && guard_refuses_descriptor(input_guard(container), STDOUT_FILENO))
        return failure(VaultError::refused(Refusal::OutputIsInput).display());

    auto passphrase = passphrase_for(*args);
    if (!passphrase) return usage_error(DECRYPT_COMMAND);  // no terminal to ask on
    if (!passphrase->ok()) return failure(passphrase->error().display());
    const std::span<const std::uint8_t> secret = passphrase->value().bytes();

    Progress progress(progress_wanted_for(args->quiet, *args->output), container_size(container));
    auto done = to_stdout ? decrypt_to_stdout(container, secret, progress)
                          : decrypt_file_to_path(container, *args->output, secret, progress.counter(), &run_temporaries());
    progress.clear();
    if (!done) return failure(done.error().display());
    return EXIT_OK;
}

}  // namespace

const Command DECRYPT_COMMAND = {"decrypt", "bvd decrypt CONTAINER -o OUTPUT [--passphrase-file FILE] [--quiet]",
                                 "Decrypts a \".bvd\" container into OUTPUT (\"-\": standard output). The output\n"
                                 "appears only once the whole stream has verified.",
                                 run_decrypt};

}  // namespace bvd::cli
