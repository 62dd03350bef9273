// The run's tables for a spreadsheet and for Python.
#include <gtest/gtest.h>

#include <sstream>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "engine/out/Export.h"
#include "engine/serve/ServeError.h"
#include "support/RunFixture.h"
#include "tests/engine/out/FailureCode.h"

using namespace qm::engine;
using qm::core::RunFolder;
using qm::test::RunTempDir;

using outtest::failureCode;

namespace {

// Reads the whole file and splits it at newlines. A newline at the end of the file adds no empty
// line, so a table's line count is its header plus its rows.
std::vector<std::string> fileLines(const std::filesystem::path& path) {
    std::istringstream in(qm::core::readFile(path));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Splits at every comma and knows nothing of quotes, so it only suits rows without a quoted cell.
// Empty cells in the middle are kept; an empty line gives no fields at all.
std::vector<std::string> csvFields(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
    // getline stops at the end of the text without yielding the empty cell after a last comma:
    // "a," would give one field instead of two.
    if (!line.empty() && line.back() == ',') out.push_back("");
    return out;
}

// The files come by value, so a test can change its own set first. They are written to "run" under
// the test's folder and read back from there, which leaves the other names free for the export.
RunFolder alpha(const RunTempDir& dir, qm::test::RunFiles files = qm::test::alphaRun()) {
    qm::test::writeRunFiles(dir / "run", files);
    return RunFolder::read(dir / "run");
}

}  // namespace

// The apostrophe goes in front first, then the cell is quoted if it holds a comma or a quote: +1
// becomes '+1 without quotes, while @SUM(1,2) gets both.
TEST(Export, TextCellsAreGuardedAndQuotedNumbersAreNot) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"AAPL", "AAPL"},
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"+1", "'+1"},
        {"-ABC", "'-ABC"},
        {"@SUM(1,2)", "\"'@SUM(1,2)\""},
        {"Smith, Jones & Co", "\"Smith, Jones & Co\""},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(out::exportTextCell(c.in), c.out) << c.in;
}

TEST(Export, TradesAndEquityTables) {
    RunTempDir dir;
    auto files = qm::test::alphaRun();
    // A ticker that a spreadsheet would take for a formula.
    files["symbols.json"].replace(files["symbols.json"].find("\"CC\""), 4, "\"=1+2\"");
    const auto run = alpha(dir, files);
    // The test creates neither "out" nor "tables", so the export has to make the whole path.
    const auto written = out::exportRun(run, dir / "out" / "tables", false);
    EXPECT_EQ(written.files, (std::vector<std::string>{"equity.csv", "trades.csv"}));
    EXPECT_EQ(written.trades, 4);
    EXPECT_EQ(written.days, 7);
    EXPECT_FALSE(written.positionsSkipped.has_value());

    const auto trades = fileLines(dir / "out" / "tables" / "trades.csv");
    ASSERT_EQ(trades.size(), 5u);
    EXPECT_EQ(trades[0],
              "trade_id,id,ticker,direction,entry_date,entry_price,quantity,exit_date,exit_price,pnl,return,commissions,"
              "borrow_fees,dividends,bars_held,mae,mfe,exit_reason");
    // Five shares from 20 to 18 lose 10, and the commission of 1 makes it -11, or -0.11 of the 100
    // paid. The minus sign of a number gets no apostrophe, unlike that of a text cell.
    EXPECT_EQ(trades[2], "2,10,AA,LONG,2024-01-05,20,5,2024-01-09,18,-11,-0.11,1,0,0,2,-10,0,STOP");
    EXPECT_EQ(trades[3], "3,20,BB,SHORT,2024-01-03,50,2,2024-01-08,45,9,0.09,1,0.25,0,3,0,10,EXIT_SIGNAL");
    // An open trade has a profit so far, but its exit date, exit price, return and exit reason
    // stay empty. The last of these is why the row ends in a comma.
    EXPECT_EQ(trades[4], "4,30,'=1+2,LONG,2024-01-09,100,1,,,5,,1,0,0,1,0,5,");

    const auto equity = fileLines(dir / "out" / "tables" / "equity.csv");
    ASSERT_EQ(equity.size(), 8u);
    EXPECT_EQ(equity[0], "date,equity,cash,long_value,short_value,return,drawdown");
    // The deposit day: equity 1,589, a return of 10% without the deposit, still 1% under the peak.
    const auto d = csvFields(equity[4]);
    ASSERT_EQ(d.size(), 7u);
    EXPECT_EQ(d[0], "2024-01-05");
    EXPECT_EQ(d[1], "1589");
    EXPECT_NEAR(std::stod(d[5]), 0.1, 1e-12);
    // The returns so far compound to 1.1 * 0.9 * 1.1 = 1.089 against a peak of 1.1. Drawdown
    // follows this growth and not the equity, which the deposit lifted.
    EXPECT_NEAR(std::stod(d[6]), 1.089 / 1.1 - 1, 1e-12);
    EXPECT_EQ(csvFields(equity[1])[5], "");  // the first day has no return
    // The later returns carry the deposit day's equity on: 1589 * 1.1 * 0.8 * 1.05 = 1468.236.
    EXPECT_EQ(csvFields(equity[7])[1], "1468.236");
}

