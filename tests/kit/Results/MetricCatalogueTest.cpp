// The metric catalogue and the headline figures, read from the summary of a run the real engine
// made (`qlm synth small`, then `qlm run` of the rsi2_pullback example) and from the same summary
// with every optional figure left out.
#include <gtest/gtest.h>

#include <QLocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "core/run/RunFolder.h"
#include "kit/Design/Format.h"
#include "kit/Results/MetricGroups.h"
#include "kit/Results/SummaryFigures.h"
#include "support/ScratchDir.h"

using namespace qm::kit;
using qm::core::Metrics;

namespace {

namespace fs = std::filesystem;

// One engine run shared by the tests of this file.
class EngineRun {
public:
    // The static local is built on the first call and reused afterwards, so the engine runs once
    // however many tests ask. If the constructor throws, nothing is stored and the next call tries
    // again.
    static const EngineRun& get() {
        static EngineRun run;
        return run;
    }
    Metrics metrics;
    // The same summary as raw JSON, kept so that a test can remove keys and parse it again.
    qm::core::Json summary;

private:
    // The steps depend on each other: the synthetic store must exist before the run reads it, and
    // the run must have written its folder before RunFolder and the stream open it. Any failure
    // throws, so no test goes on with half a run.
    EngineRun() {
        const fs::path store = dir_.path() / "store", out = dir_.path() / "run";
        // Paths are wrapped in double quotes because std::system passes the command to a shell,
        // which would split them at spaces.
        const std::string qlm = std::string("\"") + QM_QLM_PATH + "\"";
        const std::string synth = qlm + " synth small \"" + store.string() + "\" > /dev/null";
        if (std::system(synth.c_str()) != 0) throw std::runtime_error("synth failed");
        const std::string run = qlm + " run \"" + QM_SOURCE_DIR + "/resources/examples/rsi2_pullback.qlm\" --store \"" +
                                store.string() + "\" --out \"" + out.string() + "\" > /dev/null";
        if (std::system(run.c_str()) != 0) throw std::runtime_error("run failed");
        auto folder = qm::core::RunFolder::read(out);
        if (!folder.metrics) throw std::runtime_error("no summary");
        metrics = *folder.metrics;
        std::ifstream in(out / "summary.json");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        summary = qm::core::parseJson(text);
    }
    // Although declared last, this is ready when the constructor's body asks for its path, because
    // member initialisers run before the body.
    qm::test::ScratchDir dir_{"catalogue"};
};

// Every key the engine may leave out of summary.json when it cannot compute the figure.
const std::vector<std::string> kOptionalKeys{
    "total_return", "cagr",           "mar",           "sharpe",         "sortino",
    "upi",          "avg_gross_exposure", "turnover",  "win_rate",       "avg_win",
    "avg_loss",     "expectancy",     "profit_factor", "avg_bars_held",  "longest_recovery_days",
    "beta",         "correlation",    "benchmark_cagr", "benchmark_max_drawdown", "periods_per_year"};

// Works on a copy, as the shared run is const, and goes through text so that the metrics are read
// by the same parser as a real summary file.
Metrics withoutOptionals(const qm::core::Json& summary) {
    qm::core::Json stripped = summary;
    for (const auto& key : kOptionalKeys) stripped.erase(key);
    return qm::core::readJson<Metrics>(stripped.dump());
}

std::map<std::string, MetricItem> byLabel(const std::vector<MetricItem>& rows) {
    std::map<std::string, MetricItem> out;
    // emplace refuses a label that is already there, so a duplicate is reported as a failure and
    // the first row stays in the map.
    for (const auto& r : rows) EXPECT_TRUE(out.emplace(r.label, r).second) << "duplicate label " << r.label;
    return out;
}

std::vector<std::string> rowLabels(const std::vector<MetricItem>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(r.label);
    return out;
}

// These three take the optional as it is, so an absent figure becomes whatever Format writes for
// it and the expected tables need no branches.
std::string pct(std::optional<double> v) { return Format::percent(v, 1); }
std::string spct(std::optional<double> v) { return Format::signedPercent(v, 1); }
std::string r2(std::optional<double> v) { return Format::ratio(v, 2); }

// One expected row of a metric list. The missing flag is stated separately from the value, because
// checkRows also uses it to decide what the help must say.
struct Expect {
    std::string label;
    std::string value;
    bool missing;
};

// Compares rows by position, so order matters as much as content. A size mismatch ends just this
// helper, since a fatal check returns from its own function, and the calling test continues.
void checkRows(const std::vector<MetricItem>& rows, const std::vector<Expect>& expected) {
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(expected[i].label);
        EXPECT_EQ(rows[i].label, expected[i].label);
        EXPECT_EQ(rows[i].value, expected[i].value);
        EXPECT_EQ(rows[i].isMissing, expected[i].missing);
        if (rows[i].isMissing) {
            EXPECT_EQ(rows[i].value, Format::dash);
            // rfind with position 0 looks at the start alone, which makes it a "starts with" test.
            // The help of a missing figure is a reason that ends in a full stop, a blank line and
            // then the definition.
            EXPECT_EQ(rows[i].help.rfind("Not available: ", 0), 0u);
            EXPECT_NE(rows[i].help.find(".\n\n"), std::string::npos);
        } else {
            EXPECT_EQ(rows[i].help.find("Not available"), std::string::npos);
        }
    }
}

}  // namespace

