// The scan pane on the sample project with the real engine: showing a scan script scans its last
// day once its check is back, ticking Every Member scans again, Previous Day steps and scans the
// day before, and a script edited after a scan shows the changed bar.
#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"

#include <QCheckBox>
#include <QLabel>
#include <QToolButton>

#include "app/Run/RunPanel.h"
#include "app/Scan/ScanControls.h"
#include "app/Scan/ScanPane.h"
#include "app/Scan/ScanTableView.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

TEST_F(ProjectFlowTest, ThePaneScansOnShowAndWhenItsControlsChange) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    m.setSelection(SidebarItem::script(scan.relativePath));
    app::ScanPane pane(scan, m);
    pane.resize(1000, 600);
    pane.show();
    const auto& state = pane.state();
    EXPECT_EQ(m.scanState(scan), state);
    ASSERT_TRUE(spinUntil([&] { return state->result().has_value() || state->failure().has_value(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_EQ(state->result()->days, 1);
    EXPECT_EQ(pane.table()->model()->rowCount(), static_cast<int>(state->result()->rows));
    EXPECT_TRUE(pane.noticeTexts().empty());
    const auto firstRows = state->result()->rows;

    pane.controls()->everyBox()->click();
    EXPECT_TRUE(state->every());
    EXPECT_TRUE(state->running());
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    EXPECT_EQ(state->result()->rows, state->result()->members);
    EXPECT_GT(state->result()->rows, firstRows);

    const auto before = state->result()->before;
    ASSERT_TRUE(before && pane.controls()->previousButton()->isEnabled());
    pane.controls()->previousButton()->click();
    EXPECT_TRUE(state->running());
    EXPECT_FALSE(pane.controls()->previousButton()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    EXPECT_EQ(state->result()->to.day, before->day);
    EXPECT_TRUE(pane.controls()->nextButton()->isEnabled());

    m.setUnsavedText(scan.relativePath, m.source(scan) + "\n// edited\n");
    const auto notices = pane.noticeTexts();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front(), "oversold_above_trend has changed since these rows were listed. Scan it again (Ctrl+R).");
}

TEST_F(ProjectFlowTest, TheRunPanelListsTheSelectedRowWhileTheScanShows) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    m.setSelection(SidebarItem::script(scan.relativePath));
    app::ScanPane pane(scan, m);
    app::RunPanel panel(m);
    panel.resize(320, 900);
    panel.show();
    const auto& state = pane.state();
    ASSERT_TRUE(spinUntil([&] { return state->result().has_value() || state->failure().has_value(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    auto section = [&] { return panel.findChild<app::ScanRowSection*>(); };
    auto texts = [&] {
        QStringList out;
        if (auto* s = section())
            for (auto* l : s->findChildren<QLabel*>()) out << l->text();
        return out;
    };
    ASSERT_TRUE(spinUntil([&] { return section() != nullptr; }, 5000));
    EXPECT_TRUE(texts().contains("Select a row of the scan to see each of its values."));

    // A picked row: every column of it, the ticker among them.
    ASSERT_FALSE(state->table()->rows.empty());
    const auto& row = state->table()->rows.front();
    state->setSelectedRow(row.id);
    const auto& columns = state->table()->columns;
    size_t ticker = columns.size();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == "ticker") ticker = i;
    ASSERT_LT(ticker, columns.size());
    ASSERT_TRUE(row.cells[ticker].text());
    ASSERT_TRUE(spinUntil([&] { return texts().contains(QString::fromStdString(*row.cells[ticker].text())); }, 5000))
        << texts().join(" | ").toStdString();
    EXPECT_TRUE(texts().contains("Ticker"));
    EXPECT_FALSE(texts().contains("Select a row of the scan to see each of its values."));

    // A strategy script shows its run results, and the panel no scan row.
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    EXPECT_TRUE(spinUntil([&] { return section() == nullptr; }, 5000));
}
