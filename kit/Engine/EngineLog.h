#pragma once
// A client's engine log file: each launch writes "--- qlm serve, launch N, YYYY-MM-DDTHH:MM:SSZ"
// and the engine's standard error follows. The file is emptied at the client's first launch
// (and made again if it was removed); later launches append.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qm::kit {

class EngineLog {
public:
    explicit EngineLog(std::filesystem::path file) : file_(std::move(file)) {}

    struct Launch {
        int fd = -1;          // open for appending; the engine's standard error; the caller closes it
        uint64_t offset = 0;  // just after the launch line
    };

    // Prepares the log for launch `generation`. Throws EngineError::launchFailed with
    // "cannot open the engine log <path>: <reason>".
    Launch open(int64_t generation);

    // At most the last 4096 bytes written after `offset`, as UTF-8 (invalid bytes replaced),
    // trimmed. Empty when the log cannot be read.
    std::string tail(uint64_t offset) const;

    static std::string launchLine(int64_t generation, std::chrono::system_clock::time_point when);

    const std::filesystem::path& file() const { return file_; }

private:
    std::filesystem::path file_;
    bool started_ = false;
};

}  // namespace qm::kit
