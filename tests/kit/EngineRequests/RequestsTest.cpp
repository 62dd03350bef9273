// The engine client's request methods: what they send and how they read the answers, against the
// real engine and, for answers the real one cannot be made to give, a small scripted engine.
// Some members of the run records are named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#include "core/messages/params/RunParams.h"
#include "core/settings/RunSettings.h"
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <fstream>
#include <sstream>

#include "../Engine/EngineTestSupport.h"
#include "kit/Engine/EngineClient.h"
#include "support/RunFixture.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

std::string readSource(const std::string& relative) {
    std::ifstream f(std::string(QM_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Writes an executable script and returns its path.
QString writeScript(const QString& path, const std::string& text) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.c_str(), static_cast<qint64>(text.size()));
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

template <class T>
T resultOf(QFuture<T> f) {
    EXPECT_TRUE(waitFor(f));
    return f.result();
}

// The line the client wrote for a request with `params`, as it travels (slashes escaped).
std::string wireParams(const core::Json& params) { return core::escapeSlashes(core::dumpCompact(params)); }

class Requests : public EngineTest {
protected:
    // The real engine behind a shell that also copies every line it is sent to `lines`. The copy
    // is written beside the line the engine reads, not before it: an answer can come back before
    // its line is in the file, so a test reads the file once it holds what it waits for.
    std::unique_ptr<EngineClient> copyingClient(const QString& lines) {
        const QString wrapper = writeScript(home_.path() + "/qlm-tee.sh",
                                            "#!/bin/bash\nexec \"" + std::string(QM_QLM_PATH) +
                                                "\" \"$@\" < <(tee -a \"$QLM_LINES\")\n");
        return std::make_unique<EngineClient>(wrapper, logPath(), QMap<QString, QString>{{"QLM_LINES", lines}});
    }
};

TEST_F(Requests, ScriptCheckAnswersAreDecoded) {
    auto client = realClient();
    core::ScriptCheck clean = resultOf(client->checkScript(readSource("resources/examples/ma_trend.qlm")));
    EXPECT_TRUE(clean.ok);
    EXPECT_TRUE(clean.errors().empty());
    ASSERT_TRUE(clean.kind);
    EXPECT_EQ(*clean.kind, core::ScriptKind::strategy);
    EXPECT_EQ(clean.lookback, std::optional<int64_t>(251));

    core::ScriptCheck broken = resultOf(client->checkScript("strategy \"T\" {\n  universe all\n  enter when close >\n}\n"));
    EXPECT_FALSE(broken.ok);
    EXPECT_FALSE(broken.errors().empty());
    stop(*client);
}

TEST_F(Requests, SynthOpenAndLookUpsOnTheRealEngine) {
    auto client = realClient();
    // A folder name with a space and a non-ASCII letter travels as plain text.
    const QString store = home_.path() + "/my störe";
    core::ImportResult made = resultOf(client->synth(store, core::SynthPreset::small));
    EXPECT_FALSE(made.fingerprint.empty());

    core::OpenInfo opened = resultOf(client->open(store));
    EXPECT_EQ(opened.store, store.toStdString());
    EXPECT_EQ(opened.fingerprint, made.fingerprint);
    ASSERT_TRUE(opened.firstDate && opened.lastDate);

    core::FoundSecurities found = resultOf(client->find("", 5));
    ASSERT_FALSE(found.results.empty());
    EXPECT_LE(found.results.size(), 5u);
    const core::SecurityID id = found.results[0].id;
    const std::string ticker = found.results[0].ticker;
    EXPECT_LE(found.results[0].first, found.results[0].last);

    // No range given: the open store's first and last days make it.
    core::Bars all = resultOf(client->bars(id));
    EXPECT_EQ(all.id, id);
    ASSERT_FALSE(all.dates.empty());
    EXPECT_GE(all.dates.front(), *opened.firstDate);
    EXPECT_LE(all.dates.back(), *opened.lastDate);
    EXPECT_EQ(all.close.size(), all.dates.size());

    // A range given the wrong way round goes to the engine unchanged, once, and is refused.
    auto backwards = client->bars(id, core::Day{2024, 6, 1}, core::Day{2024, 5, 1});
    auto refusal = engineErrorOf(backwards);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), core::EngineErrorCode::badRequest);

    auto quality = client->quality(3);
    ASSERT_TRUE(waitFor(quality));
    EXPECT_NO_THROW(quality.waitForFinished());  // the store's findings decode as a report

    QString lower = QString::fromStdString(ticker).toLower();
    core::TickerResolution resolved = resultOf(client->resolve({lower.toStdString(), ticker}));
    ASSERT_EQ(resolved.results.size(), 2u);
    for (const auto& match : resolved.results) {
        EXPECT_EQ(match.ticker, ticker);
        EXPECT_EQ(match.id, std::optional<core::SecurityID>(id));
    }
    stop(*client);
}

