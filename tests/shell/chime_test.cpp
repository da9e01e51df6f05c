// The chime's samples, computed and as played through SDL's disk audio driver.
#include <gtest/gtest.h>

#include <SDL.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>
#include <vector>

#include "shell/chime.h"

namespace bvd {
namespace {

constexpr int FIRST = 3840;   // 80 ms at 48 kHz
constexpr int SECOND = 7200;  // 150 ms
constexpr int FADE = 720;     // 15 ms

// Frequency from the zero crossings of a run of samples (interpolated at both ends).
double frequency_of(const std::vector<float>& s, int begin, int end) {
    double first = -1, last = -1;
    int crossings = 0;
    for (int i = begin + 1; i < end; ++i) {
        if ((s[i - 1] < 0) != (s[i] < 0)) {
            double at = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0) first = at;
            last = at;
            ++crossings;
        }
    }
    return (crossings - 1) / 2.0 / ((last - first) / CHIME_SAMPLE_RATE);
}

float peak(const std::vector<float>& s, int begin, int end) {
    float p = 0;
    for (int i = begin; i < end; ++i) p = std::max(p, std::fabs(s[i]));
    return p;
}

// The checks shared by the computed and the played samples; `s` starts at the chime's first sample.
void expect_chime_shape(const std::vector<float>& s) {
    ASSERT_GE(s.size(), static_cast<std::size_t>(FIRST + SECOND));
    EXPECT_NEAR(frequency_of(s, 0, FIRST), 660.0, 1.0);
    EXPECT_NEAR(frequency_of(s, FIRST, FIRST + SECOND), 988.0, 1.0);
    // Fade-in: silent start, growing, full amplitude once 15 ms have passed.
    EXPECT_LT(peak(s, 0, 72), 0.012f);
    EXPECT_LT(peak(s, 0, FADE / 2), peak(s, FADE / 2, FADE));
    EXPECT_NEAR(peak(s, FADE, FIRST), 0.10f, 0.001f);
    // The second tone starts and ends at full amplitude, with no gap after the first.
    EXPECT_NEAR(peak(s, FIRST, FIRST + 100), 0.10f, 0.002f);
    EXPECT_NEAR(peak(s, FIRST + SECOND - 100, FIRST + SECOND), 0.10f, 0.002f);
    for (int i = FIRST - 20; i < FIRST + 20; i += 10) EXPECT_GT(peak(s, i, i + 20), 0.05f) << "gap near sample " << i;
}

TEST(ChimeSamples, TwoTonesBackToBackWithTheFadeIn) {
    std::vector<float> s = chime_samples();
    ASSERT_EQ(s.size(), static_cast<std::size_t>(FIRST + SECOND));
    expect_chime_shape(s);
    // Sample n of a tone counts from 1; the gain steps by 1/720 from 0.
    EXPECT_EQ(s[0], 0.0f);
    EXPECT_NEAR(s[1], std::sin(2 * std::numbers::pi * 660 * 2 / 48000) * 0.1 / 720, 1e-7);
    EXPECT_NEAR(s[FADE], std::sin(2 * std::numbers::pi * 660 * (FADE + 1) / 48000) * 0.1, 1e-6);
    EXPECT_NEAR(s[FIRST], std::sin(2 * std::numbers::pi * 988 * 1 / 48000) * 0.1, 1e-6);
}

TEST(PlayChime, ReachesTheAudioOutputUnchanged) {
    std::filesystem::path capture = std::filesystem::temp_directory_path() /
                                    ("bvd-chime-" + std::to_string(::getpid()) + ".raw");
    std::filesystem::remove(capture);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);

    play_chime();  // starts audio, returns at once; the thread plays and closes the device
    ASSERT_NE(SDL_WasInit(SDL_INIT_AUDIO), 0u) << "the first chime starts audio itself";

    // The disk driver writes in real time; wait for the whole chime plus the device's last buffer.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::uintmax_t size = 0, stable_for = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::error_code error;
        std::uintmax_t now = std::filesystem::file_size(capture, error);
        stable_for = (!error && now == size && now > 0) ? stable_for + 1 : 0;
        size = error ? 0 : now;
        if (stable_for >= 10) break;
    }
    SDL_QuitSubSystem(SDL_INIT_AUDIO);

    std::ifstream in(capture, std::ios::binary);
    std::vector<float> played((size / sizeof(float)));
    in.read(reinterpret_cast<char*>(played.data()), static_cast<std::streamsize>(played.size() * sizeof(float)));
    std::filesystem::remove(capture);

    // Skip any silence before the first tone.
    std::size_t start = 0;
    while (start < played.size() && played[start] == 0.0f) ++start;
    ASSERT_LT(start, played.size()) << "nothing was played";
    // The first sample of the chime is 0 (gain 0): the first non-zero one is its second.
    --start;
    std::vector<float> chime(played.begin() + static_cast<std::ptrdiff_t>(start), played.end());
    expect_chime_shape(chime);
    std::vector<float> expected = chime_samples();
    ASSERT_GE(chime.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(chime[i], expected[i]) << "sample " << i;
    // After it, only silence.
    EXPECT_EQ(peak(chime, static_cast<int>(expected.size()), static_cast<int>(chime.size())), 0.0f);
}

TEST(PlayChime, StaysSilentWhereAudioDoesNotStart) {
    std::filesystem::path capture = std::filesystem::temp_directory_path() /
                                    ("bvd-chime-none-" + std::to_string(::getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    setenv("SDL_DISKAUDIOFILE", capture.c_str(), 1);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    play_chime();  // fails to start audio, and says nothing
    play_chime();  // tries again, fails again
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
    EXPECT_FALSE(std::filesystem::exists(capture));
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace bvd
