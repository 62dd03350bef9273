// The real `qlm serve` asked to read files that are named pipes nobody writes: each read refuses
// what is not a regular file at once, naming it, and the engine goes on answering.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/io/Files.h"
#include "core/messages/LiveImportReport.h"
#include "support/ScratchDir.h"
#include "support/ServeProcess.h"
#include "support/UnwrittenPipe.h"
#include "tests/engine/serve/ServeTestSupport.h"

using qm::core::Json;
using qm::test::ScratchDir;
using qm::test::ServeProcess;
namespace fs = std::filesystem;

using servetest::messageOf;

namespace {

const char* const kPipedRunScript =
    "strategy \"Trend\" {\n  universe stocks\n  enter long when close > sma(close, 5)\n  exit when close < sma(close, 5)\n}\n";

// How long a reply may take before the request counts as held by a pipe: far more than any of
// these small requests needs.
constexpr int kPatienceMs = 30000;

// An engine with the small generated store open and one finished run of it.
struct PipeBench {
    ScratchDir dir{"unwritten-pipes"};
    ServeProcess engine;
    fs::path store = dir / "store";
    fs::path run = dir / "run";
    std::vector<fs::path> pipes;  // every pipe made, for letting a waiting read go

    PipeBench() {
        engine.readLine(20000);
        Json made = engine.call("data.synth", Json{{"store", store.string()}, {"preset", "small"}}, 120000);
        EXPECT_EQ(made["ok"], true) << made.dump();
        Json opened = engine.call("data.open", Json{{"store", store.string()}}, 60000);
        EXPECT_EQ(opened["ok"], true) << opened.dump();
        Json r = engine.call("run", Json{{"strategy", {{"source", kPipedRunScript}}}, {"config", {{"run", Json::object()}}},
                                         {"out_dir", run.string()}},
                             120000);
        EXPECT_EQ(r["ok"], true) << r.dump().substr(0, 400);
    }
    ~PipeBench() { qm::test::releasePipes(pipes); }

    // A copy of `folder` named `name` whose `file` is a pipe; the pipe's path.
    fs::path copyWithPipe(const fs::path& folder, const std::string& name, const std::string& file) {
        const fs::path copy = dir / name;
        fs::copy(folder, copy, fs::copy_options::recursive);
        return pipeAt(copy / file);
    }
    fs::path pipeAt(const fs::path& path) {
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(qm::test::makeUnwrittenPipe(path)) << path;
        pipes.push_back(path);
        return path;
    }
    // The reply to `method`; one that doesn't come in time fails the test, and the pipes are
    // opened and closed so that a read waiting on one goes on.
    Json call(const std::string& method, const Json& params) {
        Json reply = engine.call(method, params, kPatienceMs);
        if (reply.is_null()) {
            ADD_FAILURE() << method << " was not answered: a read waits on a pipe";
            qm::test::releasePipes(pipes);
        }
        return reply;
    }
};

}  // namespace

