// `bvd` against hostile input, one table per concern: outputs that are other names of encrypted
// material, JSON with junk after a NUL byte, values nested deep under unknown keys, and sizes no
// memory can hold (run under a 1.6 GB address-space limit). Each failure is exit status 1 and
// one "bvd: " line, never a signal, and no store file changes.
#include "cli_expect.h"
#include "support/folder_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <map>

namespace bvd {
namespace {

namespace fs = std::filesystem;
using namespace fixtures;
using cli_test::BVD;
using test_process::run;

const std::string PASS = "clave de prueba";

// Maps each file's path under `root` to its full content, so comparing two snapshots shows a file
// that was added, removed, renamed or changed. Folders themselves are not recorded.
std::map<std::string, Bytes> snapshot(const fs::path& root) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = read_file(e.path());
    return files;
}

// ftruncate extends the empty file with a hole that reads as zeros, so gigabytes take almost no
// disk space. The ASSERT macros need a function returning void, and they leave this function
// alone: the caller goes on after a failure.
void sparse_file(const fs::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

// The command line run under an address-space limit (in KiB; 1.6 GB unless said otherwise).
std::vector<std::string> limited(std::vector<std::string> argv, int kib = 1'600'000) {
#if defined(__APPLE__)
    // Not enforced there, and a shell may refuse to set it: asked for, never required.
    argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " 2>/dev/null; exec \"$0\" \"$@\""});
#else
    argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\""});
#endif
    return argv;
}

void expect_one_failure_line(const test_process::Outcome& r, const std::string& line_start) {
    EXPECT_EQ(r.exit_code, 1);  // -1 would be a signal
    // rfind with position 0 tests a prefix: it can match at the very start and nowhere else.
    EXPECT_EQ(r.err.rfind("bvd: " + line_start, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// GoogleTest builds a new fixture for each test, so a test may damage the folder or the container
// without affecting the others. Within one test the damage stays from case to case.
class HostileCli : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "V");
        recipe.passphrase = PASS;
        // The ls test further down relies on these sizes: "texto plano" is 11 bytes and the
        // pattern 3000.
        recipe.nodes = {test::file_node(3, ROOT_INO, "a.txt", bytes_of("texto plano")),
                        test::file_node(4, ROOT_INO, "b.txt", pattern(3000))};
        // The key is kept so that tests can seal an altered index that still decrypts, and so get
        // past decryption to the parser.
        key = test::write_folder(dir / "V", recipe);
        write_file(dir / "pass", bytes_of(PASS));
        write_file(dir / "c.bvd", simple_container(PASS, bytes_of("plain"), "c.txt"));
    }

    // `limit_kib` 0: no limit of its own.
    test_process::Outcome bvd(std::vector<std::string> args, int limit_kib = 0) {
        // BVD goes in front before limited() wraps the line, because the shell takes the first
        // argument after its script as the program to run.
        args.insert(args.begin(), BVD);
        return run(limit_kib > 0 ? limited(std::move(args), limit_kib) : std::move(args));
    }

    TempDir dir;
    test::FolderRecipe recipe;
    KeyBytes key{};
};

