// The run requests as the server calls them, and one through the real `qlm serve`.
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <set>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/io/Files.h"
#include "core/results/ReportWritten.h"
#include "core/results/RunBreakdown.h"
#include "core/results/RunChanges.h"
#include "core/results/TablesWritten.h"
#include "engine/data/DataMethods.h"
#include "engine/data/DataService.h"
#include "engine/data/OpenStore.h"
#include "engine/data/MarketData.h"
#include "engine/data/StoreWriter.h"
#include "engine/data/Synth.h"
#include "core/messages/LineageEntry.h"
#include "engine/sim/RunJob.h"
#include "engine/stats/DeflatedSharpe.h"
#include "engine/study/AnalysisMethods.h"
#include "engine/study/Breakdown.h"
#include "engine/study/SearchJob.h"
#include "engine/study/TriesLog.h"
#include "tests/engine/study/StudyJobTestSupport.h"
#include "core/run/Metrics.h"
#include "support/RunFixture.h"
#include "support/UnwrittenPipe.h"

extern char** environ;

using namespace qm::engine;
using qm::core::Json;
using qm::core::JsonIn;
using qm::test::RunTempDir;

namespace {

class Methods {
public:
    Methods() {
        registerDataMethods(registry_);
        registerAnalysisMethods(registry_);
    }
    Json call(const std::string& method, const Json& params) {
        const MethodInfo* info = registry_.find(method);
        if (!info) throw std::logic_error("no method " + method);
        RequestContext context("1", method, cancel_, {}, state_);
        return info->handler(JsonIn(params, {"params"}), context);
    }
    // The failure's code and sentence, or "" when the call succeeds.
    std::pair<std::string, std::string> failure(const std::string& method, const Json& params) {
        try {
            call(method, params);
        } catch (const ServeError& e) {
            return {e.code().rawValue, e.what()};
        }
        return {"", ""};
    }
    EngineState& state() { return state_; }
    void cancel() { cancel_->store(true); }

private:
    MethodRegistry registry_;
    EngineState state_;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
};

std::string writeAlpha(const RunTempDir& dir, const std::string& name = "run",
                       qm::test::RunFiles files = qm::test::alphaRun()) {
    qm::test::writeRunFiles(dir / name, files);
    return (dir / name).string();
}

// The alpha run as made by script "s1" with lookback 20 on the data version `fingerprint`, with
// its Sharpe ratio in its summary when `sharpe` is given.
qm::test::RunFiles triedRun(const std::string& fingerprint, std::optional<double> sharpe, double lookback = 20) {
    auto files = qm::test::alphaRun();
    files["manifest.json"] =
        R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":")" +
        fingerprint + R"(","script_hash":"s1"})";
    files["params.json"] = Json{{"lookback", lookback}}.dump();
    if (sharpe) {
        qm::core::Metrics m;
        m.firstDate = qm::core::Day::fromIso("2024-01-02").value();
        m.lastDate = qm::core::Day::fromIso("2024-01-10").value();
        m.days = 7;
        m.returns = 6;
        m.sharpe = *sharpe;
        files["summary.json"] = m.toJson().dump();
    }
    return files;
}

}  // namespace

TEST(AnalysisMethods, AnalyzeAnswersABreakdownTheApplicationDecodes) {
    RunTempDir dir;
    Methods m;
    const auto run = writeAlpha(dir);
    Json reply = m.call("run.analyze", Json{{"dir", run}});
    auto b = qm::core::RunBreakdown::fromJson(JsonIn(reply));
    EXPECT_DOUBLE_EQ(b.costs.commissions, 4.0);
    ASSERT_TRUE(b.bySecurity);
    EXPECT_EQ(b.bySecurity->size(), 3u);
    EXPECT_EQ(b.triesSkipped, "no tries log was given");
    EXPECT_FALSE(b.doubtful.has_value());
    EXPECT_FALSE(b.doubtfulSkipped.has_value());
    // Exact zeros are written as zeros, whole counts as whole numbers.
    EXPECT_EQ(reply["costs"]["margin_interest"].dump(), "0.0");
    EXPECT_TRUE(reply["trades"]["closed_trades"].is_number_integer());

    Json withTries = m.call("run.analyze", Json{{"dir", run}, {"tries", {{"log", "/p/tries.jsonl"}, {"script", "a.qlm"}, {"data", "Main"}}}});
    EXPECT_NE(withTries["tries_skipped"].get<std::string>().find("tries log"), std::string::npos);
}

