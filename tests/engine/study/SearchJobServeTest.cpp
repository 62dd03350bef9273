// A search and a walk-forward through a real `qlm serve`: progress phases, the replies and the
// study folders they name.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/json/Json.h"
#include "core/messages/SearchSummary.h"
#include "core/messages/WalkForwardSummary.h"
#include "core/messages/params/WalkForwardParams.h"
#include "core/run/RunFolder.h"
#include "tests/engine/study/StudyJobTestSupport.h"

extern char** environ;

using namespace studyjobtest;

namespace {

class StudyServe {
public:
    StudyServe() {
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
    ~StudyServe() {
        close(in_);
        int st;
        waitpid(pid_, &st, 0);
        close(out_);
    }
    void send(const core::Json& j) {
        const std::string line = core::dumpCompact(j) + "\n";
        (void)!write(in_, line.data(), line.size());
    }
    // Lines until one answers request `id`, or a timeout.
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

std::vector<std::string> phasesOf(const std::vector<core::Json>& lines) {
    std::vector<std::string> phases;
    for (const auto& l : lines)
        if (l.contains("event") && l["event"] == "progress") {
            std::string ph = l["data"]["phase"];
            if (phases.empty() || phases.back() != ph) phases.push_back(ph);
        }
    return phases;
}

}  // namespace

TEST(SearchJobServe, SearchAndWalkForwardThroughServe) {
    StudyServe s;
    const fs::path root = tempDir("serve");
    s.send({{"v", 1}, {"id", "1"}, {"method", "data.open"}, {"params", {{"store", smallStore().string()}}}});
    auto opened = s.until("1");
    ASSERT_FALSE(opened.empty());
    ASSERT_TRUE(opened.back().contains("result")) << opened.back().dump();

    const core::SearchParams search = gridSearch(root / "searches" / "grid");
    s.send({{"v", 1}, {"id", "2"}, {"method", "search"}, {"params", search.toJson()}});
    auto lines = s.until("2");
    ASSERT_FALSE(lines.empty());
    ASSERT_TRUE(lines.back().contains("result")) << lines.back().dump();
    const auto summary = core::JsonIn(lines.back()["result"]).as<core::SearchSummary>();
    EXPECT_EQ(summary.outDir, search.outDir);
    EXPECT_EQ(summary.trials, 12);
    EXPECT_TRUE(fs::exists(root / "searches" / "grid" / "manifest.json"));
    EXPECT_EQ(phasesOf(lines), (std::vector<std::string>{"trials", "statistics"}));

    // The same folder again is refused, and the study stays as it was.
    const std::string before = core::readFile(root / "searches" / "grid" / "trials.csv");
    s.send({{"v", 1}, {"id", "3"}, {"method", "search"}, {"params", search.toJson()}});
    auto again = s.until("3");
    ASSERT_TRUE(again.back().contains("error")) << again.back().dump();
    EXPECT_EQ(again.back()["error"]["code"], "BAD_REQUEST");
    EXPECT_EQ(core::readFile(root / "searches" / "grid" / "trials.csv"), before);

    core::WalkForwardParams wf;
    wf.search = gridSearch(root / "searches" / "wf");
    wf.isDays = 250;
    wf.oosDays = 60;
    s.send({{"v", 1}, {"id", "4"}, {"method", "walkforward"}, {"params", wf.toJson()}});
    auto wlines = s.until("4");
    ASSERT_FALSE(wlines.empty());
    ASSERT_TRUE(wlines.back().contains("result")) << wlines.back().dump();
    const auto wsummary = core::JsonIn(wlines.back()["result"]).as<core::WalkForwardSummary>();
    EXPECT_GE(wsummary.folds, 2);
    EXPECT_EQ(phasesOf(wlines), (std::vector<std::string>{"trials", "simulate"}));
    const auto oos = core::RunFolder::read(root / "searches" / "wf" / "oos");
    EXPECT_FALSE(oos.daily.empty());
}
