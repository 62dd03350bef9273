// The window's ways from a figure to where it shows in detail, and the late-start callout's
// "Start on", on a run the real engine made in the sample project: the state each action leaves in
// the project model and the run's chart model.
#include "ProjectFlowsSupport.h"

#include "core/run/RunFolder.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectFigureLinks.h"
#include "kit/Results/ChartModel.h"
#include "kit/Results/LateStart.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Run/RunPanelMemory.h"

namespace qm::kit::testing {

namespace {

class NavigationFlow : public ProjectFlowTest {
protected:
    // The sample project with one finished rsi2_pullback run: the model, the run's entry, its
    // folder as the model read it and its analysis.
    struct Made {
        ProjectModel* model = nullptr;
        RunEntry run;
        std::shared_ptr<const core::RunFolder> folder;
        RunAnalysis analysis;
    };
    Made sampleRun() {
        Made made;
        ProjectModel& m = openSample(freshFolder());
        made.model = &m;
        runToEnd(m, "rsi2_pullback");
        EXPECT_FALSE(m.runs().empty());
        if (m.runs().empty()) return made;
        made.run = m.runs().front();
        auto read = m.runFolder(made.run);
        EXPECT_TRUE(spinUntil([&] { return read.isFinished(); }, 60000));
        made.folder = read.result();
        auto analysis = RunAnalysis::make(*made.folder);
        EXPECT_TRUE(spinUntil([&] { return analysis.isFinished(); }, 60000));
        made.analysis = analysis.result();
        return made;
    }
    static core::RunBreakdown::Fall fall(core::Day peak, std::optional<core::Day> recovered) {
        core::RunBreakdown::Fall f;
        f.peak = peak;
        f.bottom = peak;
        f.recovered = recovered;
        return f;
    }
};

TEST_F(NavigationFlow, ShowOnChartBringsBackAHiddenLineIntoTheLowerPane) {
    auto made = sampleRun();
    ASSERT_TRUE(made.folder);
    ProjectModel& m = *made.model;
    const auto selection = SidebarItem::script(script(m, "rsi2_pullback").relativePath);
    m.setSelection(selection);
    m.tabs().setRunTab(RunTab::overview);
    auto chart = ChartModel::model(*made.folder);
    chart->setHidden({"rsi", "trend"});

    m.figureLinks().showOnChart(*made.folder, "rsi");
    EXPECT_EQ(chart->hidden(), (std::set<std::string>{"trend"}));
    EXPECT_EQ(chart->lowerLine(), std::optional<std::string>("rsi"));
    EXPECT_EQ(m.tabs().runTab(), RunTab::chart);
    EXPECT_EQ(m.selection(), std::optional(selection)) << "the caller's run stays shown";

    // A line that was not hidden just moves into the lower pane.
    m.figureLinks().showOnChart(*made.folder, "trend");
    EXPECT_TRUE(chart->hidden().empty());
    EXPECT_EQ(chart->lowerLine(), std::optional<std::string>("trend"));
}

TEST_F(NavigationFlow, AFallPicksItsDaysOnTheTimeline) {
    auto made = sampleRun();
    ASSERT_TRUE(made.folder);
    ProjectModel& m = *made.model;
    const auto& samples = made.analysis.curve.samples;
    ASSERT_GT(samples.size(), 40u);
    const int64_t last = int64_t(samples.size()) - 1;
    const std::string name = made.run.id();
    m.tabs().setInspectorTab(InspectorTab::info);
    m.tabs().setShowsInspector(false);

    struct Case {
        core::RunBreakdown::Fall fall;
        ClosedSpan<int64_t> picked;
    };
    const Case cases[] = {
        {fall(samples[10].day, samples[20].day), {10, 20}},
        // Not recovered by the run's end: to its last day.
        {fall(samples[10].day, std::nullopt), {10, last}},
        // A peak on the last day picks that one day.
        {fall(samples[size_t(last)].day, std::nullopt), {last, last}},
    };
    for (const auto& c : cases) {
        // Whatever zoom and picked day the run had are dropped.
        auto spans = m.comparisons().timelines();
        spans[name] = TimelineSpan{ClosedSpan<int64_t>{5, 30}, ClosedSpan<int64_t>{6, 7}, 8};
        m.comparisons().setTimelines(spans);
        m.tabs().setRunTab(RunTab::overview);
        m.figureLinks().showOnTimeline(c.fall, *made.folder, made.analysis);
        EXPECT_EQ(m.comparisons().timelines().at(name), (TimelineSpan{std::nullopt, c.picked, std::nullopt})) << c.fall.peak.iso();
        EXPECT_EQ(m.tabs().runTab(), RunTab::timeline);
    }
    EXPECT_EQ(m.tabs().inspectorTab(), InspectorTab::info) << "the inspector is left alone";
    EXPECT_FALSE(m.tabs().showsInspector());

    // A fall after the last day, or a run the project does not list, changes nothing.
    m.tabs().setRunTab(RunTab::overview);
    const auto before = m.comparisons().timelines();
    core::Day later = samples.back().day;
    later.year += 1;
    m.figureLinks().showOnTimeline(fall(later, std::nullopt), *made.folder, made.analysis);
    core::RunFolder stranger = *made.folder;
    stranger.url = stranger.url.parent_path() / "not-a-listed-run";
    m.figureLinks().showOnTimeline(fall(samples[3].day, std::nullopt), stranger, made.analysis);
    EXPECT_EQ(m.comparisons().timelines(), before);
    EXPECT_EQ(m.tabs().runTab(), RunTab::overview);
}

TEST_F(NavigationFlow, InspectingARangeKeepsAZoomThatHoldsItAndOpensTheRangeInspector) {
    auto made = sampleRun();
    ASSERT_TRUE(made.folder);
    ProjectModel& m = *made.model;
    const std::string name = made.run.id();
    auto spans = m.comparisons().timelines();
    spans[name] = TimelineSpan{ClosedSpan<int64_t>{10, 50}, std::nullopt, 12};
    m.comparisons().setTimelines(spans);
    m.tabs().setInspectorTab(InspectorTab::info);
    m.tabs().setShowsInspector(false);
    m.tabs().setRunTab(RunTab::overview);

    m.figureLinks().inspectOnTimeline({20, 50}, made.run);
    EXPECT_EQ(m.comparisons().timelines().at(name), (TimelineSpan{ClosedSpan<int64_t>{10, 50}, ClosedSpan<int64_t>{20, 50}, 12}));
    EXPECT_EQ(m.tabs().runTab(), RunTab::timeline);
    EXPECT_EQ(m.tabs().inspectorTab(), InspectorTab::range);
    EXPECT_TRUE(m.tabs().showsInspector());

    // Reaching outside the zoom shows the whole run; the picked day stays.
    m.figureLinks().inspectOnTimeline({20, 51}, made.run);
    EXPECT_EQ(m.comparisons().timelines().at(name), (TimelineSpan{std::nullopt, ClosedSpan<int64_t>{20, 51}, 12}));
}

TEST_F(NavigationFlow, ShowingASecurityInAProjectWithoutRunsOnlyTurnsToTheProjectTab) {
    ProjectModel& m = openSample(freshFolder());
    ASSERT_TRUE(m.runs().empty());
    const auto chosen = SidebarItem::script(script(m, "rsi2_pullback").relativePath);
    m.setSelection(chosen);
    m.tabs().showNavigator(NavigatorTab::data);
    ASSERT_EQ(m.selection(), std::optional(SidebarItem::data()));
    const RunTab tab = m.tabs().runTab();
    await(m.figureLinks().showSecurityOnChart(core::SecurityID{42}));
    EXPECT_EQ(m.tabs().navigator(), NavigatorTab::project);
    EXPECT_EQ(m.selection(), std::optional(chosen)) << "the Project tab puts back its last selection";
    EXPECT_EQ(m.tabs().runTab(), tab);
}

TEST_F(NavigationFlow, StartOnMovesOnlyThePeriodsStart) {
    ProjectModel& m = openSample(freshFolder());
    const core::RunSettings before = m.file().run;
    const core::Day day{2016, 1, 4};
    m.runPanel().setSettingsProblem(std::string("An earlier problem."));

    LateStart::startOn(m.contents(), m.params(), m.runPanel(), day);
    core::RunSettings expected = before;
    expected.start = day;
    EXPECT_EQ(m.file().run, expected);
    EXPECT_EQ(Project::load(m.folder()).file.run, expected) << "written to the project file";
    EXPECT_FALSE(m.runPanel().settingsProblem());

    // A folder where the project file goes: the file can't be written.
    const fs::path file = m.project().fileURL();
    const fs::path aside = file.string() + ".aside";
    fs::rename(file, aside);
    fs::create_directories(file / "keep");
    // The same day again writes nothing, so nothing fails, and an old problem goes.
    m.runPanel().setSettingsProblem(std::string("An earlier problem."));
    LateStart::startOn(m.contents(), m.params(), m.runPanel(), day);
    EXPECT_FALSE(m.runPanel().settingsProblem());
    // Another day reports the write error and keeps the start.
    LateStart::startOn(m.contents(), m.params(), m.runPanel(), core::Day{2017, 2, 1});
    fs::remove_all(file);
    fs::rename(aside, file);
    ASSERT_TRUE(m.runPanel().settingsProblem());
    EXPECT_FALSE(m.runPanel().settingsProblem()->empty());
    EXPECT_EQ(m.file().run.start, std::optional(day));
}

}  // namespace

}  // namespace qm::kit::testing
