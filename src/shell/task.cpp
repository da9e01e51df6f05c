// The process-wide side of tasks: the wake hook, the work still running (for closing the window)
// and the workers waiting for their next task.
#include "shell/task.h"

#include <algorithm>
#include <deque>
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

// Workers kept waiting beyond this many end instead: a burst of folder listings leaves no crowd.
constexpr int MAX_WAITING_WORKERS = 2;

struct Job {
    std::function<void()> run;
};

struct Workers {
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::unique_ptr<Job>> jobs;
    int waiting = 0;
};

// Never destroyed either: waiting workers stay blocked on it until the process ends.
Workers& workers() {
    static Workers* const w = new Workers;
    return *w;
}

void worker_loop() {
    Workers& w = workers();
    std::unique_lock lock(w.mutex);
    for (;;) {
        while (w.jobs.empty()) {
            if (w.waiting >= MAX_WAITING_WORKERS) return;
            ++w.waiting;
            w.posted.wait(lock);
            --w.waiting;
        }
        std::unique_ptr<Job> job = std::move(w.jobs.front());
        w.jobs.pop_front();
        lock.unlock();
        job->run();
        job.reset();
        lock.lock();
    }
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

void run_on_worker(std::function<void()> run) {
    Workers& w = workers();
    auto job = std::make_unique<Job>(Job{std::move(run)});
    const Job* const mine = job.get();
    std::unique_lock lock(w.mutex);
    w.jobs.push_back(std::move(job));
    // Each waiting worker takes one job; only when there are more jobs than that is one made.
    if (w.waiting >= static_cast<int>(w.jobs.size())) {
        w.posted.notify_one();
        return;
    }
    lock.unlock();
    try {
        std::thread(worker_loop).detach();
    } catch (...) {
        lock.lock();
        auto queued = std::find_if(w.jobs.begin(), w.jobs.end(), [&](const auto& j) { return j.get() == mine; });
        // Taken meanwhile by a worker that came free: it runs, nothing failed.
        if (queued == w.jobs.end()) return;
        w.jobs.erase(queued);
        throw;
    }
}

}  // namespace task_detail
}  // namespace bvd
