// `bvd info` (no passphrase, text and JSON), and `--help`, `COMMAND --help`, `--version`.
#include "cli_expect.h"

#include <sys/stat.h>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using test_process::run;
using cli_test::BVD;
using cli_test::VECTORS;

TEST(InfoCommand, AContainerHeaderAsTextAndJson) {
    const std::string path = (VECTORS / "containers/ok_export_id_string.bvd").string();
    const auto text = run({BVD, "info", path});
    ASSERT_EQ(text.exit_code, 0) << text.err;
    EXPECT_TRUE(text.err.empty());
    // `rfind(text, 0) == 0` is a starts-with test. The prefix stops right after "export id: ", so
    // the id itself is not pinned, only the lines before it and their order.
    EXPECT_EQ(text.out.rfind("container, format version 2\noriginal name: doc.txt\nexport id: ", 0), 0u) << text.out;
    EXPECT_NE(text.out.find("1 key slot\n  1. passphrase, Argon2id memory 64 KiB, 1 passes, 1 lanes, salt 16 bytes\n"),
              std::string::npos)
        << text.out;

    // `--json` comes before the path here and after it in the last run of this test, so both
    // orders have to be accepted.
    const auto r = run({BVD, "info", "--json", path});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto info = nlohmann::json::parse(r.out);
    EXPECT_EQ(info.at("kind"), "container");
    EXPECT_EQ(info.at("version"), 2);
    EXPECT_EQ(info.at("original_name"), "doc.txt");
    EXPECT_TRUE(info.at("export_id").is_string());
    // An ASSERT, because indexing a const JSON array past its end is undefined: the test has to
    // stop here if the list is empty.
    ASSERT_EQ(info.at("slots").size(), 1u);
    const auto& slot = info.at("slots")[0];
    EXPECT_EQ(slot.at("kind"), "passphrase");
    EXPECT_EQ(slot.at("m_cost_kib"), 64);
    EXPECT_EQ(slot.at("t_cost"), 1);
    EXPECT_EQ(slot.at("p_cost"), 1);

    // The exit code is not looked at, but a failed run still fails the test: `parse` throws on
    // empty output. `at` throws on an absent key, so a missing id has to be printed as an explicit
    // null, not left out.
    const auto none = nlohmann::json::parse(run({BVD, "info", (VECTORS / "containers/ok_export_id_null.bvd").string(), "--json"}).out);
    EXPECT_TRUE(none.at("export_id").is_null());
}

TEST(InfoCommand, EverySlotKindInOrder) {
    const auto r = run({BVD, "info", "--json", (VECTORS / "containers/ok_recovery_then_passphrase.bvd").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto slots = nlohmann::json::parse(r.out).at("slots");
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].at("kind"), "recovery");
    EXPECT_EQ(slots[1].at("kind"), "passphrase");
}

TEST(InfoCommand, AProtectedFolderHeaderWhereOpeningLooks) {
    // The argument is the folder itself, not a file in it, so `info` has to find the header on its
    // own in both.
    for (const char* folder : {"vaults/top", "vaults/dotdir"}) {
        SCOPED_TRACE(folder);
        const auto r = run({BVD, "info", (VECTORS / folder).string(), "--json"});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        const auto info = nlohmann::json::parse(r.out);
        EXPECT_EQ(info.at("kind"), "folder");
        EXPECT_EQ(info.at("magic"), "BVDXVAULT");
        EXPECT_FALSE(info.at("slots").empty());
    }
    const auto text = run({BVD, "info", (VECTORS / "vaults/top").string()});
    EXPECT_NE(text.out.find("magic: BVDXVAULT\n"), std::string::npos) << text.out;
}

// Strings from a header reach the terminal escaped: in JSON, DEL and the C1 controls as \u
// escapes (the value parses back the same), other text as it is; in a parse error, as "\xHH".
TEST(InfoCommand, ControlCharactersFromAHeaderNeverReachTheTerminal) {
    TempDir dir;
    // The literal is split after `\x7f` and `\x9b` because a hex escape takes in every hex digit
    // that follows: `\x7fb` would be a single escape. U+0080 is the first C1 control, and U+00A0
    // is the first character past that range, which has to stay as it is.
    const std::string name = "a\x7f" "b\xc2\x9b" "31m\xc2\x80 \x1b ñ\xc2\xa0z";
    // `dump()` escapes ESC but leaves DEL and the C1 characters as raw bytes, so the escapes
    // expected for those below can only come from `bvd`.
    const std::string header = R"({"slots":[],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":)" +
                               nlohmann::json(name).dump() + "}";
    write_file(dir / "c.bvd", container(header, Bytes{}));
    const auto r = run({BVD, "info", "--json", (dir / "c.bvd").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.out.find(R"("a\u007fb\u009b31m\u0080 \u001b ñ)" "\xc2\xa0" R"(z")"), std::string::npos) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out).at("original_name"), name);

    struct Case {
        std::string header;
        std::string err;
    };
    // A repeated key makes the parser quote it in its error. U+009B is shown as its two UTF-8
    // bytes, `\xc2\x9b`, not as one code point. The second case repeats the key inside a nested
    // object, so duplicates are refused there too.
    const std::vector<Case> cases = {
        {"{\"slots\":[],\"\xc2\x9b\":1,\"\xc2\x9b\":2}", "bvd: serialization error: duplicate field `\\xc2\\x9b`\n"},
        {"{\"slots\":[],\"k\":{\"\x7f\":1,\"\x7f\":2}}", "bvd: serialization error: duplicate field `\\x7f`\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        write_file(dir / "bad.bvd", container(c.header, Bytes{}));
        const auto bad = run({BVD, "info", (dir / "bad.bvd").string()});
        EXPECT_EQ(bad.err, c.err);
        EXPECT_EQ(bad.exit_code, 1);
    }
}

