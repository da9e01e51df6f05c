// The task runner: outcomes handed over once and only after the work ends, one task at a time,
// progress and cancel seen across threads, escaped failures rethrown on the caller's thread, and the
// process-wide wait that closing the window relies on. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>

#include <bvd/vault.h>

#include "shell/task.h"

namespace bvd {
namespace {

using namespace std::chrono_literals;

// Polls as a frame loop would, until the outcome arrives (or a generous time has passed).
template <class Outcome>
std::optional<Outcome> take_within(Task<Outcome>& task, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (auto outcome = task.take()) return outcome;
        std::this_thread::sleep_for(1ms);
    }
    return std::nullopt;
}

TEST(Task, OutcomeArrivesOnceAndOnlyAfterTheWorkEnds) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Task<std::string> task;
    EXPECT_FALSE(task.active());
    ASSERT_TRUE(task.start([released](TaskControl&) {
        released.wait();
        return std::string("hecho");
    }));
    EXPECT_TRUE(task.active());
    for (int frame = 0; frame < 20; ++frame) {
        EXPECT_FALSE(task.take().has_value());
        std::this_thread::sleep_for(1ms);
    }
    release.set_value();
    auto outcome = take_within(task);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(*outcome, "hecho");
    EXPECT_FALSE(task.active());
    EXPECT_FALSE(task.take().has_value());  // exactly once
}

TEST(Task, ASecondStartIsRefusedWhileOneRunsAndAcceptedOnceTaken) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> ran{0};
    Task<int> task;
    ASSERT_TRUE(task.start([&, released](TaskControl&) {
        released.wait();
        return ++ran;
    }));
    EXPECT_FALSE(task.start([&](TaskControl&) { return ran += 100; }));
    release.set_value();
    ASSERT_EQ(take_within(task), std::optional<int>(1));
    // Finished and taken: a new start runs (the earlier thread is joined first).
    ASSERT_TRUE(task.start([&](TaskControl&) { return ran += 10; }));
    EXPECT_EQ(take_within(task), std::optional<int>(11));
    EXPECT_EQ(ran.load(), 11);  // the refused work never ran
}

TEST(Task, InputsMovedInAreOwnedByTheWorkAndOutcomesMayBeMoveOnly) {
    const std::string text = "contraseña";
    SecretBytes secret(text.size());
    std::memcpy(secret.data(), text.data(), text.size());
    const std::uint8_t* const where = secret.data();
    auto boxed = std::make_unique<int>(41);
    Task<std::unique_ptr<std::string>> task;
    ASSERT_TRUE(task.start([secret = std::move(secret), boxed = std::move(boxed), where](TaskControl&) {
        // The same bytes, not a copy: a passphrase is never duplicated on its way to the worker.
        EXPECT_EQ(secret.data(), where);
        return std::make_unique<std::string>(std::string(secret.bytes().begin(), secret.bytes().end()) + std::to_string(*boxed + 1));
    }));
    EXPECT_TRUE(secret.empty());
    auto outcome = take_within(task);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(**outcome, "contraseña42");
}

TEST(Task, ProgressIsSeenWhileTheWorkRunsAndUnknownTotalsShowWorking) {
    std::promise<void> halfway_reached, release;
    std::shared_future<void> released = release.get_future().share();
    Task<int> task;
    EXPECT_FALSE(task.progress().known());
    ASSERT_TRUE(task.start([&halfway_reached, released](TaskControl& control) {
        control.set_total(1000);
        for (int i = 0; i < 5; ++i) control.add_done(100);
        halfway_reached.set_value();
        released.wait();
        return 0;
    }));
    halfway_reached.get_future().wait();
    const TaskProgress p = task.progress();
    EXPECT_TRUE(p.known());
    EXPECT_EQ(p.done, 500u);
    EXPECT_EQ(p.total, 1000u);
    EXPECT_GE(p.seconds, 0.0);
    release.set_value();
    ASSERT_TRUE(take_within(task).has_value());

    std::promise<void> started, go;
    std::shared_future<void> going = go.get_future().share();
    ASSERT_TRUE(task.start([&started, going](TaskControl&) {
        started.set_value();
        going.wait();
        return 1;
    }));
    started.get_future().wait();
    EXPECT_TRUE(task.active());
    EXPECT_FALSE(task.progress().known());  // an Argon2id unlock: "working"
    go.set_value();
    ASSERT_TRUE(take_within(task).has_value());
}

