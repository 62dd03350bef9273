// What a live account's Tracking tab says: the headline sentence, the two sides' figures, the
// execution items and the replay's warnings, in an English locale.
#include <gtest/gtest.h>

#include <QLocale>

#include "kit/Results/TrackingTexts.h"

using namespace qm;
using namespace qm::kit;

namespace {

class TrackingTextsTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    const core::Currency usd = core::Currency::usd();
};

core::LiveTracking::Headline headlineOf(int64_t gapMicros, std::optional<double> gapPct, std::string since) {
    core::LiveTracking::Headline h;
    h.gap = core::Money{gapMicros};
    h.gapPct = gapPct;
    h.since = std::move(since);
    return h;
}

}  // namespace

TEST_F(TrackingTextsTest, HeadlineSaysHowFarAheadOrBehind) {
    struct Case {
        int64_t gap;
        std::optional<double> pct;
        const char* since;
        const char* text;
    };
    const Case cases[] = {
        {-1'234'560'000, -0.0123, "2025-03-03", "Your account is $1,235 (1.23%) behind the backtest since Mar 3, 2025."},
        {2'500'000'000, std::nullopt, "2025-03-03", "Your account is $2,500 ahead of the backtest since Mar 3, 2025."},
        // Exactly level, whatever the percentage says.
        {0, 0.004, "2025-03-03", "Your account is level with the backtest since Mar 3, 2025."},
        // A few cents: no whole unit, still ahead or behind.
        {40'000, std::nullopt, "2025-03-03", "Your account is $0 ahead of the backtest since Mar 3, 2025."},
        {-40'000, std::nullopt, "2025-03-03", "Your account is $0 behind the backtest since Mar 3, 2025."},
        // A since that isn't a day is shown as written.
        {0, std::nullopt, "soon", "Your account is level with the backtest since soon."},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackingTexts::headline(headlineOf(c.gap, c.pct, c.since), usd), c.text);
}

TEST_F(TrackingTextsTest, FiguresShowTheDashAndZeroForAMissingSide) {
    core::LiveTracking t;
    t.headline.equity = core::Money{101'234'600'000};
    t.headline.backtestEquity = core::Money{-5'000'000};
    core::LiveTracking::Figures yours;
    yours.totalReturn = 0.0123;
    yours.sharpe = 1.456;
    yours.maxDrawdown = 0.084;
    yours.closedTrades = 7;
    yours.openTrades = 2;
    t.yours = yours;
    const auto rows = TrackingTexts::rows(t, usd);
    ASSERT_EQ(rows.size(), 6u);
    std::vector<std::tuple<std::string, std::string, std::string>> got;
    for (const auto& r : rows) got.emplace_back(r.label, r.value, r.benchmark.value_or("?"));
    const std::vector<std::tuple<std::string, std::string, std::string>> want = {
        {"Equity", "$101,235", "-$5"},        {"Time-weighted return", "+1.23%", "\u2014"}, {"Sharpe", "1.46", "\u2014"},
        {"Max drawdown", "8.4%", "\u2014"},   {"Closed trades", "7", "0"},   {"Open trades", "2", "0"},
    };
    EXPECT_EQ(got, want);
    EXPECT_TRUE(rows[1].help.has_value());
    // The Sharpe says how it differs from the Summary's of the replayed account.
    ASSERT_TRUE(rows[2].help.has_value());
    EXPECT_NE(rows[2].help->find("first day\u2019s close"), std::string::npos);
}

TEST_F(TrackingTextsTest, ExecutionCountsMissingStatusesAsZeroAndShowsSellsDueOnlyWhenDue) {
    core::LiveTracking::Execution e;
    e.byStatus = {{"matched", 3}, {"over", 1}, {"extra", 2}, {"late", 9}};
    e.priceGap = core::Money{12'340'000};
    e.priceGapBps = 4.26;
    e.commissionGap = core::Money{-1'000'000};
    e.missedValue = core::Money{0};
    e.extraValue = core::Money{2'499'600'000};
    e.lateFills = 2;
    e.lateDaysMax = 3;
    auto items = TrackingTexts::execution(e, usd);
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[0].value, "4");  // matched + partial (none) + over; "late" is not counted here
    EXPECT_EQ(items[1].value, "$12.34 (4.3 bp)");
    EXPECT_EQ(items[1].tone, Tone::loss);
    EXPECT_EQ(items[2].value, "-$1.00");
    EXPECT_EQ(items[2].tone, Tone::neutral);
    EXPECT_EQ(items[3].value, "0 ($0)");
    EXPECT_EQ(items[4].value, "2 ($2,500)");
    EXPECT_EQ(items[5].value, "2, up to 3 sessions");

    struct Late {
        int64_t fills, days;
        const char* text;
    };
    for (const auto& l : {Late{0, 0, "None"}, Late{1, 1, "1, up to 1 session"}}) {
        e.lateFills = l.fills;
        e.lateDaysMax = l.days;
        EXPECT_EQ(TrackingTexts::execution(e, usd)[5].value, l.text);
    }
    e.sellsStillDue = 1;
    items = TrackingTexts::execution(e, usd);
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[6].label, "Sells still due");
    EXPECT_EQ(items[6].tone, Tone::loss);
}

// The record's missed and extra values take in what smaller fills left short and what larger fills
// went beyond: with the match rows, "Not ordered" sums only the fills nobody ordered, and the larger
// and smaller fills say their own amounts.
TEST_F(TrackingTextsTest, ExecutionAmountsSumTheRowsTheirCountsCount) {
    using Status = core::MatchRow::Status;
    auto row = [](Status s, int64_t missedMicros, int64_t extraMicros) {
        core::MatchRow m;
        m.status = s;
        m.missedValue = core::Money{missedMicros};
        m.extraValue = core::Money{extraMicros};
        return m;
    };
    const std::vector<core::MatchRow> matches = {
        row(Status::extra, 0, 38'039'290'000),   row(Status::over, 0, 28'070'550'000), row(Status::extra, 0, 1'960'710'000),
        row(Status::missed, 10'000'000'000, 0), row(Status::partial, 2'500'000'000, 0), row(Status::over, 0, 1'929'450'000),
        row(Status::matched, 0, 0),
    };
    core::LiveTracking::Execution e;
    e.byStatus = {{"matched", 1}, {"partial", 1}, {"over", 2}, {"missed", 1}, {"extra", 2}};
    // The engine's totals over every row.
    e.missedValue = core::Money{12'500'000'000};
    e.extraValue = core::Money{70'000'000'000};
    e.lateFills = 1'234;
    e.lateDaysMax = 2;

    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& i : TrackingTexts::execution(e, usd, matches)) got.emplace_back(i.label, i.value);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"Matched", "4"},
        {"Price gap", "$0.00"},
        {"Commission gap", "$0.00"},
        {"Missed", "1 ($10,000)"},
        {"Not ordered", "2 ($40,000)"},
        {"Smaller than ordered", "1 ($2,500 short)"},
        {"Larger than ordered", "2 ($30,000 beyond)"},
        {"Sold late", "1,234, up to 2 sessions"},
    };
    EXPECT_EQ(got, want);

    // Without the rows the record's totals stand, and no line splits them.
    got.clear();
    for (const auto& i : TrackingTexts::execution(e, usd)) got.emplace_back(i.label, i.value);
    ASSERT_EQ(got.size(), 6u);
    EXPECT_EQ(got[3].second, "1 ($12,500)");
    EXPECT_EQ(got[4].second, "2 ($70,000)");
}

TEST_F(TrackingTextsTest, WarningsKeepOrderAndRepeats) {
    EXPECT_FALSE(TrackingTexts::warnings({}));
    EXPECT_EQ(*TrackingTexts::warnings({"CASH_NEGATIVE", "NEW_CODE", "CASH_NEGATIVE"}),
              "Warnings: the cash account went below zero; NEW_CODE; the cash account went below zero.");
}

TEST_F(TrackingTextsTest, StatementMonthsDaysAndTotals) {
    EXPECT_EQ(TrackingTexts::monthTitle("2024-01"), "Jan 2024");
    EXPECT_EQ(TrackingTexts::monthTitle("2024-13"), "2024-13");
    EXPECT_EQ(TrackingTexts::monthTitle("soon"), "soon");
    EXPECT_EQ(TrackingTexts::dayText(std::nullopt), "\u2014");
    EXPECT_EQ(TrackingTexts::dayText(std::string("2024-03-04")), "Mar 4, 2024");
    EXPECT_EQ(TrackingTexts::dayText(std::string("2024-13-30")), "2024-13-30");
    core::LiveTracking::Statement::Total total{core::Money{12'600'000}, core::Money{12'000'000}, core::Money{-600'000}};
    EXPECT_EQ(TrackingTexts::categorySubtitle(total, usd), "Model $12.60 \u00b7 statement $12.00 \u00b7 gap -$0.60");
    EXPECT_EQ(TrackingTexts::categorySubtitle(total, *core::Currency::fromRaw("JPY")), "Model \u00a513 \u00b7 statement \u00a512 \u00b7 gap -\u00a51");
}

// The Figures table and the Your Account tab say where their figures start: Tracking's at the cash
// the account started with, the replayed run's at its first close, which the first session's fills
// may have moved off that cash (the "Growth of $99,830" under "$100,000 to start").
TEST_F(TrackingTextsTest, BothTabsSayTheAmountAndTheDaysTheirFiguresStartFrom) {
    core::LiveTracking::Headline h = headlineOf(0, std::nullopt, "2024-12-20");
    h.through = "2024-12-31";
    EXPECT_EQ(TrackingTexts::figuresNote(h, core::Money{100'000'000'000}, usd),
              "From the $100,000 you started with on Dec 20, 2024 through Dec 31, 2024, both sides time-weighted: "
              "deposits aren\u2019t returns.");

    const core::Day first{2024, 12, 20}, last{2024, 12, 31};
    const std::string alone = "Your account as a run: its figures go from its first close, $99,830 on Dec 20, 2024, "
                              "through Dec 31, 2024.";
    struct Case {
        std::optional<int64_t> startMicros;
        std::string text;
    };
    const Case cases[] = {
        {100'000'000'000, alone + " The first session\u2019s fills and costs had moved it from the $100,000 you "
                                  "started with, where Tracking\u2019s figures start."},
        // A first close that shows as the starting amount needs no second sentence.
        {99'830'400'000, alone},
        {std::nullopt, alone},
    };
    for (const Case& c : cases) {
        std::optional<core::Money> start;
        if (c.startMicros) start = core::Money{*c.startMicros};
        EXPECT_EQ(TrackingTexts::accountNote(core::Money{99'830'200'000}, first, last, start, usd), c.text);
    }
}

// An account not replayed yet: when its first session lies after the open data's last day, Update
// replays nothing, and the sentence names both days and what brings the replay; a first session
// the data has reached, no open data, or a first session that isn't a day keep the plain advice.
TEST_F(TrackingTextsTest, AnAccountAheadOfItsDataSaysWhyNothingIsReplayed) {
    const auto day = [](const char* iso) { return *core::Day::fromIso(iso); };
    const std::string plain = "Import your broker\u2019s file, or press Update.";
    struct Case {
        std::string first;
        std::optional<core::Day> last;
        std::string said;
    };
    const std::vector<Case> cases = {
        {"2027-01-05", day("2026-12-18"),
         "Your first session, Jan 5, 2027, comes after your data\u2019s last day, Dec 18, 2026, so there is nothing to "
         "replay yet. Once the data reaches that day, press Update."},
        {"2026-12-18", day("2026-12-18"), plain},
        {"2026-11-02", day("2026-12-18"), plain},
        {"2027-01-05", std::nullopt, plain},
        {"soon", day("2026-12-18"), plain},
    };
    for (const auto& c : cases) EXPECT_EQ(TrackingTexts::notReplayed(c.first, c.last), c.said) << c.first;
}
