#pragma once
// A real `qlm serve` child process for tests: request lines in on its standard input, reply and
// event lines out of its standard output.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/json/Json.h"

extern char** environ;

namespace qm::test {

class ServeProcess {
public:
    ServeProcess() {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) std::abort();
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], 0);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        std::string path = QM_QLM_PATH, serve = "serve";
        char* argv[] = {path.data(), serve.data(), nullptr};
        if (posix_spawn(&pid_, QM_QLM_PATH, &fa, nullptr, argv, environ) != 0) std::abort();
        posix_spawn_file_actions_destroy(&fa);
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = out[0];
    }
    ~ServeProcess() {
        closeInput();
        int st = 0;
        waitpid(pid_, &st, 0);
        close(out_);
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;

    // Writes `text` as it is; false when the engine did not take all of it.
    bool write(const std::string& text) { return ::write(in_, text.data(), text.size()) == ssize_t(text.size()); }
    // Sends `request` as one compact line.
    void send(const core::Json& request) { (void)write(core::dumpCompact(request) + "\n"); }
    // Ends the engine's input.
    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }

    // The next output line, or "" when none came within `timeoutMs` or the output ended.
    std::string readLine(int timeoutMs) {
        for (;;) {
            auto lf = buf_.find('\n');
            if (lf != std::string::npos) {
                std::string l = buf_.substr(0, lf);
                buf_.erase(0, lf + 1);
                return l;
            }
            if (!fill(timeoutMs)) return "";
        }
    }

    // Lines until one answers request `id` (a result or an error), or a timeout.
    std::vector<core::Json> until(const std::string& id, int timeoutMs = 120000) {
        std::vector<core::Json> lines;
        while (true) {
            auto nl = buf_.find('\n');
            if (nl != std::string::npos) {
                core::Json j = core::parseJson(buf_.substr(0, nl));
                buf_.erase(0, nl + 1);
                lines.push_back(j);
                if (j.contains("id") && j["id"] == id && (j.contains("result") || j.contains("error"))) return lines;
                continue;
            }
            if (!fill(timeoutMs)) return lines;
        }
    }

    // Sends `method` with `params` under the next numeric id and returns its reply (null when a
    // line does not come within `timeoutMs`). Every line read on the way is added to `seen`.
    core::Json call(const std::string& method, const core::Json& params, int timeoutMs,
                    std::vector<core::Json>* seen = nullptr) {
        std::string id = std::to_string(++next_);
        core::Json req = {{"v", 1}, {"id", id}, {"method", method}, {"params", params}};
        if (!write(req.dump() + "\n")) return nullptr;
        for (;;) {
            std::string l = readLine(timeoutMs);
            if (l.empty()) return nullptr;
            core::Json j = core::Json::parse(l);
            if (seen) seen->push_back(j);
            if (j.contains("id") && j["id"] == id && j.contains("ok")) return j;
        }
    }

    // Writes `input`, keeps the input open until the output holds `marker` and ends a line, then
    // gives everything the engine wrote before its output ended (or `timeoutMs` passed quietly).
    std::string transcript(const std::string& input, const std::string& marker, int timeoutMs) {
        return transcript(input, std::vector<std::string>{marker}, timeoutMs);
    }

    // The same, closing standard input once every marker has been seen: replies to requests served
    // side by side arrive in any order.
    std::string transcript(const std::string& input, const std::vector<std::string>& markers, int timeoutMs) {
        (void)write(input);
        std::string text;
        auto seenAll = [&] {
            for (const auto& m : markers)
                if (text.find(m) == std::string::npos) return false;
            return true;
        };
        while (fill(timeoutMs)) {
            text += buf_;
            buf_.clear();
            if (in_ >= 0 && text.back() == '\n' && seenAll()) closeInput();
        }
        return text;
    }

private:
    // Reads what is there into the buffer; false after `timeoutMs` without output or at its end.
    bool fill(int timeoutMs) {
        pollfd p{out_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return false;
        char b[65536];
        ssize_t n = ::read(out_, b, sizeof b);
        if (n <= 0) return false;
        buf_.append(b, static_cast<size_t>(n));
        return true;
    }

    pid_t pid_ = 0;
    int in_ = -1, out_ = -1;
    int next_ = 0;
    std::string buf_;
};

// Runs one `qlm serve` on `input` until a reply line holding `marker` came and the engine ended,
// and gives its standard output.
inline std::string serveTranscript(const std::string& input, const std::string& marker, int timeoutMs) {
    ServeProcess serve;
    return serve.transcript(input, marker, timeoutMs);
}

}  // namespace qm::test