TEST(Task, CancelReachesTheWorkWhichChoosesItsOutcome) {
    Task<std::string> task;
    ASSERT_TRUE(task.start([](TaskControl& control) {
        while (!control.cancelled()) std::this_thread::sleep_for(1ms);
        return std::string("cancelada");
    }));
    EXPECT_FALSE(task.cancelled());
    task.cancel();
    EXPECT_TRUE(task.cancelled());
    EXPECT_EQ(take_within(task), std::optional<std::string>("cancelada"));
    EXPECT_FALSE(task.cancelled());  // nothing running any more
}

TEST(Task, AFailureThatEscapesTheWorkIsThrownWhereTheOutcomeIsTaken) {
    Task<int> task;
    ASSERT_TRUE(task.start([](TaskControl&) -> int { throw std::bad_alloc(); }));
    const auto until = std::chrono::steady_clock::now() + 10s;
    bool thrown = false;
    while (!thrown && std::chrono::steady_clock::now() < until) {
        try {
            EXPECT_FALSE(task.take().has_value());
        } catch (const std::bad_alloc&) {
            thrown = true;
        }
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(task.active());
    ASSERT_TRUE(task.start([](TaskControl&) { return 7; }));  // the screen can go on
    EXPECT_EQ(take_within(task), std::optional<int>(7));
}

std::atomic<int> wakes{0};
void count_wake() { ++wakes; }

TEST(Task, EachFinishedTaskWakesTheFrameLoopOnce) {
    wakes = 0;
    set_task_wake(&count_wake);
    {
        Task<int> a, b;
        ASSERT_TRUE(a.start([](TaskControl&) { return 1; }));
        ASSERT_TRUE(b.start([](TaskControl&) { return 2; }));
        EXPECT_EQ(take_within(a), std::optional<int>(1));
        EXPECT_EQ(take_within(b), std::optional<int>(2));
    }
    // The wake follows the outcome (a frame woken by it finds the outcome there), so it may come
    // a moment after the outcome was taken.
    for (int i = 0; i < 10000 && wakes.load() < 2; ++i) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);
    set_task_wake(nullptr);
    EXPECT_EQ(wakes.load(), 2);
}

TEST(Task, AWorkerThatIsDoneTakesTheNextTaskAndAHeldOneHoldsNoOther) {
    // One after the other: each runs on a worker that waits (at most a couple are kept), not on a
    // thread made for it. Kernel thread ids are not handed out again soon, unlike std::thread ids.
    std::set<pid_t> threads;
    for (int i = 0; i < 10; ++i) {
        Task<pid_t> task;
        ASSERT_TRUE(task.start([](TaskControl&) { return ::gettid(); }));
        const auto tid = take_within(task);
        ASSERT_TRUE(tid);
        EXPECT_NE(*tid, ::gettid());
        threads.insert(*tid);
        std::this_thread::sleep_for(2ms);  // its worker is back to waiting
    }
    EXPECT_LE(threads.size(), 3u);

    // A task that never ends (a hung read) keeps its worker; the next ones still run at once.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Task<pid_t> stuck;
    ASSERT_TRUE(stuck.start([released](TaskControl&) {
        released.wait();
        return ::gettid();
    }));
    for (int i = 0; i < 3; ++i) {
        Task<int> quick;
        ASSERT_TRUE(quick.start([i](TaskControl&) { return i; }));
        EXPECT_EQ(take_within(quick, 5s), std::optional<int>(i)) << "queued behind the held one";
    }
    EXPECT_TRUE(stuck.active());
    release.set_value();
    const auto stuck_thread = take_within(stuck);
    ASSERT_TRUE(stuck_thread);
    EXPECT_NE(*stuck_thread, ::gettid());
    EXPECT_TRUE(wait_for_task_workers(10s));
}

