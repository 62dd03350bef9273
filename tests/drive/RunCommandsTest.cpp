// Running what is selected, as a person does it: a click in the navigator, then Ctrl+R, the
// toolbar's Run or the menus; File ▸ New Portfolio makes a portfolio that Ctrl+R then runs.
#include <QLineEdit>
#include <QMainWindow>
#include <fstream>
#include <set>

#include "core/io/Files.h"
#include "core/json/Json.h"
#include "drive/DriveFixture.h"
#include "kit/Model/FolderMark.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectScans.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectRunning.h"

namespace qm::drive {
namespace {

class RunCommands : public DriveTest {
protected:
    std::set<std::string> runIds() {
        std::set<std::string> ids;
        for (const auto& r : project().runs()) ids.insert(r.id());
        return ids;
    }
    // The run that was not there before, once the job has finished and picked it (the run may be
    // listed a moment before the job's end picks it).
    std::optional<kit::RunEntry> newRun(const std::set<std::string>& before, int ms = 300000) {
        std::optional<kit::RunEntry> made;
        waitUntil(
            [&] {
                if (project().jobs().activeRun()) return false;
                for (const auto& r : project().runs())
                    if (!before.count(r.id())) made = r;
                return made.has_value() && project().selection() == kit::SidebarItem::run(made->id());
            },
            ms);
        return made;
    }
    void select(const std::string& name, size_t nth = 0) {
        ASSERT_TRUE(clickNavigatorItem(QString::fromStdString(name), nth)) << name << " is not in the navigator";
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto& s = project().selection();
                return s && (project().selectedScript() ? project().selectedScript()->name() == name
                                                        : project().selectedPortfolio() &&
                                                              project().selectedPortfolio()->name() == name);
            },
            10000))
            << name << " was not selected by the click";
    }
};

// Each way to run, in the sample's window: the script clicked is the one that runs.
struct RunWay {
    const char* name;
    const char* script;
    std::function<void()> start;
};

