// Signals, their configuration, scans and the look-ahead check through the real engine: the
// requests as the client sends them, the answers as the application decodes them, and the files
// the engine wrote read back with the application's own readers.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/json/Json.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/ScanTable.h"
#include "EngineTestSupport.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Runs signals, configuration, scan and look-ahead requests through the real engine and checks
// both the decoded answers and the files written. Each test starts with a new client, imports the
// fixture data into a store under its home folder and opens it, in that order, because the
// requests work on the open store. The helper below waits for a future and returns its value;
// refusals go through engineErrorOf, so that their codes can be compared.
template <class T>
T signalsResultOf(QFuture<T> f) {
    // This is an EXPECT because gtest's fatal assertions work only in functions that return void.
    // If the wait fails, result() still blocks until the future ends, and it rethrows an exception
    // stored in it.
    EXPECT_TRUE(waitFor(f));
    return f.result();
}

// A long-only script whose two params have defaults, so the tests can override them and follow the
// new values into the answer.
const char* kSignalsScript =
    "strategy \"Pipe\" {\n"
    "  universe all\n"
    "  param n = 2\n"
    "  param stop_pct = 8\n"
    "  rank by close - sma(close, n)\n"
    "  enter long when close > sma(close, n)\n"
    "  exit when close < sma(close, n)\n"
    "  stop stop_pct%\n"
    "}\n";

class SignalsThroughTheEngine : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        client_ = realClient();
        store_ = home_.path() + "/store";
        // The import must have finished before the store is opened, so each step is waited for in
        // turn.
        signalsResultOf(client_->importData(QString(QM_FIXTURES_DIR) + "/data/import-good", store_, false));
        signalsResultOf(client_->open(store_));
    }
    void TearDown() override { stop(*client_); }
    std::unique_ptr<EngineClient> client_;
    QString store_;
};

}  // namespace

TEST_F(SignalsThroughTheEngine, SignalsAndTheirConfiguration) {
    const QString out = home_.path() + "/signals/pipe";
    core::SignalsResult r = signalsResultOf(client_->writeSignals(kSignalsScript, {{"n", 3}}, out));
    EXPECT_EQ(r.outDir, out.toStdString());
    EXPECT_GT(r.counts.entriesLong, 0);
    EXPECT_EQ(r.counts.entriesShort, 0);
    EXPECT_EQ(r.counts.exitsShort, 0);  // a long-only script has no short exits
    EXPECT_EQ(r.counts.aux, std::vector<std::string>{"score"});
    // Percentages are stored as whole numbers, 10,000 to one percent: the default stop of 8% is
    // 80000, and the 5% given further down is 50000.
    EXPECT_EQ(r.strategy.json()["exits"]["stop"]["pct"], 80000);
    EXPECT_EQ(r.strategy.json()["params"]["n"], 3);
    for (const char* f : {"entries_long.csv", "entries_short.csv", "exits_long.csv", "exits_short.csv", "config.json"})
        EXPECT_TRUE(QFile::exists(out + "/" + f)) << f;
    // The signals count the rows of their files.
    std::string entries = readText(out + "/entries_long.csv");
    // The file has one header line above its rows, hence one line feed more than there are
    // entries.
    EXPECT_EQ(countOf(entries, "\n"), r.counts.entriesLong + 1);

    // The folder's configuration with other values: the stop follows its param.
    core::JSONValue config(core::parseJson(readText(out + "/config.json")));
    core::JSONValue resolved = signalsResultOf(client_->signalsConfig(config, {{"stop_pct", 5}, {"n", 4}}));
    EXPECT_EQ(resolved.json()["strategy"]["exits"]["stop"]["pct"], 50000);
    EXPECT_EQ(resolved.json()["strategy"]["params"]["n"], 4);
    EXPECT_EQ(resolved.json()["run"], core::Json::object());

    // Refusals arrive as the engine's failures.
    auto again = engineErrorOf(client_->writeSignals(kSignalsScript, {}, out));  // the folder isn't empty
    ASSERT_TRUE(again);
    EXPECT_EQ(again->code(), core::EngineErrorCode::badRequest);
    // A bare number is valid JSON but not a configuration, so the engine itself has to refuse it.
    auto badConfig = engineErrorOf(client_->signalsConfig(core::JSONValue(core::Json(7)), {}));
    ASSERT_TRUE(badConfig);
    EXPECT_EQ(badConfig->code(), core::EngineErrorCode::badRequest);
}

