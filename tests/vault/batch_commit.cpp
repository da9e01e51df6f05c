// Writers put in place together: no final name before the batch commits, every file whole after,
// and one file whose name was taken meanwhile reported without touching the others.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace bvd {
namespace {

using namespace fixtures;
namespace fs = std::filesystem;

// Sorted because directory_iterator promises no order. It does not descend, so a subfolder shows
// up as one name.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(BatchCommit, NamesAppearOnlyOnCommitAndATakenNameFailsAlone) {
    TempDir dir;
    fs::create_directories(dir / "sub");
    // With a limit of three, the eight writers fill the batch at i = 2 and i = 5. Writers 6 and 7
    // stay behind for the explicit commit after the loop.
    BatchCommit batch(3);
    std::vector<std::pair<fs::path, Bytes>> expected;
    std::vector<std::string> outcomes;
    int commits = 0;
    for (int i = 0; i < 8; ++i) {
        // Even numbers go to the top folder and odd ones to sub, so one batch spans two folders.
        const fs::path name = dir / (i % 2 ? "sub" : ".") / ("f" + std::to_string(i));
        auto w = SafeFileWriter::create(name, {}, Replace::Never);
        ASSERT_TRUE(w.ok()) << w.error().display();
        // Sizes grow from 0 to 7000 bytes, so f0 also shows that an empty file is put in place.
        const Bytes data = pattern(static_cast<std::size_t>(1000 * i), static_cast<std::uint8_t>(i));
        ASSERT_TRUE(w->write(data).ok());
        // The writer for f4 already exists here, so the clash can only come up at commit, in the
        // same batch as 3 and 5.
        if (i == 4) write_file(name, bytes_of("came first"));  // taken between create and publish
        else expected.emplace_back(name, data);
        // The callback runs at commit, in a later turn of the loop or after it, so i is captured
        // by value.
        batch.add(std::move(*w), [&outcomes, i](Result<void, VaultError> r) {
            outcomes.push_back(std::to_string(i) + (r ? " ok" : " " + r.error().display()));
        });
        EXPECT_FALSE(fs::exists(name) && i != 4) << name;
        if (batch.full()) {
            batch.commit();
            ++commits;
        }
    }
    EXPECT_EQ(commits, 2);
    EXPECT_FALSE(batch.empty());
    batch.commit();
    EXPECT_TRUE(batch.empty());

    ASSERT_EQ(outcomes.size(), 8u);
    // Indexing by i also checks that the callbacks ran in the order the writers were added, with
    // the failed one in its place.
    for (int i = 0; i < 8; ++i) {
        if (i == 4) EXPECT_NE(outcomes[i].find(std::strerror(EEXIST)), std::string::npos) << outcomes[i];
        else EXPECT_EQ(outcomes[i], std::to_string(i) + " ok");
    }
    for (const auto& [name, data] : expected) EXPECT_EQ(read_file(name), data) << name;
    // Replace::Never leaves the content of the file that took the name as it was.
    EXPECT_EQ(read_file(dir / "f4"), bytes_of("came first"));
    // Nothing hidden left behind.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"f0", "f2", "f4", "f6", "sub"}));
    EXPECT_EQ(names_in(dir / "sub"), (std::vector<std::string>{"f1", "f3", "f5", "f7"}));
}

TEST(BatchCommit, DroppedUncommittedLeavesNothing) {
    TempDir dir;
    int called = 0;
    {
        // The inner block destroys the batch, with its finished writer still inside, before the
        // checks.
        BatchCommit batch;
        auto w = SafeFileWriter::create(dir / "out.bin", {}, Replace::Never);
        ASSERT_TRUE(w.ok());
        ASSERT_TRUE(w->write(pattern(5000)).ok());
        batch.add(std::move(*w), [&called](Result<void, VaultError>) { ++called; });
    }
    EXPECT_EQ(called, 0);
    EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace bvd
