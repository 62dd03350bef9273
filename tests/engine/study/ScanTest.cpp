// Scans over a tiny store: the CSV's columns, rows, order and values worked out by hand, the
// days of the answer, a strategy's candidates, and the refusals.
#include <gtest/gtest.h>

#include <cmath>

#include "core/io/Files.h"
#include "engine/sim/SignalsInputs.h"
#include "engine/study/Scan.h"
#include "support/SignalsTestStore.h"

using namespace qm::engine::study;
using qm::core::ScanParams;
using qm::core::ScanResult;
using qm::engine::data::Action;
using qm::engine::data::ActionKind;
using qm::engine::data::SecurityKind;
using qm::engine::sim::SignalsError;
using qm::test::SignalsTestSecurity;

namespace {

// `gap` repeats the rank expression, so a row's gap and score must agree. The filter is strict, so
// a close of exactly $5 fails it.
const char* kScanScript =
    "scan \"Hand scan\" {\n"
    "  universe stocks\n"
    "  filter close > $5\n"
    "  rank by close - sma(close, 3)\n"
    "  gap = close - sma(close, 3)\n"
    "  up = close > sma(close, 3)\n"
    "  move = roc(close, 1)\n"
    "}\n";

// Closes are one per weekday from 2024-01-01. B's two-for-one split falls on the fourth weekday,
// so its close goes from 24, worth 12 after the split, to 13, a rise of 1. C is an ETF and stays
// outside `universe stocks`, D moves around the $5 filter, and only A has closes for all ten
// weekdays.
std::vector<SignalsTestSecurity> scanSecurities() {
    Action split;
    split.date = qm::test::signalsWeekday(3);
    split.kind = ActionKind::split;
    split.num = 2;
    split.den = 1;
    return {
        {1, "AAA", SecurityKind::stock, {10, 11, 12, 13, 12, 11, 10, 11, 12, 13}, 0, {}, ""},
        {2, "BBB", SecurityKind::stock, {20, 22, 24, 13, 14, 15}, 0, {split}, ""},
        {3, "CCC", SecurityKind::etf, {9, 8, 7, 6, 5, 4}, 0, {}, ""},
        {4, "DDD", SecurityKind::stock, {3, 4, 5, 6, 7}, 0, {}, ""},
    };
}

// Splits at every comma and knows nothing of quotes, which is enough for fields without commas.
// Empty cells are kept, so "a,,b" gives three cells and "a," gives two; the tests rely on this to
// find columns by index.
std::vector<std::vector<std::string>> csvLines(const std::string& text) {
    std::vector<std::vector<std::string>> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        std::vector<std::string> cells;
        size_t s = 0;
        while (true) {
            size_t c = line.find(',', s);
            cells.push_back(line.substr(s, c == std::string::npos ? std::string::npos : c - s));
            if (c == std::string::npos) break;
            s = c + 1;
        }
        out.push_back(cells);
    }
    return out;
}

class ScanOnHandStore : public ::testing::Test {
protected:
    // Each test gets its own store in its own folder, so a scan's output file can't be left over
    // from another test.
    void SetUp() override { open_ = qm::test::signalsStore(dir_ / "store", scanSecurities()); }
    // Sets no day or span. A test adds `date`, or `from` and `to`, and with neither the scan takes
    // the data's last day.
    ScanParams params(std::string source, bool every) const {
        ScanParams p;
        p.source = std::move(source);
        p.every = every;
        p.out = (dir_ / "scans" / "out.csv").string();
        return p;
    }
    // Declared before `open_` and so destroyed after it: the store is released while its folder
    // object is still there.
    qm::test::SignalsTempDir dir_;
    std::shared_ptr<const qm::engine::data::OpenStore> open_;
};

}  // namespace

