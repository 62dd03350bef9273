// Searches and walk-forwards of the sample's script against the real engine: the plan's refusals,
// the job followed to its end, the study selected, announced and recorded in the tries log.
#include "ProjectFlowsSupport.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectRefresh.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

// Searching backwards from position 0 can match at index 0 alone, so this tests the prefix without
// scanning the rest of the text. An empty prefix matches any text.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// One model carries the whole flow, so the order of the steps matters: each refusal is undone
// before the next, and the study made by the one search then feeds the rerun, the saved values and
// the walk-forward offer.
TEST_F(ProjectFlowTest, SearchRefusesWhatThePlanRefusesThenFinishesAndIsAnnounced) {
    const fs::path folder = freshFolder();
    Recorded record;
    ProjectModel& m = openSample(folder, &record);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    ASSERT_EQ(*m.studies().searchSubject(), SearchSubject::script(rsi));
    EXPECT_FALSE(m.studies().searchPlan());  // no check with parameters yet
    await(m.scriptChecks().ensureCheck(rsi));
    ASSERT_TRUE(m.studies().searchPlan());
    const SearchSubject subject = *m.studies().searchSubject();

    // No axis on.
    const SearchPlan declared = *m.studies().searchPlan();
    // Each axis keeps its declared range and only its switch goes off, so the plan still exists
    // and carries a blocker. The copy in `declared` is needed again below, to clear these same
    // axes by name.
    for (const auto& axis : declared.axes) m.studies().setSpace(axis.name(), SpaceAxis{axis.range, false}, subject);
    EXPECT_EQ(m.studies().searchPlan()->blocker(), "Choose at least one parameter to vary.");
    EXPECT_FALSE(m.studies().canSearch());
    // Starting is called in spite of the blocker: the refusal has to hold in startSearch itself,
    // not just in what canSearch reports.
    m.studies().startSearch();
    EXPECT_FALSE(m.jobs().activeRun());
    // A grid over the limit of trials, on a copy of the script with a fractional parameter.
    std::string wideText = core::readFile(rsi.url);
    const std::string declaredLevel = "param      entry_level = 10 in 5..30 step 5";
    // Guards the replacement below: with a find of npos, std::string::replace would throw, and the
    // test would stop without saying that the sample's text had changed.
    ASSERT_NE(wideText.find(declaredLevel), std::string::npos);
    wideText.replace(wideText.find(declaredLevel), declaredLevel.size(), "param      entry_level = 10.5 in 5.5..30.5 step 0.5");
    core::writeFileAtomically(folder / "wide.qlm", wideText);
    m.refresh().refresh({ProjectArea::files}, {"wide.qlm"});
    const ScriptFile wide = script(m, "wide");
    // searchPlan takes no argument and follows the selection, so the copy must be selected, then
    // checked, before its plan can be asked for.
    m.setSelection(SidebarItem::script(wide.relativePath));
    await(m.scriptChecks().ensureCheck(wide));
    ASSERT_TRUE(m.studies().searchPlan());
    // The step does the work here: from 5.5 to 30.5 by 0.001 is (30.5 - 5.5) / 0.001 = 25,000
    // steps on this axis alone, against 50 steps with the declared 0.5.
    m.studies().setSpace("entry_level", SpaceAxis{core::SearchRange{5.5, 30.5, 0.001}, true},
                         *m.studies().searchSubject());
    auto blocker = m.studies().searchPlan()->blocker();
    ASSERT_TRUE(blocker);
    // Matching just the middle of the sentence leaves the number of trials and the limit itself
    // free to change.
    EXPECT_NE(blocker->find(" trials is over the limit of "), std::string::npos) << *blocker;
    EXPECT_FALSE(m.studies().canSearch());
    m.setSelection(SidebarItem::script(rsi.relativePath));
    // An empty value drops the override, which is not the same as an axis switched off. Once the
    // last one is gone the script's entry leaves the project file too, as the next line checks.
    for (const auto& axis : declared.axes) m.studies().setSpace(axis.name(), std::nullopt, subject);
    EXPECT_EQ(m.file().scripts.count(rsi.relativePath), 0u);  // nothing saved is left for it

    // A formula the engine refuses blocks too.
    SearchSetup formula;
    formula.fitness = core::SearchFitness::formula("sharpe +* nonsense(");
    m.studies().setSearchSetup(formula, subject);
    EXPECT_FALSE(m.studies().fitnessBlocker());  // not checked yet: no block
    // The engine judges the formula asynchronously. Until its answer is in, the formula counts as
    // unchecked and does not block; the blocker appears only after this await.
    await(m.studies().checkFitness("sharpe +* nonsense("));
    EXPECT_EQ(m.studies().fitnessBlocker(), "Fix the fitness formula under Rank by.");
    EXPECT_FALSE(m.studies().canSearch());
    // Setting the default setup is the way to clear it: a default is not stored, so the script has
    // no entry in the project file again.
    m.studies().setSearchSetup(SearchSetup{}, subject);
    EXPECT_EQ(m.file().scripts.count(rsi.relativePath), 0u);

    // The default plan runs.
    ASSERT_TRUE(m.studies().canSearch());
    // Taken before the start, so that the wait further down can tell the new head of the tries log
    // from the old one.
    const auto headBefore = m.file().triesHead;
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::search);
    EXPECT_FALSE(m.jobs().activeRun()->upTo);
    // Copied while the job is active, because activeRun is empty once it ends. The last part of
    // this path is the study's identity from here on: in the selection, the tries log and the
    // cache.
    const fs::path study = m.jobs().activeRun()->folder;
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    // An empty activeRun says only that the job is over, not how it ended, so the failure is asked
    // for separately.
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_EQ(m.searches().size(), 1u);
    EXPECT_EQ(*m.selection(), SidebarItem::search(study.filename().string()));
    // With a study selected, the selected script is still the one that was searched.
    EXPECT_EQ(m.selectedScript(), rsi);
    ASSERT_EQ(record.announcements.size(), 1u);
    const std::string& said = record.announcements[0];
    EXPECT_TRUE(startsWith(said, "rsi2_pullback search finished: ")) << said;
    bool named = false;
    // The verdict depends on what the engine finds, so each of these four passes, but the whole
    // sentence must match, down to the typographic apostrophe and the closing full stop.
    for (const char* v : {"Probably not luck", "Probably luck", "Can\u2019t tell", "Not enough to tell"})
        named = named || said == std::string("rsi2_pullback search finished: ") + v + ".";
    EXPECT_TRUE(named) << said;
    // The log is waited for on its own: the end of the job is not taken to mean that the head has
    // moved. Only then is the file read for the study's name.
    ASSERT_TRUE(spinUntil([&] { return m.file().triesHead != headBefore; }, 60000));
    EXPECT_NE(core::readFile(folder / "tries.jsonl").find(study.filename().string()), std::string::npos);
    // The study reads back through the window's cache.
    auto read = m.study(m.searches()[0]);
    await(read);
    EXPECT_EQ(m.folders().studyCache().count(study.filename().string()), 1u);
    ASSERT_TRUE(read.result().search());
    const core::SearchFolder searched = *read.result().search();
    const SearchEntry entry = m.searches()[0];
    EXPECT_EQ(m.studies().studySubject(entry), SearchSubject::script(rsi));
    ASSERT_TRUE(searched.best());
    const core::TrialRow best = *searched.best();

    // Its best trial reruns under the script with the study's own text, even after an edit.
    core::writeFileAtomically(rsi.url, core::readFile(rsi.url) + "\n// edited after the search\n");
    m.studies().runTrial(best, searched, entry);
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->script, rsi);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    // One run, although two jobs have ended: the search is listed under searches, not here.
    ASSERT_EQ(m.runs().size(), 1u);
    EXPECT_EQ(m.runs()[0].script, "rsi2_pullback");
    EXPECT_EQ(core::readFile(m.runs()[0].url / "script.qlm"), searched.script());

    // Its values go into the project; the same values again write nothing.
    m.studies().useParams(best, entry);
    for (const auto& [name, value] : best.params) EXPECT_EQ(m.file().scripts.at(rsi.relativePath).params.at(name), value);
    // The file's modification time shows whether the second call wrote anything.
    const auto written = fs::last_write_time(folder / "quillmar-project.json");
    m.studies().useParams(best, entry);
    EXPECT_EQ(fs::last_write_time(folder / "quillmar-project.json"), written);

    // Offering a walk-forward selects the script and switches the panel.
    m.setSelection(SidebarItem::history());
    m.tabs().setInspectorTab(InspectorTab::holdings);
    m.studies().offerWalkForward(searched, entry);
    EXPECT_EQ(*m.selection(), SidebarItem::script(rsi.relativePath));
    EXPECT_EQ(m.tabs().inspectorTab(), InspectorTab::settings);
    EXPECT_TRUE(m.tabs().showsInspector());
    EXPECT_EQ(m.runPanel().mode(), PanelMode::walkForward);
}