TEST(Export, TablesForPythonRebuildTheDailyPositions) {
    RunTempDir dir;
    const auto run = alpha(dir);
    const auto written = out::exportRun(run, dir / "py", true);
    EXPECT_EQ(written.files, (std::vector<std::string>{"fills.csv", "positions.csv", "returns.csv"}));
    EXPECT_FALSE(written.positionsSkipped.has_value());

    const auto returns = fileLines(dir / "py" / "returns.csv");
    // Seven days give six returns, as the first day has none and is left out here, plus the
    // header.
    ASSERT_EQ(returns.size(), 7u);
    EXPECT_EQ(returns[0], "date,return");
    const double want[] = {0.1, -0.1, 0.1, 0.1, -0.2, 0.05};
    for (size_t i = 0; i < 6; ++i) EXPECT_NEAR(std::stod(csvFields(returns[i + 1])[1]), want[i], 1e-12) << returns[i + 1];

    const auto fills = fileLines(dir / "py" / "fills.csv");
    ASSERT_EQ(fills.size(), 8u);
    EXPECT_EQ(fills[2], "2,2,2024-01-03,,20,BB,SHORT,2,2,50,0.5,ENTRY_SIGNAL");

    // Holdings as each day ends, by date and then id, shorts negative. A security has no row on
    // the day it is closed: BB is bought back on 2024-01-08 and AA sold on 2024-01-09.
    EXPECT_EQ(fileLines(dir / "py" / "positions.csv"),
              (std::vector<std::string>{"date,id,ticker,quantity", "2024-01-02,10,AA,10", "2024-01-03,10,AA,10",
                                        "2024-01-03,20,BB,-2", "2024-01-04,20,BB,-2", "2024-01-05,10,AA,5",
                                        "2024-01-05,20,BB,-2", "2024-01-08,10,AA,5", "2024-01-09,30,CC,1",
                                        "2024-01-10,30,CC,1"}));
}

TEST(Export, PositionsFollowASplitOfAHolding) {
    RunTempDir dir;
    auto files = qm::test::alphaRun();
    // CC splits 2:1 on the last day: the one share bought becomes the two the open trade holds.
    const std::string open = "4,30,LONG,2024-01-09,100000000,1,";
    // Halving the price and doubling the quantity keeps the cost at 100. Should the fixture's row
    // change, find returns npos and replace throws, so the test can't pass on unaltered files.
    files["trades.csv"].replace(files["trades.csv"].find(open), open.size(), "4,30,LONG,2024-01-09,50000000,2,");
    files["events.csv"] += "6,2024-01-10,SPLIT,30,0,2\n";
    const auto written = out::exportRun(alpha(dir, files), dir / "py", true);
    EXPECT_FALSE(written.positionsSkipped.has_value()) << written.positionsSkipped.value_or("");
    const auto positions = fileLines(dir / "py" / "positions.csv");
    // Without two rows the index size() - 2 below would wrap around.
    ASSERT_GE(positions.size(), 2u);
    // The day before the split keeps the one share then held; earlier rows aren't restated.
    EXPECT_EQ(positions[positions.size() - 2], "2024-01-09,30,CC,1");
    EXPECT_EQ(positions.back(), "2024-01-10,30,CC,2");
}

TEST(Export, PositionsThatDoNotAddUpAreLeftOutWithAReason) {
    RunTempDir dir;
    auto files = qm::test::alphaRun();
    // The open trade holds 2 while the fills bought 1 (a split the fills don't show).
    const std::string open = "4,30,LONG,2024-01-09,100000000,1,";
    // Only the quantity changes and no split event is added, so nothing explains the second share.
    files["trades.csv"].replace(files["trades.csv"].find(open), open.size(), "4,30,LONG,2024-01-09,100000000,2,");
    const auto written = out::exportRun(alpha(dir, files), dir / "py", true);
    // Only the positions are dropped; the fills and returns are still written.
    EXPECT_EQ(written.files, (std::vector<std::string>{"fills.csv", "returns.csv"}));
    ASSERT_TRUE(written.positionsSkipped);
    EXPECT_NE(written.positionsSkipped->find("don’t add up"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "py" / "positions.csv"));
}

TEST(Export, AFolderThatHoldsAnythingIsNeverWrittenInto) {
    RunTempDir dir;
    const auto run = alpha(dir);
    std::filesystem::create_directories(dir / "taken");
    qm::core::writeFileAtomically(dir / "taken" / "mine.txt", "keep me");
    // failureCode gives "" when nothing is thrown, so an export that went ahead would fail this
    // comparison too.
    EXPECT_EQ(failureCode([&] { out::exportRun(run, dir / "taken", false); }), "BAD_REQUEST");
    EXPECT_EQ(qm::core::readFile(dir / "taken" / "mine.txt"), "keep me");
    EXPECT_FALSE(std::filesystem::exists(dir / "taken" / "trades.csv"));
    // A plain file in the folder's place is refused with the same code.
    qm::core::writeFileAtomically(dir / "afile", "x");
    EXPECT_EQ(failureCode([&] { out::exportRun(run, dir / "afile", true); }), "BAD_REQUEST");
    // An empty folder is fine.
    std::filesystem::create_directories(dir / "empty");
    EXPECT_EQ(out::exportRun(run, dir / "empty", false).files.size(), 2u);
}