TEST_F(Requests, RunParamsTravelAsTheirRecordAndComeBackAsTheEnginesFailure) {
    const QString lines = home_.path() + "/lines.txt";
    auto owned = copyingClient(lines);
    EngineClient& client = *owned;

    core::RunRequest request = core::RunRequest::script(
        "strategy \"T\" {\n  universe all\n  enter when close > 1\n  exit when close < 1\n  size 5%\n}\n",
        {{"n", 3.0}, {"a", 0.5}}, core::RunSettings{}, home_.path().toStdString() + "/runs/one", 2);
    JobHandle<core::RunSummary> job = client.run(request);
    auto error = engineErrorOf(job.task);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), EngineError::Kind::failure);
    EXPECT_EQ(error->code(), core::EngineErrorCode::noData);  // no data is open

    const std::string expected =
        ",\"method\":\"run\",\"params\":" + wireParams(core::RunParams::of(request).toJson()) + "}\n";
    EXPECT_TRUE(spinUntil([&] { return countOf(readText(lines), expected) > 0; }, 10000));
    const std::string written = readText(lines);
    EXPECT_EQ(countOf(written, expected), 1) << written;
    EXPECT_EQ(countOf(written, "\"line_stats\""), 0);
    stop(client);
}

// A scripted engine: opens any store as holding 2024-01-01 to 2024-01-04, serves bars of one day
// only and refuses every longer range as too large; security 9 is unknown.
const char* kPiecesEngine = R"SH(#!/bin/sh
printf '%s\n' '{"event":"hello","data":{"engine":"fake-1","protocol":[1,1],"language":[1,1],"store_format":1}}'
while IFS= read -r line; do
  printf 'got: %s\n' "$line" >&2
  id=$(printf '%s\n' "$line" | sed -n 's/^{"v":1,"id":"\([0-9]*\)".*/\1/p')
  method=$(printf '%s\n' "$line" | sed -n 's/^{"v":1,"id":"[0-9]*","method":"\([^"]*\)".*/\1/p')
  [ -n "$id" ] || continue
  case "$method" in
    data.open)
      reply="{\"id\":\"$id\",\"ok\":true,\"result\":{\"store\":\"/s\",\"fingerprint\":\"f1\",\"n_securities\":2,\"n_dates\":4,\"first_date\":\"2024-01-01\",\"last_date\":\"2024-01-04\",\"n_tradable_dates\":4}}" ;;
    data.bars)
      sid=$(printf '%s\n' "$line" | sed -n 's/.*"params":{"id":\([0-9]*\).*/\1/p')
      from=$(printf '%s\n' "$line" | sed -n 's/.*"from":"\([0-9-]*\)".*/\1/p')
      to=$(printf '%s\n' "$line" | sed -n 's/.*"to":"\([0-9-]*\)".*/\1/p')
      if [ "$sid" = "9" ]; then
        reply="{\"id\":\"$id\",\"ok\":false,\"error\":{\"code\":\"NOT_FOUND\",\"message\":\"No security 9.\"}}"
      elif [ "$from" != "$to" ]; then
        reply="{\"id\":\"$id\",\"ok\":false,\"error\":{\"code\":\"BAD_REQUEST\",\"message\":\"Too many bars.\",\"details\":{\"bars\":2,\"limit\":1}}}"
      else
        reply="{\"id\":\"$id\",\"ok\":true,\"result\":{\"id\":$sid,\"dates\":[\"$from\"],\"open\":[1000000],\"high\":[1000000],\"low\":[1000000],\"close\":[1000000],\"volume\":[5],\"actions\":[]}}"
      fi ;;
    *) reply="{\"id\":\"$id\",\"ok\":true,\"result\":{}}" ;;
  esac
  printf '%s\n' "$reply"
