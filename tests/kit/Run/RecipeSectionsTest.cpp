// The recipe of a run the engine made, section by section, set against a project that has since
// changed: what the run used stays the value, what the project would use now becomes the note.
#include <gtest/gtest.h>

#include <QLocale>

#include "core/run/RunFolder.h"
#include "kit/Run/PanelNotes.h"
#include "kit/Run/RecipeSections.h"
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include "support/ScratchDir.h"

using namespace qm;
using namespace qm::kit;
namespace fs = std::filesystem;

namespace {

// Runs the engine's command-line program once for the whole suite, on a synthetic store, and reads
// back the folder it wrote. The tests pair that recorded run with project settings made in the
// test: a RunRecipe holds both sides, RecipeSections::of turns it into titled sections, and the
// helpers below find sections and rows by title. A row's value must come from the run, and its
// note from the project. The folder is shared between the tests, so a test that needs a different
// one works on a copy. The plain RecipeSections tests at the end of the first block call single
// functions and need no engine run.
bool recipeQlm(const std::string& arguments) {
    // The arguments reach the shell as they stand, so a caller quotes its own paths; only the
    // program's path is quoted here. The output is discarded, and any exit status but 0 reads as
    // false.
    return std::system(("'" + std::string(QM_QLM_PATH) + "' " + arguments + " > /dev/null 2>&1").c_str()) == 0;
}

// The synthetic store's market fund (SYNSPY) as the benchmark, in a settings file for the engine.
std::string recipeBenchmarkOption(const fs::path& store, const fs::path& settings) {
    // A missing or malformed file makes the parse throw, which ends the suite's setup.
    const auto meta = nlohmann::json::parse(std::ifstream(store / "meta.json"));
    // The id is looked up by ticker, so the test does not depend on how the store numbers its
    // securities. The stream is a temporary: it is flushed and closed at the end of its statement,
    // before the engine is started with this file.
    for (const auto& s : meta.at("securities"))
        for (const auto& t : s.at("tickers"))
            if (t.at("ticker") == "SYNSPY") std::ofstream(settings) << "{\"benchmark\":" << s.at("id") << "}";
    return "--settings '" + settings.string() + "'";
}

// A declared parameter as the script's check lists it (its range wide enough for every value here).
core::ParamInfo paramWithDefault(const std::string& name, double defaultValue) {
    core::ParamInfo p;
    p.name = name;
    p.defaultValue = defaultValue;
    p.lo = 1;
    p.hi = 50;
    return p;
}

// Holds one engine run for all its tests, since making the store and running the script for each
// would repeat the same work. GoogleTest calls SetUpTestSuite before the first test and
// TearDownTestSuite after the last; between them the tests read the static members and must leave
// them as they are.
class RecipeOfEngineRun : public ::testing::Test {
protected:
    // The order matters: the benchmark option reads the store's meta.json, the run needs both the
    // store and the settings file, and the folder can be read only after the run has written it.
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("recipe-sections");
        const fs::path store = dir_->path() / "store";
        ASSERT_TRUE(recipeQlm("synth small '" + store.string() + "'"));
        const std::string bench = recipeBenchmarkOption(store, dir_->path() / "settings.json");
        // The run fixes entry_level at 15, away from the default of 10 that declared() gives it,
        // so a value taken from the wrong side would show in the tests.
        ASSERT_TRUE(recipeQlm("run '" + std::string(QM_SOURCE_DIR) + "/resources/examples/rsi2_pullback.qlm' --store '" +
                              store.string() + "' --out '" + (dir_->path() / "run").string() +
                              "' --param entry_level=15 " + bench));
        folder_ = new core::RunFolder(core::RunFolder::read(dir_->path() / "run"));
    }
    // A failed ASSERT in the setup returns early and can leave a pointer null; deleting null does
    // nothing, so this works then too.
    static void TearDownTestSuite() {
        delete folder_;
        delete dir_;
    }
    // The reference points into the vector passed in, so callers keep that vector in a named
    // variable while they use the section.
    static const RecipeSection& section(const std::vector<RecipeSection>& all, const std::string& title) {
        for (const auto& s : all)
            if (s.title == title) return s;
        // ASSERT macros return without a value and can't be used in a function that returns one.
        // ADD_FAILURE marks the test failed and goes on.
        ADD_FAILURE() << "no section " << title;
        // Static, so that the reference stays valid after the return; the caller then compares
        // against an empty section instead of crashing.
        static RecipeSection none;
        return none;
    }
    // Works like section(): the first row with the title, or a recorded failure and an empty row.
    // The reference lives as long as the section's rows.
    static const RecipeRow& row(const RecipeSection& s, const std::string& title) {
        for (const auto& r : s.rows)
            if (r.title == title) return r;
        ADD_FAILURE() << "no row " << title << " in " << s.title;
        static RecipeRow none;
        return none;
    }
    static std::vector<core::ParamInfo> declared() {
        return {paramWithDefault("entry_level", 10), paramWithDefault("stop_pct", 8)};
    }
    static inline test::ScratchDir* dir_ = nullptr;
    static inline core::RunFolder* folder_ = nullptr;
    // A fixed locale keeps texts such as "$100,000" and "Jan 2, 2020" the same on every machine.
    const QLocale en_{QLocale::English, QLocale::UnitedStates};
};

