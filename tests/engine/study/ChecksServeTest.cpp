// The run checks through a real `qlm serve`, as the application asks for them: the run folder
// alone, with the engine's own numbers of runs and seed.
#include <gtest/gtest.h>

#include <sstream>

#include <cmath>

#include "../sim/SimTestSupport.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "support/ServeProcess.h"

using namespace simtest;
namespace data = qm::engine::data;

namespace {

// Runs `qlm serve` on `input`, keeps its input open until a reply to `id` came, and gives its
// standard output.
std::string checksServe(const std::string& input, const std::string& id) {
    // The text waited for has the id directly followed by "ok", so it relies on that order of keys
    // in the reply.
    return qm::test::serveTranscript(input, "\"id\":\"" + id + "\",\"ok\"", 60000);  // not its progress events
}

// The final reply to `id` among the lines.
qm::core::Json replyTo(const std::string& out, const std::string& id) {
    // Answers to other requests, such as the one that opens the data, are skipped by their id.
    // With no match the result is a JSON null, which the callers catch with is_object before they
    // look inside.
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        auto j = qm::core::parseJson(line);
        if (j.contains("id") && j["id"] == id && j.contains("ok")) return j;
    }
    return nullptr;
}

// Maps file names to contents, so comparing two snapshots shows added, removed and changed files
// at once. Subfolders are not entered, and the map makes the order of the directory listing
// irrelevant.
std::map<std::string, std::string> checksSnapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::directory_iterator(dir)) files[e.path().filename().string()] = qm::core::readFile(e.path());
    return files;
}

}  // namespace

TEST(RunChecksServe, EachCheckAddsItsFileAndAnswersWithTheSameRecord) {
    data::MarketData d;
    for (int64_t id = 1; id <= 2; ++id) {
        std::vector<Bar> bars;
        for (int i = 0; i < 60; ++i) {
            // The closes swing between 26 and 34 at a different pace for each security, so they
            // cross their 3-day average often and the rule trades many times.
            const double c = 30 + 4 * std::sin(i * (0.9 + 0.3 * static_cast<double>(id)));
            bars.push_back(Bar{c, c + 0.1, c - 0.1, c});
        }
        d.securities.push_back(security(id, id == 1 ? "AAA" : "BBB", bars));
    }
    auto store = makeStore(d, "checks_serve");
    // The slippage of 500 ppm, 0.05%, is needed: the stress test doubles the costs, and a run
    // without costs gets a reason in place of the rerun that is checked below.
    auto run = runScript(store, strategy("  enter when close < sma(close, 3)\n  exit when close > sma(close, 3)\n  size 30%"),
                         qm::core::RunSettings{.slippage = qm::core::Ppm{500}}, "checks_serve");
    const fs::path dir = run.folder.url;
    // Taken after the run is finished and before the first check, then moved forward after each
    // check, so every check is compared with the folder as the previous one left it.
    auto files = checksSnapshot(dir);

    struct Case {
        std::string method, file;
    };
    for (const Case& c : {Case{"run.capacity", "capacity.json"}, Case{"run.stress", "stress.json"},
                          Case{"run.random", "random.json"}}) {
        // Each check starts a new process, which has no data open, so this request has to come
        // before the check in the input.
        qm::core::Json open = {{"v", 1}, {"id", "o"}, {"method", "data.open"}, {"params", {{"store", store->path()}}}};
        // Only the folder is passed. The numbers of runs asserted below therefore come from the
        // engine's defaults.
        qm::core::Json check = {{"v", 1}, {"id", "c"}, {"method", c.method}, {"params", {{"dir", dir.string()}}}};
        const std::string out = checksServe(qm::core::dumpCompact(open) + "\n" + qm::core::dumpCompact(check) + "\n", "c");
        const auto reply = replyTo(out, "c");
        // A missing reply is null and would make the lookups below meaningless; the transcript is
        // printed to show what came instead.
        ASSERT_TRUE(reply.is_object()) << out;
        ASSERT_EQ(reply["ok"], true) << out;
        const auto& result = reply["result"];

        auto now = checksSnapshot(dir);
        ASSERT_EQ(now.size(), files.size() + 1) << c.method;
        // The file and the reply are compared as parsed JSON, so layout may differ but no value
        // may.
        EXPECT_EQ(qm::core::parseJson(now.at(c.file)), result) << c.method;
        auto rest = now;
        rest.erase(c.file);
        // With the new file taken out, the folder has to be the same byte for byte, including the
        // results of earlier checks.
        EXPECT_EQ(rest, files) << c.method;
        files = now;

        // The engine's own numbers.
        if (c.method == "run.capacity") {
            ASSERT_EQ(result["scales"].size(), 5u);
            EXPECT_EQ(result["scales"][4]["scale"], 100);
            // 10,000 ppm is 1% of a bar's volume. The run set no cap, so the test's own one
            // applies and is named as such.
            EXPECT_EQ(result["volume_cap"], 10000);
            EXPECT_EQ(result["cap"], "test");
        } else if (c.method == "run.stress") {
            EXPECT_EQ(result["runs"], 200);
            EXPECT_EQ(result["missed"]["runs"].size(), 200u);
            EXPECT_EQ(result["missed"]["rate"], 0.2);
            EXPECT_EQ(result["starts"]["runs"].size(), 20u);
            EXPECT_TRUE(result["costs"].contains("run"));
        } else {
            EXPECT_EQ(result["runs"], 500);
            EXPECT_EQ(result["random"]["trades"]["undefined"], 0);
        }
    }
    // The folder still reads as a whole run with all three results.
    const auto folder = qm::core::RunFolder::read(dir);
    // The three results are optional parts of a run folder, so this shows that each file was found
    // and read by the ordinary reader.
    EXPECT_TRUE(folder.randomEntries && folder.stressTests && folder.capacityTest);
}

TEST(RunChecksServe, RefusalIsAFailureThatLeavesTheFolderAlone) {
    data::MarketData d;
    d.securities.push_back(security(1, "AAA", flat(30, 10)));
    auto store = makeStore(d, "checks_serve_idle");
    // Prices are positive, so the entry condition is never true and the run ends without a trade.
    auto run = runScript(store, strategy("  enter when close < 0"), qm::core::RunSettings{}, "checks_serve_idle");
    const auto before = checksSnapshot(run.folder.url);
    qm::core::Json open = {{"v", 1}, {"id", "o"}, {"method", "data.open"}, {"params", {{"store", store->path()}}}};
    qm::core::Json check = {{"v", 1}, {"id", "c"}, {"method", "run.random"}, {"params", {{"dir", run.folder.url.string()}}}};
    const std::string out = checksServe(qm::core::dumpCompact(open) + "\n" + qm::core::dumpCompact(check) + "\n", "c");
    const auto reply = replyTo(out, "c");
    ASSERT_TRUE(reply.is_object()) << out;
    // The refusal comes back as an ordinary reply with ok set to false, so the same lookup by id
    // finds it.
    EXPECT_EQ(reply["ok"], false);
    EXPECT_EQ(reply["error"]["code"], "BAD_REQUEST") << out;
    EXPECT_EQ(reply["error"]["message"], "This run made no trades, so it has no entries for random ones to stand in for.");
    // Nothing was written before the refusal: no result file and no change to the existing ones.
    EXPECT_EQ(checksSnapshot(run.folder.url), before);
}