TEST(UnwrittenPipes, EveryReadOfARequestRefusesAPipeNamingIt) {
    PipeBench w;
    const std::string run = w.run.string();
    const Json tries = {{"script", "trend.qlm"}, {"data", "d"}};
    struct Case {
        std::string method;
        fs::path pipe;
        Json params;
        std::string code;
        std::string names;  // what the message must name: the file, and that it is not a regular file
    };
    std::vector<Case> cases;
    for (const char* file : {"manifest.json", "daily.csv", "trades.csv"}) {
        const fs::path analyze = w.copyWithPipe(w.run, std::string("analyze-") + file, file);
        cases.push_back({"run.analyze", analyze, {{"dir", analyze.parent_path().string()}}, "BAD_REQUEST", file});
        const fs::path compare = w.copyWithPipe(w.run, std::string("compare-") + file, file);
        cases.push_back({"run.compare", compare, {{"a", run}, {"b", compare.parent_path().string()}}, "BAD_REQUEST", file});
        const fs::path live = w.copyWithPipe(w.run, std::string("live-") + file, file);
        cases.push_back({"live.new", live, {{"dir", (w.dir / (std::string("account-") + file)).string()},
                                             {"run", live.parent_path().string()}},
                         "", file});
    }
    for (const char* file : {"store.json", "meta.json", "bars.close.i64", "calendar.days.i32"}) {
        const fs::path store = w.copyWithPipe(w.store, std::string("store-") + file, file);
        cases.push_back({"data.open", store, {{"store", store.parent_path().string()}}, "STORE_ERROR",
                         store.string() + " is not a regular file."});
    }
    {
        const fs::path log = w.pipeAt(w.dir / "show" / "tries.jsonl");
        Json p = tries;
        p["log"] = log.string();
        cases.push_back({"tries.show", log, p, "", "The tries log " + log.string() + " is not a regular file."});
    }
    {
        const fs::path log = w.pipeAt(w.dir / "add" / "tries.jsonl");
        Json p = tries;
        p["log"] = log.string();
        p["folders"] = Json::array({run});
        p["preview"] = false;
        cases.push_back({"tries.add", log, p, "", "The tries log " + log.string() + " is not a regular file."});
    }
    {
        // An account that starts on the run's first day, so that an update has sessions to replay.
        const std::string daily = qm::core::readFile(w.run / "daily.csv");
        const std::string firstDay = daily.substr(daily.find('\n') + 1, 10);
        for (const char* file : {"script.qlm", "config.json"}) {
            const fs::path account = w.dir / (std::string("pinned-") + file);
            const Json made = w.call("live.new", Json{{"dir", account.string()}, {"run", run}, {"first_session", firstDay}});
            EXPECT_EQ(made["ok"], true) << made.dump().substr(0, 300);
            const fs::path pinned = w.pipeAt(account / "pinned" / file);
            cases.push_back({"live.update", pinned, {{"dir", account.string()}}, "BAD_REQUEST", pinned.string()});
        }
    }
    {
        const fs::path signals = w.dir / "signals";
        const Json made = w.call("signals", Json{{"source", kPipedRunScript}, {"params", Json::object()},
                                                 {"out_dir", signals.string()}});
        EXPECT_EQ(made["ok"], true) << made.dump().substr(0, 300);
        const Json config = qm::core::parseJson(qm::core::readFile(signals / "config.json"));
        for (const char* file : {"entries_long.csv", "config.json"}) {
            const fs::path piped = w.copyWithPipe(signals, std::string("signals-") + file, file);
            cases.push_back({"run", piped,
                             {{"strategy", {{"signals", piped.parent_path().string()}}}, {"config", config},
                              {"out_dir", (w.dir / (std::string("signals-run-") + file)).string()}},
                             "", file});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " on " + c.pipe.string());
        const Json reply = w.call(c.method, c.params);
        if (reply.is_null()) continue;
        EXPECT_EQ(reply["ok"], false) << reply.dump().substr(0, 300);
        if (!c.code.empty()) EXPECT_EQ(reply["error"]["code"], c.code) << reply.dump().substr(0, 300);
        const std::string message = messageOf(reply);
        EXPECT_NE(message.find(c.names), std::string::npos) << message;
        EXPECT_NE(message.find("not a regular file"), std::string::npos) << message;
        EXPECT_TRUE(fs::is_fifo(c.pipe));  // looked at, never replaced
    }
    EXPECT_FALSE(fs::exists(w.dir / "account-daily.csv"));

    // A broker file that is a pipe is one the import can't take, and says why; the account goes on.
    const fs::path account = w.dir / "import-account";
    const Json made = w.call("live.new", Json{{"dir", account.string()}, {"run", run}});
    EXPECT_EQ(made["ok"], true) << made.dump().substr(0, 300);
    const fs::path broker = w.pipeAt(w.dir / "broker.csv");
    Json imported = w.call("live.import", Json{{"dir", account.string()}, {"files", Json::array({broker.string()})}});
    EXPECT_EQ(imported["ok"], true) << imported.dump().substr(0, 300);
    if (imported["ok"] == true) {
        const auto report = qm::core::JsonIn(imported["result"]).as<qm::core::LiveImportReport>();
        EXPECT_EQ(report.files.size(), 1u);
        EXPECT_EQ(report.files.at(0).problems,
                  (std::vector<qm::core::LiveImportReport::FileReport::Problem>{{0, "it is not a regular file"}}));
        EXPECT_EQ(report.fills, 0);
    }

    // A report or an analysis whose tries log is a pipe is made without the tries (the analysis
    // saying why).
    const fs::path log = w.pipeAt(w.dir / "report" / "tries.jsonl");
    Json t = tries;
    t["log"] = log.string();
    const std::string why = "the tries log " + log.string() + " is not a regular file";
    const Json report = w.call("run.report", Json{{"dir", run}, {"out", (w.dir / "report.html").string()}, {"tries", t}});
    if (!report.is_null()) EXPECT_EQ(report["ok"], true) << report.dump().substr(0, 300);
    const Json analysis = w.call("run.analyze", Json{{"dir", run}, {"tries", t}});
    if (!analysis.is_null()) {
        EXPECT_EQ(analysis["ok"], true) << analysis.dump().substr(0, 300);
        EXPECT_NE(analysis.dump().find(why), std::string::npos) << analysis.dump().substr(0, 300);
    }
    EXPECT_TRUE(fs::is_fifo(log));
    // The data open before is still the open data, and a run on it goes ahead.
    const Json after = w.call("run", Json{{"strategy", {{"source", kPipedRunScript}}}, {"config", {{"run", Json::object()}}},
                                          {"out_dir", (w.dir / "after").string()}});
    EXPECT_EQ(after["ok"], true) << after.dump().substr(0, 300);
}

