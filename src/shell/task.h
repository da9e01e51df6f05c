// The one way work leaves the frame: a Task runs a function on a worker thread and hands its
// outcome back to the screen that started it, which takes it at the start of a frame. Workers
// are kept once their work is done and take the next task, so a click is not held up by a
// thread's start (a waiting worker is woken, a new one made only when none waits).
//
// The work owns what it uses: its inputs are moved into the function (a passphrase as SecretBytes,
// so it is wiped wherever it ends), and it never touches the toolkit, the platform seam or the
// screen's state; only the TaskControl it is given. Everything else on a Task is for the main thread.
//
//   Task<Result<Opened, VaultError>> unlocking;                        // in the screen's state
//   unlocking.start([path, secret = std::move(secret)](TaskControl& control) {
//       return open_slow_thing(path, secret.view(), control);           // control.add_done(n) …
//   });
//   if (auto outcome = unlocking.take()) apply(std::move(*outcome));    // at the start of a frame
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

namespace bvd {

// How far a task has come, as the screen reads it.
struct TaskProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;  // 0: not known, the task shows "working"
    double seconds = 0.0;     // since it started
    bool known() const { return total > 0; }
};

// What the worker shares with the screen: its progress and the cancel request. Safe from any thread.
class TaskControl {
public:
    void set_total(std::uint64_t bytes) { total_.store(bytes, std::memory_order_relaxed); }
    void add_done(std::uint64_t bytes) { done_.fetch_add(bytes, std::memory_order_relaxed); }
    void set_done(std::uint64_t bytes) { done_.store(bytes, std::memory_order_relaxed); }
    // The worker looks at this between steps and stops early; what it returns then is its own choice
    // (a "cancelled" error value, usually).
    bool cancelled() const { return cancelled_.load(std::memory_order_acquire); }
    void cancel() { cancelled_.store(true, std::memory_order_release); }

    TaskProgress progress(std::chrono::steady_clock::time_point started) const;

private:
    std::atomic<std::uint64_t> done_{0};
    std::atomic<std::uint64_t> total_{0};
    std::atomic<bool> cancelled_{false};
};

// The frame loop may sleep while nothing happens; a finished task wakes it through this hook
// (main installs one that pushes an SDL event, which SDL allows from any thread). Null: no waking.
void set_task_wake(void (*wake)());

// Workers alive in the process, finished or not: main waits for them, a bounded time, on closing.
int live_task_workers();
// Asks every running task to stop (closing the window).
void cancel_all_tasks();
// True once no worker is left; false if `timeout` passed first.
bool wait_for_task_workers(std::chrono::milliseconds timeout);

class TemporaryNames;
// Closing the window: every task is asked to stop and waited for up to `wait`; then the hidden
// temporary files of saves still running (stuck on a slow disk) are removed, and no later save
// makes another. True when every worker ended in time (what they used may be destroyed); false
// when some still run: the caller ends the process without destroying anything.
bool end_tasks_for_close(TemporaryNames& temporaries, std::chrono::milliseconds wait);

namespace task_detail {
// Counts the worker in (and in the registry that cancel_all_tasks reaches) until release().
void enter(TaskControl* control);
void leave(const TaskControl* control);
void wake();
// Runs `job` on a waiting worker, or on a new one when none waits (which then waits for the next
// job). Throws when no thread can be made; the job has not run then.
void run_on_worker(std::function<void()> job);
}  // namespace task_detail

// One piece of work at a time. A second start() while one runs is refused (returns false): the
// screen's button is in its working state then, and the click is dropped rather than replayed later.
template <class Outcome>
class Task {
public:
    Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    // Cancels and waits: the work may still be reading files the screen owns (an open store).
    ~Task() { stop(); }

    // `work` is called as Outcome(TaskControl&) on a worker thread; it must own everything it uses.
    template <class Work>
    bool start(Work&& work) {
        static_assert(std::is_invocable_r_v<Outcome, std::decay_t<Work>&, TaskControl&>);
        if (active()) return false;
        shared_ = std::make_shared<Shared>();
        started_ = std::chrono::steady_clock::now();
        try {
            task_detail::enter(&shared_->control);
            // std::function copies what it holds: the work, which may own move-only inputs, is
            // reached through a shared pointer instead.
            auto owned = std::make_shared<std::decay_t<Work>>(std::forward<Work>(work));
            task_detail::run_on_worker([shared = shared_, owned = std::move(owned)]() mutable {
                std::optional<Outcome> outcome;
                std::exception_ptr escaped;
                try {
                    outcome.emplace((*owned)(shared->control));
                } catch (...) {
                    escaped = std::current_exception();
                }
                // What the work owned is gone before anyone is told it ended, as when its thread
                // was joined; so is its place among the running ones.
                owned.reset();
                task_detail::leave(&shared->control);
                {
                    std::lock_guard lock(shared->mutex);
                    shared->outcome = std::move(outcome);
                    shared->escaped = escaped;
                    shared->finished = true;
                }
                shared->ended.notify_all();
                task_detail::wake();
            });
        } catch (...) {
            task_detail::leave(&shared_->control);
            shared_.reset();
            throw;
        }
        return true;
    }

    // Started and its outcome not yet taken: the screen shows its working state.
    bool active() const { return shared_ != nullptr; }
    // The outcome once the work has finished, exactly once; nothing while it runs. A failure that
    // escaped the work (out of memory) is thrown here, on the main thread, for the screen's handler.
    std::optional<Outcome> take() {
        if (!shared_) return std::nullopt;
        std::optional<Outcome> outcome;
        std::exception_ptr escaped;
        {
            std::lock_guard lock(shared_->mutex);
            if (!shared_->finished) return std::nullopt;
            outcome = std::move(shared_->outcome);
            escaped = shared_->escaped;
        }
        shared_.reset();
        if (escaped) std::rethrow_exception(escaped);
        return outcome;
    }
    void cancel() {
        if (shared_) shared_->control.cancel();
    }
    bool cancelled() const { return shared_ && shared_->control.cancelled(); }
    TaskProgress progress() const { return shared_ ? shared_->control.progress(started_) : TaskProgress{}; }
    // Cancels, waits for the work to end and drops its outcome.
    void stop() {
        if (!shared_) return;
        cancel();
        std::unique_lock lock(shared_->mutex);
        shared_->ended.wait(lock, [&] { return shared_->finished; });
        lock.unlock();
        shared_.reset();
    }
    // Cancels and lets the work end on its own, for work that may never return (a hung network
    // folder). Only for work that touches nothing but what it owns.
    void abandon() {
        cancel();
        shared_.reset();
    }

private:
    struct Shared {
        TaskControl control;
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<Outcome> outcome;
        std::exception_ptr escaped;
        bool finished = false;
    };
    std::shared_ptr<Shared> shared_;
    std::chrono::steady_clock::time_point started_{};
};

// One value a running task hands the screen before its outcome (a preview shown while the rest
// still verifies). The latest put wins; take() empties it.
template <class T>
class TaskSlot {
public:
    void put(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }
    std::optional<T> take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, std::nullopt);
    }

private:
    std::mutex mutex_;
    std::optional<T> value_;
};

}  // namespace bvd