done
)SH";

TEST_F(Requests, BarsOfARefusedRangeComeInHalvesInOrder) {
    const QString engine = writeScript(home_.path() + "/pieces.sh", kPiecesEngine);
    EngineClient client(engine, logPath());
    resultOf(client.open("/s"));

    core::Bars bars = resultOf(client.bars(core::SecurityID{7}));
    std::vector<core::Day> expected{{2024, 1, 1}, {2024, 1, 2}, {2024, 1, 3}, {2024, 1, 4}};
    EXPECT_EQ(bars.dates, expected);
    EXPECT_EQ(bars.volume.size(), 4u);

    // Whole range first, then each half, earliest first, each split again.
    const std::string log = readText(logPath());
    std::vector<std::string> asked;
    for (size_t at = log.find("\"method\":\"data.bars\""); at != std::string::npos;
         at = log.find("\"method\":\"data.bars\"", at + 1)) {
        size_t from = log.find("\"from\":\"", at) + 8;
        size_t to = log.find("\"to\":\"", at) + 6;
        asked.push_back(log.substr(from, 10) + ".." + log.substr(to, 10));
    }
    std::vector<std::string> order{"2024-01-01..2024-01-04", "2024-01-01..2024-01-02", "2024-01-01..2024-01-01",
                                   "2024-01-02..2024-01-02", "2024-01-03..2024-01-04", "2024-01-03..2024-01-03",
                                   "2024-01-04..2024-01-04"};
    EXPECT_EQ(asked, order) << log;

    // Any other failure ends the call at once, unchanged.
    auto unknown = engineErrorOf(client.bars(core::SecurityID{9}));
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->code(), std::optional<core::EngineErrorCode>(core::EngineErrorCode("NOT_FOUND")));
    EXPECT_EQ(countOf(readText(logPath()), "\"params\":{\"id\":9"), 1);
    stop(client);
}

