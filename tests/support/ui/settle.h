// Work now runs off the frame: a test steps frames (or a screen's outcome taking) until it is done.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace bvd::testing {

// Runs `step` until `done` holds, for at most a minute; false if it never did.
inline bool run_until(const std::function<bool()>& done, const std::function<void()>& step) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        step();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// A protected folder's preview is read and decoded off the frame: its outcome is taken as the
// browser's frame would, until it has arrived.
template <class FolderScreen>
bool settle_preview(FolderScreen& screen) {
    return run_until([&] { return !screen.previewing.active(); }, [&] { screen.take_preview(); });
}

}  // namespace bvd::testing
