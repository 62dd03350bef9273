#pragma once
// Tasks started at once, each on a thread of its own, from threads kept for the process's life.
//
// Starting a thread costs far more than handing one a task (its stack mapped, and at its end
// unmapped, while the process's memory map is locked against its other threads), and a short job
// that writes a folder starts a few dozen: the encoders of its tables, its replays' helpers, a
// flush per file. A thread whose task is done waits for the next instead of ending, so the next
// task started finds it; a new thread is made only when every kept one is busy. Every task thus
// starts at once, as on a thread of its own, and may wait for another started after it.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace qm::core {

class KeptTask {
public:
    KeptTask() = default;
    // Runs `task` on a kept thread that is free, or on a new one (kept after it). Throws
    // std::system_error when no thread can be made, as std::thread does.
    explicit KeptTask(std::function<void()> task);
    KeptTask(KeptTask&&) noexcept = default;
    KeptTask& operator=(KeptTask&& other) noexcept;
    KeptTask(const KeptTask&) = delete;
    KeptTask& operator=(const KeptTask&) = delete;
    // Waits for the task, whose failure is not rethrown then: what it refers to must outlive it.
    ~KeptTask();

    // Waits until the task has ended; rethrows what it threw (once).
    void get();
    // Waits until the task has ended.
    void wait() const;
    bool started() const { return state_ != nullptr; }

    struct State {
        mutable std::mutex lock;
        mutable std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
    };

private:
    std::shared_ptr<State> state_;
};

// Starts `task` on a kept thread that is free, or on a new one, and doesn't wait for it: the
// task must catch what it throws. Throws std::system_error when no thread can be made.
void startKeptTask(std::function<void()> task);
// Starts `task` as startKeptTask does, but only on a kept thread that is free now: false (and the
// task not started) when every kept thread is busy.
bool startKeptTaskIfFree(std::function<void()> task);
// Makes threads until the process keeps `threads`, so that tasks started later find them waiting.
void keepThreads(size_t threads);

}  // namespace qm::core