TEST_F(ProjectFlowTest, WalkForwardRefusesShortWindowsAndTooLittleDataThenFinishes) {
    const fs::path folder = freshFolder();
    Recorded record;
    ProjectModel& m = openSample(folder, &record);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    const SearchSubject subject = *m.studies().searchSubject();
    EXPECT_EQ(m.studies().walkForwardSetup(), WalkForwardSetup{});
    auto days = m.studies().runTradingDays();
    ASSERT_TRUE(days);
    EXPECT_TRUE(days->exact);
    EXPECT_GT(days->days, 2000);  // the sample's ten years

    // The window of 10 days is under the minimum of 20, while the 300 is not, so a single short
    // window is enough to refuse.
    m.studies().setWalkForwardSetup(WalkForwardSetup{WalkForwardScheme::rolling, 10, 300}, subject);
    EXPECT_EQ(m.studies().walkForwardBlocker(m.studies().searchPlan()), "Each window needs at least 20 trading days.");
    EXPECT_FALSE(m.studies().canWalkForward());
    // A first window as long as the data leaves no room for the smallest second one. With 2,500
    // days, for example, the message would ask for 2,520; the 252 given here does not enter that
    // minimum.
    m.studies().setWalkForwardSetup(WalkForwardSetup{WalkForwardScheme::rolling, days->days, 252}, subject);
    // The expected sentence formats its numbers with the default locale, digit grouping included,
    // so the test isn't tied to one language setting. The qlonglong casts pick the integer
    // overload of toString.
    const QLocale locale;
    EXPECT_EQ(m.studies().walkForwardBlocker(m.studies().searchPlan()),
              "The data has " + locale.toString(qlonglong(days->days)).toStdString() +
                  " trading days; these windows need at least " +
                  locale.toString(qlonglong(days->days + 20)).toStdString() + ".");
    // A narrower run period makes the count an estimate, which the data check passes over.
    core::RunSettings narrower = m.file().run;
    narrower.start = core::Day{2020, 1, 2};
    ProjectFile copy = m.file();
    copy.run = narrower;
    Project{folder, copy}.save();
    ProjectModel& estimating = open(folder);
    started(estimating);
    estimating.setSelection(SidebarItem::script(rsi.relativePath));
    await(estimating.scriptChecks().ensureCheck(rsi));
    ASSERT_TRUE(estimating.studies().runTradingDays());
    EXPECT_FALSE(estimating.studies().runTradingDays()->exact);
    // Puts the first model's file back on disk over the narrowed one, before that model goes on to
    // start a job in the same folder.
    Project{folder, m.file()}.save();

    // The default setup clears the stored one, which leaves no script entries at all in the
    // project file.
    m.studies().setWalkForwardSetup(WalkForwardSetup{}, subject);
    EXPECT_TRUE(m.file().scripts.empty());
    ASSERT_TRUE(m.studies().canWalkForward()) << m.studies().walkForwardBlocker(m.studies().searchPlan()).value_or("");
    m.studies().startWalkForward();
    ASSERT_TRUE(m.jobs().activeRun());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::walkForward);
    const fs::path study = m.jobs().activeRun()->folder;
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 600000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    EXPECT_EQ(*m.selection(), SidebarItem::search(study.filename().string()));
    EXPECT_EQ(m.tabs().searchTab(), ProjectTabs::SearchTab::verdict);
    ASSERT_EQ(record.announcements.size(), 1u);
    bool named = false;
    for (const char* v : {"Held up out of sample", "Didn\u2019t hold up", "Mixed out of sample", "Not enough to tell"})
        named = named || record.announcements[0] == std::string("rsi2_pullback walk-forward finished: ") + v + ".";
    EXPECT_TRUE(named) << record.announcements[0];
    // Polled while the log may not exist yet: the error_code overload of exists reports trouble as
    // false instead of throwing, and the && keeps readFile from being called on a missing file.
    auto logged = [&] {
        std::error_code ec;
        return fs::exists(folder / "tries.jsonl", ec) &&
               core::readFile(folder / "tries.jsonl").find(study.filename().string()) != std::string::npos;
    };
    EXPECT_TRUE(spinUntil(logged, 60000));
}

