// The run panel on a portfolio of the sample project, with the window's model talking to a real
// `qlm serve`: the portfolio's own panel in each mode, a group per strategy with its parameters and
// weight, weights searched by the Optimize and Walk Forward buttons to a finished study that the
// window then shows; and the navigator's Issues tab listing the shown run's warnings.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <set>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Portfolio/PortfolioRunPanel.h"
#include "app/Run/PanelActions.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Search/SearchPanel.h"
#include "app/Shell/Navigator.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectStudies.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Run/RunWarningsLoad.h"
#include "support/RestampRun.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;
using qm::app::PortfolioRunPanel;
using qm::app::RunPanel;

namespace {

bool showsLabel(QWidget* root, const QString& text) {
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->text() == text && l->isVisibleTo(root)) return true;
    return false;
}

std::vector<QCheckBox*> axisBoxes(QWidget* root, const QString& name) {
    std::vector<QCheckBox*> out;
    for (QCheckBox* b : root->findChildren<QCheckBox*>())
        if (b->accessibleName() == name && b->isVisibleTo(root)) out.push_back(b);
    return out;
}

class PortfolioPanelFlow : public ProjectFlowTest {
protected:
    std::unique_ptr<RunPanel> panel(ProjectModel& m) {
        auto p = std::make_unique<RunPanel>(app::runPanelModelsOf(m));
        p->resize(380, 3000);
        p->show();
        settle(*p);
        return p;
    }
    // Lets queued redraws of the panel and the portfolio's own panel happen.
    static void settle(RunPanel& p, int ms = 100) {
        spinUntil([] { return false; }, ms);
        p.redraw();
        if (auto* pp = portfolioPanel(p)) pp->redraw();
    }
    static PortfolioRunPanel* portfolioPanel(RunPanel& p) { return qobject_cast<PortfolioRunPanel*>(p.inspectorPage()); }
    // Clicks the first shown checkbox of an axis that is on and is no weight, until none is left.
    static void turnOffParameters(RunPanel& p) {
        for (int guard = 0; guard < 40; ++guard) {
            QCheckBox* on = nullptr;
            for (QCheckBox* b : portfolioPanel(p)->optimizeSection()->findChildren<QCheckBox*>())
                if (!on && b->isChecked() && b->accessibleName() != "Weight, %" && b->isVisibleTo(&p)) on = b;
            if (!on) return;
            on->click();
            settle(p);
        }
        FAIL() << "parameters stay on";
    }
    static QLineEdit* field(RunPanel& p, const QString& name, size_t nth = 0) {
        size_t seen = 0;
        for (QLineEdit* f : portfolioPanel(p)->findChildren<QLineEdit*>())
            if (f->accessibleName() == name && f->isVisibleTo(&p) && seen++ == nth) return f;
        return nullptr;
    }
    static void typeInto(QLineEdit* f, const QString& text) {
        ASSERT_NE(f, nullptr);
        f->setFocus();
        f->selectAll();
        QTest::keyClicks(f, text);
        QTest::keyClick(f, Qt::Key_Return);
    }
};

}  // namespace