TEST(MetricCatalogue, EngineRunRowsReadTheirOwnFigures) {
    const auto& m = EngineRun::get().metrics;
    ASSERT_GT(m.closedTrades, 0) << "the example must trade on the synthetic store";
    // The engine's run computes these; the test would say nothing if they were all absent.
    ASSERT_TRUE(m.cagr && m.sharpe && m.winRate && m.totalReturn);
    auto usd = qm::core::Currency::usd();
    // The expected values and flags are derived from the metrics themselves, so the table stays
    // right whether or not the engine could compute a given optional figure.
    checkRows(MetricGroups::returnsAndRisk(m),
              {{"CAGR", spct(m.cagr), !m.cagr},
               {"Total return", spct(m.totalReturn), !m.totalReturn},
               {"Max drawdown", pct(m.maxDrawdown), false},
               {"MAR", r2(m.mar), !m.mar},
               {"Sharpe", r2(m.sharpe), !m.sharpe},
               {"Sortino", r2(m.sortino), !m.sortino},
               {"Ulcer index", r2(m.ulcerIndex), false},
               {"UPI", r2(m.upi), !m.upi}});
    // The singular and the grouping are built by hand here, so the row isn't compared with the
    // output of MetricGroups::daysText, the helper used for the recovery row below.
    const std::string days = m.longestDrawdownDays == 1 ? "1 day"
                                                        : QLocale().toString(qlonglong(m.longestDrawdownDays)).toStdString() + " days";
    checkRows(MetricGroups::activity(m),
              {{"Exposure", pct(m.exposure), false},
               {"Avg gross exposure", pct(m.avgGrossExposure), !m.avgGrossExposure},
               {"Turnover", m.turnover ? Format::ratio(m.turnover, 1) + "\u00d7 / yr" : Format::dash, !m.turnover},
               {"Closed trades", QLocale().toString(qlonglong(m.closedTrades)).toStdString(), false},
               {"Open trades", QLocale().toString(qlonglong(m.openTrades)).toStdString(), false},
               {"Avg bars held", Format::ratio(m.avgBarsHeld, 1), !m.avgBarsHeld},
               {"Longest drawdown", days, false},
               {"Longest recovery",
                m.longestRecoveryDays ? MetricGroups::daysText(*m.longestRecoveryDays) : Format::dash,
                !m.longestRecoveryDays}});
    checkRows(MetricGroups::tradeQuality(m, usd),
              {{"Win rate", pct(m.winRate), !m.winRate},
               {"Avg win", Format::dollars(m.avgWin, usd, true), !m.avgWin},
               {"Avg loss", Format::dollars(m.avgLoss, usd, true), !m.avgLoss},
               {"Expectancy", Format::dollars(m.expectancy, usd, true), !m.expectancy},
               {"Profit factor", r2(m.profitFactor), !m.profitFactor}});
    // The engine writes the average loss as a negative amount, and it is shown as written.
    if (m.avgLoss) { EXPECT_NE(MetricGroups::tradeQuality(m, usd)[2].value.find_first_of("-\u2212("), std::string::npos); }

    // Lookup by label keeps this independent of the row's position, and at() throws if the row is
    // gone.
    auto sharpe = byLabel(MetricGroups::returnsAndRisk(m)).at("Sharpe");
    EXPECT_EQ(sharpe.help, "Mean daily return \u00f7 its standard deviation \u00d7 \u221a" +
                               std::to_string(m.daysPerYear()) + ", with a risk-free rate of 0.");

    // A long-only example: the long side's three rows, built from the side's own counts.
    auto sides = MetricGroups::directions(m, usd);
    // The condition is whether the short side has any trade, closed or open, since + binds before
    // > and both bind before the conditional. Each side present adds three rows.
    ASSERT_EQ(sides.size(), m.shortSide.closedTrades + m.shortSide.openTrades > 0 ? 6u : 3u);
    EXPECT_EQ(sides[0].label, "Long trades");
    // The casts matter: dividing the counts as integers would turn a win rate below one into 0.
    EXPECT_EQ(sides[1].value, pct(double(m.longSide.wins) / double(m.longSide.closedTrades)));
    EXPECT_EQ(sides[1].help, "Long closed trades with a profit \u00f7 long closed trades (" +
                                 std::to_string(m.longSide.wins) + " won, " + std::to_string(m.longSide.losses) +
                                 " lost).");
    EXPECT_EQ(sides[2].value, Format::dollars(m.longSide.pnl, usd, false));

    // Headline rows agree with the catalogue's values and help.
    auto catalogue = byLabel(MetricGroups::returnsAndRisk(m));
    // With no run to compare with, an empty curve and no benchmark requested, the rows show the
    // run's own figures. That is why no row may have a change.
    auto head = SummaryFigures::rows(m, EquityCurve(), std::nullopt, false);
    ASSERT_EQ(head.size(), 12u);
    EXPECT_EQ(head[0].value, catalogue.at("CAGR").value);
    EXPECT_EQ(head[0].help, catalogue.at("CAGR").help);
    EXPECT_EQ(head[9].label, "Closed trades");
    for (const auto& row : head) EXPECT_FALSE(row.change.has_value());
}