TEST_F(RunCommands, EachWayToRunRunsTheClickedScript) {
    ASSERT_TRUE(sampleOnScreen());
    const std::vector<RunWay> ways = {
        {"Ctrl+R", "ma_trend", [] { press("Ctrl+R"); }},
        {"the toolbar's Run", "down_days_overtuned", [this] { ASSERT_TRUE(click("Run (toolbar)", QAccessible::Button, window)); }},
        {"Run ▸ Run", "momentum_rotation", [this] { ASSERT_TRUE(chooseMenu(window, "Run", "Run")); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        select(way.script);
        const auto before = runIds();
        way.start();
        const auto made = newRun(before);
        ASSERT_TRUE(made) << "no run was made";
        EXPECT_EQ(made->script, way.script);
        EXPECT_FALSE(kit::holds(made->url, kit::FolderMark::portfolio));
        // The person waits for the run's results to show before going on.
        EXPECT_TRUE(waitUntil([&] { return project().selectedRun() == made && paneShows(window); }, 60000))
            << "the finished run's results never showed";
    }
}

// A person types a new value into a parameter field and runs at once, without pressing Return:
// the run uses the typed value, by Ctrl+R and by the toolbar's Run.
TEST_F(RunCommands, RunningWhileTypingAParameterRunsTheTypedValue) {
    ASSERT_TRUE(sampleOnScreen());
    select("rsi2_pullback");
    struct Way {
        const char* name;
        const char* typed;
        double sent;
        std::function<void()> start;
    };
    const std::vector<Way> ways = {
        {"Ctrl+R", "16", 16, [] { press("Ctrl+R"); }},
        {"the toolbar's Run", "12", 12, [this] { ASSERT_TRUE(click("Run (toolbar)", QAccessible::Button, window)); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(waitUntil([&] { return project().running().canRun(); }, 120000));
        // The panel is drawn again after a run: the field is clicked once it is back.
        ASSERT_TRUE(waitUntil([&] { return click("stop_pct", QAccessible::EditableText, window); }, 20000))
            << "no stop_pct field to click";
        press("Ctrl+A");
        type(QString::fromLatin1(way.typed));
        const auto before = runIds();
        way.start();
        const auto made = newRun(before);
        ASSERT_TRUE(made) << "no run was made";
        auto recipe = project().params().recipe(*made);
        ASSERT_TRUE(waitUntil([&] { return recipe.isFinished(); }, 60000));
        ASSERT_EQ(recipe.resultCount(), 1);
        std::optional<double> used;
        for (const auto& p : recipe.result().params)
            if (p.name == "stop_pct") used = p.used;
        EXPECT_EQ(used, std::optional<double>(way.sent));
        EXPECT_TRUE(waitUntil([&] { return project().selectedRun() == made && paneShows(window); }, 60000));
    }
}

TEST_F(RunCommands, CtrlRScansAScanScript) {
    ASSERT_TRUE(sampleOnScreen());
    select("oversold_above_trend");
    auto script = project().selectedScript();
    ASSERT_TRUE(script);
    const auto before = runIds();
    press("Ctrl+R");
    auto state = project().scans().scanState(*script);
    ASSERT_TRUE(waitUntil([&] { return state->table() != nullptr && !project().jobs().activeRun(); }, 300000))
        << "Ctrl+R on a scan script did not scan it";
    EXPECT_EQ(runIds(), before) << "a scan script was run as a backtest";
}

// File ▸ New Portfolio (and its key) makes a portfolio and shows it; Ctrl+R then runs that portfolio,
// not the script that has its name.
TEST_F(RunCommands, NewPortfolioFromTheMenuAndCtrlRRunsIt) {
    const auto folder = sample();
    // A script named as the new portfolio will be.
    std::filesystem::copy_file(folder / "ma_trend.qlm", folder / "untitled.qlm");
    ASSERT_TRUE(onScreen(folder));
    select("ma_trend");

    ASSERT_TRUE(chooseMenu(window, "File", "New Portfolio")) << "File ▸ New Portfolio is missing or disabled";
    ASSERT_TRUE(waitUntil([&] { return project().selectedPortfolio().has_value(); }, 10000));
    const auto made = *project().selectedPortfolio();
    EXPECT_TRUE(std::filesystem::exists(made.url)) << made.url;
    EXPECT_EQ(made.name(), "untitled");

    // The key makes a second one.
    press("Ctrl+Alt+N");
    ASSERT_TRUE(waitUntil([&] { return project().portfolios().size() == 2; }, 10000)) << "Ctrl+Alt+N made nothing";
    // The navigator lists the second one ("untitled 2", above "untitled") before a row is clicked:
    // until then the rows have not moved to where they show.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("untitled 2"), QAccessible::TreeItem, window) != nullptr; }, 10000))
        << "the navigator does not list the second portfolio";

    select("untitled", 1);  // the script comes first, then the portfolio
    ASSERT_TRUE(project().selectedPortfolio()) << "the portfolio was not selected";
    ASSERT_TRUE(waitUntil([&] { return project().canRunSelection(); }, 60000)) << "the portfolio can't be run";
    const auto before = runIds();
    press("Ctrl+R");
    const auto run = newRun(before);
    ASSERT_TRUE(run) << "Ctrl+R with a portfolio selected made no run";
    EXPECT_TRUE(kit::holds(run->url, kit::FolderMark::portfolio)) << run->id() << " is a script's run";
    EXPECT_EQ(run->script, "untitled");
}

}  // namespace
}  // namespace qm::drive

namespace qm::drive {
namespace {

// A person types a new end into a searched parameter's range and starts the study at once, without
// pressing Return: Optimize by its key (Ctrl+Alt+R) and Walk Forward from the Run menu search the
// range the field shows. A search runs on small data; a walk-forward's folds need the sample's
// years.
struct StudyWay {
    const char* name;
    const char* mode;  // the run panel's mode tab
    bool sample;
    std::function<bool(QWidget*)> start;
};

class StudyTyping : public RunCommands, public ::testing::WithParamInterface<StudyWay> {};

TEST_P(StudyTyping, StartingAStudyWhileTypingARangeSearchesTheTypedRange) {
    const StudyWay& way = GetParam();
    ASSERT_TRUE(way.sample ? sampleOnScreen() : onScreen(smallProject("Sample")));
    select("rsi2_pullback");
    kit::ProjectModel& m = project();
    // The panel's tabs may be made anew while the window settles after the selection: a click whose
    // tab went meanwhile is made again, as a person would.
    ASSERT_TRUE(waitUntil([&] { return click(QString::fromLatin1(way.mode), QAccessible::PageTab, window); }, 20000))
        << "no " << way.mode << " tab";
    ASSERT_TRUE(waitUntil(
        [&] {
            return (way.sample ? m.studies().canWalkForward() : m.studies().canSearch()) && m.studies().searchPlan();
        },
        60000))
        << "the script offers no " << way.mode;
    // entry_level is searched from 5 to 30 in steps of 5: its "To" is the first.
    QLineEdit* to = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            auto* found = find(QStringLiteral("To"), QAccessible::EditableText, window);
            to = found ? qobject_cast<QLineEdit*>(widgetOf(found)) : nullptr;
            return to && to->isVisible() && to->text() == QStringLiteral("30");
        },
        20000))
        << "no range field showing entry_level's end";
    ASSERT_TRUE(click(find(QStringLiteral("To"), QAccessible::EditableText, window)));
    press("Ctrl+A");
    type(QStringLiteral("15"));
    std::set<std::string> before;
    for (const auto& study : m.searches()) before.insert(study.id());
    ASSERT_TRUE(way.start(window)) << way.name << " didn't start";
    // The study is the one listed new once it has finished: on small data a search can be over
    // before its job is seen running.
    std::filesystem::path folder;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m.jobs().activeRun()) return false;
            for (const auto& study : m.searches())
                if (!before.count(study.id())) folder = study.url;
            return !folder.empty() || m.jobs().runFailure();
        },
        900000))
        << way.name << " listed no new study";
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    ASSERT_FALSE(folder.empty());
    const core::Json spec = core::parseJson(core::readFile(folder / "search.json"));
    std::optional<double> hi;
    for (const auto& axis : spec["space"])
        if (axis["name"] == "entry_level") hi = axis["hi"].get<double>();
    EXPECT_EQ(hi, std::optional<double>(15)) << way.name << " searched " << core::dumpCompact(spec["space"]);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, StudyTyping,
    ::testing::Values(StudyWay{"Ctrl+Alt+R", "Optimize", false,
                               [](QWidget*) {
                                   press("Ctrl+Alt+R");
                                   return true;
                               }},
                      StudyWay{"Run \u25b8 Walk Forward", "Walk-forward", true,
                               [](QWidget* w) { return chooseMenu(w, "Run", "Walk Forward"); }}),
    [](const ::testing::TestParamInfo<StudyWay>& info) { return std::string(info.param.sample ? "WalkForward" : "Optimize"); });

}  // namespace
}  // namespace qm::drive
