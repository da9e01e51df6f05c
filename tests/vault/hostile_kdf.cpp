// Key slots whose Argon2 costs ask for more memory than the machine has (up to the 4 TiB a 32-bit
// m_cost allows): each is one more failed slot, refused before any memory is reserved, and the
// walk goes on to the next slot as if nothing had happened.
#include "bvd/vault.h"
#include "support/fixture_writer.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#if defined(__SANITIZE_ADDRESS__)
#define BVD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BVD_UNDER_ASAN 1
#endif
#endif

namespace bvd {
namespace {

using namespace fixtures;

constexpr std::string_view PASS = "clave";

std::uint64_t physical_kib() {
    return static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)) /
           1024;
}

// A well-formed passphrase slot (the right passphrase even) whose costs are replaced afterwards:
// only the memory request stands between it and a successful unlock.
KeySlot hostile_slot(const KeyBytes& key, KdfParams costs) {
    KeySlot slot = passphrase_slot(key, PASS);
    slot.kdf = costs;
    return slot;
}

struct Hostile {
    const char* what;
    KdfParams costs;
};

std::vector<Hostile> beyond_this_machine() {
    std::vector<Hostile> cases = {{"4 TiB, the largest m_cost", {4'294'967'295u, 1, 1}},
                                  {"4 TiB over 4 lanes", {4'294'967'295u, 3, 4}},
                                  {"the most lanes, 8 KiB each (128 GiB)", {134'217'720u, 1, 16'777'215u}}};
    const std::uint64_t twice_ram = 2 * physical_kib();
    if (twice_ram < 4'294'967'295u)
        cases.push_back({"twice the physical memory", {static_cast<std::uint32_t>(twice_ram), 1, 1}});
    // Drop any case this machine could actually satisfy.
    std::erase_if(cases, [](const Hostile& h) { return std::uint64_t{h.costs.m_cost} < physical_kib(); });
    return cases;
}

TEST(HostileKdf, MemoryBeyondTheMachineIsOneMoreFailedSlot) {
    const KeyBytes key = test_key(3);
    const Bytes pass = bytes_of(PASS);
    const Bytes salt(16, 0x5a);
    for (const auto& hostile : beyond_this_machine()) {
        SCOPED_TRACE(hostile.what);
        // Refused by name, before Argon2 is asked for the memory.
        auto derived = derive_slot_key(pass, salt, hostile.costs);
        ASSERT_FALSE(derived);
        EXPECT_EQ(derived.error().kind, VaultErrorKind::Kdf);
        EXPECT_NE(derived.error().detail, "memory allocation error");

        auto alone = unlock_data_key({hostile_slot(key, hostile.costs)}, pass);
        ASSERT_FALSE(alone);
        EXPECT_EQ(alone.error().kind, VaultErrorKind::AuthFailed);

        // The walk carries on: a good slot after it still opens, the program keeps working.
        auto then_good = unlock_data_key({hostile_slot(key, hostile.costs), passphrase_slot(key, PASS)}, pass);
        ASSERT_TRUE(then_good) << then_good.error().display();
        EXPECT_TRUE(std::ranges::equal(then_good->bytes(), key));
    }
}

TEST(HostileKdf, WholeContainerWithATerabyteSlotDecryptsThroughTheNextSlot) {
    TempDir tmp;
    const KeyBytes key = test_key(4);
    const NoncePrefix prefix{9, 8, 7, 6, 5, 4, 3, 2};
    const Bytes plain = pattern(70'000, 1);
    const std::string header = file_header_json(
        {hostile_slot(key, {4'294'967'295u, 1, 1}), passphrase_slot(key, PASS)}, base64(prefix), "hola.bin");
    write_file(tmp / "c.bvd", container(header, chunk_stream(key, prefix, plain)));

    auto file = decrypt_file_to_memory(tmp / "c.bvd", bytes_of(PASS));
    ASSERT_TRUE(file) << file.error().display();
    EXPECT_EQ(file->plaintext, plain);
}

// Between half and all of the physical memory the allocator would hand the block out lazily and
// the machine would swap while Argon2 fills it. The request must be refused up front, so the
// derivation runs in a child whose address space is capped: if the library ever asked for the
// memory, the allocation fails there instead of swapping, and the text tells the two apart.
TEST(HostileKdf, MostOfThePhysicalMemoryIsRefusedBeforeAllocating) {
#if defined(BVD_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space, so the child cannot be capped";
#elif !defined(__linux__)
    GTEST_SKIP() << "caps the child's address space from /proc/self/status; macOS has neither that nor an enforced RLIMIT_AS";
#else
    const std::uint64_t three_quarters = physical_kib() / 4 * 3;
    if (three_quarters >= 4'294'967'295u) GTEST_SKIP() << "more physical memory than any m_cost can ask for";
    const KdfParams costs{static_cast<std::uint32_t>(three_quarters), 1, 1};

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        rlimit cap{};
        ::getrlimit(RLIMIT_AS, &cap);
        std::uint64_t vm_kib = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) vm_kib = std::stoull(line.substr(7));
        cap.rlim_cur = (vm_kib + 512 * 1024) * 1024;
        ::setrlimit(RLIMIT_AS, &cap);
        auto derived = derive_slot_key(bytes_of(PASS), Bytes(16, 1), costs);
        const std::string report = derived ? std::string("ok") : derived.error().display();
        (void)!::write(fds[1], report.data(), report.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string report;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // (Its exit status is not looked at: under valgrind it carries the error count of the parent.)
    ASSERT_TRUE(WIFEXITED(status)) << "the child died: " << status;
    EXPECT_EQ(report.rfind("key derivation failed: ", 0), 0u) << report;
    EXPECT_EQ(report.find("allocation"), std::string::npos) << report;
#endif
}

}  // namespace
}  // namespace bvd
