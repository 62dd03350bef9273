/*
 * Feeds a descriptor from a queue, so that callers only append and a single detached thread does
 * the blocking writes. Both sides share a State held by shared_ptr: write() and close() add
 * entries under its mutex and wake the thread, which takes them in order. An empty entry tells the
 * thread to close the descriptor and end.
 */
#include "kit/Engine/EngineInput.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <ctime>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <unistd.h>

namespace qm::kit {

struct EngineInput::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::optional<std::string>> work;  // nullopt = close
    int fd = -1;
    bool closed = false;  // close() was asked for
};

namespace {

void writeAll(int fd, const std::string& bytes) {
    const char* p = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        // A pipe may take only part of the bytes: if 4096 of 10000 go through, the next pass
        // offers the remaining 5904.
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            if (errno == EPIPE) {
                // Take back the SIGPIPE this thread raised (it is blocked here).
                sigset_t pipeSet;
                sigemptyset(&pipeSet);
                sigaddset(&pipeSet, SIGPIPE);
                timespec zero{0, 0};
                // With a zero timeout this polls, and the loop ends once no SIGPIPE is pending.
                while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
                }
            }
            return;  // the engine has gone; the request fails when its output ends
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
}

void run(std::shared_ptr<EngineInput::State> state) {
    sigset_t pipeSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    // The mask belongs to this thread alone; with SIGPIPE blocked, a broken pipe shows up as EPIPE
    // from write().
    pthread_sigmask(SIG_BLOCK, &pipeSet, nullptr);
    for (;;) {
        std::optional<std::string> item;
        {
            // The lock covers only the taking of an item, since the write below can block on a
            // full pipe and callers would then wait for the mutex.
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return !state->work.empty(); });
            item = std::move(state->work.front());
            state->work.pop_front();
        }
        if (!item) {
            ::close(state->fd);
            return;
        }
        writeAll(state->fd, *item);
    }
}

}  // namespace

EngineInput::EngineInput(int fd) : state_(std::make_shared<State>()) {
    state_->fd = fd;
    // The thread holds its own reference to the state, so it can drain the queue after this object
    // is destroyed.
    std::thread(run, state_).detach();
}

EngineInput::~EngineInput() { close(); }

void EngineInput::write(std::string bytes) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        state_->work.push_back(std::move(bytes));
    }
    state_->wake.notify_one();
}

void EngineInput::close() {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        // Setting the flag together with the closing entry keeps that entry last and single, even
        // when the destructor calls close() again.
        state_->closed = true;
        state_->work.push_back(std::nullopt);
    }
    state_->wake.notify_one();
}

}  // namespace qm::kit