TEST_F(HostileCli, ExtractToAnotherNameOfAStoreFileChangesNothing) {
    // The links are made beside V, not in it, so they never appear in a snapshot.
    const auto before = snapshot(dir / "V");
    // The links are made by functions, not up front, because they share the name "l": each is
    // created just before its run and removed after it.
    const std::vector<std::pair<const char*, std::function<std::string()>>> outputs = {
        {"absolute link to a blob", [&] { fs::create_symlink(dir / "V/blobs/b4", dir / "l"); return (dir / "l").string(); }},
        {"relative link to a blob", [&] { fs::create_symlink("V/blobs/b4", dir / "l"); return (dir / "l").string(); }},
        {"hard link of a blob", [&] { fs::create_hard_link(dir / "V/blobs/b4", dir / "l"); return (dir / "l").string(); }},
        {"link to the index", [&] { fs::create_symlink("V/index", dir / "l"); return (dir / "l").string(); }},
        {"link to the header", [&] { fs::create_symlink(dir / "V/BRIMVOLDER", dir / "l"); return (dir / "l").string(); }},
        {"a new name in a linked blobs folder", [&] { fs::create_symlink("V/blobs", dir / "l"); return (dir / "l/new").string(); }},
    };
    for (const auto& [what, make] : outputs) {
        SCOPED_TRACE(what);
        const std::string out = make();
        // The relative links are resolved from the output's own folder, not from bvd's.
        const auto r = bvd({"extract", (dir / "V").string(), "a.txt", "-o", out, "--passphrase-file", (dir / "pass").string()});
        EXPECT_EQ(r.exit_code, 1);
        // a.txt is the file extracted in each case while the outputs point at a blob, the index,
        // the header or a new name, so the refusal has to cover the store as a whole and not just
        // the file being read.
        EXPECT_EQ(r.err, std::string("bvd: ") + OUTPUT_IN_STORE_TEXT + "\n");
        EXPECT_EQ(snapshot(dir / "V"), before);
        // Removes the link and leaves its target alone. The next case needs the name free, since
        // creating a link over an existing one throws.
        fs::remove(dir / "l");
    }
}

TEST_F(HostileCli, DecryptToAnotherNameOfTheContainerChangesNothing) {
    const Bytes container = read_file(dir / "c.bvd");
    for (const auto& [what, make] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"relative link", [&] { fs::create_symlink("c.bvd", dir / "l"); }},
             {"absolute link", [&] { fs::create_symlink(dir / "c.bvd", dir / "l"); }},
             {"hard link", [&] { fs::create_hard_link(dir / "c.bvd", dir / "l"); }},
         }) {
        SCOPED_TRACE(what);
        make();
        // Container and passphrase are good, so the refusal can only come from comparing output
        // with input. A comparison of path strings would miss it: "l" and "c.bvd" differ in each
        // case.
        const auto r = bvd({"decrypt", (dir / "c.bvd").string(), "-o", (dir / "l").string(), "--passphrase-file",
                            (dir / "pass").string()});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, std::string("bvd: io error: ") + OUTPUT_IS_INPUT_TEXT + "\n");
        EXPECT_EQ(read_file(dir / "c.bvd"), container);
        fs::remove(dir / "l");
    }
}