// Bursts of tasks, each taken the moment it ends: the next burst meets workers still on their way
// back to waiting, or leaving as one too many. A task handed to one of them that is lost (no
// worker woken, none made) never ends here.
TEST(Task, EveryTaskOfBurstsRunsWhileWorkersComeBackOrLeave) {
    constexpr int ROUNDS = 300, MOST = 5;
    for (int round = 0; round < ROUNDS; ++round) {
        const int count = 1 + round % MOST;
        std::array<Task<int>, MOST> tasks;
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(tasks[i].start([value = round * MOST + i](TaskControl&) { return value; }));
        }
        for (int i = 0; i < count; ++i) {
            // Taken without sleeping: the worker is caught right after it handed the outcome over.
            std::optional<int> outcome;
            const auto until = std::chrono::steady_clock::now() + 10s;
            while (!(outcome = tasks[i].take()) && std::chrono::steady_clock::now() < until) std::this_thread::yield();
            if (!outcome) {
                for (auto& task : tasks) task.abandon();  // a lost one would hold its destructor for ever
                FAIL() << "round " << round << ", task " << i << " never ran";
            }
            EXPECT_EQ(*outcome, round * MOST + i);
        }
        // Now and then the workers are let go all the way back to waiting.
        if (round % 7 == 0) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(wait_for_task_workers(10s));
}

TEST(Task, DestroyingATaskCancelsAndWaitsForItsWorker) {
    auto touched = std::make_shared<std::atomic<bool>>(false);
    {
        Task<int> task;
        ASSERT_TRUE(task.start([touched](TaskControl& control) {
            while (!control.cancelled()) std::this_thread::sleep_for(1ms);
            touched->store(true);
            return 0;
        }));
    }
    // The destructor returned only after the work had seen the cancel and ended.
    EXPECT_TRUE(touched->load());
    EXPECT_EQ(live_task_workers(), 0);
}

TEST(Task, ClosingCancelsEveryTaskAndWaitsABoundedTime) {
    Task<int> first, second;
    auto cancel_aware = [](TaskControl& control) {
        while (!control.cancelled()) std::this_thread::sleep_for(1ms);
        return -1;
    };
    ASSERT_TRUE(first.start(cancel_aware));
    ASSERT_TRUE(second.start(cancel_aware));
    EXPECT_EQ(live_task_workers(), 2);
    cancel_all_tasks();
    EXPECT_TRUE(wait_for_task_workers(10s));
    EXPECT_EQ(take_within(first), std::optional<int>(-1));
    EXPECT_EQ(take_within(second), std::optional<int>(-1));

    // Work that ignores the cancel (a hung read): the wait gives up after its time, not later.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    Task<int> stuck;
    ASSERT_TRUE(stuck.start([released](TaskControl&) {
        released.wait();
        return 0;
    }));
    cancel_all_tasks();
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(wait_for_task_workers(50ms));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);
    release.set_value();
    EXPECT_TRUE(wait_for_task_workers(10s));
}

TEST(Task, AnAbandonedWorkerEndsOnItsOwnWithoutHoldingTheCaller) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    Task<int> task;
    ASSERT_TRUE(task.start([released, finished](TaskControl& control) {
        released.wait();
        finished->store(control.cancelled());
        return 0;
    }));
    task.abandon();  // returns at once although the work is blocked
    EXPECT_FALSE(task.active());
    ASSERT_TRUE(task.start([](TaskControl&) { return 3; }));  // the screen is free again
    EXPECT_EQ(take_within(task), std::optional<int>(3));
    release.set_value();
    EXPECT_TRUE(wait_for_task_workers(10s));
    EXPECT_TRUE(finished->load());  // it saw the cancel that abandon() sent
}

TEST(TaskSlot, HandsOverTheLatestValueOnce) {
    TaskSlot<std::string> slot;
    EXPECT_FALSE(slot.take().has_value());
    Task<int> task;
    std::promise<void> put;
    ASSERT_TRUE(task.start([&slot, &put](TaskControl&) {
        slot.put("primero");
        slot.put("vista previa");
        put.set_value();
        return 0;
    }));
    put.get_future().wait();
    EXPECT_EQ(slot.take(), std::optional<std::string>("vista previa"));
    EXPECT_FALSE(slot.take().has_value());
    ASSERT_TRUE(take_within(task).has_value());
}

}  // namespace
}  // namespace bvd