// What each method writes, read back from the scripted engine's copy of its input.
TEST_F(Requests, MethodsWriteTheirParamsRecords) {
    auto client = fakeClient("echo");
    std::deque<QFuture<void>> sent;
    sent.emplace_back(client->moveTries("/p/tries.log", "a.qlm", "b.qlm", true));
    sent.emplace_back(client->moveTries("/p/tries.log", "a.qlm", "b.qlm", false, "h1"));
    sent.emplace_back(client->exportTables("/runs/r 1", "/out"));
    sent.emplace_back(client->exportForPython("/runs/r", "/out"));
    sent.emplace_back(client->resolve({"spy", "Qqq", "spy"}));
    sent.emplace_back(client->choices("/runs/r", core::ChoicesPick::byTicker("brk.b")));
    sent.emplace_back(client->choicesFunnel("/runs/r"));
    sent.emplace_back(client->holdings("/runs/r", core::Day{999, 3, 5}));
    sent.emplace_back(client->orders("/runs/r", core::OrderTemplate::list()));
    sent.emplace_back(client->liveNew("/live/a", "/runs/r", std::nullopt, core::Money{25'000'500'000}));
    sent.emplace_back(client->liveRemove("/live/a", {}));
    sent.emplace_back(client->addTries("/p/tries.log", "a.qlm", "d", {"/r/2", "/r/1", "/r/2"}, false));
    sent.emplace_back(client->randomEntries("/runs/r").task);
    sent.emplace_back(client->stressTests("/runs/r", 10, 42).task);
    sent.emplace_back(client->signalsConfig(core::JSONValue(core::Json{{"k", 1}}), {}));
    sent.emplace_back(client->bars(core::SecurityID{4}));
    for (auto& f : sent) ASSERT_TRUE(waitFor(f));

    const std::string log = readText(logPath());
    const std::vector<std::string> lines{
        R"("method":"tries.copy","params":{"log":"\/p\/tries.log","from":"a.qlm","to":"b.qlm"}})",
        R"("method":"tries.rename","params":{"log":"\/p\/tries.log","from":"a.qlm","to":"b.qlm","head":"h1"}})",
        R"("method":"run.export","params":{"dir":"\/runs\/r 1","out":"\/out"}})",
        R"("method":"run.export","params":{"dir":"\/runs\/r","out":"\/out","python":true}})",
        R"("method":"data.resolve","params":{"tickers":["SPY","QQQ","SPY"]}})",
        R"("method":"run.choices","params":{"dir":"\/runs\/r","ticker":"BRK.B"}})",
        R"("method":"run.choices","params":{"dir":"\/runs\/r","summary":true}})",
        R"("method":"run.holdings","params":{"dir":"\/runs\/r","date":"0999-03-05"}})",
        R"("method":"run.orders","params":{"dir":"\/runs\/r","template":"default"}})",
        R"("method":"live.new","params":{"dir":"\/live\/a","run":"\/runs\/r","cash":25000500000}})",
        R"("method":"live.remove","params":{"dir":"\/live\/a","fills":[]}})",
        R"("method":"tries.add","params":{"log":"\/p\/tries.log","script":"a.qlm","data":"d","folders":["\/r\/2","\/r\/1","\/r\/2"],"preview":false}})",
        R"("method":"run.random","params":{"dir":"\/runs\/r"}})",
        R"("method":"run.stress","params":{"dir":"\/runs\/r","runs":10,"seed":42}})",
        R"("method":"signals.config","params":{"config":{"k":1},"params":{}}})",
        R"("method":"data.bars","params":{"id":4}})",
    };
    for (const auto& line : lines) EXPECT_EQ(countOf(log, line + "\n"), 1) << line << "\n" << log;

    // An answer that is not the method's record fails naming the method sent.
    auto funnel = engineErrorOf(client->choicesFunnel("/runs/r"));
    ASSERT_TRUE(funnel);
    EXPECT_EQ(funnel->kind(), EngineError::Kind::badResponse);
    EXPECT_NE(std::string(funnel->what()).find("run.choices"), std::string::npos) << funnel->what();
    // A comparison whose answer is not the record of what changed.
    auto changes = engineErrorOf(client->compare("/runs/r", "/runs/s"));
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->kind(), EngineError::Kind::badResponse);
    EXPECT_NE(std::string(changes->what()).find("run.compare"), std::string::npos) << changes->what();
    // The echo's result has no "config".
    auto config = engineErrorOf(client->signalsConfig(core::JSONValue(core::Json::object()), {}));
    ASSERT_TRUE(config);
    EXPECT_EQ(config->kind(), EngineError::Kind::badResponse);
    stop(*client);
}

// A scripted engine: "debug.sleep" and "run.choices" are answered only when they are cancelled
// (with "CANCELLED"); every other request at once. Its greeting lists the methods of
// FAKE_CONCURRENT (a JSON list) as answered beside a job.
const char* kJobEngine = R"SH(#!/bin/sh
printf '%s\n' "{\"event\":\"hello\",\"data\":{\"engine\":\"fake-1\",\"protocol\":[1,1],\"language\":[1,1],\"store_format\":1,\"concurrent\":${FAKE_CONCURRENT:-[]}}}"
while IFS= read -r line; do
  printf 'got: %s\n' "$line" >&2
  id=$(printf '%s\n' "$line" | sed -n 's/^{"v":1,"id":"\([0-9]*\)".*/\1/p')
  method=$(printf '%s\n' "$line" | sed -n 's/^{"v":1,"id":"[0-9]*","method":"\([^"]*\)".*/\1/p')
  [ -n "$id" ] || continue
  case "$method" in
    debug.sleep|run.choices) continue ;;
    cancel)
      target=$(printf '%s\n' "$line" | sed -n 's/.*"target":"\([0-9]*\)".*/\1/p')
      printf '%s\n' "{\"id\":\"$target\",\"ok\":false,\"error\":{\"code\":\"CANCELLED\",\"message\":\"Cancelled.\"}}" ;;
  esac
  printf '%s\n' "{\"id\":\"$id\",\"ok\":true,\"result\":{\"method\":\"$method\"}}"