TEST(AnalysisMethods, FailuresNameTheFolderOrTheCondition) {
    RunTempDir dir;
    Methods m;
    const auto run = writeAlpha(dir);
    std::filesystem::create_directories(dir / "unfinished");
    qm::core::writeFileAtomically(dir / "unfinished" / "daily.csv", qm::test::kDailyHeader);
    auto broken = qm::test::alphaRun();
    broken["daily.csv"] += "2024-01-11,1,2,3\n";
    const auto brokenRun = writeAlpha(dir, "broken", broken);

    const struct {
        Json params;
        const char* code;
        const char* says;
    } cases[] = {
        {Json{{"dir", (dir / "nowhere").string()}}, "NOT_FOUND", "There is no run folder at"},
        {Json{{"dir", (dir / "unfinished").string()}}, "BAD_REQUEST", "has no manifest.json"},
        {Json{{"dir", brokenRun}}, "BAD_REQUEST", "daily.csv, line 9"},
        {Json{{"dir", run}, {"when", "  "}}, "BAD_REQUEST", "The condition to split the days by is empty."},
        {Json{{"dir", run}, {"when", "close(\"SPY\") >"}}, "SCRIPT_ERROR", "The condition can’t be read"},
        {Json{{"dir", run}, {"when", "close(\"SPY\") > 1"}}, "NO_DATA", "Open the project’s data"},
        {Json{{"dir", run}, {"when", "close > 1"}}, "SCRIPT_ERROR", "The condition can’t be read"},
        {Json{{"dir", run}, {"store", (dir / "no store").string()}}, "NOT_FOUND", "There is no data store at"},
    };
    for (const auto& c : cases) {
        auto [code, says] = m.failure("run.analyze", c.params);
        EXPECT_EQ(code, c.code) << c.params.dump();
        EXPECT_NE(says.find(c.says), std::string::npos) << says;
    }
    // A condition that does not read carries its diagnostics, placed in the condition's text.
    try {
        m.call("run.analyze", Json{{"dir", run}, {"when", "close(\"SPY\") >"}});
        ADD_FAILURE() << "the condition was accepted";
    } catch (const ServeError& e) {
        ASSERT_TRUE(e.details());
        const Json& diagnostics = (*e.details())["diagnostics"];
        ASSERT_TRUE(diagnostics.is_array());
        ASSERT_FALSE(diagnostics.empty());
        EXPECT_EQ(diagnostics[0]["severity"], "ERROR");
        EXPECT_EQ(diagnostics[0]["span"]["line"], 1);
    }
    EXPECT_EQ(m.failure("run.compare", Json{{"a", run}, {"b", (dir / "nowhere").string()}}).first, "NOT_FOUND");
    EXPECT_EQ(m.failure("run.report", Json{{"dir", run}, {"out", ""}}).first, "BAD_REQUEST");
    // A study folder without its manifest is unfinished, and the report says so.
    std::filesystem::create_directories(dir / "study");
    qm::core::writeFileAtomically(dir / "study" / "search.json", "{}");
    auto [code, says] = m.failure("run.report", Json{{"dir", (dir / "study").string()}, {"out", (dir / "s.html").string()}});
    EXPECT_EQ(code, "BAD_REQUEST");
    EXPECT_NE(says.find("holds no finished study: it has no manifest.json"), std::string::npos) << says;
    EXPECT_FALSE(std::filesystem::exists(dir / "s.html"));
}