TEST_F(RecipeOfEngineRun, SameProjectGivesValuesWithoutNotes) {
    const auto& run = folder_->config.run;
    // Shows that the settings file reached the engine; the ticker expected further down depends on
    // it.
    ASSERT_TRUE(run.benchmark.has_value());
    // The run's own settings stand in for the project's. For entry_level the saved 15 counts
    // before the declared default 10, so it equals what the run used and gets no note.
    const RunRecipe recipe(run, folder_->params, run, declared(), {{"entry_level", 15}});
    const auto all = RecipeSections::of(*folder_, recipe, std::nullopt, en_);
    std::vector<std::string> titles;
    for (const auto& s : all) titles.push_back(s.title);
    // Comparing whole vectors checks the order of the sections as well as their titles.
    EXPECT_EQ(titles, (std::vector<std::string>{"Parameters", "Period", "Account", "Commission and slippage",
                                                "Benchmark", "Advanced"}));
    for (const auto& s : all)
        for (const auto& r : s.rows) EXPECT_FALSE(r.note.has_value()) << s.title << " / " << r.title;

    const auto& params = section(all, "Parameters");
    EXPECT_EQ(row(params, "entry_level").value, "15");
    EXPECT_TRUE(row(params, "entry_level").code);
    // The period comes from the run's data when the run fixed none.
    const auto [first, last] = RecipeSections::runDays(*folder_);
    // Both days are optional and are dereferenced below, so the test has to stop here if either is
    // absent.
    ASSERT_TRUE(first && last);
    const auto& period = section(all, "Period");
    EXPECT_EQ(row(period, "Start").value, RecipeSections::day(*first, en_));
    EXPECT_EQ(row(period, "End").value, RecipeSections::day(*last, en_));
    EXPECT_EQ(period.note, "From the data’s first stock or ETF bar to its last day.");
    EXPECT_EQ(row(section(all, "Benchmark"), "Ticker").value, "SYNSPY");
    EXPECT_EQ(row(section(all, "Account"), "Type").value, "Cash");
    // With no setting off its default the section still lists the borrow cost, and its own note
    // speaks for the rest.
    EXPECT_EQ(section(all, "Advanced").note, "Everything else at the engine’s defaults.");
    EXPECT_EQ(row(section(all, "Advanced"), "Borrow cost").value, "Flat rate");
}

