// A run's recipe set against the project now, and naming a benchmark.
#include <gtest/gtest.h>

#include "core/io/Files.h"
#include "core/run/SecurityInfo.h"
#include "kit/Run/BenchmarkLookup.h"
#include "kit/Run/RunRecipe.h"
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;

namespace {

// Builds recipes from a run's settings and parameters and the project's, and checks the verdict on
// each value: same, changed, gone or unknown. The comparison is done when a RunRecipe is
// constructed, so the tests only read its members afterwards. Its arguments are the run's
// settings, the parameters it used, the project's settings, the declared parameters and the saved
// values. The last test finds a benchmark's ticker and name by security id, first in a ticker
// resolution and then in the symbols.json of run folders.
core::ParamInfo declared(const char* name, double def) {
    core::ParamInfo p;
    p.name = name;
    p.defaultValue = def;
    p.lo = 0;
    p.hi = 100;
    p.step = 1;
    return p;
}

using Case = RunRecipe::Now<double>::Case;

// Throws when the field is not listed, so a missing entry fails the test. The reference points
// into the recipe; where a call passes a temporary, it is good only until the end of that
// statement.
const RunRecipe::Setting& settingOf(const RunRecipe& r, RunSettingsField f) {
    for (const auto& s : r.settings)
        if (s.field == f) return s;
    throw std::runtime_error("not listed");
}

// Asks without throwing, for the cases where a setting must be left out.
bool lists(const RunRecipe& r, RunSettingsField f) {
    return std::any_of(r.settings.begin(), r.settings.end(), [&](const auto& s) { return s.field == f; });
}

}  // namespace

TEST(RunRecipe, ParametersInDeclaredOrderAgainstTheSheet) {
    std::map<std::string, double> used{{"c", 1}, {"b", 5}, {"a", 3}};
    // Used a=3 meets the default 3: same. Used b=5 meets the saved 6, which goes before the
    // default 4: changed to 6. c is no longer declared: gone, and listed after the declared ones.
    RunRecipe r({}, used, core::RunSettings{}, std::vector{declared("a", 3), declared("b", 4)}, {{"b", 6}});
    ASSERT_EQ(r.params.size(), 3u);
    EXPECT_EQ(r.params[0].name, "a");
    EXPECT_EQ(r.params[0].now.kind, Case::same);
    EXPECT_EQ(r.params[1].name, "b");
    EXPECT_EQ(r.params[1].now, RunRecipe::Now<double>::changed(6));
    EXPECT_EQ(r.params[2].name, "c");
    EXPECT_EQ(r.params[2].now.kind, Case::gone);
    EXPECT_TRUE(r.differs());
    // A parameter that is gone makes the recipe differ but is not among the changed ones, as it
    // has no new value.
    ASSERT_EQ(r.changedParams().size(), 1u);
    EXPECT_EQ(r.changedParams()[0].name, "b");

    // Without a declared list nothing can be judged, and unknown does not count as a difference.
    RunRecipe unchecked({}, used, core::RunSettings{}, std::nullopt, {});
    EXPECT_EQ(unchecked.params[0].name, "a");  // by name
    for (const auto& p : unchecked.params) EXPECT_EQ(p.now.kind, Case::unknown);
    EXPECT_FALSE(unchecked.differs());
    // An empty list is an answer, unlike std::nullopt: the script declares nothing, so the used
    // parameters are gone.
    RunRecipe none({}, used, core::RunSettings{}, std::vector<core::ParamInfo>{}, {});
    EXPECT_TRUE(none.differs());
    EXPECT_TRUE(none.changedParams().empty());
}

