#pragma once
// The protocol server of `qlm serve`.
//
// It writes the hello first, then reads requests line by line from its input on the calling
// thread (the reader) and answers each with one line: queued methods go to the single worker
// thread in arrival order, direct methods to a small pool that answers them while a job runs,
// "cancel" is answered by the reader itself. Output lines are written whole under one lock.
// When the input ends, every request in hand is cancelled and run() returns.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/protocol/Hello.h"
#include "core/protocol/RequestLine.h"
#include "engine/serve/EngineState.h"
#include "engine/serve/LineWriter.h"
#include "engine/serve/MethodRegistry.h"

namespace qm::engine {

struct ServerOptions {
    int directThreads = 4;
    // How long run() waits, after the input ended, for running handlers to stop.
    std::chrono::milliseconds stopGrace{2000};
};

class Server {
public:
    Server(const MethodRegistry& registry, core::Hello hello, int inFd, int outFd, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Serves until the input ends. Returns true when every thread stopped; false when a handler
    // did not stop within the grace time (its thread is then left running, and the caller should
    // end the process at once).
    bool run();

    EngineState& state() { return state_; }

private:
    struct Request {
        core::RequestLine line;
        const MethodInfo* info = nullptr;
        std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);
    };

    void handleLine(std::string_view line);
    void handleLineSafely(std::string_view line);
    void writeInternal(const std::optional<std::string>& id, const std::string& message) noexcept;
    void executeSafely(const std::shared_ptr<Request>& request);
    void answerCancel(const core::RequestLine& request);
    void execute(const std::shared_ptr<Request>& request);
    void refreshOpenData();
    void workerLoop();
    void directLoop();
    void threadExited();
    void forget(const std::string& id, const Request* request);

    const MethodRegistry& registry_;
    core::Hello hello_;
    int inFd_;
    LineWriter out_;
    ServerOptions options_;
    EngineState state_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable exited_;
    bool stopping_ = false;
    int liveThreads_ = 0;
    std::deque<std::shared_ptr<Request>> queued_;
    std::deque<std::shared_ptr<Request>> direct_;
    std::multimap<std::string, std::shared_ptr<Request>> inHand_;  // by id: waiting or running
    std::vector<std::thread> threads_;
};

}  // namespace qm::engine