TEST_F(ScanOnHandStore, OneDayWithEveryMemberByHand) {
    ScanParams p = params(kScanScript, true);
    p.date = "2024-01-03";  // the third weekday: A 12, B 24 (before its split), D 5
    ScanResult r = runScan(*open_, p);
    auto lines = csvLines(qm::core::readFile(p.out));
    // The header and three stocks: A, B and D. C is no stock, so even with `every` set it gets no
    // row.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (std::vector<std::string>{"date", "id", "ticker", "name", "kind", "position", "score", "passes",
                                                  "open", "high", "low", "close", "volume", "gap", "up", "move", "filter"}));
    // Checked first, since the loop below indexes both lists by the same column. Columns 0 to 12
    // come with the scan, 13 to 15 are the script's own `gap`, `up` and `move`, and 16 is its
    // filter.
    ASSERT_EQ(r.columns.size(), lines[0].size());
    for (size_t c = 0; c < r.columns.size(); ++c) EXPECT_EQ(r.columns[c].name, lines[0][c]);
    EXPECT_EQ(r.columns[6].source, qm::core::ScanColumnSource::rank);
    EXPECT_EQ(r.columns[13].unit, std::optional<std::string>("Price"));
    EXPECT_EQ(r.columns[14].unit, std::optional<std::string>("Bool"));
    EXPECT_EQ(r.columns[15].unit, std::optional<std::string>("Percent"));
    EXPECT_EQ(r.columns[16].source, qm::core::ScanColumnSource::condition);

    // B ranks first (24 − 22 = 2 against A's 12 − 11 = 1); D fails the filter and comes last.
    EXPECT_EQ(lines[1][0], "2024-01-03");
    EXPECT_EQ(lines[1][1], "2");
    EXPECT_EQ(lines[1][2], "BBB");
    EXPECT_EQ(lines[1][3], "BBB Inc");
    EXPECT_EQ(lines[1][4], "stock");
    EXPECT_EQ(lines[1][5], "1");
    EXPECT_EQ(lines[1][6], "2");
    EXPECT_EQ(lines[1][7], "true");
    EXPECT_EQ(lines[1][8], "24");
    EXPECT_EQ(lines[1][9], "25");
    EXPECT_EQ(lines[1][10], "23");
    EXPECT_EQ(lines[1][11], "24");
    EXPECT_EQ(lines[1][12], "1020");
    EXPECT_EQ(lines[1][13], "2");
    EXPECT_EQ(lines[1][14], "true");
    // 24 against 22 the day before is about 9.09, not 0.0909. It is compared with a tolerance
    // because the quotient has no short decimal form.
    EXPECT_NEAR(std::stod(lines[1][15]), (24.0 / 22.0 - 1) * 100, 1e-9);  // percentage points
    EXPECT_EQ(lines[1][16], "true");
    EXPECT_EQ(lines[2][1], "1");
    EXPECT_EQ(lines[2][5], "2");
    EXPECT_EQ(lines[2][6], "1");
    EXPECT_EQ(lines[3][1], "4");
    EXPECT_EQ(lines[3][5], "");  // no position for a row that doesn't pass
    // D scores 5 − 4 = 1, the same as A, yet comes after it: rows that pass are placed before rows
    // that don't. Its close of 5 isn't above $5, which is why it fails.
    EXPECT_EQ(lines[3][6], "1");
    EXPECT_EQ(lines[3][7], "false");
    EXPECT_EQ(lines[3][16], "false");

    EXPECT_EQ(r.script, "Hand scan");
    EXPECT_EQ(r.kind, qm::core::ScriptKind::scan);
    EXPECT_EQ(r.from.iso(), "2024-01-03");
    EXPECT_EQ(r.to.iso(), "2024-01-03");
    EXPECT_EQ(r.before->iso(), "2024-01-02");
    EXPECT_EQ(r.after->iso(), "2024-01-04");
    EXPECT_EQ(r.days, 1);
    // Members are the stocks with data that day, and with `every` set each of them has a row, so
    // both counts are 3.
    EXPECT_EQ(r.members, 3);
    EXPECT_EQ(r.rows, 3);
    EXPECT_EQ(r.out, p.out);
}

TEST_F(ScanOnHandStore, SpansAndTheLastDay) {
    // Two days without every member: only passing rows, day by day, best first.
    ScanParams p = params(kScanScript, false);
    p.from = "2024-01-03";
    p.to = "2024-01-04";
    ScanResult r = runScan(*open_, p);
    auto lines = csvLines(qm::core::readFile(p.out));
    // The header, then two rows for January 3, when D's close of 5 fails the filter, and three for
    // January 4, when its 6 passes.
    ASSERT_EQ(lines.size(), 1u + 2 + 3);
    std::vector<std::pair<std::string, std::string>> got;
    // Only date and id are kept, because this part is about the order of the rows and not their
    // values.
    for (size_t i = 1; i < lines.size(); ++i) got.push_back({lines[i][0], lines[i][1]});
    // 2024-01-04: A 13 − 12 = 1, B 13 − 12 = 1 (after the split), D 6 − 5 = 1: ties by id.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"2024-01-03", "2"}, {"2024-01-03", "1"}, {"2024-01-04", "1"}, {"2024-01-04", "2"}, {"2024-01-04", "4"}}));
    EXPECT_EQ(r.days, 2);
    EXPECT_EQ(r.rows, 5);

    // No day given: the data's last day, with nothing after it.
    ScanParams last = params(kScanScript, true);
    ScanResult lr = runScan(*open_, last);
    // The tenth weekday, which is A's last close. B's closes end on the sixth weekday and D's on
    // the fifth.
    EXPECT_EQ(lr.from.iso(), "2024-01-12");
    EXPECT_FALSE(lr.after);
    EXPECT_EQ(lr.before->iso(), "2024-01-11");
    EXPECT_EQ(lr.members, 1);  // only A trades that late
}