// The figures that are never left out, such as the drawdown, the exposure and the trade counts,
// must still show values beside the dashes.
TEST(MetricCatalogue, EveryOptionalLeftOut) {
    const Metrics m = withoutOptionals(EngineRun::get().summary);
    // Confirms that removing the keys really emptied the fields; otherwise the dashes below would
    // prove nothing.
    ASSERT_FALSE(m.cagr.has_value());
    ASSERT_FALSE(m.periodsPerYear.has_value());
    auto usd = qm::core::Currency::usd();

    auto risk = MetricGroups::returnsAndRisk(m);
    checkRows(risk, {{"CAGR", Format::dash, true},
                     {"Total return", Format::dash, true},
                     {"Max drawdown", pct(m.maxDrawdown), false},
                     {"MAR", Format::dash, true},
                     {"Sharpe", Format::dash, true},
                     {"Sortino", Format::dash, true},
                     {"Ulcer index", r2(m.ulcerIndex), false},
                     {"UPI", Format::dash, true}});
    // The whole text is compared here, to fix the joint between the reason and the definition as
    // well as the words of both.
    EXPECT_EQ(risk[0].help,
              "Not available: equity ended at or below zero, or the run spans less than a day.\n\nCompound annual "
              "growth rate: (end equity \u00f7 start equity) ^ (365.25 \u00f7 calendar days) \u2212 1.");
    EXPECT_EQ(risk[3].help,
              "Not available: it needs a CAGR and a drawdown.\n\nCAGR \u00f7 |max drawdown|: return earned per unit "
              "of the worst fall.");
    // Without periods_per_year the definitions annualise over 252 days.
    EXPECT_EQ(risk[4].help,
              "Not available: it needs at least two daily returns that vary.\n\nMean daily return \u00f7 its standard "
              "deviation \u00d7 \u221a252, with a risk-free rate of 0.");
    EXPECT_EQ(risk[5].help,
              "Not available: no day lost money, so there is no downside deviation.\n\nMean daily return \u00f7 "
              "downside deviation (target 0) \u00d7 \u221a252.");

    auto act = MetricGroups::activity(m);
    checkRows(act, {{"Exposure", pct(m.exposure), false},
                    {"Avg gross exposure", Format::dash, true},
                    {"Turnover", Format::dash, true},
                    {"Closed trades", MetricGroups::count(m.closedTrades), false},
                    {"Open trades", MetricGroups::count(m.openTrades), false},
                    {"Avg bars held", Format::dash, true},
                    {"Longest drawdown", MetricGroups::daysText(m.longestDrawdownDays), false},
                    {"Longest recovery", Format::dash, true}});
    EXPECT_EQ(act[7].help,
              "Not available: no drawdown has recovered yet.\n\nThe longest span in calendar days from a "
              "drawdown\u2019s low until equity regained its peak.");

    // Closed trades remain, so the reasons are the per-figure ones.
    ASSERT_GT(m.closedTrades, 0);
    // Figures of one list can be absent for different causes: no winning trade for the average
    // win, no losing trade for the average loss and the profit factor.
    auto quality = byLabel(MetricGroups::tradeQuality(m, usd));
    EXPECT_EQ(quality.at("Avg win").help, "Not available: no trade made money.\n\nMean profit of the winning trades.");
    EXPECT_EQ(quality.at("Avg loss").help, "Not available: no trade lost money.\n\nMean loss of the losing trades.");
    EXPECT_EQ(quality.at("Profit factor").help,
              "Not available: no trade lost money, so there is no loss to divide by.\n\nGross profit \u00f7 gross "
              "loss of the closed trades.");

    // With no closed trades at all, the three reasons become "there are no closed trades."
    Metrics none = m;
    // Setting the count to zero on a copy changes the cause and not the figures, which were absent
    // already. So the reason text has to look at the number of closed trades first.
    none.closedTrades = 0;
    auto noneQuality = byLabel(MetricGroups::tradeQuality(none, usd));
    for (const char* label : {"Win rate", "Avg win", "Avg loss", "Expectancy", "Profit factor"})
        EXPECT_EQ(noneQuality.at(label).help.rfind("Not available: there are no closed trades.\n\n", 0), 0u) << label;

    // Without a relation there are four rows. The test of relation rows below passes one and gets
    // nine.
    auto bench = MetricGroups::benchmark(m, std::nullopt);
    EXPECT_EQ(rowLabels(bench),
              (std::vector<std::string>{"Benchmark CAGR", "Benchmark max drawdown", "Beta", "Correlation"}));
    for (const auto& row : bench) EXPECT_TRUE(row.isMissing) << row.label;
    // Cutting at the first newline isolates the reason from the definition after it.
    EXPECT_EQ(bench[2].help.substr(0, bench[2].help.find("\n")),
              "Not available: it needs at least two days on which both the strategy\u2019s and the benchmark\u2019s "
              "returns vary.");

    // The headline table still has twelve rows, the missing ones dashed, none toned.
    auto head = SummaryFigures::rows(m, EquityCurve(), std::nullopt, true);
    ASSERT_EQ(head.size(), 12u);
    EXPECT_EQ(head[0].value, Format::dash);
    EXPECT_EQ(head[0].tone, Tone::neutral);
    EXPECT_EQ(head[0].benchmark, Format::dash);              // CAGR's benchmark cell shows the dash
    EXPECT_EQ(head[1].benchmark, std::nullopt);              // no benchmark samples
    EXPECT_EQ(head[2].benchmark, std::nullopt);              // no benchmark drawdown
}