done
)SH";

// A breakdown with neither store nor condition is written beside a running job. With either (an
// empty condition counts) it is written beside the job only when the engine's greeting says it
// answers "run.analyze" so; otherwise once the job has ended.
TEST_F(Requests, AnalyzeWithAStoreOrConditionPassesAJobOnlyWhereTheEngineServesItSo) {
    const QString engine = writeScript(home_.path() + "/jobs.sh", kJobEngine);
    struct Case {
        const char* concurrent;
        bool passes;
    };
    for (const Case& c : {Case{"[]", false}, Case{R"(["data.bars"])", false}, Case{R"(["run.analyze"])", true}}) {
        SCOPED_TRACE(c.concurrent);
        QFile::remove(logPath());
        EngineClient client(engine, logPath(), QMap<QString, QString>{{"FAKE_CONCURRENT", c.concurrent}});
        auto sleeping = client.debugSleep(60000);
        auto direct = client.analyze("/runs/r");
        auto withCondition = client.analyze("/runs/r", std::nullopt, std::nullopt, std::string());
        ASSERT_TRUE(waitFor(direct));
        const bool besideTheJob = spinUntil([&] { return withCondition.isFinished(); }, c.passes ? 30000 : 1000);
        EXPECT_EQ(besideTheJob, c.passes);
        EXPECT_FALSE(sleeping.isFinished());
        sleeping.cancel();
        ASSERT_TRUE(waitFor(withCondition));
        EXPECT_TRUE(endedCancelled(sleeping));

        const std::string written = readText(logPath());
        const size_t cancelAt = written.find(R"("method":"cancel")");
        const size_t conditionAt = written.find(R"("method":"run.analyze","params":{"dir":"\/runs\/r","when":""}})");
        ASSERT_NE(cancelAt, std::string::npos) << written;
        ASSERT_NE(conditionAt, std::string::npos) << written;
        EXPECT_EQ(conditionAt < cancelAt, c.passes) << written;
        stop(client);
    }
}

// A cancellable read written beside a running job is stopped in the engine too when the caller
// gives up on it, and the job runs on.
TEST_F(Requests, ACancelledReadBesideAJobIsCancelledInTheEngine) {
    const QString engine = writeScript(home_.path() + "/jobs.sh", kJobEngine);
    EngineClient client(engine, logPath(), QMap<QString, QString>{{"FAKE_CONCURRENT", R"(["run.choices"])"}});
    auto sleeping = client.debugSleep(60000);  // id 1
    ASSERT_TRUE(spinUntil([&] { return client.currentJob() == QString("debug.sleep"); }));
    auto funnel = client.choicesFunnel("/runs/r");  // id 2
    ASSERT_TRUE(spinUntil([&] { return readText(logPath()).find(R"("method":"run.choices")") != std::string::npos; }));
    EXPECT_EQ(client.queuedJobs(), 0);
    funnel.cancel();
    EXPECT_TRUE(endedCancelled(funnel));
    ASSERT_TRUE(spinUntil([&] {
        return readText(logPath()).find(R"("method":"cancel","params":{"target":"2"}})") != std::string::npos;
    })) << readText(logPath());
    EXPECT_FALSE(sleeping.isFinished());
    EXPECT_EQ(client.currentJob(), QString("debug.sleep"));
    sleeping.cancel();
    EXPECT_TRUE(endedCancelled(sleeping));
    stop(client);
}

