// The four commands that unlock a protected folder (ls, extract, export, verify) do it one way:
// for each way an unlock fails, each exits with the same status and the same one line, writes
// nothing, and prints nothing on standard output.
#include "cli_expect.h"

#include <filesystem>

namespace bvd {
namespace {

using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;
namespace fs = std::filesystem;

struct Unlocking {
    const char* name;
    const char* usage;
    // The command line for FOLDER, with anything it writes under OUT.
    std::vector<std::string> (*line)(const std::string& folder, const fs::path& out);
};

const Unlocking COMMANDS[] = {
    {"ls", "usage: bvd ls FOLDER [--passphrase-file FILE]\n",
     [](const std::string& folder, const fs::path&) { return std::vector<std::string>{BVD, "ls", folder}; }},
    {"extract", "usage: bvd extract FOLDER PATH -o OUTPUT [--passphrase-file FILE] [--quiet]\n",
     [](const std::string& folder, const fs::path& out) {
         return std::vector<std::string>{BVD, "extract", folder, "a.txt", "-o", (out / "a.txt").string(), "--quiet"};
     }},
    {"export", "usage: bvd export FOLDER -o DIR [--passphrase-file FILE] [--quiet]\n",
     [](const std::string& folder, const fs::path& out) {
         return std::vector<std::string>{BVD, "export", folder, "-o", (out / "tree").string(), "--quiet"};
     }},
    {"verify", "usage: bvd verify PATH [--passphrase-file FILE] [--quiet]\n",
     [](const std::string& folder, const fs::path&) { return std::vector<std::string>{BVD, "verify", folder, "--quiet"}; }},
};

// Runs every command on `folder` with `extra` options; each must exit `status` with `err` exactly.
void expect_all(const std::string& folder, const std::vector<std::string>& extra, int status,
                const std::function<std::string(const Unlocking&)>& err) {
    for (const Unlocking& command : COMMANDS) {
        SCOPED_TRACE(command.name);
        TempDir out;
        auto argv = command.line(folder, out.path());
        argv.insert(argv.end(), extra.begin(), extra.end());
        const auto r = run(argv);
        EXPECT_EQ(r.exit_code, status);
        EXPECT_EQ(r.err, err(command));
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_TRUE(out.entries().empty()) << "nothing is written when the folder does not open";
    }
}

TEST(UnlockingCommands, EveryOpenFailureIsTheSameLineForAllFour) {
    int seen = 0;
    for (const auto& e : cli_test::manifest_entries("vault")) {
        const nlohmann::json& expect = e.at("expect");
        if (!expect.contains("open_error")) continue;
        const fs::path folder = VECTORS / e.at("dir").get<std::string>();
        if (!fs::is_directory(folder)) continue;  // verify takes anything else for a container
        SCOPED_TRACE(e.at("dir").get<std::string>());
        ++seen;
        TempDir dir;
        write_file(dir / "pass", cli_test::passphrase_of(e));
        const std::string line = "bvd: " + expect.at("open_error").get<std::string>() + "\n";
        expect_all(folder.string(), {"--passphrase-file", (dir / "pass").string()}, 1,
                   [&](const Unlocking&) { return line; });
    }
    EXPECT_GE(seen, 3) << "the vectors hold folders that do not open";
}

TEST(UnlockingCommands, APassphraseThatCannotBeHadIsTheSameForAllFour) {
    const std::string folder = (VECTORS / "vaults/top").string();
    TempDir dir;
    fs::create_directory(dir / "a-folder");
    // A passphrase file that is missing, or a folder: the system's reason, once.
    expect_all(folder, {"--passphrase-file", (dir / "absent").string()}, 1,
               [](const Unlocking&) { return std::string("bvd: io error: No such file or directory\n"); });
    expect_all(folder, {"--passphrase-file", (dir / "a-folder").string()}, 1,
               [](const Unlocking&) { return std::string("bvd: io error: Is a directory\n"); });
    // None given and no terminal to ask on: each command's own usage line.
    expect_all(folder, {}, 2, [](const Unlocking& command) { return std::string(command.usage); });
}

}  // namespace
}  // namespace bvd