TEST_F(PortfolioPanelFlow, WeightsSearchedAndWalkedForwardFromThePortfoliosPanel) {
    Recorded record;
    ProjectModel& m = openSample(freshFolder(), &record);
    m.portfolioActions().newPortfolio();
    const PortfolioFile portfolio = m.portfolios().front();
    const core::PortfolioSpec spec = m.portfolioSpecs().at(portfolio.relativePath);
    ASSERT_EQ(spec.strategies.size(), 2u);
    const std::string first = m.studies().strategyName(0, portfolio, spec);
    const std::string second = m.studies().strategyName(1, portfolio, spec);
    auto p = panel(m);

    // Run mode: the portfolio's summary and its Run action.
    PortfolioRunPanel* pp = portfolioPanel(*p);
    ASSERT_NE(pp, nullptr);
    EXPECT_EQ(pp->portfolio(), portfolio);
    ASSERT_TRUE(spinUntil(
        [&] { return m.studies().searchPlan().has_value() && m.portfolioActions().canRunPortfolio(); }, 120000));
    settle(*p);
    EXPECT_NE(pp->summary(), nullptr);
    EXPECT_EQ(pp->actionBar()->button()->text(), "Run");
    EXPECT_EQ(pp->noteLabel()->text().toStdString(), "2 strategies together\u00a0\u00b7 Ctrl+R");
    EXPECT_TRUE(pp->runButton()->isEnabled());

    // Optimize: a titled group per strategy, each with its parameters and a weight row; the panel
    // stays the same one while the mode changes.
    m.runPanel().setMode(PanelMode::optimize);
    settle(*p);
    ASSERT_EQ(portfolioPanel(*p), pp);
    ASSERT_NE(pp->optimizeSection(), nullptr);
    EXPECT_EQ(pp->summary(), nullptr);
    EXPECT_EQ(pp->actionBar()->button()->text(), "Optimize");
    EXPECT_TRUE(showsLabel(pp, QString::fromStdString("1. " + first)));
    EXPECT_TRUE(showsLabel(pp, QString::fromStdString("2. " + second)));
    EXPECT_EQ(axisBoxes(pp, "Weight, %").size(), 2u);
    EXPECT_TRUE(showsLabel(pp, "held at 50%"));

    // Only the first weight searched: 30 to 70 by 5 against the other's 50, so 55 and up are left
    // out and 5 run.
    turnOffParameters(*p);
    EXPECT_EQ(pp->noteLabel()->text().toStdString(),
              "Choose at least one parameter or weight to vary.");
    EXPECT_FALSE(pp->actionBar()->button()->isEnabled());
    axisBoxes(pp, "Weight, %").front()->click();
    settle(*p);
    const auto& space = m.file().scripts.at(portfolio.relativePath).space;
    ASSERT_TRUE(space.count("0.weight"));
    EXPECT_EQ(space.at("0.weight"), (SpaceAxis{{30, 70, 5}, true}));
    EXPECT_TRUE(showsLabel(pp, "9 values"));
    EXPECT_TRUE(showsLabel(pp, "4 of them add up to more than 100% and are left out: 5 will run."));
    EXPECT_EQ(pp->noteLabel()->text().toStdString(), "5 trials, best by Sharpe\u00a0\u00b7 Ctrl+Alt+R");

    // Narrowed to 40 to 60 by 10: 40 and 50 run, 60 is left out.
    typeInto(field(*p, "From"), "40");
    settle(*p);
    typeInto(field(*p, "To"), "60");
    settle(*p);
    typeInto(field(*p, "Step"), "10");
    settle(*p);
    EXPECT_EQ(m.file().scripts.at(portfolio.relativePath).space.at("0.weight"), (SpaceAxis{{40, 60, 10}, true}));
    EXPECT_TRUE(showsLabel(pp, "1 of them adds up to more than 100% and is left out: 2 will run."));
    EXPECT_EQ(pp->noteLabel()->text().toStdString(), "2 trials, best by Sharpe\u00a0\u00b7 Ctrl+Alt+R");

    // Optimize starts the portfolio's search; its progress comes, and the finished study is shown.
    ASSERT_TRUE(pp->actionBar()->button()->isEnabled());
    QTest::mouseClick(pp->actionBar()->button(), Qt::LeftButton);
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::search);
    EXPECT_EQ(m.jobs().activeRun()->portfolio, portfolio);
    const fs::path searchFolder = m.jobs().activeRun()->folder;
    settle(*p);
    EXPECT_FALSE(portfolioPanel(*p)->actionBar()->button()->isEnabled());  // one job at a time
    bool progressed = false;
    ASSERT_TRUE(spinUntil([&] {
        progressed = progressed || m.jobs().activeProgress().has_value();
        return !m.jobs().activeRun();
    }, 600000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    EXPECT_TRUE(progressed);
    // The finished study is chosen and announced from the events that follow the job's end.
    const auto searchShown = [&] {
        return m.selection() == SidebarItem::search(searchFolder.filename().string()) && !record.announcements.empty();
    };
    EXPECT_TRUE(spinUntil(searchShown, 60000));
    EXPECT_EQ(*m.selection(), SidebarItem::search(searchFolder.filename().string()));
    ASSERT_EQ(m.searches().size(), 1u);
    EXPECT_EQ(m.studies().studySubject(m.searches()[0]), SearchSubject::portfolio(portfolio));
    auto read = m.study(m.searches()[0]);
    await(read);
    const auto study = read.result();
    ASSERT_TRUE(study.search());
    const auto& trials = study.search()->trials;
    ASSERT_EQ(trials.size(), 2u);
    std::set<double> weights;
    for (const auto& t : trials) weights.insert(t.params.at("0.weight"));
    EXPECT_EQ(weights, (std::set<double>{40, 50}));
    ASSERT_EQ(record.announcements.size(), 1u);
    EXPECT_EQ(record.announcements[0].rfind(portfolio.name() + " search finished: ", 0), 0u) << record.announcements[0];
    // With its study shown, the panel is still the portfolio's.
    settle(*p);
    EXPECT_EQ(portfolioPanel(*p), pp);

    // Walk-forward: the windows above the settings searched in each fold, and the button walks
    // the portfolio forward to a finished study.
    m.runPanel().setMode(PanelMode::walkForward);
    settle(*p);
    ASSERT_NE(pp->walkForwardSection(), nullptr);
    ASSERT_NE(pp->optimizeSection(), nullptr);
    EXPECT_TRUE(showsLabel(pp, "Settings searched in each fold"));
    EXPECT_EQ(pp->actionBar()->button()->text(), "Walk Forward");
    ASSERT_TRUE(pp->actionBar()->button()->isEnabled()) << pp->noteLabel()->text().toStdString();
    EXPECT_EQ(pp->noteLabel()->text().toStdString().rfind("2 settings on each of ", 0), 0u) << pp->noteLabel()->text().toStdString();
    QTest::mouseClick(pp->actionBar()->button(), Qt::LeftButton);
    ASSERT_TRUE(m.jobs().activeRun().has_value());
    EXPECT_EQ(m.jobs().activeRun()->kind, JobKind::walkForward);
    EXPECT_EQ(m.jobs().activeRun()->portfolio, portfolio);
    const fs::path walkFolder = m.jobs().activeRun()->folder;
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 900000));
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    const auto walkShown = [&] {
        return m.selection() == SidebarItem::search(walkFolder.filename().string()) && record.announcements.size() >= 2;
    };
    EXPECT_TRUE(spinUntil(walkShown, 60000));
    EXPECT_EQ(*m.selection(), SidebarItem::search(walkFolder.filename().string()));
    EXPECT_EQ(m.tabs().searchTab(), ProjectTabs::SearchTab::verdict);
    ASSERT_EQ(record.announcements.size(), 2u);
    EXPECT_EQ(record.announcements[1].rfind(portfolio.name() + " walk-forward finished: ", 0), 0u) << record.announcements[1];
}