// Opening data whose store.json is a pipe holds nothing up: it is refused at once, and a run
// queued behind it and a greeting sent after it are answered.
TEST(UnwrittenPipes, APipeInAStoreHoldsNoRequestBehindIt) {
    PipeBench w;
    const fs::path pipe = w.copyWithPipe(w.store, "piped-store", "store.json");
    w.engine.send(Json{{"v", 1}, {"id", "open"}, {"method", "data.open"}, {"params", {{"store", pipe.parent_path().string()}}}});
    w.engine.send(Json{{"v", 1},
                       {"id", "later"},
                       {"method", "run"},
                       {"params", {{"strategy", {{"source", kPipedRunScript}}}, {"config", {{"run", Json::object()}}},
                                   {"out_dir", (w.dir / "later").string()}}}});
    w.engine.send(Json{{"v", 1}, {"id", "hi"}, {"method", "hello"}, {"params", Json::object()}});
    std::map<std::string, Json> replies;
    while (replies.size() < 3) {
        const std::string line = w.engine.readLine(kPatienceMs);
        if (line.empty()) break;
        const Json j = Json::parse(line);
        if (j.contains("id") && j.contains("ok")) replies[j["id"].get<std::string>()] = j;
    }
    if (replies.size() < 3) qm::test::releasePipes(w.pipes);
    for (const char* id : {"open", "later", "hi"}) EXPECT_TRUE(replies.count(id)) << id << " was not answered";
    if (replies.count("open")) {
        EXPECT_EQ(replies["open"]["ok"], false);
        EXPECT_EQ(replies["open"]["error"]["code"], "STORE_ERROR") << replies["open"].dump();
        EXPECT_NE(messageOf(replies["open"]).find(pipe.string() + " is not a regular file."), std::string::npos)
            << replies["open"].dump();
    }
    if (replies.count("hi")) EXPECT_EQ(replies["hi"]["ok"], true);
    // The data open before is still the open data.
    if (replies.count("later")) EXPECT_EQ(replies["later"]["ok"], true) << replies["later"].dump().substr(0, 300);
}
