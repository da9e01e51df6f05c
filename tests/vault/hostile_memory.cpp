// Memory running short in the middle of any library operation: each allocation an operation makes
// is made to fail in turn, and the operation must come back with an error value (or succeed),
// never throw; outputs leave nothing partial behind. Then sizes read from input that no memory can
// hold: a folder header or an index too large is refused before it is read.
#include "bvd/vault.h"
#include "support/fixture_writer.h"
#include "support/folder_fixture.h"
#include "support/release_watch.h"
#include "folder_internal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <functional>
#include <thread>

namespace bvd {
namespace {

using namespace fixtures;
using test::FailingAllocation;

const std::string PASS = "clave";
const std::string GOOD_HEADER = R"({"slots":[],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a.txt","x":[1]})";
const std::string GOOD_INDEX =
    R"({"next_ino":4,"nodes":[{"ino":2,"parent":1,"name":"docs","is_dir":true},)"
    R"({"ino":3,"parent":2,"name":"a.txt","is_dir":false,"size":3,"blob_id":"b3","prefix_b64":"AAAAAAAAAAA="}]})";

struct Operation {
    const char* what;
    std::function<bool()> run;  // true on success
};

// Runs `op` once with each of its allocations failing in turn; returns how many were tried.
std::size_t sweep(const Operation& op) {
    // (An operation that needs no allocation at all finishes on the first run.)
    for (std::size_t n = 0; n < 20000; ++n) {
        bool happened = false;
        try {
            FailingAllocation failing(n);
            op.run();
            happened = failing.happened();
        } catch (const std::exception& ex) {
            ADD_FAILURE() << op.what << ": allocation " << n << " escaped as " << ex.what();
            return n;
        }
        if (!happened) return n;
    }
    ADD_FAILURE() << op.what << ": never finished";
    return 0;
}

class HostileMemory : public testing::Test {
protected:
    void SetUp() override {
        write_file(dir / "a.bvd", simple_container(PASS, pattern(70000), "a.txt"));
        recipe.passphrase = PASS;
        recipe.nodes = {test::folder_node(2, 1, "docs"), test::file_node(3, 2, "a.txt", pattern(70000)),
                        test::file_node(4, 1, "b.txt", bytes_of("hola"))};
        store = dir / "store";
        std::filesystem::create_directory(store);
        test::write_folder(store, recipe);
        auto opened = open_vault(store, bytes_of(PASS));
        ASSERT_TRUE(opened) << opened.error().display();
        vault.emplace(std::move(*opened));
    }

    // Only what an operation was asked to write: no temporary file left behind.
    std::vector<std::string> outputs() const {
        std::vector<std::string> names;
        for (const auto& name : dir.entries())
            if (name != "a.bvd" && name != "store") names.push_back(name);
        return names;
    }

    TempDir dir;
    test::FolderRecipe recipe;
    std::filesystem::path store;
    std::optional<Vault> vault;
};

TEST_F(HostileMemory, EveryAllocationOfEveryOperationMayFail) {
    // Everything the operations take is made beforehand: only the library allocates under test.
    const Bytes container_bytes = read_file(dir / "a.bvd");
    const auto slots = parse_file_header(R"({"slots":[)" + slot_json(passphrase_slot(test_key(7), PASS)) +
                                         R"(],"nonce_prefix_b64":"AAAAAAAAAAA=","original_name":"a"})");
    ASSERT_TRUE(slots);
    const Bytes pass = bytes_of(PASS);
    const Bytes hola = bytes_of("hola");
    const std::filesystem::path input = dir / "a.bvd";
    const std::filesystem::path out = dir / "out.bin";
    const OutputGuard keep_input = input_guard(input);
    const OutputGuard keep_store = store_guard(*vault);
    const std::string vault_header = R"({"magic":"BVDXVAULT","version":1,"slots":[]})";
    const std::string array_index = R"({"next_ino":2,"nodes":[[2,1,"a",false]]})";
    const std::vector<Operation> operations = {
        {"parse_file_header", [&] { return parse_file_header(GOOD_HEADER).ok(); }},
        {"parse_vault_header", [&] { return parse_vault_header(vault_header).ok(); }},
        {"parse_index_file, plain", [&] { return parse_index_file(GOOD_INDEX).ok(); }},
        {"parse_index_file, strict", [&] { return parse_index_file(array_index).ok(); }},
        {"base64_decode", [] { return base64_decode("aG9sYSBtdW5kbw==").ok(); }},
        {"read_file_header", [&] {
             MemoryReader reader(container_bytes);
             return read_file_header(reader).ok();
         }},
        {"unlock_data_key", [&] { return unlock_data_key(slots->slots, pass).ok(); }},
        {"decrypt_container_to_writer", [&] {
             MemoryReader reader(container_bytes);
             MemoryWriter writer;
             return decrypt_container_to_writer(reader, pass, writer).ok();
         }},
        {"decrypt_file_to_memory", [&] { return decrypt_file_to_memory(input, pass).ok(); }},
        {"decrypt_file_to_path", [&] { return decrypt_file_to_path(input, out, pass).ok(); }},
        {"write_file_safely", [&] { return write_file_safely(out, hola, keep_input).ok(); }},
        {"open_vault", [&] { return open_vault(store, pass).ok(); }},
        {"list_children", [&] { return list_children(*vault, ROOT_INO).ok(); }},
        {"find_path", [&] { return find_path(*vault, "docs/a.txt").ok(); }},
        {"read_node", [&] { return read_node(*vault, 3, 70000, 1000).ok(); }},
        {"stream_node", [&] {
             MemoryWriter writer;
             return stream_node(*vault, 3, 70000, writer).ok();
         }},
        {"extract_node", [&] { return extract_node(*vault, 3, 70000, out).ok(); }},
        {"FileReader::open", [&] { return FileReader::open(input).ok(); }},
        {"guard_refuses", [&] { return !guard_refuses(keep_store, out); }},
        {"sort_for_display", [&] {
             auto entries = list_children(*vault, ROOT_INO);
             if (entries) sort_for_display(*entries);
             return entries.ok();
         }},
    };
    for (const auto& op : operations) {
        std::filesystem::remove(out);
        sweep(op);
        const auto left = outputs();
        EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"out.bin"}) << op.what << ": " << left.front();
        // And with all the memory it needs, it works.
        EXPECT_TRUE(op.run()) << op.what;
    }
    // The vault is left usable by every failure.
    EXPECT_TRUE(vault->open_files.empty());
    auto read = read_node(*vault, 3, 70000, 70000);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, pattern(70000));
}