TEST_F(PortfolioPanelFlow, APortfolioThatStopsReadingCannotBeSearched) {
    ProjectModel& m = openSample(freshFolder());
    m.portfolioActions().newPortfolio();
    const PortfolioFile portfolio = m.portfolios().front();
    m.runPanel().setMode(PanelMode::optimize);
    auto p = panel(m);
    ASSERT_TRUE(spinUntil([&] { return m.studies().searchPlan().has_value(); }, 120000));
    settle(*p);
    const auto spec = m.portfolioSpecs().at(portfolio.relativePath);
    EXPECT_TRUE(
        showsLabel(portfolioPanel(*p), QString::fromStdString("1. " + m.studies().strategyName(0, portfolio, spec))));
    EXPECT_TRUE(portfolioPanel(*p)->actionBar()->button()->isEnabled());

    core::writeFileAtomically(portfolio.url, "{ not a portfolio");
    m.contents().reloadPortfolios();
    settle(*p);
    PortfolioRunPanel* pp = portfolioPanel(*p);
    ASSERT_NE(pp, nullptr);
    EXPECT_FALSE(m.studies().canSearch());
    EXPECT_FALSE(pp->actionBar()->button()->isEnabled());
    EXPECT_NE(pp->noteLabel()->text().toStdString().find("can\u2019t be read"), std::string::npos) << pp->noteLabel()->text().toStdString();
    // The optimize section says why instead of waiting for parameters that can't come.
    ASSERT_NE(pp->optimizeSection(), nullptr);
    auto* why = pp->optimizeSection()->findChild<QLabel*>("noPlanReason");
    ASSERT_NE(why, nullptr);
    EXPECT_TRUE(why->text().startsWith(QString::fromStdString(portfolio.name() + ".qlmp can\u2019t be read: "))) << why->text().toStdString();
    EXPECT_FALSE(showsLabel(pp, QStringLiteral("Reading parameters\u2026")));

    // Mended on disk, the groups come back.
    core::writeFileAtomically(portfolio.url, spec.encoded());
    m.contents().reloadPortfolios();
    ASSERT_TRUE(spinUntil([&] { return m.studies().searchPlan().has_value(); }, 60000));
    settle(*p);
    pp = portfolioPanel(*p);
    EXPECT_EQ(pp->optimizeSection()->findChild<QLabel*>("noPlanReason"), nullptr);
    EXPECT_TRUE(showsLabel(pp, QString::fromStdString("1. " + m.studies().strategyName(0, portfolio, spec))));
}

