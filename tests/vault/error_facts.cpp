// Errors carry facts beside their texts: the errno value that caused them and what the writer
// refused. Callers decide by these, so each failure must carry the right ones, and the texts
// must stay exactly what they were.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>

namespace bvd {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

TEST(ErrorFacts, MadeFromFactsTheTextsAreTheOnesShownBefore) {
    struct Case {
        const char* what;
        VaultError error;
        int os_errno;
        Refusal refusal;
        std::string display;
    };
    const Case cases[] = {
        {"errno", VaultError::io_errno(ENOSPC), ENOSPC, Refusal::None, std::string("io error: ") + std::strerror(ENOSPC)},
        {"errno outside the usual", VaultError::io_errno(EHOSTUNREACH), EHOSTUNREACH, Refusal::None,
         std::string("io error: ") + std::strerror(EHOSTUNREACH)},
        {"the input", VaultError::refused(Refusal::OutputIsInput), 0, Refusal::OutputIsInput,
         std::string("io error: ") + OUTPUT_IS_INPUT_TEXT},
        {"the store", VaultError::refused(Refusal::OutputInStore), 0, Refusal::OutputInStore,
         std::string("io error: ") + OUTPUT_IN_STORE_TEXT},
        {"exists", VaultError::refused(Refusal::Exists), EEXIST, Refusal::Exists,
         std::string("io error: ") + std::strerror(EEXIST)},
        // A text that reads like the system's is not the system's: no errno is made up from it.
        {"a text only", VaultError::io(std::strerror(ENOENT)), 0, Refusal::None,
         std::string("io error: ") + std::strerror(ENOENT)},
        {"not io", VaultError::format("x"), 0, Refusal::None, "bad container format: x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.error.os_errno, c.os_errno);
        EXPECT_EQ(c.error.refusal, c.refusal);
        EXPECT_EQ(c.error.display(), c.display);

        // The same facts through the folder's error, whichever way it holds them; the texts as
        // they always were (Inner with its prefix, Io without).
        const FsError wrapped = FsError::from(c.error);
        EXPECT_EQ(os_errno_of(wrapped), c.os_errno);
        EXPECT_EQ(refusal_of(wrapped), c.refusal);
        EXPECT_EQ(wrapped.display(), c.display);
        if (c.error.kind != VaultErrorKind::Io) continue;
        const FsError plain = FsError::io_from(c.error);
        EXPECT_EQ(plain.kind, FsErrorKind::Io);
        EXPECT_EQ(os_errno_of(plain), c.os_errno);
        EXPECT_EQ(refusal_of(plain), c.refusal);
        EXPECT_EQ(plain.display(), c.error.detail);
    }
    EXPECT_EQ(FsError::io_errno(ENOMEM).display(), std::strerror(ENOMEM));
    EXPECT_EQ(FsError::refused(Refusal::OutputInStore).display(), OUTPUT_IN_STORE_TEXT);
    // Kinds of their own carry no errno or refusal, an authentication failure inside included.
    for (const FsError& e : {FsError::of(FsErrorKind::NotFound), FsError::of(FsErrorKind::AlreadyExists),
                             FsError::from(VaultError::auth_failed())}) {
        EXPECT_EQ(os_errno_of(e), 0) << e.display();
        EXPECT_EQ(refusal_of(e), Refusal::None) << e.display();
    }
}

// What the writer refuses or fails on, at create and at commit, carries the facts a caller
// switches on; the texts are the ones the commands print.
TEST(ErrorFacts, EveryWriterFailureSaysWhatHappened) {
    TempDir dir;
    write_file(dir / "c.bvd", bytes_of("encrypted"));
    write_file(dir / "kept", bytes_of("kept"));
    write_file(dir / "taken", bytes_of("taken"));
    fs::create_symlink(dir / "nowhere", dir / "dangling");
    fs::create_symlink(dir / "c.bvd", dir / "to-input");
    fs::create_directory(dir / "folder");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    OutputGuard store;
    store.files = {dir / "kept"};
    store.refusal = Refusal::OutputInStore;
    OutputFolder top;
    ASSERT_EQ(OutputFolder::open(dir.path(), top), 0);

    struct Case {
        const char* what;
        std::function<Result<SafeFileWriter, VaultError>()> create;
        int os_errno;
        Refusal refusal;
    };
    const Case cases[] = {
        {"the input", [&] { return SafeFileWriter::create(dir / "c.bvd", input_guard(dir / "c.bvd")); }, 0,
         Refusal::OutputIsInput},
        {"the input through a link",
         [&] { return SafeFileWriter::create(dir / "to-input", input_guard(dir / "c.bvd")); }, 0,
         Refusal::OutputIsInput},
        {"a kept file", [&] { return SafeFileWriter::create(dir / "kept", store); }, 0, Refusal::OutputInStore},
        {"a kept file in a folder", [&] { return SafeFileWriter::create_in(top, "kept", store, Replace::Allowed); }, 0,
         Refusal::OutputInStore},
        {"a name taken", [&] { return SafeFileWriter::create(dir / "taken", {}, Replace::Never); }, EEXIST,
         Refusal::Exists},
        {"a dangling link", [&] { return SafeFileWriter::create(dir / "dangling", {}, Replace::Never); }, EEXIST,
         Refusal::Exists},
        {"a name taken in a folder", [&] { return SafeFileWriter::create_in(top, "taken", {}, Replace::Never); },
         EEXIST, Refusal::Exists},
        {"a missing folder", [&] { return SafeFileWriter::create(dir / "missing" / "out"); }, ENOENT, Refusal::None},
        {"a folder in the way", [&] { return SafeFileWriter::create(dir / "folder"); }, EISDIR, Refusal::None},
        {"not one name", [&] { return SafeFileWriter::create_in(top, "..", {}, Replace::Never); }, EINVAL,
         Refusal::None},
        // Refused unopened: a FIFO's open would wait for a reader.
        {"a FIFO", [&] { return SafeFileWriter::create(dir / "fifo", {}, Replace::FilesOnly); }, 0, Refusal::NotAFile},
        {"a FIFO in a folder", [&] { return SafeFileWriter::create_in(top, "fifo", {}, Replace::FilesOnly); }, 0,
         Refusal::NotAFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = c.create();
        ASSERT_FALSE(w.ok());
        const VaultError& e = w.error();
        EXPECT_EQ(e.kind, VaultErrorKind::Io);
        EXPECT_EQ(e.os_errno, c.os_errno);
        EXPECT_EQ(e.refusal, c.refusal);
        EXPECT_EQ(e.display(), c.refusal != Refusal::None ? "io error: " + refusal_text(c.refusal)
                                                          : "io error: " + std::string(std::strerror(c.os_errno)));
    }
    EXPECT_EQ(read_file(dir / "c.bvd"), bytes_of("encrypted"));
    EXPECT_EQ(read_file(dir / "kept"), bytes_of("kept"));
    EXPECT_EQ(read_file(dir / "taken"), bytes_of("taken"));
}

// A name that appears while the file is written is refused at commit as at create (export tells
// "a file is already there" by this, for the files of a batch).
TEST(ErrorFacts, ANameTakenBeforeTheCommitIsRefusedAsExisting) {
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch ? "batch" : "commit");
        TempDir dir;
        auto w = SafeFileWriter::create(dir / "out", {}, Replace::Never);
        ASSERT_TRUE(w.ok()) << w.error().display();
        ASSERT_TRUE(w->write(bytes_of("new")).ok());
        write_file(dir / "out", bytes_of("came first"));
        std::optional<Result<void, VaultError>> done;
        if (batch) {
            BatchCommit commit;
            commit.add(std::move(*w), [&](Result<void, VaultError> r) { done.emplace(std::move(r)); });
            commit.commit();
        } else {
            done.emplace(w->commit());
        }
        ASSERT_TRUE(done && !done->ok());
        EXPECT_EQ(done->error().refusal, Refusal::Exists);
        EXPECT_EQ(done->error().os_errno, EEXIST);
        EXPECT_EQ(done->error().display(), std::string("io error: ") + std::strerror(EEXIST));
        EXPECT_EQ(read_file(dir / "out"), bytes_of("came first"));
    }
}

// Failures while writing keep the system's number: a full disk.
TEST(ErrorFacts, AFullDiskKeepsItsNumber) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    auto w = SafeFileWriter::create("/dev/full");
    ASSERT_TRUE(w.ok()) << w.error().display();
    const Bytes data = pattern(1 << 20);
    auto written = w->write(data);
    auto failed = written.ok() ? w->commit() : Result<void, VaultError>(fail(std::move(written.error())));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().os_errno, ENOSPC);
    EXPECT_EQ(failed.error().refusal, Refusal::None);
}

}  // namespace
}  // namespace bvd