// Behind a running job: a switch of data and a chart's bars that the user gives up on are never
// sent, and a switch the user has replaced by another leaves the last one chosen open.
TEST_F(Requests, RequestsCancelledBehindAJobAreNeverSent) {
    const QString lines = home_.path() + "/lines.txt";
    auto owned = copyingClient(lines);
    EngineClient& client = *owned;
    const QString a = home_.path() + "/store a", b = home_.path() + "/store b";
    (void)resultOf(client.synth(a, core::SynthPreset::small));
    (void)resultOf(client.synth(b, core::SynthPreset::small));
    (void)resultOf(client.open(a));
    core::FoundSecurities found = resultOf(client.find("", 1));
    ASSERT_FALSE(found.results.empty());
    const core::SecurityID id = found.results[0].id;
    const core::LockboxRequest sealed{core::Day{2024, 1, 2}, 5, core::LockboxState::sealed, std::nullopt};

    auto sleeping = client.debugSleep(60000);
    ASSERT_TRUE(spinUntil([&] { return client.currentJob() == QString("debug.sleep"); }));
    auto toB = client.ensureOpen(b, sealed, std::nullopt);
    auto chart = client.bars(id);  // waits for the switch it follows
    ASSERT_TRUE(spinUntil([&] { return client.queuedJobs() == 2; }));
    toB.cancel();
    chart.cancel();
    EXPECT_TRUE(endedCancelled(toB));
    EXPECT_TRUE(endedCancelled(chart));
    EXPECT_EQ(client.queuedJobs(), 0);

    // b chosen, then a again while b still waits: a is not answered as open at once.
    auto first = client.ensureOpen(b);
    auto second = client.ensureOpen(a);
    EXPECT_FALSE(second.isFinished());
    sleeping.cancel();
    ASSERT_TRUE(waitFor(first) && waitFor(second));
    EXPECT_EQ(first.result().store, b.toStdString());
    EXPECT_EQ(second.result().store, a.toStdString());
    ASSERT_TRUE(client.openStore());
    EXPECT_EQ(client.openStore()->store, a.toStdString());
    ASSERT_TRUE(spinUntil([&] { return client.isIdle(); }));

    EXPECT_TRUE(spinUntil([&] { return countOf(readText(lines), R"("method":"data.open")") >= 3; }, 10000));
    const std::string written = readText(lines);
    EXPECT_EQ(countOf(written, R"("method":"data.bars")"), 0) << written;
    EXPECT_EQ(countOf(written, R"("method":"data.open")"), 3) << written;  // a, b, a
    EXPECT_EQ(countOf(written, R"("lockbox")"), 0) << written;             // the cancelled one's
    stop(client);
}

// A data entry's folder moved away and back (renamed in a file manager, put back from the
// Trash): a request made while it was gone makes the engine drop the open data, so asking for
// the same store again opens it for real instead of trusting what was open before, and the data
// answers again.
TEST_F(Requests, AStoreTheEngineDroppedWhileItsFolderWasGoneIsOpenedAgain) {
    auto client = realClient();
    const QString entry = home_.path() + "/Data/Entry", away = home_.path() + "/Data/Entry moved";
    const QString store = entry + "/store";
    (void)resultOf(client->synth(store, core::SynthPreset::small));
    const core::OpenInfo opened = resultOf(client->ensureOpen(store, std::nullopt, std::nullopt));
    ASSERT_FALSE(resultOf(client->find("", 1)).results.empty());

    ASSERT_TRUE(QDir().rename(entry, away));
    const auto gone = engineErrorOf(client->find("", 1));
    ASSERT_TRUE(gone) << "a look-up in data whose folder is gone must fail";
    EXPECT_EQ(gone->code(), core::EngineErrorCode::storeError);
    EXPECT_EQ(std::string(gone->what()),
              "The data is gone from " + store.toStdString() + ": its folder was moved or deleted after the data was opened.");
    ASSERT_TRUE(QDir().rename(away, entry));

    const core::OpenInfo again = resultOf(client->ensureOpen(store, std::nullopt, opened.fingerprint));
    EXPECT_EQ(again.fingerprint, opened.fingerprint);
    auto found = client->find("", 1);
    ASSERT_TRUE(waitFor(found));
    const auto problem = engineErrorOf(found);
    ASSERT_FALSE(problem) << problem->what();
    EXPECT_FALSE(found.result().results.empty());
    stop(*client);
}