TEST(AnalysisMethods, DoubtfulTradesComeFromTheRunsOwnData) {
    RunTempDir dir;
    Methods m;
    // Imported data with a day of no trading for its quality report to find.
    const auto src = dir / "src";
    std::filesystem::copy(std::string(QM_FIXTURES_DIR) + "/data/import-good", src);
    std::string bars = qm::core::readFile(src / "bars.csv");
    const std::string quiet = "10,2024-01-04,102.75,104,102,103.5,110000";
    ASSERT_NE(bars.find(quiet), std::string::npos);
    bars.replace(bars.find(quiet), quiet.size(), "10,2024-01-04,102.75,104,102,103.5,0");
    qm::core::writeFileAtomically(src / "bars.csv", bars);
    const std::string store = (dir / "entry" / "store").string();
    m.call("data.import", Json{{"src", src.string()}, {"store", store}, {"strict", false}});
    const auto open = data::OpenStore::open(store, std::nullopt);
    const auto quality = data::qualityOf(*open, INT64_MAX);
    const qm::core::QualityFinding* doubted = nullptr;
    for (const auto& f : quality.findings)
        if (f.security && f.date) {
            doubted = &f;
            break;
        }
    ASSERT_NE(doubted, nullptr) << quality.toJson().dump();
    const auto id = std::to_string(doubted->security->rawValue);
    const auto on = doubted->date->daysSinceEpoch();
    auto dayText = [](int64_t d) { return qm::core::Day::fromDaysSinceEpoch(d).iso(); };

    // Trade 1 is held through the doubted day; trade 2 of the same security ends well before it.
    auto files = qm::test::alphaRun();
    files["trades.csv"] = std::string(qm::test::kTradesHeader) + "1," + id + ",LONG," + dayText(on - 2) +
                          ",10000000,1," + dayText(on + 2) + ",11000000,1000000,0,0,0,3,0,0,EXIT_SIGNAL,0\n" + "2," +
                          id + ",LONG," + dayText(on - 40) + ",10000000,1," + dayText(on - 30) +
                          ",12000000,2000000,0,0,0,7,0,0,EXIT_SIGNAL,0\n";
    files["fills.csv"] = qm::test::kFillsHeader;
    files["manifest.json"] = R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":")" +
                             open->info().fingerprint + "\"}";
    const auto own = writeAlpha(dir, "own", files);
    Json reply = m.call("run.analyze", Json{{"dir", own}, {"store", store}});
    ASSERT_TRUE(reply.contains("doubtful")) << reply.dump();
    auto doubtful = qm::core::RunBreakdown::Doubtful::fromJson(JsonIn(reply["doubtful"]));
    ASSERT_EQ(doubtful.trades.size(), 1u) << reply["doubtful"].dump();
    EXPECT_EQ(doubtful.trades[0].tradeID, 1);
    bool found = false;
    for (const auto& f : doubtful.trades[0].findings) found |= f.code == doubted->code && f.date == *doubted->date;
    EXPECT_TRUE(found);
    EXPECT_EQ(doubtful.best, 1);
    EXPECT_EQ(doubtful.bestDoubtful, 0);  // the best trade (+2) is the clean one

    // Made on other data: that data's report says nothing about the run.
    const auto other = writeAlpha(dir, "other");
    reply = m.call("run.analyze", Json{{"dir", other}, {"store", store}});
    EXPECT_FALSE(reply.contains("doubtful"));
    const std::string skipped = reply["doubtful_skipped"].get<std::string>();
    EXPECT_NE(skipped.find("other data"), std::string::npos);
    // Skip reasons are fragments: lower case first, no full stop.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(skipped.front()))) << skipped;
    EXPECT_NE(skipped.back(), '.') << skipped;
}

