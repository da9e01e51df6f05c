#pragma once

#include <vector>

namespace bvd {

inline constexpr int CHIME_SAMPLE_RATE = 48000;

// The two tones, back to back: 660 Hz for 80 ms with a 15 ms linear fade-in, then 988 Hz for 150 ms.
std::vector<float> chime_samples();

// Plays the chime on a detached thread of its own; silent where no sound output opens. The first
// call starts SDL's audio, so call it from the thread that runs SDL (the UI thread).
void play_chime();

}  // namespace bvd
