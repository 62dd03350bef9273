// The trials table: its columns by kind of study, the texts and tones of its cells, the starred best
// line, and sorting with missing figures last.
#include <gtest/gtest.h>

#include "kit/Search/TrialsTable.h"
#include "tests/kit/Search/SearchTestSupport.h"
#include "support/TestLocales.h"

using namespace qm;
using kit::Tone;
using kit::TrialsTable;
using Kind = TrialsTable::Kind;

using searchtest::none;

namespace {

using qmtest::english;
core::TrialRow trialsRow(int64_t n, double a, std::optional<double> fitness, std::optional<double> dd, int64_t trades = 3) {
    core::TrialRow r;
    r.trial = n;
    r.params = {{"a", a}};
    r.fitness = fitness;
    r.maxDrawdown = dd;
    r.cagr = fitness;
    r.trades = trades;
    return r;
}

core::SearchFolder trialsFolder(core::SearchFitness fitness) {
    core::SearchFolder f;
    core::SearchSpec::Axis a;
    a.name = "a";
    a.values = {1, 2, 3, 4};
    f.spec.space = {a};
    f.spec.fitness = fitness;
    // Rows out of trial order; the best is the row at position 1 (trial 7).
    f.trials = {trialsRow(3, 1, 0.5, -0.2), trialsRow(7, 2, 1.2, none), trialsRow(0, 3, none, -0.1, 1234), trialsRow(5, 4, -0.3, -0.4)};
    f.luck.bestTrial = 1;
    return f;
}

std::vector<std::string> column(const TrialsTable& t, int c) {
    std::vector<std::string> out;
    for (int r = 0; r < t.rowCount(); ++r) out.push_back(t.text(r, c));
    return out;
}

std::vector<std::string> titles(const TrialsTable& t) {
    std::vector<std::string> out;
    for (const auto& c : t.columns()) out.push_back(c.title);
    return out;
}

}  // namespace

TEST(TrialsTable, ColumnsFollowTheKindOfStudy) {
    auto f = trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe));
    EXPECT_EQ(titles(TrialsTable(f, english)), (std::vector<std::string>{"Trial", "a", "Sharpe", "CAGR", "Max DD", "Trades"}));
    f.spec.fitness = core::SearchFitness::formula("cagr / max_dd");
    f.spec.generations = std::vector<core::SearchSpec::Generation>{};
    EXPECT_EQ(titles(TrialsTable(f, english)),
              (std::vector<std::string>{"Trial", "Generation", "a", "cagr / max_dd", "CAGR", "Max DD", "Sharpe", "Trades"}));
}

TEST(TrialsTable, StartsBestFitnessFirstWithTheBestRowStarred) {
    const auto f = trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe));
    const TrialsTable t(f, english);
    EXPECT_EQ(column(t, t.columnOf(Kind::trial)), (std::vector<std::string>{"8", "4", "6", "1"}));  // shown from 1
    EXPECT_EQ(column(t, t.columnOf(Kind::fitness)), (std::vector<std::string>{"1.20", "0.50", "-0.30", "\u2014"}));
    EXPECT_EQ(column(t, t.columnOf(Kind::trades)), (std::vector<std::string>{"3", "3", "3", "1,234"}));
    // The star is on the folder's best row, the same one the other tabs show.
    for (int r = 0; r < t.rowCount(); ++r)
        EXPECT_EQ(t.data(t.index(r, 0), TrialsTable::bestRole).toBool(), t.line(r).row == *f.best()) << r;
    EXPECT_EQ(t.data(t.index(0, 0), Qt::AccessibleDescriptionRole).toString(), "Best");
}

TEST(TrialsTable, SortingPutsMissingFiguresLastDescending) {
    TrialsTable t(trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe)), english);
    const int dd = t.columnOf(Kind::maxDrawdown);
    t.sort(dd, Qt::DescendingOrder);
    EXPECT_EQ(column(t, dd), (std::vector<std::string>{"-10.0%", "-20.0%", "-40.0%", "\u2014"}));
    t.sort(dd, Qt::AscendingOrder);
    EXPECT_EQ(column(t, dd).front(), "\u2014");
    t.sort(t.columnOf(Kind::trial), Qt::AscendingOrder);
    EXPECT_EQ(column(t, 0), (std::vector<std::string>{"1", "4", "6", "8"}));
    t.sort(t.columnOf(Kind::axis), Qt::DescendingOrder);
    EXPECT_EQ(column(t, t.columnOf(Kind::axis)), (std::vector<std::string>{"4", "3", "2", "1"}));
}

// Trials alike in the sorted column stand in the folder's order, whichever way the column sorts and
// whatever order an earlier sort left (a search whose trials all lack a fitness lists them as the
// folder does, not by the trial order sorted before).
TEST(TrialsTable, TrialsAlikeKeepTheFoldersOrder) {
    auto f = trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe));
    for (auto& r : f.trials) {
        r.fitness.reset();
        r.cagr.reset();
        r.maxDrawdown.reset();
        r.trades = 0;
    }
    f.luck.bestTrial.reset();
    TrialsTable t(f, english);
    const int trial = t.columnOf(Kind::trial);
    // The folder's order: trials 3, 7, 0, 5, shown from 1.
    const std::vector<std::string> filed{"4", "8", "1", "6"};
    EXPECT_EQ(column(t, trial), filed);
    for (Kind kind : {Kind::fitness, Kind::cagr, Kind::maxDrawdown, Kind::trades})
        for (Qt::SortOrder first : {Qt::AscendingOrder, Qt::DescendingOrder})
            for (Qt::SortOrder then : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                t.sort(trial, first);
                t.sort(t.columnOf(kind), then);
                EXPECT_EQ(column(t, trial), filed) << int(kind) << " " << first << " " << then;
            }
    // Ties among real figures too: the two trials with a equal to 2 keep their order.
    auto tied = trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe));
    tied.trials[0].params = {{"a", 2}};
    TrialsTable u(tied, english);
    u.sort(u.columnOf(Kind::trial), Qt::DescendingOrder);
    u.sort(u.columnOf(Kind::axis), Qt::AscendingOrder);
    EXPECT_EQ(column(u, u.columnOf(Kind::trial)), (std::vector<std::string>{"4", "8", "1", "6"}));
}

TEST(TrialsTable, TonesOfSignedFigures) {
    // A two-decimal fitness has no plus sign: positive is neutral, negative a loss.
    const TrialsTable sharpe(trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe)), english);
    const int fit = sharpe.columnOf(Kind::fitness);
    EXPECT_EQ(sharpe.tone(0, fit), Tone::neutral);
    EXPECT_EQ(sharpe.tone(2, fit), Tone::loss);
    EXPECT_EQ(sharpe.tone(3, fit), Tone::missing);
    EXPECT_EQ(sharpe.tone(0, sharpe.columnOf(Kind::cagr)), Tone::gain);
    // A CAGR fitness is a signed percent: positive is a gain.
    const TrialsTable cagr(trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::cagr)), english);
    EXPECT_EQ(cagr.text(0, cagr.columnOf(Kind::fitness)), "+120.0%");
    EXPECT_EQ(cagr.tone(0, cagr.columnOf(Kind::fitness)), Tone::gain);
}

TEST(TrialsTable, PortfolioWeightsShowAPercent) {
    auto f = trialsFolder(core::SearchFitness::preset(core::SearchFitness::Preset::sharpe));
    f.spec.space[0].name = "0.weight";
    for (auto& r : f.trials) r.params = {{"0.weight", 40}};
    const TrialsTable t(f, english);
    EXPECT_EQ(t.text(0, t.columnOf(Kind::axis)), "40%");
}