// Uses metrics filled in by hand, to reach cases that the long-only engine run doesn't have: a
// short side, a side with open trades alone, and a relation with some figures unset.
TEST(MetricCatalogue, RelationRowsAndSides) {
    Metrics m;
    // Replaces the default of 252 days, so both annualised definitions must name √365.
    m.periodsPerYear = 365;
    // The braces fill, in order, the closed trades, open trades, wins, losses and profit. So the
    // long side has two open trades and none closed, while the short side closed three, two won
    // and one lost.
    m.longSide = {0, 2, 0, 0, 125.4};
    m.shortSide = {3, 0, 2, 1, -40};
    auto risk = MetricGroups::returnsAndRisk(m);
    EXPECT_NE(risk[4].help.find("\u221a365, with a risk-free rate of 0."), std::string::npos);
    EXPECT_NE(risk[5].help.find("\u221a365."), std::string::npos);

    // Two figures are set and the others left empty, so one list holds both present and missing
    // relation rows.
    qm::core::RunBreakdown::Relation rel;
    rel.trackingError = 0.1234;
    rel.upCapture = 1.1;
    auto rows = MetricGroups::benchmark(m, rel);
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[4].label, "Alpha");
    EXPECT_TRUE(rows[4].isMissing);
    // Alpha borrows Beta's reason: the sentences before the first newline must be identical.
    EXPECT_EQ(rows[4].help.substr(0, rows[4].help.find("\n")), rows[2].help.substr(0, rows[2].help.find("\n")));
    // 0.1234 reads as a percentage, while the capture of 1.1 two rows further on reads as a plain
    // ratio with two decimals.
    EXPECT_EQ(rows[5].value, pct(0.1234));
    EXPECT_FALSE(rows[5].isMissing);
    EXPECT_EQ(rows[7].value, r2(1.1));
    EXPECT_TRUE(rows[8].isMissing);

    auto usd = qm::core::Currency::usd();
    auto sides = MetricGroups::directions(m, usd);
    ASSERT_EQ(sides.size(), 6u);
    // Open trades are added to the count when there are some; the short side, with none open,
    // reads just "3".
    EXPECT_EQ(sides[0].value, "0 + 2 open");
    // No long trade has closed, so the win rate would be 0 / 0. The row is marked missing with a
    // reason, while the profit below it is still shown.
    EXPECT_TRUE(sides[1].isMissing);
    EXPECT_EQ(sides[1].help,
              "Not available: no long trade has closed.\n\nLong closed trades with a profit \u00f7 long closed trades "
              "(0 won, 0 lost).");
    EXPECT_EQ(sides[2].value, Format::dollars(125.4, usd, false));
    EXPECT_EQ(sides[3].value, "3");
    // Two wins of three closed trades.
    EXPECT_EQ(sides[4].value, pct(2.0 / 3.0));
    EXPECT_EQ(sides[4].help, "Short closed trades with a profit \u00f7 short closed trades (2 won, 1 lost).");

    // Sides without any trades add no rows, so the list is empty and not filled with zeros.
    m.longSide = {};
    m.shortSide = {};
    EXPECT_TRUE(MetricGroups::directions(m, usd).empty());

    struct DaysCase {
        int64_t days;
        std::string text;
    };
    // One day takes the singular and zero takes the plural. The text for 1,500 is grouped by the
    // default locale, as the expected text is.
    for (const auto& c : std::vector<DaysCase>{{1, "1 day"}, {0, "0 days"}, {1500, QLocale().toString(1500).toStdString() + " days"}})
        EXPECT_EQ(MetricGroups::daysText(c.days), c.text);
    // 2.44 is cut to one decimal, so it must read the same as 2.4.
    m.turnover = 2.44;
    EXPECT_EQ(MetricGroups::activity(m)[2].value, Format::ratio(2.4, 1) + "\u00d7 / yr");
}

