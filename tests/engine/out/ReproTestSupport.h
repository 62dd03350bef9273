#pragma once
// Saved run folders for the reproduce tests: the synthetic "small" store, runs of the example
// script made by the run job, folder copies to edit, and a `qlm serve` session.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "core/messages/params/RunParams.h"
#include "core/results/ReproAllResult.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/sim/RunJob.h"

extern char** environ;

// Verdicts and statuses print as their words in failure messages.
namespace qm::core {
inline void PrintTo(ReproVerdict v, std::ostream* os) { *os << enumText(v); }
inline void PrintTo(ReproFileStatus v, std::ostream* os) { *os << enumText(v); }
inline void PrintTo(ReproAllVerdict v, std::ostream* os) { *os << enumText(v); }
}  // namespace qm::core

namespace reprotest {

namespace fs = std::filesystem;
using namespace qm;

inline fs::path tempDir(const std::string& name) {
    fs::path p = fs::temp_directory_path() / ("qm_repro_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(p);
    return p;
}

inline const fs::path& smallStore() {
    static const fs::path folder = [] {
        fs::path p = tempDir("synth_small");
        engine::data::synthData((p / "store").string(), core::SynthPreset::small);
        return p / "store";
    }();
    return folder;
}

inline std::string exampleScript() {
    return core::readFile(fs::path(QM_SOURCE_DIR) / "resources/examples/rsi2_pullback.qlm");
}

// A run of the example script made by the run job into `out`.
inline void makeRun(const std::shared_ptr<const engine::data::OpenStore>& open, const fs::path& out,
                    double entryLevel = 20, const std::string& script = exampleScript()) {
    core::RunParams p;
    p.strategy.source = script;
    p.strategy.params = std::map<std::string, double>{{"entry_level", entryLevel}};
    core::RunSettings settings;
    settings.slippage = core::Ppm{500};
    p.config = core::RunParams::Config::ofRun(settings);
    p.outDir = out.string();
    engine::sim::runJob(p, open);
}

// Every file below `folder` with its bytes, by relative path.
inline std::map<std::string, std::string> filesOf(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out[fs::relative(e.path(), folder).generic_string()] = core::readFile(e.path());
    return out;
}

inline fs::path copyOf(const fs::path& folder, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(folder, to, fs::copy_options::recursive);
    return to;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') {
            out.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

inline std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out(1);
    for (char c : line) {
        if (c == ',') out.emplace_back();
        else out.back() += c;
    }
    return out;
}

// A `qlm serve` session: lines in, lines out.
class Serve {
public:
    Serve() {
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
    ~Serve() {
        close(in_);
        int st;
        waitpid(pid_, &st, 0);
        close(out_);
    }
    void send(const core::Json& request) {
        const std::string line = core::dumpCompact(request) + "\n";
        (void)!write(in_, line.data(), line.size());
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
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, timeoutMs) <= 0) return lines;
            char b[65536];
            ssize_t n = read(out_, b, sizeof b);
            if (n <= 0) return lines;
            buf_.append(b, static_cast<size_t>(n));
        }
    }

private:
    pid_t pid_ = 0;
    int in_ = -1, out_ = -1;
    std::string buf_;
};

}  // namespace reprotest
