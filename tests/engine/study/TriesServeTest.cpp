// The tries methods through a real `qlm serve`, as the application talks to it.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>

#include "core/json/Json.h"
#include "support/ServeProcess.h"
#include "support/ScratchDir.h"

namespace {

// Runs `qlm serve` on `input`, keeps its input open until a reply to `id` came, and gives its
// standard output.
std::string serveOnce(const std::string& input, const std::string& id) {
    // The wait matches the literal text "id":"a", so it relies on replies being written without a
    // space after the colon and on an id that needs no JSON escaping.
    return qm::test::serveTranscript(input, "\"id\":\"" + id + "\"", 20000);
}

}  // namespace

// Two server processes run one after the other, and nothing but the log on disk and the head
// string links them. The second can therefore count the try only by reading what the first wrote.
TEST(TriesServe, AddThenShowOverThePipe) {
    const qm::test::ScratchDir scratch("tries-serve");
    const auto dir = scratch.path();
    std::filesystem::create_directories(dir / "my project" / "runs" / "r1");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the server starts to read the folder.
    std::ofstream(dir / "my project" / "runs" / "r1" / "manifest.json") << R"({"data_fingerprint":"f","script_hash":"s"})";
    std::ofstream(dir / "my project" / "runs" / "r1" / "params.json") << R"({"fast":10})";
    const std::string log = (dir / "my project" / "tries.jsonl").string();
    const std::string folder = (dir / "my project" / "runs" / "r1").string();

    // No head is sent, since the log does not exist before this first add.
    qm::core::Json add = {{"v", 1}, {"id", "a"}, {"method", "tries.add"},
                          {"params", {{"log", log}, {"script", "sub/pair.qlmp"}, {"data", "Stocks"}, {"folders", {folder}}, {"preview", false}}}};
    std::string out = serveOnce(qm::core::dumpCompact(add) + "\n", "a");
    std::string head;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto j = qm::core::parseJson(line);
        // The transcript may hold lines that answer no request or another one, so lines are picked
        // by id and not by position.
        if (j.contains("id") && j["id"] == "a") {
            ASSERT_EQ(j["ok"], true) << line;
            head = j["result"]["head"].get<std::string>();
            EXPECT_EQ(j["result"]["folders"][0]["tries"], 1);
        }
    }
    // The head stays empty when no reply to "a" came, so the test ends here instead of asking the
    // second process about nothing.
    ASSERT_FALSE(head.empty()) << out;

    // A later engine process reads the same log and knows the head.
    qm::core::Json show = {{"v", 1}, {"id", "s"}, {"method", "tries.show"},
                           {"params", {{"log", log}, {"script", "sub/pair.qlmp"}, {"data", "Stocks"}, {"head", head}}}};
    out = serveOnce(qm::core::dumpCompact(show) + "\n", "s");
    // Without this flag a transcript with no reply to "s" would pass, because the checks sit
    // inside the loop.
    bool answered = false;
    std::istringstream again(out);
    for (std::string line; std::getline(again, line);) {
        auto j = qm::core::parseJson(line);
        if (!j.contains("id") || j["id"] != "s") continue;
        answered = true;
        ASSERT_EQ(j["ok"], true) << line;
        // The whole result is compared, so an added or missing field fails too. The try is under
        // "run" because it was added with preview false.
        EXPECT_EQ(j["result"], (qm::core::Json{{"status", "ok"}, {"head", head}, {"tries", 1},
                                               {"by_kind", {{"run", 1}, {"preview", 0}, {"search", 0}, {"walkforward", 0}}}}));
    }
    EXPECT_TRUE(answered) << out;
}

// A log whose folder is missing, or is a file: not found, and the sentence says which.
TEST(TriesServe, ALogInAFolderThatIsNotThereIsNotFound) {
    const qm::test::ScratchDir folder("tries-none");
    const auto scratch = folder.path();
    // A file stands where the second case needs a folder, so the log's parent exists but cannot
    // hold a log.
    std::ofstream(scratch / "plain") << "x";
    const std::pair<std::filesystem::path, std::string> cases[] = {{scratch / "none" / "tries.jsonl", " does not exist."},
                                                                   {scratch / "plain" / "tries.jsonl", " is not a folder."}};
    for (const auto& [log, ending] : cases) {
        qm::core::Json show = {{"v", 1}, {"id", "m"}, {"method", "tries.show"},
                               {"params", {{"log", log.string()}, {"script", "a.qlm"}, {"data", "Stocks"}}}};
        const std::string out = serveOnce(qm::core::dumpCompact(show) + "\n", "m");
        bool answered = false;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            auto j = qm::core::parseJson(line);
            if (!j.contains("id") || j["id"] != "m") continue;
            answered = true;
            EXPECT_EQ(j["ok"], false) << line;
            EXPECT_EQ(j["error"]["code"], "NOT_FOUND") << line;
            // The message names the log's parent folder, not the log itself, and its apostrophe is
            // the typographic one, so the text must match byte for byte.
            EXPECT_EQ(j["error"]["message"], "The tries log’s folder " + log.parent_path().string() + ending);
        }
        EXPECT_TRUE(answered) << out;
    }
}
