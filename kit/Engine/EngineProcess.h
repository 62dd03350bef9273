#pragma once
// One engine child process started with posix_spawn: the executable with its arguments and
// environment, standard input and output on pipes, standard error on a given descriptor. A
// thread of its own waits for the process and records how it ended.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace qm::kit {

class EngineProcess {
public:
    struct Exit {
        int status = 0;       // exit status, or the signal's number when `signal`
        bool signal = false;  // ended by an uncaught signal
    };

    // Starts the process. Throws std::runtime_error with the system's reason when it cannot.
    static std::unique_ptr<EngineProcess> spawn(const std::string& executable, const std::vector<std::string>& arguments,
                                                const std::map<std::string, std::string>& environment, int stderrFd);
    ~EngineProcess();

    pid_t pid() const { return pid_; }
    // The read end of the engine's standard output (non-blocking); owned by this object.
    int outputFd() const { return outFd_; }
    // The write end of the engine's standard input; the caller takes ownership.
    int takeInputFd();

    std::optional<Exit> exit() const;
    bool isRunning() const { return !exit().has_value(); }
    void terminate();  // SIGTERM
    void kill();       // SIGKILL

    struct Waiter;

private:
    EngineProcess() = default;
    pid_t pid_ = -1;
    int inFd_ = -1;
    int outFd_ = -1;
    std::shared_ptr<Waiter> waiter_;
};

}  // namespace qm::kit
