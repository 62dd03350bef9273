// The condition split of a run against the real engine: an rsi2_pullback run split by whether
// SYNSPY closed above its 200-day average, a condition the engine refuses, a load without data, a
// newer load that drops an older one's answer; and the table's cells from the engine's states.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <set>

#include "../Engine/EngineTestSupport.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/ConditionSplit.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Gives a test its own small store, a finished run made on that store and a client that has opened
// it. The steps depend on each other: the run reads the store, and the fingerprint that goes into
// a split key comes from the client's answer to open.
class ConditionSplitEngine : public EngineTest {
protected:
    void SetUp() override {
        // The base goes first, since the lines below use its home_ folder.
        EngineTest::SetUp();
        const std::filesystem::path home = home_.path().toStdString();
        store_ = home / "store";
        run_ = home / "run";
        ASSERT_TRUE(qlmSucceeds({"synth", "small", QString::fromStdString(store_.string())}));
        ASSERT_TRUE(qlmSucceeds({"run", QString(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm", "--store",
                              QString::fromStdString(store_.string()), "--out", QString::fromStdString(run_.string())}));
        client_ = realClient();
        auto opened = client_->open(QString::fromStdString(store_.string()));
        ASSERT_TRUE(waitFor(opened));
        fingerprint_ = opened.result().fingerprint;
    }
    void TearDown() override {
        // A failed ASSERT in SetUp returns early, and gtest still calls TearDown, so client_ can
        // be null here.
        if (client_) stop(*client_);
    }
    SplitKey key(std::string condition) const { return {run_.string(), fingerprint_, std::move(condition)}; }
    // The answer arrives through the event loop, so a test has to spin it before reading split()
    // or failure(). Wrap the call in ASSERT_TRUE: after a false result the load is still running
    // and neither value is final.
    static bool settled(const ConditionSplitLoad& load) {
        return spinUntil([&] { return !load.loading(); });
    }

    std::filesystem::path store_, run_;
    std::string fingerprint_;
    std::unique_ptr<EngineClient> client_;
};

constexpr const char* aboveAverage = "close(\"SYNSPY\") > sma(close(\"SYNSPY\"), 200)";

}  // namespace

TEST_F(ConditionSplitEngine, SplitsTheRunsDaysByTheCondition) {
    ConditionSplitLoad load;
    load.load(key(aboveAverage), client_.get());
    // Holds right after the call because load() only starts the request; the answer can't land
    // before the event loop runs.
    EXPECT_TRUE(load.loading());
    ASSERT_TRUE(settled(load));
    // The message is streamed only when the check fails, which is just when failure() holds a
    // value to dereference.
    ASSERT_FALSE(load.failure()) << *load.failure();
    ASSERT_TRUE(load.split());
    const auto& split = *load.split();
    EXPECT_FALSE(split.note.empty());
    std::set<core::ConditionState> kinds;
    int64_t days = 0, trades = 0;
    for (const auto& s : split.states) {
        // insert reports false in second when the kind is already in the set, which catches a
        // repeated state.
        EXPECT_TRUE(kinds.insert(s.state).second) << "each kind at most once";
        days += s.days;
        trades += s.trades;
    }
    // A 200-day average is unknown before its lookback; the rest of the days held or did not.
    EXPECT_TRUE(kinds.count(core::ConditionState::held));
    EXPECT_TRUE(kinds.count(core::ConditionState::notHeld));
    EXPECT_TRUE(kinds.count(core::ConditionState::unknown));
    const core::RunFolder run = core::RunFolder::read(run_);
    EXPECT_GT(days, 0);
    // The sum is bounded by the run's daily rows, not set equal to them, so the check allows for
    // days that belong to no state. The bound on trades works the same way.
    EXPECT_LE(days, int64_t(run.daily.size()));
    EXPECT_GT(trades, 0);
    EXPECT_LE(trades, int64_t(run.trades.size()));

    // The rows read the states in the engine's order, with the benchmark's column.
    const auto header = ConditionSplitTable::header(std::string("SYNSPY"), true, true);
    // header and row get the same benchmark and the same two flags; with different ones the column
    // counts would not match.
    for (const auto& s : split.states) {
        const auto row = ConditionSplitTable::row(s, std::string("SYNSPY"), core::Currency::usd(), true, true);
        ASSERT_EQ(row.size(), header.size());
        EXPECT_EQ(row[0].text, ConditionSplitTable::label(s.state));
    }
}

TEST_F(ConditionSplitEngine, RefusedConditionReadsAsASentence) {
    ConditionSplitLoad load;
    load.load(key("close(\"SYNSPY\") >> 3"), client_.get());
    ASSERT_TRUE(settled(load));
    EXPECT_FALSE(load.split());
    ASSERT_TRUE(load.failure());
    const std::string& f = *load.failure();
    ASSERT_FALSE(f.empty());
    // std::isupper is undefined for a negative value other than EOF, and a plain char may be
    // negative, hence the cast.
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(f.front()))) << f;
    EXPECT_EQ(f.back(), '.') << f;
}