TEST_F(RecipeOfEngineRun, ChangedProjectMarksEachValueWithWhatItUsesNow) {
    // A copy, so the edits below change only the project's side and the shared folder keeps what
    // the run used.
    core::RunSettings now = folder_->config.run;
    now.initialCash = core::Money::dollars(250000);
    now.benchmark = std::nullopt;
    now.start = core::Day{2020, 1, 2};
    // The script now declares only stop_pct: entry_level is gone, stop_pct is saved at 6.
    const RunRecipe recipe(folder_->config.run, std::map<std::string, double>{{"entry_level", 15}, {"stop_pct", 8}},
                           now, std::vector<core::ParamInfo>{paramWithDefault("stop_pct", 8)}, {{"stop_pct", 6}});
    const auto all = RecipeSections::of(*folder_, recipe, std::nullopt, en_);

    const auto& params = section(all, "Parameters");
    // Must be an ASSERT, because the next line reads through the note.
    ASSERT_TRUE(row(params, "entry_level").note);
    EXPECT_EQ(row(params, "entry_level").note->kind, RecipeRow::Note::Kind::gone);
    // The run used 8 and the project has 6 saved. The declared default is 8 as well, so a
    // comparison that ignored the saved value would find no change.
    EXPECT_EQ(row(params, "stop_pct").note, (RecipeRow::Note{RecipeRow::Note::Kind::now, "6"}));

    const auto& cash = row(section(all, "Account"), "Initial cash");
    EXPECT_EQ(cash.value, "$100,000");
    ASSERT_TRUE(cash.note);
    // Looks for the digits only, which leaves the wording around the amount open.
    EXPECT_NE(cash.note->text.find("250,000"), std::string::npos) << cash.note->text;

    // A benchmark the project no longer has is spelled out as "none", so the row still shows that
    // something changed.
    EXPECT_EQ(row(section(all, "Benchmark"), "Ticker").note, (RecipeRow::Note{RecipeRow::Note::Kind::now, "none"}));
    // The Start row keeps the data's first day and says which day the project now starts on.
    const auto& start = row(section(all, "Period"), "Start");
    EXPECT_EQ(start.value, RecipeSections::day(*RecipeSections::runDays(*folder_).first, en_));
    EXPECT_EQ(start.note, (RecipeRow::Note{RecipeRow::Note::Kind::now, RecipeSections::day({2020, 1, 2}, en_)}));
    // Days read in the abbreviated style the rest of the application uses.
    EXPECT_EQ(start.note->text, "Jan 2, 2020");
}

TEST_F(RecipeOfEngineRun, AdvancedListsOnlySettingsOffTheEngineDefaults) {
    core::RunSettings used = folder_->config.run;
    // setting() returns changed settings and leaves its argument alone, so the result has to be
    // assigned back.
    used = RunSettingsFields::setting(RunSettingsField::borrowRate, core::Decimal::parse("7.25"), used);
    // The same settings go in on both sides: this test is about which rows are listed, not about
    // notes.
    const RunRecipe recipe(used, folder_->params, used, declared(), {});
    const auto all = RecipeSections::of(*folder_, recipe, std::nullopt, en_);
    const auto& advanced = section(all, "Advanced");
    EXPECT_FALSE(advanced.note.has_value());
    std::vector<std::string> titles;
    for (const auto& r : advanced.rows) titles.push_back(r.title);
    // Stops the test before the indexing below could run past the end.
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], "Borrow cost");
    EXPECT_EQ(titles[1], SettingText::title(RunSettingsField::borrowRate));
}

// The resolved name belongs to id 7. Asked for id 9, the function falls back to "#9", so a name
// resolved for an earlier benchmark can't label another security.
TEST(RecipeSections, BenchmarkNoteNamesResolvedTickerOnlyForTheSameId) {
    const BenchmarkName spy{core::SecurityID{7}, "SPY", "S&P 500"};
    EXPECT_EQ(RecipeSections::benchmark(std::nullopt, spy), "none");
    EXPECT_EQ(RecipeSections::benchmark(core::SecurityID{7}, spy), "SPY");
    EXPECT_EQ(RecipeSections::benchmark(core::SecurityID{9}, spy), "#9");
    EXPECT_EQ(RecipeSections::benchmark(core::SecurityID{9}, std::nullopt), "#9");
}

