// The trust strip's cells: the every-try cell's place, text, symbol and tint, and the help of the
// cells that open the Robustness tab.
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>

#include "kit/Results/TrustCells.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Builds an every-try record for one script. Without a `dsr` the deflated Sharpe stays unset,
// which is how the empty-log case is made. The luck level is fixed at 0.1 per period, so the help
// texts below depend only on the periods in a year: 0.1 × √252 ≈ 1.59.
core::EveryTry trustTries(int64_t count, std::optional<double> dsr, core::TriesStatus status = core::TriesStatus::ok) {
    core::EveryTry t;
    t.script = "rsi2_pullback";
    t.tries = count;
    t.status = status;
    if (dsr) {
        core::DeflatedSharpe d;
        d.dsr = *dsr;
        d.expectedMaxSharpe = 0.1;
        d.sharpe = 0.08;
        d.trialsLabel = "12 trials";
        t.deflatedSharpe = d;
    }
    return t;
}

std::vector<TrustCell::Kind> kindsOf(const std::vector<TrustCell>& cells) {
    std::vector<TrustCell::Kind> out;
    for (const auto& c : cells) out.push_back(c.kind);
    return out;
}

// The expected texts hold formatted numbers such as "40.0%", so each test runs under US English.
// The default locale belongs to the whole process, hence the return to the system's afterwards.
class TrustCellsTest : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

}  // namespace

TEST_F(TrustCellsTest, EveryTryCellFollowsTheFillTimingOnlyWithTries) {
    core::RunFolder run;
    run.manifest.dataFingerprint = "0123456789abcdef";
    using K = TrustCell::Kind;
    // A null tries pointer means no every-try cell at all, not an empty one.
    EXPECT_EQ(kindsOf(TrustCells::cells(run, std::nullopt, false)), (std::vector<K>{K::data, K::warnings, K::fill}));
    // With no name known for the fingerprint, its first eight characters stand in for it.
    EXPECT_EQ(TrustCells::cells(run, std::nullopt, false)[0].help,
              "This run used the data the project has open now (01234567).");
    EXPECT_EQ(TrustCells::cells(run, std::nullopt, false, nullptr, 252, {{"0123456789abcdef", "Daily US"}})[0].help,
              "This run used the data the project has open now (\u201cDaily US\u201d).");
    const auto tries = trustTries(40, 0.4);
    const auto cells = TrustCells::cells(run, std::nullopt, false, &tries, 252);
    // Asserted, not just expected, because the lines below index `cells[3]`.
    ASSERT_EQ(kindsOf(cells), (std::vector<K>{K::data, K::warnings, K::fill, K::tries}));
    EXPECT_EQ(cells[3].text, "Tried 40 ways \u00B7 Probably luck");
    EXPECT_EQ(cells[3].help, "Counting 40 tries of rsi2_pullback, the Deflated Sharpe is 40.0%: the chance its true Sharpe "
                             "beats 1.59 a year, what luck alone would give the best of that many tries. Show every try "
                             "(Ctrl+7)");

    // A default-constructed comparison is enough to add the random cell. It goes last, so the
    // every-try cell keeps index 3.
    run.randomEntries = core::RandomEntries{};
    const auto withRandom = TrustCells::cells(run, std::nullopt, false, &tries, 252);
    ASSERT_EQ(kindsOf(withRandom), (std::vector<K>{K::data, K::warnings, K::fill, K::tries, K::random}));
    EXPECT_EQ(withRandom[4].help, "Show the comparison with random entries (Ctrl+7)");
}

TEST_F(TrustCellsTest, EveryTryCellTakesTheVerdictsLookUnlessTheLogHasAProblem) {
    using T = TrustCell::Tint;
    struct Case {
        std::optional<double> dsr;
        core::TriesStatus status;
        const char* symbol;
        T tint;
    };
    // Both limits are inclusive: 0.95 is already a gain and 0.5 already a warning, while 0.949 and
    // 0.499 drop one step. A problem status outranks the ratio in both directions: 0.99 loses its
    // seal, and 0.2 gets the warning tint instead of loss.
    const Case cases[] = {
        {0.95, core::TriesStatus::ok, "checkmark.seal.fill", T::gain},
        {0.949, core::TriesStatus::ok, "questionmark.diamond.fill", T::warning},
        {0.5, core::TriesStatus::ok, "questionmark.diamond.fill", T::warning},
        {0.499, core::TriesStatus::ok, "exclamationmark.triangle.fill", T::loss},
        {std::nullopt, core::TriesStatus::empty, "circle.dashed", T::secondary},
        {0.99, core::TriesStatus::edited, "exclamationmark.triangle.fill", T::warning},
        {0.99, core::TriesStatus::missing, "exclamationmark.triangle.fill", T::warning},
        {0.2, core::TriesStatus::cut, "exclamationmark.triangle.fill", T::warning},
    };
    for (const auto& c : cases) {
        const auto cell = TrustCells::triesCell(trustTries(3, c.dsr, c.status), 252);
        // A case without a ratio prints as -1, which no case here uses as a real value.
        EXPECT_EQ(cell.symbol, c.symbol) << c.dsr.value_or(-1) << " " << int(c.status);
        EXPECT_EQ(cell.tint, c.tint) << c.dsr.value_or(-1) << " " << int(c.status);
    }
}

TEST_F(TrustCellsTest, EveryTryHelpTurnsTheRunsPeriodsIntoAYear) {
    // A weekly run's per-period Sharpe ratio of luck, 0.1, is 0.72 a year (√52 × 0.1); a year that is
    // not positive falls back on 252 trading days.
    const auto tries = trustTries(40, 0.4);
    EXPECT_NE(TrustCells::triesCell(tries, 52).help->find("beats 0.72 a year"), std::string::npos);
    EXPECT_NE(TrustCells::triesCell(tries, 0).help->find("beats 1.59 a year"), std::string::npos);
    // A single try is worded "First try" instead of a count, and 0.7 lies between the two limits,
    // so the verdict is undecided.
    EXPECT_EQ(TrustCells::triesCell(trustTries(1, 0.7), 252).text, "First try \u00B7 Can\u2019t tell");
}