TEST(InfoCommand, HostileAndBrokenInputs) {
    TempDir dir;
    fs::create_directories(dir / "big");
    {  // a sparse header file far larger than any real one
        // Seeking past the end and writing one byte gives a file of 3,000,000,001 bytes that is
        // nearly all hole. The block closes the stream, so the byte is flushed before `bvd` runs.
        std::ofstream big(dir / "big" / "BRIMVOLDER", std::ios::binary);
        big.seekp(3'000'000'000LL);
        big.put('}');
    }
    ::mkfifo((dir / "fifo.bvd").c_str(), 0600);
    // `err` is the whole of standard error; an empty one also means that exit status 0 is
    // expected.
    struct Case {
        std::string path;
        std::string err;
    };
    // `/dev/zero` never ends, so its answer has to come from a bounded read. A plain blocking open
    // of the FIFO would wait for a writer that never comes, and the test would hang.
    const std::vector<Case> cases = {
        {(VECTORS / "containers/fmt_three_bytes.bvd").string(), "bvd: bad container format: not a Brimvolder container\n"},
        {(VECTORS / "vaults/wrong_magic").string(), ""},  // the header is read and shown as it is
        {(VECTORS / "vaults/not_a_vault").string(), "bvd: no such file or directory\n"},
        {"/dev/zero", "bvd: bad container format: not a Brimvolder container\n"},
        {(dir / "fifo.bvd").string(), "bvd: bad container format: not a Brimvolder container\n"},  // no writer: at its end
        {(dir / "big").string(), "bvd: the header file is too large\n"},
        {(dir / "absent.bvd").string(), "bvd: io error: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = run({BVD, "info", c.path});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1);
    }
    // No path, two paths, and two options outside `PATH [--json]`: `info` takes no passphrase
    // option at all.
    cli_test::expect_usage_errors({{"info"}, {"info", "a", "b"}, {"info", "a", "--passphrase-file", "p"}, {"info", "a", "--quiet"}},
                                  "usage: bvd info PATH [--json]\n");
}

TEST(Help, OnStandardOutputWithExitZero) {
    const auto version = run({BVD, "--version"});
    EXPECT_EQ(version.exit_code, 0);
    EXPECT_EQ(version.out.rfind("bvd ", 0), 0u);
    EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '\n'), 1);

    const auto help = run({BVD, "--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.err.empty());
    for (const char* command : {"decrypt", "ls", "extract", "export", "verify", "info"}) {
        SCOPED_TRACE(command);
        // The two leading spaces and the space after the name match an indented usage entry, so a
        // command merely mentioned elsewhere in the text does not count.
        EXPECT_NE(help.out.find(std::string("  bvd ") + command + " "), std::string::npos) << help.out;
        // The second line gives every command the same `x -o y`, though `info` has no `-o`:
        // `--help` has to win over what would otherwise be a usage error.
        for (const std::vector<std::string>& line : {std::vector<std::string>{BVD, command, "--help"},
                                                     std::vector<std::string>{BVD, command, "x", "-o", "y", "--help"}}) {
            const auto r = run(line);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_TRUE(r.err.empty()) << r.err;
            EXPECT_EQ(r.out.rfind(std::string("usage: bvd ") + command + " ", 0), 0u) << r.out;
        }
    }
    // After "--" it is an operand, not a request for help.
    EXPECT_EQ(run({BVD, "info", "--", "--help"}).exit_code, 1);
    // `--help` and `--version` in first place accept nothing after them. A malformed line is
    // status 2 with the general usage on standard error, unlike the status 1 above, where the line
    // was well formed but the path could not be shown.
    for (const std::vector<std::string>& line : {std::vector<std::string>{BVD, "--help", "x"}, {BVD, "--version", "x"}, {BVD, "nope"}}) {
        const auto r = run(line);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.empty());
        EXPECT_EQ(r.err.rfind("usage:\n", 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace bvd
