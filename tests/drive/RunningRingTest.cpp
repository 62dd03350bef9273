// A script whose search is under way, beside a portfolio of the same name: the navigator shows the
// running ring on the script's row alone, as a person sees it while the search runs, and Ctrl+.
// stops the search.
#include <QProgressBar>

#include "app/App/QuillmarApp.h"
#include "drive/WideSearch.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectModel.h"
#include "kit/Model/ProjectStudies.h"

namespace qm::drive {
namespace {

class RunningRing : public WideSearchTest {};

TEST_F(RunningRing, StandsOnTheRunningScriptsRowAndNotOnItsNamesakePortfolio) {
    // A search that outlasts the steps below (see WideSearch.h), stopped at the end.
    ASSERT_TRUE(sampleWithWideScript());
    kit::ProjectModel& m = project();
    const std::string script = WideSearch::script;
    m.portfolioActions().newPortfolio();
    ASSERT_FALSE(m.portfolios().empty());
    const kit::PortfolioFile namesake = m.portfolioActions().renamePortfolio(m.portfolios().front(), "rsi2_wide");
    ASSERT_EQ(namesake.name(), "rsi2_wide");

    m.setSelection(kit::SidebarItem::script(script));
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
        << "the search can't start";
    WideSearch::searchEveryValue(m, *m.studies().searchSubject());
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000));
    m.studies().startSearch();
    ASSERT_TRUE(m.jobs().activeRun().has_value()) << "no search started";
    app::QuillmarApp::askHook() = nullptr;
    ASSERT_TRUE(activate(window));

    // The navigator's two rows of that name: the script's (its section comes first), then the
    // portfolio's.
    // The list is laid out again as the search's job comes and the project's files change, and its
    // rows' elements with it: they are looked up again wherever they are read.
    std::vector<QAccessibleInterface*> rows;
    auto findRows = [&] {
        rows.clear();
        for (auto* r : findAll(QAccessible::TreeItem, window))
            if (r->text(QAccessible::Name) == QStringLiteral("rsi2_wide")) rows.push_back(r);
        return rows.size() == 2;
    };
    ASSERT_TRUE(waitUntil(findRows, 10000)) << "the navigator doesn't list the script and the portfolio";
    // The rings drawn in the navigator's rows (a list's row widgets are not elements of its own
    // for assistive technology: they are found as the widgets they are).
    auto rings = [&] {
        std::vector<QRect> out;
        for (auto* bar : window->findChildren<QProgressBar*>())
            if (bar->isVisible() && bar->accessibleName() == QStringLiteral("Running"))
                out.push_back(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
        return out;
    };
    ASSERT_TRUE(waitUntil([&] { return !rings().empty(); }, 10000)) << "no running ring shows";
    settle(300);
    const std::vector<QRect> shown = rings();
    ASSERT_EQ(shown.size(), 1u) << "the ring shows on more rows than the running script's";
    const int ringMiddle = shown.front().center().y();
    ASSERT_TRUE(findRows()) << "the navigator no longer lists the script and the portfolio";
    const QRect scriptRow = rows[0]->rect(), portfolioRow = rows[1]->rect();
    EXPECT_TRUE(ringMiddle >= scriptRow.top() && ringMiddle <= scriptRow.bottom())
        << "the ring is not on the script's row";
    EXPECT_FALSE(ringMiddle >= portfolioRow.top() && ringMiddle <= portfolioRow.bottom());

    ASSERT_TRUE(m.jobs().activeRun().has_value()) << "the search ended before it was stopped";
    press("Ctrl+.");
    ASSERT_TRUE(waitUntil([&] { return !m.jobs().activeRun(); }, 60000)) << "Ctrl+. didn't stop the search";
    settle(300);
}

}  // namespace
}  // namespace qm::drive
