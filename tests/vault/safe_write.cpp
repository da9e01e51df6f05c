// Writing the plaintext: nothing partial under the output name, an existing file untouched until
// the new one is complete, the usual permissions, and clean Io failures.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace bvd {
namespace {

using namespace fixtures;

// Writes files through SafeFileWriter directly, or through write_file_safely and
// decrypt_file_to_path, then inspects what the filesystem holds: content, mode bits, file type and
// the folder's full listing. The listings are compared with exact lists, hidden names included, so
// a forgotten temporary file fails a test just as a missing output does. UmaskScope sets the
// process-wide umask that decides a new file's mode, and mode_of reads the result back. Fixture
// files are put in place before the call under test, because several checks rest on their old
// content surviving.
mode_t mode_of(const std::filesystem::path& p) {
    // Zeroed, so that a stat that fails and leaves it alone yields mode 0, which no expectation
    // here equals.
    struct stat st {};
    ::stat(p.c_str(), &st);
    // Drops the file type and keeps the permission, set-id and sticky bits: 0100644 for a regular
    // file becomes 0644.
    return st.st_mode & 07777;
}

// umask has no call that only reads it: setting the new mask returns the old one, which is kept
// for the destructor. The restore also runs when an ASSERT returns early, so later tests don't
// inherit the mask.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : saved_(::umask(mask)) {}
    ~UmaskScope() { ::umask(saved_); }

private:
    mode_t saved_;
};

TEST(SafeFileWriter, NothingAppearsUntilCommit) {
    TempDir dir;
    auto w = SafeFileWriter::create(dir / "out.bin");
    // Needed before any w->, since reaching for the value of a failed Result throws. The message
    // is evaluated only on failure, when error() is there to read.
    ASSERT_TRUE(w.ok()) << w.error().display();
    const Bytes data = pattern(100000);
    ASSERT_TRUE(w->write(data).ok());
    EXPECT_FALSE(std::filesystem::exists(dir / "out.bin"));
    // While writing there is at most a hidden file (none where files can be created unnamed).
    for (const auto& name : dir.entries()) EXPECT_EQ(name.front(), '.') << name;
    ASSERT_TRUE(w->commit().ok());
    EXPECT_EQ(read_file(dir / "out.bin"), data);
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
}

TEST(SafeFileWriter, DroppedWithoutCommitLeavesTheOldFile) {
    TempDir dir;
    write_file(dir / "out.bin", bytes_of("old"));
    {
        // The writer lives in this inner block so that its destructor, with no commit before it,
        // has run by the time the folder is checked.
        auto w = SafeFileWriter::create(dir / "out.bin");
        ASSERT_TRUE(w.ok());
        ASSERT_TRUE(w->write(bytes_of("new and partial")).ok());
        // A flush is not a commit: even with the bytes pushed out, the old file must stay.
        ASSERT_TRUE(w->flush().ok());
    }
    EXPECT_EQ(read_file(dir / "out.bin"), bytes_of("old"));
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"out.bin"});
}

TEST(SafeFileWriter, NewFilesGet0666LessTheUmask) {
    // Each expected mode is 0666 & ~mask, so 022 gives 0644 and 077 gives 0600.
    for (const auto& [mask, expected] : {std::pair<mode_t, mode_t>{022, 0644}, {077, 0600}, {0, 0666}}) {
        TempDir dir;
        // Declared after the TempDir, so the folder is created before the mask changes and removed
        // after it is restored.
        UmaskScope scope(mask);
        ASSERT_TRUE(write_file_safely(dir / "f", bytes_of("x")).ok());
        EXPECT_EQ(mode_of(dir / "f"), expected) << std::oct << mask;
    }
}

TEST(SafeFileWriter, AReplacedFileKeepsItsPermissionBits) {
    UmaskScope scope(022);
    // A new file under umask 022 would get 0644, which is none of these three, so a match can only
    // come from the replaced file's own bits.
    for (mode_t kept : {mode_t{0600}, mode_t{0640}, mode_t{0755}}) {
        TempDir dir;
        write_file(dir / "f", bytes_of("old"));
        ASSERT_EQ(::chmod((dir / "f").c_str(), kept), 0);
        ASSERT_TRUE(write_file_safely(dir / "f", bytes_of("new")).ok());
        EXPECT_EQ(read_file(dir / "f"), bytes_of("new"));
        EXPECT_EQ(mode_of(dir / "f"), kept) << std::oct << kept;
    }
}

TEST(SafeFileWriter, ReplacesTheTargetOfASymbolicLink) {
    TempDir dir;
    write_file(dir / "real.txt", bytes_of("old"));
    // The target is relative to the link's own folder, not to the working directory, so the writer
    // has to resolve it from there.
    std::filesystem::create_symlink("real.txt", dir / "link.txt");
    ASSERT_TRUE(write_file_safely(dir / "link.txt", bytes_of("new")).ok());
    // is_symlink looks at the link itself; a rename onto the link's name would have left a regular
    // file here.
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(read_file(dir / "real.txt"), bytes_of("new"));
}