TEST_F(ConditionSplitEngine, NoDataOrNoConditionAsksNothing) {
    ConditionSplitLoad load;
    // Without a fingerprint the load fails at once with a fixed text, and loading() is false with
    // no spin of the event loop.
    load.load({run_.string(), std::nullopt, aboveAverage}, client_.get());
    EXPECT_EQ(load.failure(), std::optional<std::string>(ConditionSplitLoad::noData));
    EXPECT_FALSE(load.loading());
    // An empty condition is no failure: it also clears the noData text left by the load above.
    // requests() is still 0 after both calls.
    load.load(key(""), client_.get());
    EXPECT_FALSE(load.failure());
    EXPECT_FALSE(load.split());
    EXPECT_EQ(load.requests(), 0);
}

TEST_F(ConditionSplitEngine, NewerLoadOwnsTheState) {
    ConditionSplitLoad load;
    load.load(key(aboveAverage), client_.get());
    // The two conditions end differently on purpose: the first would give a split, the second a
    // failure. A late first answer that got through would therefore show.
    load.load(key("close(\"SYNSPY\") >> 3"), client_.get());
    ASSERT_TRUE(settled(load));
    // Let any late answer of the first load arrive: it must not replace the newer failure.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(load.failure());
    EXPECT_FALSE(load.split());

    load.load(key(aboveAverage), client_.get());
    // cancel ends loading at once, and the state is left empty: no split from this load, and no
    // failure from the one before.
    load.cancel();
    EXPECT_FALSE(load.loading());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    EXPECT_FALSE(load.split());
    EXPECT_FALSE(load.failure());
}

TEST(ConditionSplitTable, CellsOfAState) {
    core::RunBreakdown::ConditionSplit::State s;
    s.state = core::ConditionState::notHeld;
    s.days = 1234;
    // Left without a value to check the missing cell: a dash with the missing tone, not a zero.
    s.growth = std::nullopt;
    s.benchmarkGrowth = 0.052;
    s.sharpe = 0.8123;
    s.maxDrawdown = -0.1234;
    s.exposure = 0.456;
    s.trades = 12;
    s.winRate = 0.5;
    s.pnl = 0;
    const QLocale c(QLocale::English, QLocale::UnitedStates);
    // row takes no locale, so the grouping in "1,234" comes from the process-wide default, which
    // has to be set before the cells are made.
    QLocale::setDefault(c);
    const auto with = ConditionSplitTable::row(s, std::string("SYNSPY"), core::Currency::usd(), true, true);
    const auto header = ConditionSplitTable::header(std::string("SYNSPY"), true, true);
    std::vector<std::string> heads, texts;
    for (const auto& h : header) heads.push_back(h.text);
    for (const auto& x : with) texts.push_back(x.text);
    EXPECT_EQ(heads, (std::vector<std::string>{"Condition", "Days", "Growth/yr", "SYNSPY", "Sharpe", "Deepest fall",
                                               "Exposure", "Trades", "Win rate", "P&L"}));
    EXPECT_EQ(header[3].tooltip, "SYNSPY\u2019s growth per year on the same days");
    ASSERT_EQ(texts.size(), heads.size());
    EXPECT_EQ(texts[0], "Didn\u2019t hold");
    EXPECT_EQ(texts[1], "1,234");
    EXPECT_EQ(texts[2], "\u2014");
    EXPECT_EQ(with[2].tone, Tone::missing);
    EXPECT_TRUE(with[3].secondary);
    EXPECT_EQ(texts[4], "0.81");
    EXPECT_EQ(with[5].tone, Tone::loss);
    EXPECT_EQ(with[9].tone, Tone::neutral);  // P&L of exactly 0

    // Without a benchmark its column leaves both header and rows; each group alone.
    EXPECT_EQ(ConditionSplitTable::header(std::nullopt, true, true).size(), heads.size() - 1);
    EXPECT_EQ(ConditionSplitTable::row(s, std::nullopt, core::Currency::usd(), true, true).size(), heads.size() - 1);
    // The condition column always stays, and the flags add five and three columns to it: 1 + 5 = 6
    // here, 1 + 3 = 4 in the next check, and 1 + 5 + 3 = 9 with both.
    EXPECT_EQ(ConditionSplitTable::header(std::nullopt, true, false).size(), 6u);
    EXPECT_EQ(ConditionSplitTable::row(s, std::nullopt, core::Currency::usd(), false, true).size(), 4u);
    // The default outlives this test, so it is put back for others in the same process.
    QLocale::setDefault(QLocale::system());
}

TEST(ConditionSplitTable, TrimsBlanksOnly) {
    EXPECT_EQ(ConditionSplitTable::trimmed(" \t close(\"X\") > 1 \t"), "close(\"X\") > 1");
    EXPECT_EQ(ConditionSplitTable::trimmed("  \t "), "");
    // Only spaces and tabs count as blanks; line breaks at the ends stay in the text.
    EXPECT_EQ(ConditionSplitTable::trimmed("\nx\n"), "\nx\n");
    core::RunBreakdown::ConditionSplit split;
    split.note = "Days split by SYNSPY.";
    EXPECT_EQ(ConditionSplitTable::note(split),
              "Days split by SYNSPY. A trade goes with the condition at the close its entry order was made; P&L "
              "counts open trades at their last mark.");
    // Infinity is treated like a missing value, although it is greater than zero and would
    // otherwise pass for a gain.
    EXPECT_EQ(ConditionSplitTable::tone(std::numeric_limits<double>::infinity()), Tone::missing);
    EXPECT_EQ(ConditionSplitTable::tone(0.01), Tone::gain);
}