TEST(AnalysisMethods, CompareReportAndExportWriteWhatTheyAnswer) {
    RunTempDir dir;
    Methods m;
    const auto run = writeAlpha(dir);
    auto changes = qm::core::RunChanges::fromJson(JsonIn(m.call("run.compare", Json{{"a", run}, {"b", run}})));
    EXPECT_EQ(changes.trades.both.unchanged, 4);

    auto report = qm::core::ReportWritten::fromJson(
        JsonIn(m.call("run.report", Json{{"dir", run}, {"out", (dir / "r" / "run.html").string()}})));
    EXPECT_EQ(report.bytes, static_cast<int64_t>(qm::core::readFile(report.path).size()));

    auto tables = qm::core::TablesWritten::fromJson(
        JsonIn(m.call("run.export", Json{{"dir", run}, {"out", (dir / "x" / "py").string()}, {"python", true}})));
    EXPECT_EQ(tables.files, (std::vector<std::string>{"fills.csv", "positions.csv", "returns.csv"}));
    EXPECT_EQ(tables.days, 7);
    // The same folder again is refused: it now holds files.
    EXPECT_EQ(m.failure("run.export", Json{{"dir", run}, {"out", (dir / "x" / "py").string()}}).first, "BAD_REQUEST");
}

TEST(AnalysisMethods, ACancelledAnalysisWithAStoreAnswersCancelled) {
    RunTempDir dir;
    Methods m;
    const auto run = writeAlpha(dir);
    m.cancel();
    EXPECT_EQ(m.failure("run.analyze", Json{{"dir", run}, {"store", (dir / "nowhere").string()}}).first, "CANCELLED");
}

// One request through the real engine, over its standard input and output.
TEST(AnalysisMethods, AnalyzeThroughQlmServe) {
    RunTempDir dir;
    const auto run = writeAlpha(dir, "run", triedRun("fp-alpha-0001", 1.5));
    const auto same = writeAlpha(dir, "same", triedRun("fp-alpha-0001", 0.4, 30));
    std::filesystem::create_directories(dir / "my project");
    const std::string logPath = (dir / "my project" / "tries.jsonl").string();
    const std::string head = study::TriesLog(logPath).add("sub/a.qlm", "Main", {same}, false, std::nullopt).head;
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string path = QM_QLM_PATH, serve = "serve";
    char* argv[] = {path.data(), serve.data(), nullptr};
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, QM_QLM_PATH, &fa, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    const std::string line = Json{{"v", 1}, {"id", "7"}, {"method", "run.analyze"}, {"params", {{"dir", run}, {"tries", {{"log", logPath}, {"script", "sub/a.qlm"}, {"data", "Main"}, {"head", head}}}}}}.dump() + "\n";
    ASSERT_EQ(write(in[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));

    std::string got, reply;
    pollfd fd{out[0], POLLIN, 0};
    while (reply.empty() && poll(&fd, 1, 20000) > 0) {
        char buf[65536];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        for (size_t start = 0, end; (end = got.find('\n', start)) != std::string::npos; start = end + 1) {
            std::string l = got.substr(start, end - start);
            if (l.find("\"id\":\"7\"") != std::string::npos) reply = l;
        }
    }
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out[0]);
    ASSERT_FALSE(reply.empty()) << got;
    Json j = Json::parse(reply);
    ASSERT_TRUE(j.contains("result")) << reply;
    auto b = qm::core::RunBreakdown::fromJson(JsonIn(j["result"], {"result"}));
    EXPECT_EQ(b.trades.closedTrades, 3);
    ASSERT_TRUE(b.drawdowns);
    EXPECT_NEAR((*b.drawdowns)[0].depth, -0.2, 1e-12);
    ASSERT_TRUE(b.tries) << reply;
    EXPECT_EQ(b.tries->status, qm::core::TriesStatus::ok);
    EXPECT_EQ(b.tries->tries, 2);
    EXPECT_TRUE(b.tries->deflatedSharpe) << reply;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AnalysisMethods, AnalyzeSplitsTheDaysByAConditionOnTheOpenData) {
    RunTempDir dir;
    Methods m;
    const std::string store = (dir / "entry" / "store").string();
    Json imported = m.call("data.import", Json{{"src", std::string(QM_FIXTURES_DIR) + "/data/import-good"}, {"store", store}, {"strict", false}});
    m.call("data.open", Json{{"store", store}});
    auto files = qm::test::alphaRun();
    files["manifest.json"] = R"({"engine_version":"0.1.0","protocol_version":1,"language_version":1,"config_hash":"c","data_fingerprint":")" +
                             imported["fingerprint"].get<std::string>() + "\"}";
    const auto run = writeAlpha(dir, "own", files);
    Json reply = m.call("run.analyze", Json{{"dir", run}, {"when", " close(\"AAA\") > sma(close(\"AAA\"), 2) "}});
    auto b = qm::core::RunBreakdown::fromJson(JsonIn(reply));
    ASSERT_TRUE(b.when);
    EXPECT_EQ(b.when->condition, "close(\"AAA\") > sma(close(\"AAA\"), 2)");
    ASSERT_EQ(b.when->states.size(), 3u);
    EXPECT_EQ(b.when->states[0].days, 4);
    EXPECT_EQ(b.when->states[1].days, 1);
    EXPECT_EQ(b.when->states[2].days, 2);
    EXPECT_EQ(b.when->note.find("other data"), std::string::npos);

    // The alpha run itself was made on other data: the split says so.
    const auto other = writeAlpha(dir, "other");
    reply = m.call("run.analyze", Json{{"dir", other}, {"when", "close(\"AAA\") > 100"}});
    EXPECT_NE(reply["when"]["note"].get<std::string>().find("other data"), std::string::npos);
}