TEST_F(ScanOnHandStore, AStrategysCandidatesWithTheirSide) {
    std::string text =
        "strategy \"Both\" {\n  universe stocks\n  rank by close - sma(close, 2)\n"
        "  enter long when close > sma(close, 2)\n  enter short when close < sma(close, 2)\n}\n";
    ScanParams p = params(text, true);
    p.date = "2024-01-08";  // the sixth weekday: A 11 < 11.5, a short; B 15 > 14.5, a long
    ScanResult r = runScan(*open_, p);
    EXPECT_EQ(r.kind, qm::core::ScriptKind::strategy);
    auto lines = csvLines(qm::core::readFile(p.out));
    // The header with A and B. D has only five closes, so it has none on the sixth weekday.
    ASSERT_EQ(lines.size(), 3u);
    // In a strategy's file this column holds the side, where a scan's file has `passes`. The entry
    // conditions take the last columns, so they are found from the end.
    EXPECT_EQ(lines[0][7], "side");
    EXPECT_EQ(lines[0][lines[0].size() - 2], "enter_long");
    EXPECT_EQ(lines[0].back(), "enter_short");
    // Both score 0.5 (the short's is −(11 − 11.5)); ties by id.
    EXPECT_EQ(lines[1][1], "1");
    // The short's score has its sign turned, so a larger score is better on either side and longs
    // and shorts can be ranked together.
    EXPECT_EQ(lines[1][6], "0.5");
    EXPECT_EQ(lines[1][7], "SHORT");
    EXPECT_EQ(lines[1].back(), "true");
    EXPECT_EQ(lines[2][1], "2");
    EXPECT_EQ(lines[2][7], "LONG");
}

TEST_F(ScanOnHandStore, Refusals) {
    // Gives the error's code and details, or an empty code and null when the scan goes through.
    // `maxRows` can be lowered so that the limit is reached on this tiny store.
    auto codeOf = [&](const ScanParams& p, int64_t maxRows = kScanMaxRows) -> std::pair<std::string, qm::core::Json> {
        try {
            runScan(*open_, p, {}, maxRows);
        } catch (const SignalsError& e) {
            return {e.code(), e.details()};
        }
        return {"", nullptr};
    };
    ScanParams weekend = params(kScanScript, true);
    // A Saturday, for which the store has no bars.
    weekend.date = "2024-01-06";
    EXPECT_EQ(codeOf(weekend).first, "BAD_REQUEST");
    ScanParams backwards = params(kScanScript, true);
    backwards.from = "2024-01-05";
    backwards.to = "2024-01-02";
    EXPECT_EQ(codeOf(backwards).first, "BAD_REQUEST");
    // `nope` is defined nowhere in the script, so the fault lies in the script and not in the
    // request. It has its own code and comes with diagnostics.
    ScanParams broken = params("scan \"X\" {\n  universe stocks\n  filter close > nope\n}\n", true);
    auto [code, details] = codeOf(broken);
    EXPECT_EQ(code, "SCRIPT_ERROR");
    EXPECT_FALSE(details["diagnostics"].empty());

    // Too many rows: refused with the count, before anything is written.
    ScanParams big = params(kScanScript, true);
    big.from = "2024-01-01";
    big.to = "2024-01-12";
    auto [tooLarge, d] = codeOf(big, 5);
    EXPECT_EQ(tooLarge, "SCAN_TOO_LARGE");
    // With every member included, A gives 10 rows, B 6 and D 5, which makes 21. The count is the
    // full one, although the limit passed was 5.
    EXPECT_EQ(d, (qm::core::Json{{"code", "SCAN_TOO_LARGE"}, {"rows", 21}}));
    EXPECT_FALSE(std::filesystem::exists(big.out));
}