TEST(RecipeSections, MissingSettingShowsDashAndNoFolderMeansDollars) {
    core::RunSettings run;
    run.initialCash = core::Money::dollars(100000);
    // Nothing is known of the project here, so the row has a value but no note.
    const RunRecipe recipe(run, std::nullopt, std::nullopt, std::nullopt, {});
    const auto cash = RecipeSections::setting(RunSettingsField::initialCash, recipe, nullptr, QLocale(QLocale::English));
    EXPECT_EQ(cash.value, "$100,000");
    EXPECT_FALSE(cash.note.has_value());
    RunRecipe empty = recipe;
    // Emptying the list leaves the lookup without an entry for slippage, the case that gives the
    // dash.
    empty.settings.clear();
    EXPECT_EQ(RecipeSections::setting(RunSettingsField::slippage, empty, nullptr).value, "—");
}

}  // namespace

namespace {

TEST_F(RecipeOfEngineRun, PortfolioRunListsItsStrategiesInPlaceOfParameters) {
    // Copied because the shared run has no portfolio; one is put together by hand here.
    core::RunFolder folder = *folder_;
    core::RunPortfolio portfolio;
    portfolio.mode = core::PortfolioMode::sleeves;
    core::RunPortfolio::Strategy a;
    a.index = 0;
    a.name = "rsi2_pullback";
    // Weights are in millionths: 600000 reads as 60% and 400000 as 40%, together the whole
    // account.
    a.weight = 600000;
    a.params = {{"stop_pct", 6}, {"entry_level", 15}};
    core::RunPortfolio::Strategy b;
    b.index = 1;
    b.name = "ma_trend";
    b.weight = 400000;
    portfolio.strategies = {a, b};
    // The band is in millionths too, so 50000 reads as 5%. The final false leaves selling off,
    // which brings the cash-only note checked below.
    portfolio.rebalance = core::PortfolioRebalance{core::RebalancePeriod::days(21), 50000, false};
    folder.portfolio = portfolio;
    const RunRecipe recipe(folder.config.run, std::nullopt, std::nullopt, std::nullopt, {});
    const auto all = RecipeSections::of(folder, recipe, std::nullopt, en_);
    ASSERT_FALSE(all.empty());
    const auto& s = all.front();
    EXPECT_EQ(s.title, "Strategies · fixed sleeves");
    std::vector<std::pair<std::string, std::string>> rows;
    for (const auto& r : s.rows) rows.emplace_back(r.title, r.value);
    // The number before a name is the index plus one: index 0 becomes "1.".
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{"1. rsi2_pullback", "60%"},
                                                                      {"2. ma_trend", "40%"},
                                                                      {"Rebalance sleeves", "Every 21 days"},
                                                                      {"Band", "5%"}}));
    // Params sorted by name, under their strategy only.
    EXPECT_EQ(s.details, (std::vector<std::pair<size_t, std::string>>{{0, "entry_level 15 · stop_pct 6"}}));
    EXPECT_EQ(s.note, "Cash only: sleeves above their weight pass spare cash to those below; nothing is sold.");
    // A rebalance that sells has no cash-only note.
    folder.portfolio->rebalance->sell = true;
    // The sections were built before the flag changed, so they are built again from the altered
    // folder.
    EXPECT_FALSE(RecipeSections::of(folder, recipe, std::nullopt, en_).front().note.has_value());
}

}  // namespace

namespace {

TEST_F(RecipeOfEngineRun, ARunWithoutParamsSaysSoUnderParameters) {
    // An empty map says that the run had no parameters; std::nullopt, as in the portfolio test,
    // gives no parameter record at all.
    const RunRecipe recipe(folder_->config.run, std::map<std::string, double>{}, folder_->config.run,
                           std::vector<core::ParamInfo>{}, {});
    const auto all = RecipeSections::of(*folder_, recipe, std::nullopt, en_);
    const auto& params = section(all, "Parameters");
    EXPECT_TRUE(params.rows.empty());
    EXPECT_EQ(params.note, "This run has no parameters.");
}

}  // namespace