TEST_F(ProjectFlowTest, SettingsRecipesAndTheBenchmarkName) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    // The sample's benchmark is named through the engine's resolution of the common tickers.
    await(m.params().nameBenchmark());
    ASSERT_TRUE(m.runPanel().benchmark());
    EXPECT_EQ(m.runPanel().benchmark()->ticker, "SYNSPY");
    EXPECT_EQ(m.runPanel().benchmark()->id, *m.file().run.benchmark);

    // A refused setting gives the table's sentence and writes nothing.
    try {
        // 10,000 is the first value outside the range, since the upper bound is excluded.
        m.params().setRunSetting(RunSettingsField::slippage, core::Decimal::fromInt(10'000));
        ADD_FAILURE() << "accepted";
    } catch (const RunSettingsError& e) {
        EXPECT_STREQ(e.what(), "Slippage must be at least 0 and below 10,000 bps.");
    }
    // Loads the project from disk afresh, so it is the stored file that is checked and not the
    // model's memory.
    EXPECT_FALSE(Project::load(folder).file.run.slippage);

    // A run's recipe marks what changed since.
    const ScriptFile rsi = script(m, "rsi2_pullback");
    await(m.scriptChecks().ensureCheck(rsi));
    runToEnd(m, "rsi2_pullback");
    ASSERT_EQ(m.runs().size(), 1u);
    auto unchanged = m.params().recipe(m.runs()[0]);
    await(unchanged);
    EXPECT_FALSE(unchanged.result().differs());
    // One run setting and one parameter change, so the recipe has to report them apart: the
    // slippage through settingsDiffer, entry_level alone through changedParams.
    m.params().setRunSetting(RunSettingsField::slippage, core::Decimal::fromInt(7));
    m.params().setParam("entry_level", 25, rsi);
    auto changed = m.params().recipe(m.runs()[0]);
    await(changed);
    const RunRecipe r = changed.result();
    EXPECT_TRUE(r.settingsDiffer());
    ASSERT_EQ(r.changedParams().size(), 1u);
    EXPECT_EQ(r.changedParams()[0].name, "entry_level");
    EXPECT_EQ(r.changedParams()[0].now.value, 25);
    // Taking the run's parameters back makes them the same again.
    m.params().useRunParams(r, *m.params().goodCheck(rsi)->params, rsi);
    auto back = m.params().recipe(m.runs()[0]);
    await(back);
    EXPECT_TRUE(back.result().changedParams().empty());
}

// The look-up runs asynchronously, and its answer may be applied only if the benchmark it was
// asked about is still the project's. Each case changes the benchmark between the start of the
// look-up and its answer.
TEST_F(ProjectFlowTest, ABenchmarkLookUpAnsweredLateNeverNamesABenchmarkChosenSince) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const core::SecurityID sample = *m.file().run.benchmark;
    struct Case {
        const char* what;
        std::optional<BenchmarkName> chosen;  // the benchmark the user picks while the look-up is under way
    };
    const std::vector<Case> cases{
        {"another benchmark, named as it is picked", BenchmarkName{core::SecurityID{sample.rawValue + 1}, "QQQX", "Elsewhere"}},
        {"no benchmark", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with the sample's benchmark in the file and no name in the panel, so
        // nothing carries over from the case before.
        ProjectFile withSample = m.file();
        withSample.run.benchmark = sample;
        m.contents().setFile(withSample);
        m.runPanel().setBenchmark(std::nullopt);
        auto lookUp = m.params().nameBenchmark();
        // The look-up must still be open here, or the change below would come after the answer and
        // the case would prove nothing.
        ASSERT_FALSE(lookUp.isFinished());
        // A choice has two halves, the id in the project file and the name in the run panel, and
        // both are set before the late answer is let in.
        ProjectFile chosen = m.file();
        chosen.run.benchmark = c.chosen ? std::optional(c.chosen->id) : std::nullopt;
        m.contents().setFile(chosen);
        m.runPanel().setBenchmark(c.chosen);
        await(lookUp);
        EXPECT_EQ(m.runPanel().benchmark(), c.chosen);
    }
    // Left alone, the look-up names the sample's benchmark.
    ProjectFile withSample = m.file();
    withSample.run.benchmark = sample;
    m.contents().setFile(withSample);
    await(m.params().nameBenchmark());
    ASSERT_TRUE(m.runPanel().benchmark());
    EXPECT_EQ(m.runPanel().benchmark()->ticker, "SYNSPY");
}

TEST_F(ProjectFlowTest, SignalsRunsStartOnlyWhenNoOtherJobBeganMeanwhile) {
    const fs::path folder = freshFolder();
    ProjectModel& m = openSample(folder);
    const ScriptFile rsi = script(m, "rsi2_pullback");
    // The signals lie outside the project folder. The last part of this path, rsi2, is what the
    // run is later listed under.
    const fs::path signalsFolder = home() / "signals" / folder.parent_path().filename() / "rsi2";
    auto written = m.engine().writeSignals(core::readFile(rsi.url), {}, QString::fromStdString(signalsFolder.string()));
    // config.json is read from this folder just below, so the engine must have finished writing
    // first.
    await(written);
    ASSERT_EQ(written.resultCount(), 1);
    const core::JSONValue config(core::parseJson(core::readFile(signalsFolder / "config.json")));

    // Alone, it runs, is listed and selected on the Summary tab.
    m.tabs().setRunTab(RunTab::trades);
    m.studies().startSignalsRun(signalsFolder, config, {});
    // Unlike a search, this job is not active as soon as the call returns, because the
    // configuration is resolved first. Without this wait, the wait for the job's end would succeed
    // at once.
    ASSERT_TRUE(spinUntil([&] { return m.jobs().activeRun().has_value(); }, 60000));
    EXPECT_FALSE(m.jobs().activeRun()->script);
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_EQ(m.runs().size(), 1u);
    EXPECT_EQ(m.runs()[0].script, "rsi2");
    EXPECT_EQ(*m.selection(), SidebarItem::run(m.runs()[0].id()));
    EXPECT_EQ(m.tabs().runTab(), RunTab::overview);

    // A run started while the configuration is being resolved keeps the window's one job: the
    // signals run then starts nothing, and the script's run is followed to its end.
    m.studies().startSignalsRun(signalsFolder, config, {{"entry_level", 20}});
    // Called straight after the signals run, with no wait between, so the script's run takes the
    // job while the configuration is still being resolved.
    m.running().runCurrent(rsi, m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    const fs::path scriptRun = m.jobs().activeRun()->folder;
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
    // The condition is never true, so this spins for its full time and gives a late signals run
    // the chance to appear before the checks that it didn't.
    spinUntil([] { return false; }, 500);
    EXPECT_FALSE(m.jobs().activeRun());
    // Two runs: the signals run from the first half and the script's run, which is listed first as
    // the newer one.
    ASSERT_EQ(m.runs().size(), 2u);
    EXPECT_EQ(m.runs()[0].url, scriptRun);
    EXPECT_EQ(*m.selection(), SidebarItem::run(scriptRun.filename().string()));
}