TEST_F(HostileCli, JunkAfterANulByteIsRejectedEverywhere) {
    // Built from a count and a character because a plain literal starting with NUL would be taken
    // as an empty string. A parser that stops at the first NUL would accept the valid JSON in
    // front and miss the rest.
    const std::string junk = std::string(1, '\0') + " not json }{";
    const std::string header = R"({"slots":[],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a"})";
    const std::vector<std::pair<const char*, std::function<std::vector<std::string>()>>> cases = {
        {"container header", [&] {
             write_file(dir / "j.bvd", container(header + junk, Bytes{}));
             return std::vector<std::string>{"decrypt", (dir / "j.bvd").string(), "-o", "-"};
         }},
        {"folder header", [&] {
             write_file(dir / "V/BRIMVOLDER", bytes_of(test::vault_header_json(recipe, key) + junk));
             return std::vector<std::string>{"ls", (dir / "V").string()};
         }},
        {"index", [&] {
             // The case before left junk in the folder header. It is written again without it, or
             // the run would fail there and never reach the index; the order of the cases matters.
             write_file(dir / "V/BRIMVOLDER", bytes_of(test::vault_header_json(recipe, key)));
             // The junk is added before sealing, so decryption succeeds and the parser is what
             // meets the NUL.
             write_file(dir / "V/index", sealed_blob(key, bytes_of(test::index_json(recipe) + junk)));
             return std::vector<std::string>{"ls", (dir / "V").string()};
         }},
    };
    for (const auto& [what, make] : cases) {
        SCOPED_TRACE(what);
        auto args = make();
        args.insert(args.end(), {"--passphrase-file", (dir / "pass").string()});
        const auto r = bvd(args);
        expect_one_failure_line(r, "serialization error: ");
        // The prefix alone would also match other parse errors; this ties the failure to the NUL
        // byte.
        EXPECT_NE(r.err.find("unexpected null byte"), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(HostileCli, ValuesNestedDeepUnderUnknownKeysAreSkipped) {
    // Valid JSON of 400,000 characters, 200,000 levels deep. Code that calls itself once per
    // level, to parse the value or to free it, could run out of stack.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    std::string header = test::vault_header_json(recipe, key);
    // Position 1 is just after the opening brace, and the comma at the end relies on a member
    // following: {"a":1} becomes {"later":[[...]],"a":1}.
    header.insert(1, R"("later":)" + deep + ",");
    write_file(dir / "V/BRIMVOLDER", bytes_of(header));
    std::string index = test::index_json(recipe);
    // Here the deep value sits one level further down, inside an object, so skipping has to cope
    // with both kinds of nesting.
    index.insert(1, R"("later":{"a":)" + deep + "},");
    write_file(dir / "V/index", sealed_blob(key, bytes_of(index)));
    const auto r = bvd({"ls", (dir / "V").string(), "--passphrase-file", (dir / "pass").string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // The normal listing shows that the known keys after the skipped value were still read.
    EXPECT_EQ(r.out, "a.txt\t11\nb.txt\t3000\n");
}

TEST_F(HostileCli, SizesNoMemoryCanHoldEndInOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> args;
        std::string line_start;
        int limit_kib = 1'600'000;
    };
    const std::string pass = (dir / "pass").string();
    const std::vector<Case> cases = {
        {"a 1 GiB index", [&] { sparse_file(dir / "V/index", 1ull << 30); },
         {"ls", (dir / "V").string(), "--passphrase-file", pass}, "index larger than the memory available"},
        // A stream has no size to check first: it is read until the memory left is used up, so a
        // smaller limit keeps this one fast (DISABLED_PassphraseFromDevZeroUnder16GB runs it at 1.6 GB).
        {"a passphrase file that never ends", [] {},
         {"decrypt", (dir / "c.bvd").string(), "-o", (dir / "out").string(), "--passphrase-file", "/dev/zero"},
         "io error: passphrase file larger than the memory available", 200'000},
        {"a 3 GB folder header", [&] { sparse_file(dir / "V/BRIMVOLDER", 3'000'000'000ull); },
         {"extract", (dir / "V").string(), "a.txt", "-o", "-", "--passphrase-file", pass},
         "bad container format: vault header larger than 1048576 bytes"},
        {"a folder header that is /dev/zero", [&] {
             fs::remove(dir / "V/BRIMVOLDER");
             fs::create_symlink("/dev/zero", dir / "V/BRIMVOLDER");
         },
         {"ls", (dir / "V").string(), "--passphrase-file", pass}, "bad container format: vault header larger than 1048576 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#if defined(__APPLE__)
        // macOS keeps an address-space limit without enforcing it, and the memory rule has no
        // process size to hold against it there: the memory left is the machine's.
        if (c.line_start.find("memory available") != std::string::npos) continue;
#endif
        c.make();
        const auto r = bvd(c.args, c.limit_kib);
        expect_one_failure_line(r, c.line_start);
        EXPECT_TRUE(r.out.empty());
        EXPECT_FALSE(fs::exists(dir / "out"));
    }
}

// About ten seconds of processor time (three quarters of a gigabyte is read and copied before
// the memory runs out): run on demand with --gtest_also_run_disabled_tests.
TEST_F(HostileCli, DISABLED_PassphraseFromDevZeroUnder16GB) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#endif
    // The same command and message as in the table above, with eight times its 200,000 KiB.
    const auto r = bvd({"decrypt", (dir / "c.bvd").string(), "-o", (dir / "out").string(), "--passphrase-file", "/dev/zero"},
                       1'600'000);
    expect_one_failure_line(r, "io error: passphrase file larger than the memory available");
    EXPECT_FALSE(fs::exists(dir / "out"));
}

}  // namespace
}  // namespace bvd
