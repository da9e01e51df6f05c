// The process-wide side of tasks: the wake hook and the workers still alive, for closing the window.
#include "shell/task.h"

#include <algorithm>
#include <vector>

#include <bvd/output_folder.h>

namespace bvd {
namespace {

std::atomic<void (*)()> wake_hook{nullptr};

struct Registry {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TaskControl*> running;
};

// Never destroyed: an abandoned worker may still leave it while the process exits.
Registry& registry() {
    static Registry* const r = new Registry;
    return *r;
}

}  // namespace

TaskProgress TaskControl::progress(std::chrono::steady_clock::time_point started) const {
    TaskProgress p;
    p.done = done_.load(std::memory_order_relaxed);
    p.total = total_.load(std::memory_order_relaxed);
    p.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return p;
}

void set_task_wake(void (*wake)()) { wake_hook.store(wake); }

int live_task_workers() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    return static_cast<int>(r.running.size());
}

void cancel_all_tasks() {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (TaskControl* control : r.running) control->cancel();
}

bool wait_for_task_workers(std::chrono::milliseconds timeout) {
    Registry& r = registry();
    std::unique_lock lock(r.mutex);
    return r.changed.wait_for(lock, timeout, [&] { return r.running.empty(); });
}

bool end_tasks_for_close(TemporaryNames& temporaries, std::chrono::milliseconds wait) {
    cancel_all_tasks();
    const bool ended = wait_for_task_workers(wait);
    // A save still running past the wait ends with the process: its hidden file must not outlive it.
    temporaries.remove_all();
    return ended;
}

namespace task_detail {

void enter(TaskControl* control) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.running.push_back(control);
}

void leave(const TaskControl* control) {
    Registry& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.running.erase(std::remove(r.running.begin(), r.running.end(), control), r.running.end());
    }
    r.changed.notify_all();
}

void wake() {
    if (auto hook = wake_hook.load()) hook();
}

}  // namespace task_detail
}  // namespace bvd