TEST_F(PortfolioPanelFlow, TheIssuesTabListsTheShownRunsWarnings) {
    ProjectModel& m = openSample(freshFolder());
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    runToEnd(m, "rsi2_pullback");
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    const auto run = m.selectedRun();
    ASSERT_TRUE(run);

    // 120 warnings in the run's file: the first 50 are listed, in the file's order. The engine's
    // `code` quoting reads as in the scripts' issues, never as bare backticks.
    std::vector<core::RunWarning> written;
    for (int i = 0; i < 120; ++i)
        written.push_back(core::RunWarning{i % 2 ? "DATA_GAP" : "SYMBOL_STARTS_LATE", std::nullopt, std::nullopt,
                                           "Warning number " + std::to_string(i) + (i == 2 ? " has no `rank by`." : ".")});
    core::writeFileAtomically(run->url / "warnings.json", core::dumpCompact(core::toJson(written)));
    test::restampRunFolder(run->url);
    m.forgetRunFolder(run->id());

    app::Navigator nav(m);
    nav.resize(300, 600);
    nav.show();
    m.tabs().setRunTab(RunTab::overview);
    m.tabs().showNavigator(NavigatorTab::issues);
    std::vector<QTreeWidgetItem*> rows;
    const auto gather = [&] {
        rows.clear();
        for (QTreeWidgetItemIterator it(nav.list()); *it; ++it)
            if ((*it)->data(0, Qt::UserRole + 1).toString().startsWith("issue:run#")) rows.push_back(*it);
        return !rows.empty();
    };
    ASSERT_TRUE(spinUntil(gather, 30000));
    ASSERT_EQ(rows.size(), RunWarningsLoad::shownAtMost);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i]->text(0).toStdString(),
                  "Warning number " + std::to_string(i) + (i == 2 ? " has no \u201crank by\u201d." : "."));
        EXPECT_EQ(rows[i]->data(0, Qt::UserRole + 1).toString().toStdString(), "issue:run#" + std::to_string(i));
    }
    ASSERT_NE(rows[0]->parent(), nullptr);
    EXPECT_EQ(rows[0]->parent()->text(0).toStdString(), "rsi2_pullback run");

    // A click turns the results to the Assumptions tab and leaves the selection alone.
    const auto selected = m.selection();
    nav.choose(rows[3]);
    EXPECT_EQ(m.tabs().runTab(), RunTab::assumptions);
    EXPECT_EQ(m.selection(), selected);

    // With no run shown the section goes.
    m.setSelection(std::nullopt);
    ASSERT_FALSE(m.selectedRun());
    ASSERT_TRUE(spinUntil([&] { return !gather(); }, 10000));
}

TEST_F(PortfolioPanelFlow, ASeedTakesAnyUnsigned64BitValue) {
    ProjectModel& m = openSample(freshFolder());
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    m.runPanel().setMode(PanelMode::optimize);
    await(m.scriptChecks().ensureCheck(script(m, "rsi2_pullback")));
    SearchSetup random;
    random.kind = SearchSetup::Kind::random;
    m.studies().setSearchSetup(random, *m.studies().searchSubject());
    auto p = std::make_unique<RunPanel>(app::runPanelModelsOf(m));
    p->resize(380, 2400);
    p->show();
    spinUntil([] { return false; }, 100);
    p->redraw();
    const auto seedField = [&]() -> QLineEdit* {
        for (QLineEdit* f : p->findChildren<QLineEdit*>())
            if (f->accessibleName() == "Seed" && f->isVisibleTo(p.get())) return f;
        return nullptr;
    };
    // The largest seed is stored and shown as typed; text that doesn't read, or a negative
    // number, changes nothing.
    typeInto(seedField(), "18446744073709551615");
    spinUntil([] { return false; }, 100);
    p->redraw();
    EXPECT_EQ(m.studies().searchPlan()->setup.seed, UINT64_MAX);
    ASSERT_NE(seedField(), nullptr);
    EXPECT_EQ(seedField()->text(), "18446744073709551615");
    for (const char* refused : {"-1", "seed", "18446744073709551616"}) {
        typeInto(seedField(), refused);
        spinUntil([] { return false; }, 100);
        p->redraw();
        EXPECT_EQ(m.studies().searchPlan()->setup.seed, UINT64_MAX) << refused;
    }
}

TEST(RunWarningsLoad, RowIdentitiesReadBack) {
    EXPECT_EQ(RunWarningsLoad::identity(7), "run#7");
    struct Case {
        const char* text;
        std::optional<size_t> index;
    } cases[] = {{"run#0", 0},  {"run#49", 49}, {"run#", std::nullopt}, {"run#x", std::nullopt}, {"run#-1", std::nullopt},
                 {"rsi.qlm#2", std::nullopt}, {"run#1.qlm#2", std::nullopt}, {"runs#2", std::nullopt}, {"#2", std::nullopt},
                 {"run#99999999999999999999999", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(RunWarningsLoad::index(c.text), c.index) << c.text;
}