TEST(RunRecipe, SettingsAccountBorrowAndDates) {
    core::RunSettings run, now;
    // Money counts millionths of a dollar, so this is $100,000, the engine's default. The run left
    // its cash unset, and unset against the default is the same.
    now.initialCash = core::Money{100'000'000'000};
    EXPECT_EQ(settingOf(RunRecipe(run, {}, now, {}, {}), RunSettingsField::initialCash).now.kind,
              RunRecipe::Now<std::optional<ExactDecimal>>::Case::same);
    now.initialCash = core::Money{50'000'000'000};
    EXPECT_TRUE(settingOf(RunRecipe(run, {}, now, {}, {}), RunSettingsField::initialCash).now.differs());

    core::RunSettings margined;
    margined.account = core::Account::regT();
    RunRecipe toCash(margined, {}, core::RunSettings{}, {}, {});
    EXPECT_TRUE(toCash.account.now.differs());
    EXPECT_EQ(*toCash.account.now.value, RunRecipe::Account{});
    // The margin is listed because the run had a Reg T account. The project's cash account has
    // none to compare, so the difference shows on the account alone.
    EXPECT_EQ(settingOf(toCash, RunSettingsField::maintLong).now.kind, RunRecipe::Now<std::optional<ExactDecimal>>::Case::same);
    // The other way round, a run on a cash account lists no margins, whatever the project uses.
    EXPECT_FALSE(lists(RunRecipe(core::RunSettings{}, {}, margined, {}, {}), RunSettingsField::initialLong));

    core::RunSettings fromData;
    fromData.borrow = core::Borrow::series("borrow_rate");
    RunRecipe r(fromData, {}, core::RunSettings{}, {}, {});
    EXPECT_EQ(r.borrow.now.value, BorrowSource::flat);
    // A run that took its borrow costs from the data had no flat rate to list.
    EXPECT_FALSE(lists(r, RunSettingsField::borrowRate));
    RunRecipe back(core::RunSettings{}, {}, fromData, {}, {});
    EXPECT_EQ(back.borrow.now.value, BorrowSource::data);
    // As with the margins, the change of source is told by the borrow entry and the rate itself
    // stays unmarked.
    EXPECT_EQ(settingOf(back, RunSettingsField::borrowRate).now.kind, RunRecipe::Now<std::optional<ExactDecimal>>::Case::same);

    core::RunSettings started;
    started.start = core::Day{2020, 1, 2};
    // A date set on one side only differs, whichever side it is.
    EXPECT_TRUE(RunRecipe(core::RunSettings{}, {}, started, {}, {}).start.now.differs());
    EXPECT_TRUE(RunRecipe(started, {}, core::RunSettings{}, {}, {}).start.now.differs());
    EXPECT_FALSE(RunRecipe(core::RunSettings{}, {}, core::RunSettings{}, {}, {}).settingsDiffer());
    // With no project settings the verdict is unknown, and that is no difference even though the
    // run has a start date.
    RunRecipe unknown(started, {}, std::nullopt, {}, {});
    EXPECT_FALSE(unknown.settingsDiffer());
    EXPECT_EQ(unknown.start.now.kind, RunRecipe::Now<std::optional<core::Day>>::Case::unknown);
}

TEST(BenchmarkLookup, FromAResolutionAndFromRunFolders) {
    EXPECT_EQ(BenchmarkLookup::commonTickers().front(), "SYNSPY");
    EXPECT_EQ(BenchmarkLookup::commonTickers().size(), 8u);
    core::TickerResolution res;
    // The first ticker did not resolve and has no id; the lookup goes by id and has to pass it.
    res.results = {{"SPY", std::nullopt, std::nullopt}, {"SYNSPY", core::SecurityID{7}, std::nullopt}};
    auto named = BenchmarkLookup::name(core::SecurityID{7}, res);
    ASSERT_TRUE(named);
    EXPECT_EQ(named->ticker, "SYNSPY");
    EXPECT_EQ(named->name, "");
    EXPECT_FALSE(BenchmarkLookup::name(core::SecurityID{8}, res));

    test::ScratchDir dir("bench");
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "run");
    core::SecurityInfo fund;
    fund.id = core::SecurityID{7};
    fund.name = "Index Fund";
    // The two spans meet on January 2, 2015, and the second is open-ended, which makes NEW the
    // current ticker.
    fund.tickers = {{"OLD", core::Day{2010, 1, 4}, core::Day{2015, 1, 2}}, {"NEW", core::Day{2015, 1, 2}, std::nullopt}};
    core::Json list = core::Json::array();
    list.push_back(fund.toJson());
    core::writeFileAtomically(dir / "run" / "symbols.json", core::dumpCompact(list));
    // The folder without a symbols.json comes first, so the lookup must go on to the next one.
    const std::vector<std::filesystem::path> runs{dir / "empty", dir / "run"};
    auto last = BenchmarkLookup::recordedNow(core::SecurityID{7}, runs, std::nullopt);
    ASSERT_TRUE(last) << "symbols.json did not read";
    EXPECT_EQ(last->ticker, "NEW");
    EXPECT_EQ(last->name, "Index Fund");
    // On May 1, 2012 the fund traded as OLD. A day before its first ticker, as in the next line,
    // falls back to the latest one.
    EXPECT_EQ(BenchmarkLookup::recordedNow(core::SecurityID{7}, runs, core::Day{2012, 5, 1})->ticker, "OLD");
    EXPECT_EQ(BenchmarkLookup::recordedNow(core::SecurityID{7}, runs, core::Day{2001, 5, 1})->ticker, "NEW");
    EXPECT_FALSE(BenchmarkLookup::recordedNow(core::SecurityID{9}, runs, std::nullopt));
}
