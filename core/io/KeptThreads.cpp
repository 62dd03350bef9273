#include "core/io/KeptThreads.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

namespace qm::core {

namespace {

class KeptThreads {
public:
    // The process's threads; never destroyed: they wait for tasks until the process ends.
    static KeptThreads& shared() {
        static KeptThreads* const kept = new KeptThreads;
        return *kept;
    }

    // Runs the task on a free thread, else on a new one unless `onlyFree`; false when it didn't.
    // Without a state the task's end is told to no one.
    bool start(std::function<void()> task, std::shared_ptr<KeptTask::State> state, bool onlyFree = false) {
        Thread* t = nullptr;
        {
            // The free thread made first: work handed out again and again (a study's trials, a
            // run's helpers) lands on the same few threads, whose stacks, heaps and buffers kept
            // per thread the earlier work left warm, rather than on whichever thread ended its
            // last task latest, whose heap the work would fill with fresh pages again.
            std::lock_guard guard(lock_);
            if (!free_.empty()) {
                auto first = std::min_element(free_.begin(), free_.end(),
                                              [](const Thread* a, const Thread* b) { return a->number < b->number; });
                t = *first;
                *first = free_.back();
                free_.pop_back();
            }
        }
        if (!t && onlyFree) return false;
        if (!t) t = make();
        {
            std::lock_guard guard(t->lock);
            t->task = std::move(task);
            t->state = std::move(state);
        }
        t->given.notify_one();
        return true;
    }

    void keep(size_t threads) {
        for (;;) {
            {
                std::lock_guard guard(lock_);
                if (all_.size() >= threads) return;
            }
            Thread* t = make();
            std::lock_guard guard(lock_);
            free_.push_back(t);
        }
    }

private:
    struct Thread {
        size_t number = 0;  // in the order the threads were made
        std::mutex lock;
        std::condition_variable given;
        std::function<void()> task;  // empty while free
        std::shared_ptr<KeptTask::State> state;
    };

    // A new thread, waiting for its first task (owned by the pool for the process's life).
    Thread* make() {
        auto t = std::make_unique<Thread>();
        Thread* raw = t.get();
        {
            std::lock_guard guard(lock_);
            raw->number = made_++;
        }
        std::thread([this, raw] { serve(*raw); }).detach();  // throws std::system_error when none can be made
        std::lock_guard guard(lock_);
        all_.push_back(std::move(t));
        return raw;
    }

    [[noreturn]] void serve(Thread& t) {
        for (;;) {
            std::function<void()> task;
            std::shared_ptr<KeptTask::State> state;
            {
                std::unique_lock guard(t.lock);
                t.given.wait(guard, [&] { return bool(t.task); });
                task = std::move(t.task);
                t.task = nullptr;
                state = std::move(t.state);
            }
            std::exception_ptr failure;
            try {
                task();
            } catch (...) {
                failure = std::current_exception();
            }
            task = nullptr;  // what it captured goes before its end is told
            // Free again before the task's end is told, so that a task started once this one
            // has ended finds this thread.
            {
                std::lock_guard guard(lock_);
                free_.push_back(&t);
            }
            if (!state) continue;
            {
                std::lock_guard guard(state->lock);
                state->failure = std::move(failure);
                state->done = true;
            }
            state->ended.notify_all();
        }
    }

    std::mutex lock_;
    std::vector<std::unique_ptr<Thread>> all_;
    std::vector<Thread*> free_;
    size_t made_ = 0;  // threads made so far
};

}  // namespace

void startKeptTask(std::function<void()> task) { KeptThreads::shared().start(std::move(task), nullptr); }

bool startKeptTaskIfFree(std::function<void()> task) { return KeptThreads::shared().start(std::move(task), nullptr, true); }

void keepThreads(size_t threads) { KeptThreads::shared().keep(threads); }

KeptTask::KeptTask(std::function<void()> task) : state_(std::make_shared<State>()) {
    KeptThreads::shared().start(std::move(task), state_);
}

KeptTask& KeptTask::operator=(KeptTask&& other) noexcept {
    if (this != &other) {
        wait();
        state_ = std::move(other.state_);
    }
    return *this;
}

KeptTask::~KeptTask() { wait(); }

void KeptTask::wait() const {
    if (!state_) return;
    std::unique_lock guard(state_->lock);
    state_->ended.wait(guard, [&] { return state_->done; });
}

void KeptTask::get() {
    wait();
    if (!state_) return;
    std::exception_ptr failure;
    {
        std::lock_guard guard(state_->lock);
        failure = std::exchange(state_->failure, nullptr);
    }
    if (failure) std::rethrow_exception(failure);
}

}  // namespace qm::core