TEST_F(SignalsThroughTheEngine, ScanTableReadsBackWithTheApplicationsReader) {
    const QString out = home_.path() + "/scans/ABC.csv";  // the scans folder doesn't exist yet
    std::string scan =
        "scan \"Pipe scan\" {\n  universe all\n  filter close > $50\n  rank by roc(close, 1)\n"
        "  move = roc(close, 1)\n  big = volume > 100000\n}\n";
    // The span includes both ends: 3, 4 and 5 January make three days, and the day before it is 2
    // January.
    core::ScanResult r =
        signalsResultOf(client_->scan(scan, {}, core::ScanDays::span("2024-01-03", "2024-01-05"), true, out));
    EXPECT_EQ(r.kind, core::ScriptKind::scan);
    EXPECT_EQ(r.days, 3);
    EXPECT_EQ(r.before->iso(), "2024-01-02");
    ScanTable table = ScanTable::read(out.toStdString(), r.columns);
    ASSERT_EQ(int64_t(table.size()), r.rows);
    // At least one row is required, or the loop below would check nothing.
    ASSERT_GT(r.rows, 0);
    size_t name = *table.column("name"), id = *table.column("id"), passes = *table.column("passes");
    size_t big = *table.column("big"), close = *table.column("close");
    bool sawAlpha = false;
    for (size_t at = 0; at < table.size(); ++at) {
        const auto row = table.row(at);
        EXPECT_TRUE(row.cells[id].number());
        EXPECT_TRUE(row.cells[passes].truth());
        EXPECT_TRUE(row.cells[close].number());
        // A condition's column may hold an unknown in place of a truth value, so both are
        // accepted.
        EXPECT_TRUE(row.cells[big].truth() || row.cells[big].kind() == ScanTable::Cell::Kind::unknown);
        // This security's name contains a comma, which a CSV file must quote. The flag makes sure
        // the row was really met.
        if (row.cells[id].number() == 10.0) {
            sawAlpha = true;
            EXPECT_EQ(row.cells[name].text(), std::optional<std::string>("Alpha, Inc."));  // quoted, read back whole
        }
    }
    EXPECT_TRUE(sawAlpha);

    // A day the data doesn't hold is refused.
    auto refusal = engineErrorOf(client_->scan(scan, {}, core::ScanDays::on("2024-01-06"), true, out));
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->code(), core::EngineErrorCode::badRequest);
}

TEST_F(SignalsThroughTheEngine, LookAheadJob) {
    const QString dir = QString(QM_FIXTURES_DIR) + "/lookahead";
    JobHandle<core::LookAheadCheck> honest = client_->lookAhead("sh honest.sh {data} {out}", dir);
    core::LookAheadCheck ok = signalsResultOf(honest.task);
    EXPECT_TRUE(ok.ok) << ok.message;
    EXPECT_EQ(ok.cuts.size(), 6u);
    EXPECT_GT(ok.rows, 0);

    JobHandle<core::LookAheadCheck> peeking = client_->lookAhead("sh peeking.sh {data} {out}", dir);
    // A check that catches a script looking ahead is still a finished job: the verdict is in the
    // result, with the failed cuts listed, and no error is raised.
    core::LookAheadCheck caught = signalsResultOf(peeking.task);
    EXPECT_FALSE(caught.ok);
    EXPECT_FALSE(caught.failed().empty());

    // A command that fails gives no verdict, so here the job itself ends in an error.
    auto failed = engineErrorOf(client_->lookAhead("sh failing.sh {data} {out}", dir).task);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->code(), core::EngineErrorCode::signalsError);
}
