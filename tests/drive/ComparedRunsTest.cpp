// A run's Summary compared with another run of its script, in the real window, while runs go to
// the Trash from the Runs pane: the compared run, then the baseline, then the shown run itself.
// What the Summary compares with (its column and the run behind its figures) follows the runs
// still listed, numbered as they are numbered now.
#include <QAbstractItemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "app/Design/MetricTable.h"
#include "app/Results/SummaryTab.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectComparisons.h"
#include "kit/Model/ProjectRuns.h"

namespace qm::drive {
namespace {

class ComparedRuns : public DriveTest {
protected:
    // The script's page, as a click on its row in the project navigator shows it.
    void showScript() {
        press("Ctrl+Alt+1");
        // The row may be the current one already (a run of it shown): another script first.
        ASSERT_TRUE(waitUntil([&] { return clickNavigatorItem(QStringLiteral("ma_trend")); }, 10000));
        ASSERT_TRUE(waitUntil([&] { return project().selection() == kit::SidebarItem::script("ma_trend.qlm"); }, 10000));
        ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
        ASSERT_TRUE(waitUntil(
            [&] { return project().selection() == kit::SidebarItem::script("rsi2_pullback.qlm") && paneShows(window); },
            60000))
            << "the script's results never showed";
    }
    // One run moved to the Trash from the Runs pane: chosen with a click, Delete, "Move to Trash".
    void trashFromRunsPane(const std::string& run) {
        press("Ctrl+Alt+2");
        auto* pane = waitShown<app::HistoryPane>();
        ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
        app::RunTable* table = pane->table();
        ASSERT_TRUE(waitUntil([&] { return table->indexOf(run).isValid(); }, 30000)) << run << " is not listed";
        const QModelIndex at = table->indexOf(run);
        clickAt(table->viewport()->mapToGlobal(table->visualRect(at).center()));
        ASSERT_TRUE(waitUntil([&] { return project().runLibrary().selectedRunIDs() == std::set<std::string>{run}; }, 5000));
        // Delete acts on the chosen run, wherever a late refresh of the list has moved its row.
        answerWhenAsked(QStringLiteral("Move to Trash"));
        press("Delete");
        ASSERT_TRUE(waitUntil([&] { return !project().runEntry(run); }, 60000)) << run << " was not moved to the Trash";
        EXPECT_TRUE(std::filesystem::exists(trash / run));
    }
    app::ResultsPane* resultsPane() { return pane(window); }
    // The Summary's comparison column as it reads ("vs Run 2"), empty when it has none.
    QString comparisonColumn() {
        auto* summary = resultsPane()->summary();
        if (!summary || !summary->headlineTable()) return {};
        auto* table = summary->headlineTable()->model();
        for (int c = 0; c < table->columnCount(); ++c) {
            const QString title = table->headerData(c, Qt::Horizontal).toString();
            if (title.startsWith(QStringLiteral("vs "))) return title;
        }
        return {};
    }
    // Waits until the Summary compares the shown run with `other` under `title`; none: with nothing.
    void expectCompared(const std::string& shown, const std::optional<std::string>& other, const QString& title,
                        const char* when) {
        const bool followed = waitUntil(
            [&] {
                auto* p = resultsPane();
                if (p->folder().filename() != shown || !p->summary()) return false;
                const std::string compared = p->comparedFolder().filename().string();
                return compared == other.value_or("") && comparisonColumn() == title;
            },
            30000);
        EXPECT_TRUE(followed) << when << ": shows " << resultsPane()->folder().filename() << " compared with "
                              << resultsPane()->comparedFolder().filename() << " under \"" << comparisonColumn().toStdString()
                              << "\"";
    }
};

TEST_F(ComparedRuns, TheSummaryFollowsWhenTheComparedRunTheBaselineAndTheShownRunGoToTheTrash) {
    ASSERT_TRUE(sampleOnScreen());
    keepTrashInScratch();
    // Four runs of one script, oldest first: Run 1 to Run 4.
    std::vector<std::string> runs;
    for (int i = 0; i < 4; ++i) runs.push_back(runThroughModel("rsi2_pullback.qlm"));
    ASSERT_EQ(std::set<std::string>(runs.begin(), runs.end()).size(), 4u);
    const std::string &one = runs[0], &two = runs[1], &three = runs[2], &four = runs[3];

    showScript();
    expectCompared(four, three, QStringLiteral("vs Run 3"), "the newest run, before anything goes");

    // The compared run goes: the newest compares with the run before it that is left, numbered anew.
    trashFromRunsPane(three);
    showScript();
    expectCompared(four, two, QStringLiteral("vs Run 2"), "after the compared run went");

    // The oldest run becomes the baseline, then goes: the newest compares with its previous run again.
    project().comparisons().setBaseline(project().runEntry(one), "rsi2_pullback");
    expectCompared(four, one, QStringLiteral("vs Run 1"), "with Run 1 as the baseline");
    trashFromRunsPane(one);
    showScript();
    expectCompared(four, two, QStringLiteral("vs Run 1"), "after the baseline went");

    // The shown run itself goes: the script shows the run that is left, compared with nothing.
    trashFromRunsPane(four);
    showScript();
    expectCompared(two, std::nullopt, QString(), "after the shown run went");
    EXPECT_EQ(project().runs().size(), 1u);
}

}  // namespace
}  // namespace qm::drive
