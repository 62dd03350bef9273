// The tries methods through a real `qlm serve`, as the application talks to it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "core/json/Json.h"

extern char** environ;

namespace {

// Runs `qlm serve` on `input`, keeps its input open until a reply to `id` came, and gives its
// standard output.
std::string serveOnce(const std::string& input, const std::string& id) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) std::abort();
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string path = QM_QLM_PATH, serve = "serve";
    char* argv[] = {path.data(), serve.data(), nullptr};
    pid_t pid;
    if (posix_spawn(&pid, QM_QLM_PATH, &fa, nullptr, argv, environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    (void)!write(in[1], input.data(), input.size());
    std::string text;
    const std::string reply = "\"id\":\"" + id + "\"";
    bool inputOpen = true;
    pollfd fd{out[0], POLLIN, 0};
    while (poll(&fd, 1, 20000) > 0) {
        char buf[4096];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
        if (inputOpen && text.find(reply) != std::string::npos && text.back() == '\n') {
            close(in[1]);
            inputOpen = false;
        }
    }
    if (inputOpen) close(in[1]);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return text;
}

}  // namespace

TEST(TriesServe, AddThenShowOverThePipe) {
    std::random_device rd;
    auto dir = std::filesystem::temp_directory_path() / ("qlm-tries-serve-" + std::to_string(rd()));
    std::filesystem::create_directories(dir / "my project" / "runs" / "r1");
    std::ofstream(dir / "my project" / "runs" / "r1" / "manifest.json") << R"({"data_fingerprint":"f","script_hash":"s"})";
    std::ofstream(dir / "my project" / "runs" / "r1" / "params.json") << R"({"fast":10})";
    const std::string log = (dir / "my project" / "tries.jsonl").string();
    const std::string folder = (dir / "my project" / "runs" / "r1").string();

    qm::core::Json add = {{"v", 1}, {"id", "a"}, {"method", "tries.add"},
                          {"params", {{"log", log}, {"script", "sub/pair.qlmp"}, {"data", "Stocks"}, {"folders", {folder}}, {"preview", false}}}};
    std::string out = serveOnce(qm::core::dumpCompact(add) + "\n", "a");
    std::string head;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto j = qm::core::parseJson(line);
        if (j.contains("id") && j["id"] == "a") {
            ASSERT_EQ(j["ok"], true) << line;
            head = j["result"]["head"].get<std::string>();
            EXPECT_EQ(j["result"]["folders"][0]["tries"], 1);
        }
    }
    ASSERT_FALSE(head.empty()) << out;

    // A later engine process reads the same log and knows the head.
    qm::core::Json show = {{"v", 1}, {"id", "s"}, {"method", "tries.show"},
                           {"params", {{"log", log}, {"script", "sub/pair.qlmp"}, {"data", "Stocks"}, {"head", head}}}};
    out = serveOnce(qm::core::dumpCompact(show) + "\n", "s");
    bool answered = false;
    std::istringstream again(out);
    for (std::string line; std::getline(again, line);) {
        auto j = qm::core::parseJson(line);
        if (!j.contains("id") || j["id"] != "s") continue;
        answered = true;
        ASSERT_EQ(j["ok"], true) << line;
        EXPECT_EQ(j["result"], (qm::core::Json{{"status", "ok"}, {"head", head}, {"tries", 1},
                                               {"by_kind", {{"run", 1}, {"preview", 0}, {"search", 0}, {"walkforward", 0}}}}));
    }
    EXPECT_TRUE(answered) << out;
    std::filesystem::remove_all(dir);
}