// The tries of the script on the run's data come from the project's log; tries on other data, of
// another data entry or of another script are left out.
TEST(AnalysisMethods, AnalyzeCountsTheScriptsTriesOnTheRunsData) {
    RunTempDir dir;
    Methods m;
    std::filesystem::create_directories(dir / "proj");
    const std::string logPath = (dir / "proj" / "tries.jsonl").string();
    const std::string fp = "fp-alpha-0001";
    const auto run = writeAlpha(dir, "run", triedRun(fp, 1.5));
    const auto same = writeAlpha(dir, "same", triedRun(fp, 0.4, 30));
    const auto again = writeAlpha(dir, "again", triedRun(fp, 1.5, 20));  // the run's own setting again
    const auto preview = writeAlpha(dir, "preview", triedRun(fp, -0.2, 50));
    const auto otherData = writeAlpha(dir, "other-data", triedRun("fp-unrelated", 2.5, 60));
    study::TriesLog log(logPath);
    log.add("a.qlm", "Main", {same, otherData}, false, std::nullopt);
    log.add("a.qlm", "Main", {preview}, true, std::nullopt);
    log.add("a.qlm", "Other entry", {run, same}, false, std::nullopt);
    std::string head = log.add("b.qlm", "Main", {run}, false, std::nullopt).head;

    auto analyze = [&](const std::string& folder, const Json& ref) {
        Json reply = m.call("run.analyze", Json{{"dir", folder}, {"tries", ref}});
        return qm::core::RunBreakdown::fromJson(JsonIn(reply));
    };
    Json ref = {{"log", logPath}, {"script", "a.qlm"}, {"data", "Main"}, {"head", head}};
    auto b = analyze(run, ref);
    ASSERT_TRUE(b.tries) << b.toJson().dump();
    EXPECT_FALSE(b.triesSkipped);
    EXPECT_EQ(b.tries->script, "a.qlm");
    EXPECT_EQ(b.tries->data, "Main");
    EXPECT_EQ(b.tries->status, qm::core::TriesStatus::ok);
    // "same", "preview" and the run itself, which the log doesn't hold yet.
    EXPECT_EQ(b.tries->tries, 3);
    EXPECT_FALSE(b.tries->logged);
    EXPECT_EQ(b.tries->byKind.runs, 2);
    EXPECT_EQ(b.tries->byKind.previews, 1);
    EXPECT_EQ(b.tries->byKind.searchTrials, 0);
    EXPECT_EQ(b.tries->sharpeTries, 3);
    ASSERT_TRUE(b.tries->deflatedSharpe) << b.tries->deflatedSharpeSkipped.value_or("");
    EXPECT_EQ(b.tries->deflatedSharpe->trials, 3);
    EXPECT_EQ(b.tries->deflatedSharpe->observations, 6);  // the run's daily returns, the deposit left out
    EXPECT_GE(b.tries->deflatedSharpe->dsr, 0.0);
    EXPECT_LE(b.tries->deflatedSharpe->dsr, 1.0);
    EXPECT_FALSE(b.tries->deflatedSharpeSkipped);

    // Once logged the run counts once, and a repeat of its setting adds nothing.
    head = log.add("a.qlm", "Main", {run, again}, false, head).head;
    ref["head"] = head;
    b = analyze(run, ref);
    ASSERT_TRUE(b.tries);
    EXPECT_TRUE(b.tries->logged);
    EXPECT_EQ(b.tries->tries, 3);
    EXPECT_EQ(b.tries->byKind.runs, 2);

    // The run made on the other data counts the tries on that data alone.
    b = analyze(otherData, ref);
    ASSERT_TRUE(b.tries);
    EXPECT_TRUE(b.tries->logged);
    EXPECT_EQ(b.tries->tries, 1);

    // Without a Sharpe ratio in the run's summary there is no Deflated Sharpe, and the reason says so.
    const auto plain = writeAlpha(dir, "plain", triedRun(fp, std::nullopt, 70));
    b = analyze(plain, ref);
    ASSERT_TRUE(b.tries);
    EXPECT_EQ(b.tries->tries, 4);
    EXPECT_EQ(b.tries->sharpeTries, 3);
    EXPECT_FALSE(b.tries->deflatedSharpe);
    EXPECT_EQ(b.tries->deflatedSharpeSkipped, "the run has no Sharpe ratio");
}