TEST(SummaryFiguresTest, Differences) {
    // Finds a figure's definition by its label and returns a copy. A label that isn't in the list
    // throws, so a misspelt case stops the test instead of being skipped.
    auto fig = [](const char* label) {
        for (const auto& f : SummaryFigures::figures())
            if (f.label == label) return f;
        throw std::logic_error(label);
    };
    struct Case {
        const char* label;
        double a, b;
        std::string text;
        Tone tone;
    };
    // The minus sign U+2212, which difference writes instead of the ASCII hyphen.
    const std::string m = "\u2212";
    // The difference is a minus b, and the tone depends on the figure. For CAGR 0.1234 - 0.1000
    // gives +2.3 points, a gain, while a higher Ulcer index is a loss. A drawdown going from -0.20
    // to -0.25 loses 5.0 points. Trade counts and exposure stay neutral either way. A difference
    // that rounds to zero, such as 0.04 points, reads "same".
    const std::vector<Case> cases{
        {"CAGR", 0.1234, 0.1000, "+2.3 pts", Tone::gain},
        {"CAGR", 0.1000, 0.1234, m + "2.3 pts", Tone::loss},
        {"Max drawdown", -0.25, -0.20, m + "5.0 pts", Tone::loss},
        {"Max drawdown", -0.20, -0.25, "+5.0 pts", Tone::gain},
        {"CAGR", 0.1004, 0.1, "same", Tone::neutral},
        {"Ulcer index", 5.20, 4.10, "+1.10", Tone::loss},
        {"Sharpe", 1.234, 1.0, "+0.23", Tone::gain},
        {"Sharpe", 1.004, 1.0, "same", Tone::neutral},
        {"Closed trades", 120, 95, "+25", Tone::neutral},
        {"Closed trades", 1500, 120, "+" + QLocale().toString(1380).toStdString(), Tone::neutral},
        {"Closed trades", 95, 120, m + "25", Tone::neutral},
        {"Exposure", 0.5, 0.4, "+10.0 pts", Tone::neutral},
    };
    for (const auto& c : cases) {
        auto d = SummaryFigures::difference(c.a, c.b, fig(c.label));
        // Fatal on purpose, as the next lines dereference the result.
        ASSERT_TRUE(d.has_value()) << c.label;
        EXPECT_EQ(d->first, c.text) << c.label << " " << c.a << " vs " << c.b;
        EXPECT_EQ(d->second, c.tone) << c.label << " " << c.a << " vs " << c.b;
    }
    // A missing or infinite value on either side gives no difference at all, which is not the same
    // as "same".
    EXPECT_FALSE(SummaryFigures::difference(std::nullopt, 1.0, fig("Sharpe")));
    EXPECT_FALSE(SummaryFigures::difference(1.0, std::numeric_limits<double>::infinity(), fig("Sharpe")));

    // Larger amounts lose their decimals and then shrink to thousands. The switch follows the
    // rounded number: 9999.4 stays "+9999", whereas 9999.5 would round to 10000 and becomes
    // "+10k". Negative amounts carry an ASCII hyphen here, unlike the texts of difference above.
    for (const auto& [x, text] : std::vector<std::pair<double, std::string>>{
             {150, "+150 pts"}, {9999.4, "+9999 pts"}, {9999.5, "+10k pts"}, {123456, "+123k pts"}, {-2.25, "-2.2 pts"}})
        EXPECT_EQ(SummaryFigures::points(x), text) << x;
}