TEST_F(HostileMemory, AnOutputWhoseWritingRunsOutOfMemoryLeavesAnExistingFileAsItWas) {
    const auto out = dir / "out.bin";
    write_file(out, bytes_of("earlier"));
    const Bytes pass = bytes_of(PASS);
    const std::filesystem::path input = dir / "a.bvd";
    for (std::size_t n = 0;; ++n) {
        bool happened = false;
        auto done = [&] {
            FailingAllocation failing(n);
            auto r = decrypt_file_to_path(input, out, pass);
            happened = failing.happened();
            return r;
        }();
        if (!happened) {
            ASSERT_TRUE(done) << done.error().display();
            break;
        }
        if (!done) {
            EXPECT_EQ(read_file(out), bytes_of("earlier")) << "allocation " << n;
            EXPECT_EQ(outputs(), std::vector<std::string>{"out.bin"}) << "allocation " << n;
        }
        write_file(out, bytes_of("earlier"));
    }
}

// A file of `size` bytes that holds none (sparse): no test writes gigabytes.
void sparse_file(const std::filesystem::path& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

TEST_F(HostileMemory, SizesNoMemoryCanHoldAreRefusedBeforeReading) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path& store)> make;
        std::string error;
    };
    const std::string too_large_header = "bad container format: vault header larger than 1048576 bytes";
    const std::vector<Case> cases = {
        {"a 3 GB folder header", [](const auto& s) { sparse_file(s / "BRIMVOLDER", 3'000'000'000ull); }, too_large_header},
        {"a folder header one byte past the cap",
         [](const auto& s) { write_file(s / "BRIMVOLDER", Bytes(1024 * 1024 + 1, ' ')); }, too_large_header},
        {"a folder header that is /dev/zero",
         [](const auto& s) {
             std::filesystem::remove(s / "BRIMVOLDER");
             std::filesystem::create_symlink("/dev/zero", s / "BRIMVOLDER");
         },
         too_large_header},
        {"an index larger than memory",
         [](const auto& s) { sparse_file(s / "index", available_memory()); },
         "index larger than the memory available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir folder;
        test::write_folder(folder.path(), recipe);
        c.make(folder.path());
        auto opened = open_vault(folder.path(), bytes_of(PASS));
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().display(), c.error);
    }
    // A large header that is still under the cap is read: spaces around a sound header.
    TempDir folder;
    test::write_folder(folder.path(), recipe);
    Bytes header = read_file(folder / "BRIMVOLDER");
    header.resize(1024 * 1024, ' ');
    write_file(folder / "BRIMVOLDER", header);
    auto opened = open_vault(folder.path(), bytes_of(PASS));
    EXPECT_TRUE(opened) << opened.error().display();
}

// A stream gives no size to check before reading, so it is read until the limit: what is held at
// once while it grows (the old block and the new one, as it is copied) stays within that limit.
TEST_F(HostileMemory, AStreamReadWholeNeverHoldsMoreThanTheLimit) {
    constexpr std::uint64_t LIMIT = 8u << 20;
    const VaultError too_large = VaultError::io("too large");
    {
        test::ReleaseWatch watch({});
        auto endless = folder::read_whole_file_secret("/dev/zero", LIMIT, too_large);
        ASSERT_FALSE(endless);
        EXPECT_EQ(endless.error().detail, "too large");
        EXPECT_LE(watch.peak_bytes(), LIMIT);
        EXPECT_GT(watch.peak_bytes(), LIMIT / 2);  // it did read on, well past the first blocks
    }
    // A stream that ends well under the limit comes back whole, within the same bound.
    TempDir dir;
    const std::filesystem::path fifo = dir / "index";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Bytes sent(3u << 20);
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
    // The write end is open before the read starts (else the read would see the end at once): a
    // reader held meanwhile lets it open without waiting.
    const int held_reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(held_reader, 0);
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::fcntl(fd, F_SETFL, 0), 0);
    std::thread writer([&] {
        for (std::size_t at = 0; at < sent.size();) {
            const ssize_t n = ::write(fd, sent.data() + at, sent.size() - at);
            if (n <= 0) break;
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    });
    test::ReleaseWatch watch({});
    auto read = folder::read_whole_file_secret(fifo, LIMIT, too_large);
    writer.join();
    ::close(held_reader);
    ASSERT_TRUE(read) << read.error().display();
    EXPECT_LE(watch.peak_bytes(), LIMIT);
    ASSERT_EQ(read->size(), sent.size());
    EXPECT_TRUE(std::equal(sent.begin(), sent.end(), read->data()));
}

}  // namespace
}  // namespace bvd