// A log that is missing, or stale against the head the project holds, is counted as it stands and
// reported by its status; a log that can't be found at all leaves the tries out with the reason.
TEST(AnalysisMethods, AnalyzeReportsAMissingOrStaleTriesLogWithoutRefusing) {
    RunTempDir dir;
    Methods m;
    std::filesystem::create_directories(dir / "proj");
    const std::string logPath = (dir / "proj" / "tries.jsonl").string();
    const auto run = writeAlpha(dir, "run", triedRun("fp-alpha-0001", 1.5));
    const auto same = writeAlpha(dir, "same", triedRun("fp-alpha-0001", 0.4, 30));

    const struct {
        std::optional<std::string> head;
        qm::core::TriesStatus status;
    } cases[] = {
        {std::nullopt, qm::core::TriesStatus::empty},
        {"4-0123456789abcdef", qm::core::TriesStatus::missing},
    };
    for (const auto& c : cases) {
        Json ref = {{"log", logPath}, {"script", "a.qlm"}, {"data", "Main"}};
        if (c.head) ref["head"] = *c.head;
        auto b = qm::core::RunBreakdown::fromJson(JsonIn(m.call("run.analyze", Json{{"dir", run}, {"tries", ref}})));
        ASSERT_TRUE(b.tries) << ref.dump();
        EXPECT_EQ(b.tries->status, c.status) << ref.dump();
        EXPECT_EQ(b.tries->tries, 1);  // the run itself
        EXPECT_FALSE(b.tries->logged);
        EXPECT_TRUE(b.tries->deflatedSharpe || b.tries->deflatedSharpeSkipped);
    }
    EXPECT_FALSE(std::filesystem::exists(logPath));  // analysing writes nothing

    // A head from a longer log: the log was cut short since, and what is left still counts.
    study::TriesLog log(logPath);
    log.add("a.qlm", "Main", {same}, false, std::nullopt);
    auto b = qm::core::RunBreakdown::fromJson(JsonIn(m.call(
        "run.analyze",
        Json{{"dir", run}, {"tries", {{"log", logPath}, {"script", "a.qlm"}, {"data", "Main"}, {"head", "9-0123456789abcdef"}}}})));
    ASSERT_TRUE(b.tries);
    EXPECT_NE(b.tries->status, qm::core::TriesStatus::ok);
    EXPECT_NE(b.tries->status, qm::core::TriesStatus::empty);
    EXPECT_EQ(b.tries->tries, 2);

    Json reply = m.call("run.analyze", Json{{"dir", run}, {"tries", {{"log", (dir / "gone" / "tries.jsonl").string()}, {"script", "a.qlm"}, {"data", "Main"}}}});
    EXPECT_FALSE(reply.contains("tries"));
    const std::string skipped = reply["tries_skipped"].get<std::string>();
    EXPECT_NE(skipped.find((dir / "gone").string()), std::string::npos) << skipped;
    EXPECT_EQ(skipped.rfind("the tries log’s folder ", 0), 0u) << skipped;
    EXPECT_NE(skipped.back(), '.') << skipped;
}

