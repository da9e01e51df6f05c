// The success chime: two sine tones queued on SDL's audio output from a thread of its own.
#include "shell/chime.h"

#include <cmath>
#include <numbers>
#include <system_error>
#include <thread>

#include <SDL.h>

namespace bvd {
namespace {

constexpr float AMPLITUDE = 0.10f;
constexpr int FIRST_SAMPLES = CHIME_SAMPLE_RATE * 80 / 1000;    // 660 Hz, 80 ms
constexpr int SECOND_SAMPLES = CHIME_SAMPLE_RATE * 150 / 1000;  // 988 Hz, 150 ms
constexpr int FADE_SAMPLES = CHIME_SAMPLE_RATE * 15 / 1000;     // the first tone's fade-in
constexpr Uint16 DEVICE_BUFFER = 1024;

void append_tone(std::vector<float>& out, double frequency, int count, int fade) {
    for (int n = 1; n <= count; ++n) {
        // The gain rises by one step per sample: 0 on the first sample, 1 once the fade is over.
        double gain = (n - 1) < fade ? static_cast<double>(n - 1) / fade : 1.0;
        double phase = 2.0 * std::numbers::pi * frequency * n / CHIME_SAMPLE_RATE;
        out.push_back(static_cast<float>(std::sin(phase) * AMPLITUDE * gain));
    }
}

SDL_AudioDeviceID open_output(const SDL_AudioSpec& wanted) {
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, nullptr, 0);
    if (device != 0) return device;
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count && device == 0; ++i) {
        const char* name = SDL_GetAudioDeviceName(i, 0);
        if (name != nullptr) device = SDL_OpenAudioDevice(name, 0, &wanted, nullptr, 0);
    }
    return device;
}

// Runs on the chime's own thread, once audio is up.
void play_on_this_thread() {
    SDL_AudioSpec wanted{};
    wanted.freq = CHIME_SAMPLE_RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 1;
    wanted.samples = DEVICE_BUFFER;
    wanted.callback = nullptr;  // queued playback
    SDL_AudioDeviceID device = open_output(wanted);
    if (device == 0) return;

    std::vector<float> samples = chime_samples();
    if (SDL_QueueAudio(device, samples.data(), static_cast<Uint32>(samples.size() * sizeof(float))) == 0) {
        SDL_PauseAudioDevice(device, 0);
        while (SDL_GetQueuedAudioSize(device) > 0) SDL_Delay(5);
        // An empty queue means the last samples are in the device's buffer: let them play out.
        SDL_Delay(2 * 1000 * DEVICE_BUFFER / CHIME_SAMPLE_RATE + 10);
    }
    SDL_CloseAudioDevice(device);
}

}  // namespace

std::vector<float> chime_samples() {
    std::vector<float> samples;
    samples.reserve(FIRST_SAMPLES + SECOND_SAMPLES);
    append_tone(samples, 660.0, FIRST_SAMPLES, FADE_SAMPLES);
    append_tone(samples, 988.0, SECOND_SAMPLES, 0);
    return samples;
}

void play_chime() {
    // Audio starts with the first chime, not with the program: connecting to the sound server
    // leaves files in the home folder, and a session without a success should leave nothing. It
    // starts here on the caller's (UI) thread, since SDL's initialisation must not race its other
    // calls; a failure means silence, tried again at the next success.
    if (SDL_WasInit(SDL_INIT_AUDIO) == 0 && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    try {
        std::thread(play_on_this_thread).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the success stands, the chime is skipped.
    }
}

}  // namespace bvd