// Run b lacks a Sharpe ratio, so one comparison has both figures missing a partner while the CAGR
// and the drawdown can be compared.
TEST(SummaryFiguresTest, TonesCompareAndBenchmark) {
    Metrics a, b;
    a.cagr = 0.123;
    a.sharpe = -0.5;
    a.maxDrawdown = -0.2;
    b.cagr = -0.041;
    b.maxDrawdown = -0.25;
    auto rows = SummaryFigures::headline(a, b);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].label, "CAGR");
    EXPECT_EQ(rows[1].label, "Sharpe");
    EXPECT_EQ(rows[2].label, "Max drawdown");
    EXPECT_EQ(rows[0].tone, Tone::gain);
    EXPECT_EQ(rows[1].tone, Tone::neutral);  // a negative Sharpe is not coloured
    // -0.20 against -0.25 is a shallower fall, so the change is positive.
    EXPECT_EQ(rows[2].change, "+5.0 pts");
    EXPECT_FALSE(rows[1].change.has_value());  // the compared run has no Sharpe
    for (const auto& r : rows) EXPECT_FALSE(r.benchmark.has_value());
    // Without a compared run the tone comes from the figure's own sign: b's CAGR is negative.
    EXPECT_EQ(SummaryFigures::headline(b, std::nullopt)[0].tone, Tone::loss);

    EquityCurve curve;
    // The benchmark grows from 100 to 125, and 125 / 100 - 1 is the 0.25 expected in the total
    // return row.
    curve.benchmarkSamples = {{0, 100, 0}, {1, 125, 0}};
    a.benchmarkMaxDrawdown = -0.1;
    auto table = SummaryFigures::rows(a, curve, std::nullopt, true);
    // Benchmark cells have different sources. CAGR has none set in the metrics and shows the
    // missing text, the total return comes from the samples, and the drawdown from the metrics.
    // The fourth row has no benchmark cell.
    EXPECT_EQ(table[0].benchmark, Format::signedPercent(std::nullopt, 1));
    EXPECT_EQ(table[1].benchmark, Format::signedPercent(0.25, 1));
    EXPECT_EQ(table[2].benchmark, Format::percent(-0.1, 1));
    EXPECT_FALSE(table[3].benchmark.has_value());
    // A first sample of zero can't be divided by, so the total return's cell disappears instead of
    // showing infinity.
    curve.benchmarkSamples.front().equity = 0;
    EXPECT_FALSE(SummaryFigures::rows(a, curve, std::nullopt, true)[1].benchmark.has_value());
    // With the flag off no row has a benchmark cell, even though the metrics still hold a
    // benchmark drawdown.
    for (const auto& r : SummaryFigures::rows(a, curve, std::nullopt, false)) EXPECT_FALSE(r.benchmark.has_value());
}