// With a store at hand whose lineage holds the run's data, tries on every version of that data
// count; tries on unrelated data under the same entry name still don't.
TEST(AnalysisMethods, AnalyzeCountsTriesOnEveryVersionOfTheRunsData) {
    RunTempDir dir;
    Methods m;
    data::MarketData whole = data::generateSynthetic(qm::core::SynthPreset::small);
    whole.finish();
    std::set<data::DayNumber> days;
    for (const auto& s : whole.securities) days.insert(s.date.begin(), s.date.end());
    const data::DayNumber cut = *std::next(days.begin(), static_cast<std::ptrdiff_t>(days.size() / 2));
    data::MarketData clipped = data::clipThrough(whole, cut);
    const std::string early = data::writeStore(clipped, dir / "early" / "store");
    data::StoreExtras extras;
    extras.lineage = Json{{"extends", Json::array({qm::core::LineageEntry{early, data::dayOf(cut)}.toJson()})}};
    const std::string later = data::writeStore(whole, dir / "later" / "store", extras);
    ASSERT_NE(early, later);

    std::filesystem::create_directories(dir / "proj");
    const std::string logPath = (dir / "proj" / "tries.jsonl").string();
    const auto run = writeAlpha(dir, "run", triedRun(early, 1.5));
    const auto onLater = writeAlpha(dir, "on-later", triedRun(later, 0.7, 30));
    const auto unrelated = writeAlpha(dir, "unrelated", triedRun("fp-unrelated", 0.2, 40));
    const std::string head =
        study::TriesLog(logPath).add("a.qlm", "Main", {run, onLater, unrelated}, false, std::nullopt).head;
    const Json ref = {{"log", logPath}, {"script", "a.qlm"}, {"data", "Main"}, {"head", head}};

    const struct {
        std::optional<std::string> store;
        int64_t tries;
    } cases[] = {
        {std::nullopt, 1},                         // the run's own version alone
        {(dir / "later" / "store").string(), 2},   // a later version that extends it
        {(dir / "early" / "store").string(), 1},   // its own version, which knows of no later one
    };
    for (const auto& c : cases) {
        Json params = {{"dir", run}, {"tries", ref}};
        if (c.store) params["store"] = *c.store;
        auto b = qm::core::RunBreakdown::fromJson(JsonIn(m.call("run.analyze", params)));
        ASSERT_TRUE(b.tries) << params.dump();
        EXPECT_EQ(b.tries->tries, c.tries) << params.dump();
        EXPECT_TRUE(b.tries->logged);
    }
    // The later version open as the project's data serves as well as one named.
    m.call("data.open", Json{{"store", (dir / "later" / "store").string()}});
    auto b = qm::core::RunBreakdown::fromJson(JsonIn(m.call("run.analyze", Json{{"dir", run}, {"tries", ref}})));
    ASSERT_TRUE(b.tries);
    EXPECT_EQ(b.tries->tries, 2);
}