// Jobs queued behind another, with the project's data changed between them: each runs on the data
// it was asked on, whatever the engine opened before its turn came, the engine's open data stays
// the project's latest choice, and a job asked without data runs on what is open. A job whose data
// changed on disk since it was asked for runs on nothing else.
TEST_F(Requests, QueuedJobsRunOnTheDataTheyWereAskedOn) {
    auto client = realClient();
    const QString a = home_.path() + "/store a", b = home_.path() + "/store b";
    (void)resultOf(client->synth(a, core::SynthPreset::small));
    (void)resultOf(client->synth(b, core::SynthPreset::small));
    const core::OpenInfo onA = resultOf(client->open(a));
    ASSERT_TRUE(onA.firstTradableDate && onA.lastDate);
    // b behind a lockbox that holds back its second half: a run on it has fewer days.
    const int64_t first = onA.firstTradableDate->daysSinceEpoch(), last = onA.lastDate->daysSinceEpoch();
    const core::LockboxRequest sealed{core::Day::fromDaysSinceEpoch(first + (last - first) / 2), 0,
                                      core::LockboxState::sealed, std::nullopt};
    const std::string script =
        "strategy \"T\" {\n  universe all\n  enter when close > 1\n  exit when close < 1\n  size 5%\n}\n";
    auto request = [&](const char* name) {
        return core::RunRequest::script(script, {}, core::RunSettings{}, home_.path().toStdString() + "/runs/" + name,
                                        std::nullopt);
    };

    auto sleeping = client->debugSleep(60000);
    ASSERT_TRUE(spinUntil([&] { return client->currentJob() == QString("debug.sleep"); }));
    auto before = client->run(request("before"), JobData::of(onA));  // asked on a
    auto toB = client->open(b, sealed);                               // the project turns to b…
    auto onData = client->run(request("a"), JobData::of(onA));        // …while the window still shows a
    auto onB = client->run(request("b"), JobData{b, sealed, std::nullopt});
    auto onOpen = client->run(request("open"));                      // no data named: what is open
    auto stale = client->run(request("stale"), JobData{a, std::nullopt, std::string("another fingerprint")});
    const core::Json named = core::RunParams::of(request("named")).toJson();
    auto raw = client->job<core::JSONValue>("run", [&] {
        core::Json p = named;
        p["data"] = JobData::of(onA).toJson();
        return p;
    }());
    sleeping.cancel();

    const core::RunSummary ranOnA = resultOf(onData.task), ranOnB = resultOf(onB.task), ranOnOpen = resultOf(onOpen.task);
    EXPECT_EQ(resultOf(toB).store, b.toStdString());
    EXPECT_EQ(ranOnA.manifest.dataFingerprint, onA.fingerprint);
    EXPECT_GT(ranOnA.counts.daily, ranOnB.counts.daily) << "the run asked on a ran behind b's lockbox";
    EXPECT_EQ(resultOf(before.task).counts.daily, ranOnA.counts.daily);
    EXPECT_EQ(ranOnOpen.counts.daily, ranOnB.counts.daily);
    const auto refused = engineErrorOf(stale.task);
    ASSERT_TRUE(refused) << "a job whose data changed since it was asked for must not run";
    EXPECT_EQ(refused->code(), core::EngineErrorCode::storeError);
    EXPECT_EQ(std::string(refused->what()),
              "The data this job was asked on has changed since: start it again to run it on the data as it is now.");
    // The reply names the data the job ran on.
    const core::Json answer = resultOf(raw.task).json();
    ASSERT_TRUE(answer.contains("ran_on")) << answer.dump();
    EXPECT_EQ(answer["ran_on"]["store"], a.toStdString());
    EXPECT_EQ(answer["ran_on"]["fingerprint"], onA.fingerprint);
    // Jobs run on a since left the engine's open data alone: b, behind its lockbox.
    const core::RunSummary after = resultOf(client->run(request("after")).task);
    EXPECT_EQ(after.counts.daily, ranOnB.counts.daily);
    stop(*client);
}

