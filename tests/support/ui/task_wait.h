// Waiting for a screen's tasks without drawing: takes its outcomes as the start of each frame
// would, until nothing of it runs. Fails the test past `seconds`.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace bvd::testing {

template <class Screen>
bool finish_tasks(Screen& screen, double seconds = 120.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < until) {
        screen.take_outcomes();
        if (!screen.busy()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the screen's task is still running after " << seconds << " s";
    return false;
}

}  // namespace bvd::testing