// A search's best setting run again ("Run This Setting"): the run's every-try figure counts the
// same twelve tries with the correlation the search measured between their returns, so it gives
// the Deflated Sharpe and the verdict the search gave. With the search's folder gone the
// correlation is no longer known (as when its luck.json is a pipe), and the tries count as independent.
TEST(AnalysisMethods, TheBestSettingOfASearchRunAgainIsJudgedAsTheSearchJudgedIt) {
    auto open = studyjobtest::openSmall();
    const std::filesystem::path project = studyjobtest::jobTempDir("verdict");
    std::filesystem::create_directories(project);
    const qm::core::TriesRef ref{(project / "tries.jsonl").string(), "rsi2.qlm", "sample", std::nullopt};
    qm::core::SearchParams search = studyjobtest::gridSearch(project / "searches" / "s");
    search.tries = ref;
    const auto s = study::searchJob(search, open);
    ASSERT_TRUE(s.best);
    ASSERT_TRUE(s.luck.deflatedSharpe) << s.luck.deflatedSharpeSkipped.value_or("");
    ASSERT_TRUE(s.luck.correlation);
    ASSERT_LT(s.luck.deflatedSharpe->effectiveTrials, 11.5);  // the trials are not independent

    qm::core::RunParams run;
    run.strategy.source = search.source;
    run.strategy.params = s.best->params;
    run.config = qm::core::RunParams::Config::ofRun(search.run);
    run.outDir = (project / "runs" / "best").string();
    sim::runJob(run, open);
    const std::string head = study::TriesLog(ref.log).add(ref.script, ref.data, {run.outDir}, false, std::nullopt).head;

    Methods m;
    const Json tries = {{"log", ref.log}, {"script", ref.script}, {"data", ref.data}, {"head", head}};
    auto analyze = [&] {
        return qm::core::RunBreakdown::fromJson(JsonIn(m.call("run.analyze", Json{{"dir", run.outDir}, {"tries", tries}})));
    };
    auto b = analyze();
    ASSERT_TRUE(b.tries);
    EXPECT_EQ(b.tries->tries, 12);  // the run is the best trial's setting, counted once
    ASSERT_TRUE(b.tries->deflatedSharpe) << b.tries->deflatedSharpeSkipped.value_or("");
    const auto& searched = *s.luck.deflatedSharpe;
    const auto& again = *b.tries->deflatedSharpe;
    EXPECT_EQ(again.trials, searched.trials);
    EXPECT_EQ(again.averageCorrelation, searched.averageCorrelation);
    EXPECT_EQ(again.trialsLabel, searched.trialsLabel);
    EXPECT_NEAR(again.sharpe, searched.sharpe, 1e-12);
    EXPECT_NEAR(again.expectedMaxSharpe, searched.expectedMaxSharpe, 1e-9);
    EXPECT_NEAR(again.dsr, searched.dsr, 1e-9);
    EXPECT_EQ(stats::luckVerdict(again.dsr), stats::luckVerdict(searched.dsr));
    EXPECT_EQ(b.tries->searchesGone, 0);

    std::filesystem::rename(project / "searches" / "s", project / "s-moved");
    b = analyze();
    ASSERT_TRUE(b.tries && b.tries->deflatedSharpe);
    EXPECT_FALSE(b.tries->deflatedSharpe->averageCorrelation);
    EXPECT_EQ(b.tries->deflatedSharpe->trialsLabel, "12 trials");
    // The reply says why: the search among the tries can't be read.
    EXPECT_EQ(b.tries->searchesGone, 1);
    EXPECT_EQ(qm::core::EveryTry::fromJson(JsonIn(b.tries->toJson())), *b.tries);

    // Back in place with a pipe where its luck.json was, the search is one that can't be read: the
    // analysis doesn't wait for the pipe.
    std::filesystem::rename(project / "s-moved", project / "searches" / "s");
    const auto pipe = project / "searches" / "s" / "luck.json";
    ASSERT_TRUE(qm::test::makeUnwrittenPipe(pipe));
    EXPECT_TRUE(qm::test::endsWithoutAWriter([&] { b = analyze(); }, {pipe}));
    ASSERT_TRUE(b.tries);
    EXPECT_EQ(b.tries->searchesGone, 1);
}
