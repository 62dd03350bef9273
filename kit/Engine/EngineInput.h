#pragma once
// The writer of an engine's standard input: a thread of its own takes the writes in order, so the
// caller never waits; close() takes effect after every write asked for before it, and writes
// after it are dropped. A write to an engine that has gone fails quietly (SIGPIPE is blocked on
// the writer's thread and a pending one is taken back), never ending the application.
#include <memory>
#include <string>

namespace qm::kit {

class EngineInput {
public:
    explicit EngineInput(int fd);  // takes ownership of the descriptor
    ~EngineInput();                // closes (after the pending writes); does not wait
    EngineInput(const EngineInput&) = delete;
    EngineInput& operator=(const EngineInput&) = delete;

    void write(std::string bytes);
    void close();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace qm::kit