// While a job holds the engine's worker, a chart's bars are answered at once.
TEST_F(Requests, ChartBarsAreAnsweredWhileAJobRuns) {
    auto client = realClient();
    const QString store = home_.path() + "/store";
    (void)resultOf(client->synth(store, core::SynthPreset::small));
    (void)resultOf(client->open(store));
    ASSERT_TRUE(client->hello() && client->hello()->servesConcurrently("data.bars"));
    core::FoundSecurities found = resultOf(client->find("", 1));
    ASSERT_FALSE(found.results.empty());
    const core::SecurityID id = found.results[0].id;

    auto sleeping = client->debugSleep(60000);
    ASSERT_TRUE(spinUntil([&] { return client->currentJob() == QString("debug.sleep"); }));
    core::Bars bars = resultOf(client->bars(id));
    EXPECT_FALSE(bars.dates.empty());
    EXPECT_EQ(bars.close.size(), bars.dates.size());
    EXPECT_FALSE(sleeping.isFinished());

    // A store being opened holds later bars back until it is open.
    auto reopen = client->open(store);
    auto held = client->bars(id);
    EXPECT_EQ(client->queuedJobs(), 2);
    sleeping.cancel();
    ASSERT_TRUE(waitFor(held) && waitFor(reopen));
    EXPECT_EQ(held.result().dates, bars.dates);
    stop(*client);
}

// A comparison comes back as its record, not as untyped JSON.
TEST_F(Requests, ComparisonsAreDecodedAsTheirRecord) {
    auto client = realClient();
    const std::filesystem::path run = std::filesystem::path(home_.path().toStdString()) / "runs" / "alpha";
    qm::test::writeRunFiles(run, qm::test::alphaRun());
    core::RunChanges changes = resultOf(client->compare(QString::fromStdString(run.string()), QString::fromStdString(run.string())));
    EXPECT_EQ(changes.a.name, "alpha");
    EXPECT_EQ(changes.a, changes.b);
    EXPECT_TRUE(changes.sameData);
    EXPECT_EQ(changes.trades.both.unchanged, 4);
    EXPECT_TRUE(changes.trades.onlyA.rows.empty());
    stop(*client);
}

TEST_F(Requests, AssistAndReferenceAnswersAreDecoded) {
    auto client = realClient();
    core::FitnessCheck good = resultOf(client->checkFitness("cagr / max_drawdown"));
    EXPECT_TRUE(good.ok);
    EXPECT_FALSE(good.error);
    core::FitnessCheck bad = resultOf(client->checkFitness("cagr / ("));
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.error);

    const std::string source = "strategy \"T\" {\n  universe all\n  ent";
    core::ScriptCompletion completion = resultOf(client->complete(source, static_cast<int64_t>(source.size())));
    EXPECT_EQ(completion.prefix, "ent");
    EXPECT_FALSE(completion.items.empty());
    (void)resultOf(client->info(source, 10));

    std::vector<core::ReferenceTopic> topics = resultOf(client->reference());
    ASSERT_FALSE(topics.empty());
    EXPECT_FALSE(topics.front().title.empty());
    stop(*client);
}

}  // namespace

// Two runs of one script on one store, compared by the real engine: the answer reads as the record
// of what changed, with every trade matched and unchanged.
TEST_F(Requests, CompareDecodesWhatChanged) {
    const std::string store = (home_.path() + "/store").toStdString();
    const std::string qlm = "\"" + std::string(QM_QLM_PATH) + "\"";
    ASSERT_EQ(std::system((qlm + " synth small \"" + store + "\" > /dev/null").c_str()), 0);
    const std::string script = std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm";
    const QString a = home_.path() + "/run a", b = home_.path() + "/run b";
    ASSERT_EQ(std::system((qlm + " run \"" + script + "\" --store \"" + store + "\" --out \"" + a.toStdString() +
                           "\" > /dev/null").c_str()),
              0);
    ASSERT_EQ(std::system((qlm + " run \"" + script + "\" --store \"" + store + "\" --out \"" + b.toStdString() +
                           "\" > /dev/null").c_str()),
              0);
    auto client = realClient();
    core::RunChanges changes = resultOf(client->compare(a, b));
    EXPECT_EQ(changes.a.name, "run a");
    EXPECT_EQ(changes.b.name, "run b");
    EXPECT_TRUE(changes.sameData);
    EXPECT_TRUE(changes.params.empty());
    EXPECT_EQ(changes.trades.both.trades, changes.trades.both.unchanged);
    EXPECT_GT(changes.trades.both.trades, 0);
    EXPECT_EQ(changes.trades.onlyA.trades + changes.trades.onlyB.trades, 0);
    stop(*client);
}
