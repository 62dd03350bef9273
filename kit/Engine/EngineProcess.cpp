/*
 * Starts a child with its standard streams redirected and tracks its end without blocking the
 * caller. spawn() makes two pipes, hands the child its ends and keeps the others in the returned
 * object. A detached thread then waits for the process and stores the result in a Waiter shared
 * with the object, which is what exit(), and through it isRunning(), terminate() and kill(), look
 * at.
 */
#include "kit/Engine/EngineProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::kit {

struct EngineProcess::Waiter {
    std::mutex mutex;
    std::optional<Exit> exit;
};

std::unique_ptr<EngineProcess> EngineProcess::spawn(const std::string& executable,
                                                    const std::vector<std::string>& arguments,
                                                    const std::map<std::string, std::string>& environment,
                                                    int stderrFd) {
    int in[2], out[2];
    // Close-on-exec keeps the pipe descriptors themselves out of any program started later; the
    // copies dup2 makes for the child do not carry the flag.
    if (::pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
    if (::pipe2(out, O_CLOEXEC) != 0) {
        int e = errno;
        ::close(in[0]);
        ::close(in[1]);
        throw std::runtime_error(std::strerror(e));
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    // A negative descriptor leaves the child with this process's own standard error.
    if (stderrFd >= 0) posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);

    // The child starts with default signal handling and nothing blocked.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    // posix_spawn ignores the mask and the default set unless these flags name them.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> argStrings;
    argStrings.push_back(executable);
    for (const auto& a : arguments) argStrings.push_back(a);
    std::vector<char*> argv;
    // Pointers are taken only after the list is complete, because growing the vector can move the
    // strings they point into.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : environment) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    // The path is used as given, with no PATH search, and the child's environment holds just the
    // entries in `environment`. The call returns the error number itself, so the failure branch
    // below reads `rc` and not errno.
    int rc = ::posix_spawn(&pid, executable.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The engine's ends of the pipes are the engine's alone.
    ::close(in[0]);
    ::close(out[1]);
    if (rc != 0) {
        ::close(in[1]);
        ::close(out[0]);
        throw std::runtime_error(std::strerror(rc));
    }
    ::fcntl(out[0], F_SETFL, ::fcntl(out[0], F_GETFL) | O_NONBLOCK);

    std::unique_ptr<EngineProcess> p(new EngineProcess);
    p->pid_ = pid;
    p->inFd_ = in[1];
    p->outFd_ = out[0];
    p->waiter_ = std::make_shared<Waiter>();
    // The thread captures the pid and its own reference to the Waiter, never the object, so it can
    // still reap the child after the object is gone.
    std::thread([pid, waiter = p->waiter_] {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        Exit e;
        // A child killed by SIGKILL is recorded as status 9 with `signal` true, one that calls
        // exit(3) as status 3 with it false. If waitpid fails, the status is -1.
        if (r == pid && WIFSIGNALED(status)) {
            e.status = WTERMSIG(status);
            e.signal = true;
        } else if (r == pid && WIFEXITED(status)) {
            e.status = WEXITSTATUS(status);
        } else {
            e.status = -1;
        }
        std::lock_guard lock(waiter->mutex);
        waiter->exit = e;
    }).detach();
    return p;
}

// Closes only the descriptors still held here; the child is neither signalled nor waited for.
EngineProcess::~EngineProcess() {
    if (inFd_ >= 0) ::close(inFd_);
    if (outFd_ >= 0) ::close(outFd_);
}

int EngineProcess::takeInputFd() {
    int fd = inFd_;
    // Forgetting the descriptor stops the destructor from closing it under its new owner; a second
    // call returns -1.
    inFd_ = -1;
    return fd;
}

std::optional<EngineProcess::Exit> EngineProcess::exit() const {
    std::lock_guard lock(waiter_->mutex);
    return waiter_->exit;
}

void EngineProcess::terminate() {
    if (isRunning()) ::kill(pid_, SIGTERM);
}

void EngineProcess::kill() {
    if (isRunning()) ::kill(pid_, SIGKILL);
}

}  // namespace qm::kit
