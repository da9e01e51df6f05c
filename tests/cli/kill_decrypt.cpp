// Nothing lost when `bvd decrypt` is killed outright (SIGKILL: no handler, no cleanup) in the middle
// of a large decryption: no file appears under the output name, a file already there keeps its old
// bytes, and the plaintext written so far leaves no trace (the run writes to a file with no name).
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <thread>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;

constexpr std::string_view PASS = "clave larga";
constexpr std::uint64_t PLAIN_SIZE = 200ull * 1024 * 1024;
constexpr std::uint64_t KILL_AFTER = 4ull * 1024 * 1024;  // bytes of plaintext already on disk

std::uint8_t plain_byte(std::uint64_t offset) {
    return static_cast<std::uint8_t>((offset * 2654435761u) >> 11 ^ offset >> 16);
}

// Written chunk by chunk, so the 200 MB never sit in memory at once.
void write_large_container(const fs::path& path) {
    const KeyBytes key = test_key(5);
    const NoncePrefix prefix{1, 1, 2, 3, 5, 8, 13, 21};
    const std::string header = file_header_json({passphrase_slot(key, PASS)}, base64(prefix), "grande.bin");
    std::ofstream out(path, std::ios::binary);
    const Bytes head = container(header, {});
    out.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    Bytes piece(CHUNK_PLAINTEXT_MAX);
    std::uint32_t counter = 0;
    for (std::uint64_t offset = 0; offset <= PLAIN_SIZE; offset += CHUNK_PLAINTEXT_MAX, ++counter) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK_PLAINTEXT_MAX, PLAIN_SIZE - offset));
        for (std::size_t i = 0; i < n; ++i) piece[i] = plain_byte(offset + i);
        const Bytes body = chunk(key, prefix, counter, n < CHUNK_PLAINTEXT_MAX, std::span(piece).first(n));
        out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    }
    ASSERT_TRUE(out.good());
}

// Bytes the process has written so far (/proc/PID/io), whatever file they went to.
std::uint64_t bytes_written_by(pid_t pid) {
    std::ifstream io("/proc/" + std::to_string(pid) + "/io");
    std::string key;
    std::uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// A file in `dir` other than the ones named: what a run writes beside its output.
std::optional<fs::path> stray_file(const fs::path& dir, const std::vector<fs::path>& known) {
    std::optional<fs::path> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (std::find(known.begin(), known.end(), entry.path()) != known.end()) continue;
        found = entry.path();
    }
    return found;
}

struct KillCase {
    const char* what;
    std::optional<Bytes> existing_output;
};

TEST(KillDecrypt, SigkillMidwayLeavesNoOutputAndKeepsAnOldOne) {
#if !defined(__linux__)
    GTEST_SKIP() << "finds \"midway\" through /proc/PID/io (Linux)";
#endif
    TempDir tmp;
    const fs::path input = tmp / "grande.bvd";
    const fs::path pass_file = tmp / "pw";
    write_large_container(input);
    write_file(pass_file, bytes_of(PASS));

    const KillCase cases[] = {
        {"no output file before", std::nullopt},
        {"an output file already there", bytes_of("los bytes de antes, intactos\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path out_dir = tmp / (c.existing_output ? "with" : "without");
        fs::create_directory(out_dir);
        const fs::path output = out_dir / "salida.bin";
        if (c.existing_output) write_file(output, *c.existing_output);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execl(BVD_CLI_PATH, "bvd", "decrypt", input.c_str(), "-o", output.c_str(), "--passphrase-file",
                    pass_file.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }

        // Wait until the run has written real plaintext, then kill it.
        bool finished_first = false;
        for (;;) {
            int status = 0;
            if (::waitpid(child, &status, WNOHANG) == child) {
                finished_first = true;
                break;
            }
            if (bytes_written_by(child) >= KILL_AFTER) break;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ASSERT_FALSE(finished_first) << "the decryption ended before it could be killed";
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        if (c.existing_output) {
            EXPECT_EQ(read_file(output), *c.existing_output);
        } else {
            EXPECT_FALSE(fs::exists(output));
        }
        // The run wrote into a file with no name: killed, it leaves nothing at all behind.
        const auto stray = stray_file(out_dir, {output});
        EXPECT_FALSE(stray) << *stray << " was left behind";
    }

    // The same program, left to finish, writes the whole file.
    const fs::path output = tmp / "completa.bin";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::execl(BVD_CLI_PATH, "bvd", "decrypt", input.c_str(), "-o", output.c_str(), "--passphrase-file",
                pass_file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(fs::file_size(output), PLAIN_SIZE);
}

}  // namespace
}  // namespace bvd
