// Internal contracts: checked in this build (tests always are), and a broken one ends the program
// at once, naming the place and the condition, before any harm is done.
#include "bvd/contract.h"
#include "gcm.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace bvd {
namespace {

TEST(Contract, IsCheckedInThisBuild) {
    int evaluated = 0;
    BVD_ASSERT(++evaluated == 1);
    EXPECT_EQ(evaluated, 1) << "BVD_ASSERT is compiled out: the tests must run with contracts on";
}

TEST(ContractDeathTest, ABrokenOneAbortsWithFileLineAndCondition) {
    const int two = 2;
    EXPECT_DEATH(BVD_ASSERT(two + two == 5), "contract\\.cpp:[0-9]+: internal contract broken: two \\+ two == 5");
}

// The decryptor is told where to write; a buffer of any other size than the plaintext's would be
// overrun (or left partly unwritten), so it stops before OpenSSL touches it.
TEST(ContractDeathTest, TheDecryptorRefusesAnOutputOfTheWrongSize) {
    const std::array<std::uint8_t, KEY_SIZE> key{};
    const std::array<std::uint8_t, GCM_NONCE_SIZE> nonce{};
    const std::vector<std::uint8_t> sealed(GCM_TAG_SIZE + 32, 0);
    for (const std::size_t out_size : {std::size_t{31}, std::size_t{33}, std::size_t{0}}) {
        SCOPED_TRACE(out_size);
        EXPECT_DEATH(
            {
                GcmDecryptor gcm(key);
                std::vector<std::uint8_t> out(out_size);
                (void)gcm.open(nonce, {}, sealed, out);
            },
            "internal contract broken: out_span.size\\(\\) == ct_len");
    }
}

TEST(ContractDeathTest, TheDecryptorRefusesAnOutputOverlappingItsInputOffItsStart) {
    const std::array<std::uint8_t, KEY_SIZE> key{};
    const std::array<std::uint8_t, GCM_NONCE_SIZE> nonce{};
    std::vector<std::uint8_t> buffer(GCM_TAG_SIZE + 64, 0);
    const std::span<const std::uint8_t> sealed(buffer.data(), GCM_TAG_SIZE + 32);
    EXPECT_DEATH(
        {
            GcmDecryptor gcm(key);
            (void)gcm.open(nonce, {}, sealed, std::span<std::uint8_t>(buffer.data() + 1, 32));
        },
        "internal contract broken: out_span.data\\(\\) == sealed.data\\(\\)");
}

}  // namespace
}  // namespace bvd