TEST(SafeFileWriter, WritesThroughToDevicesInsteadOfReplacingThem) {
    ASSERT_TRUE(write_file_safely("/dev/null", bytes_of("discarded")).ok());
    struct stat st {};
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    // A rename onto the device's name would leave a regular file, so the node must still be a
    // character device.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(SafeFileWriter, FailsCleanlyWhereItCannotWrite) {
    TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    // A parent folder that doesn't exist, a destination that is itself a folder, and an empty
    // path.
    const std::pair<std::filesystem::path, std::string> cases[] = {
        {dir / "missing" / "out.bin", "io error: No such file or directory"},
        {dir / "folder", "io error: Is a directory"},
        {"", "io error: No such file or directory"},
    };
    for (const auto& [path, display] : cases) {
        auto r = write_file_safely(path, bytes_of("x"));
        ASSERT_FALSE(r.ok()) << path;
        EXPECT_EQ(r.error().display(), display) << path;
    }
    // Also shows that the absent parent folder was not created on the way.
    EXPECT_EQ(dir.entries(), std::vector<std::string>{"folder"});
}

TEST(DecryptFileToPath, InputThatCannotBeOpenedCreatesNothing) {
    TempDir dir;
    std::filesystem::create_directory(dir / "a folder");
    write_file(dir / "existing", bytes_of("keep"));
    const std::pair<std::filesystem::path, std::string> inputs[] = {
        {dir / "absent.bvd", "io error: No such file or directory"},
        {dir / "a folder", "io error: Is a directory"},
    };
    for (const auto& [input, display] : inputs) {
        // "new" would reveal an output created too early, "existing" one that was overwritten.
        for (const char* output : {"new", "existing"}) {
            auto r = decrypt_file_to_path(input, dir / output, bytes_of("pw"));
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error().display(), display);
        }
        auto m = decrypt_file_to_memory(input, bytes_of("pw"));
        ASSERT_FALSE(m.ok());
        EXPECT_EQ(m.error().display(), display);
    }
    EXPECT_EQ(read_file(dir / "existing"), bytes_of("keep"));
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"a folder", "existing"}));
}

TEST(DecryptFileToPath, ReplacesAnExistingOutputOnlyOnSuccess) {
    TempDir dir;
    // 3 * 65536 + 5 = 196613 bytes: three full chunks and a last one of 5 bytes.
    const Bytes plain = pattern(3 * CHUNK_PLAINTEXT_MAX + 5);
    write_file(dir / "c.bvd", simple_container("pw", plain, "datos.bin"));
    write_file(dir / "out", bytes_of("old"));

    auto wrong = decrypt_file_to_path(dir / "c.bvd", dir / "out", bytes_of("PW"));
    ASSERT_FALSE(wrong.ok());
    EXPECT_EQ(read_file(dir / "out"), bytes_of("old"));

    auto right = decrypt_file_to_path(dir / "c.bvd", dir / "out", bytes_of("pw"));
    ASSERT_TRUE(right.ok()) << right.error().display();
    // The name stored in the header is only returned; the output keeps the path the caller chose.
    EXPECT_EQ(*right, "datos.bin");
    EXPECT_EQ(read_file(dir / "out"), plain);
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c.bvd", "out"}));
}

TEST(DecryptFileToPath, NeverReplacesItsOwnInput) {
    TempDir dir;
    const Bytes container = simple_container("pw", bytes_of("plain"));
    write_file(dir / "c.bvd", container);
    std::filesystem::create_symlink(dir / "c.bvd", dir / "link.bvd");
    std::filesystem::create_hard_link(dir / "c.bvd", dir / "hard.bvd");
    // Three names for one file. A comparison of paths would miss the last two, and the hard link
    // is no symbolic link to follow, so the file's identity has to be compared.
    for (const char* output : {"c.bvd", "link.bvd", "hard.bvd"}) {
        // The passphrase is the right one, so the refusal can't be mistaken for a failed unlock.
        auto r = decrypt_file_to_path(dir / "c.bvd", dir / output, bytes_of("pw"));
        ASSERT_FALSE(r.ok()) << output;
        EXPECT_EQ(r.error().display(), std::string("io error: ") + OUTPUT_IS_INPUT_TEXT) << output;
        EXPECT_EQ(read_file(dir / "c.bvd"), container) << output;
    }
    EXPECT_EQ(dir.entries(), (std::vector<std::string>{"c.bvd", "hard.bvd", "link.bvd"}));
}

}  // namespace
}  // namespace bvd
