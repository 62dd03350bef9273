// The scan pane on the sample project with the real engine: showing a scan script scans its last
// day once its check is back, ticking Every Member scans again (the earlier rows dimmed to half
// meanwhile), Previous Day steps and scans the day before, and a script edited after a scan shows
// the changed bar.
#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QScrollBar>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "app/Design/Inspector.h"
#include "app/Design/NoticeBar.h"
#include "app/Run/RunPanel.h"
#include "app/Run/RunPanelModels.h"
#include "app/Design/ElidedLabel.h"
#include "app/Scan/ScanControls.h"
#include "app/Scan/ScanPane.h"
#include "app/Scan/ScanTableView.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectScans.h"

using namespace qm;
using namespace qm::kit;
using namespace qm::kit::testing;

namespace {

app::ScanPaneModels scanModels(ProjectModel& m) {
    return {m.scans(), m.selectionState(), m.scriptChecks(), m.unsaved(), m.projectData(), m.lockbox(), m.contents()};
}

}  // namespace

TEST_F(ProjectFlowTest, ThePaneScansOnShowAndWhenItsControlsChange) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    m.setSelection(SidebarItem::script(scan.relativePath));
    app::ScanPane pane(scan, scanModels(m));
    pane.resize(1000, 600);
    pane.show();
    const auto& state = pane.state();
    EXPECT_EQ(m.scans().scanState(scan), state);
    ASSERT_TRUE(spinUntil([&] { return state->result().has_value() || state->failure().has_value(); }, 120000));
    ASSERT_FALSE(state->failure()) << *state->failure();
    EXPECT_EQ(state->result()->days, 1);
    EXPECT_EQ(pane.table()->model()->rowCount(), static_cast<int>(state->result()->rows));
    EXPECT_TRUE(pane.noticeTexts().empty());
    const auto firstRows = state->result()->rows;

    // A point of the first row past its text, as drawn with the rows at full strength.
    QApplication::processEvents();
    const auto rowPoint = [&] {
        const QWidget* viewport = pane.table()->viewport();
        return viewport->mapTo(&pane, QPoint(viewport->width() - 3, pane.table()->rowViewportPosition(0) + 3));
    };
    const QColor full = pane.grab().toImage().pixelColor(rowPoint());
    EXPECT_FALSE(pane.rowsDimmed());

    pane.controls()->everyBox()->click();
    EXPECT_TRUE(state->every());
    EXPECT_TRUE(state->running());
    // While the next scan runs, the earlier rows stay at half strength over the pane's ground.
    QApplication::processEvents();
    EXPECT_TRUE(pane.rowsDimmed());
    const QColor ground = pane.palette().color(QPalette::Window);
    const QColor dimmed = pane.grab().toImage().pixelColor(rowPoint());
    const auto half = [&](int a, int b) { return (a + b) / 2; };
    EXPECT_NEAR(dimmed.red(), half(full.red(), ground.red()), 3) << dimmed.name().toStdString();
    EXPECT_NEAR(dimmed.green(), half(full.green(), ground.green()), 3) << dimmed.name().toStdString();
    EXPECT_NEAR(dimmed.blue(), half(full.blue(), ground.blue()), 3) << dimmed.name().toStdString();
    ASSERT_TRUE(spinUntil([&] { return !state->running(); }, 120000));
    QApplication::processEvents();
    EXPECT_FALSE(pane.rowsDimmed());
    EXPECT_EQ(pane.grab().toImage().pixelColor(rowPoint()), full) << "the new rows are still dimmed";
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

    m.unsaved().setUnsavedText(scan.relativePath, m.unsaved().source(scan) + "\n// edited\n");
    const auto notices = pane.noticeTexts();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices.front(), "oversold_above_trend has changed since these rows were listed. Scan it again (Ctrl+R).");
    // The edit alone draws the notice on the pane.
    QStringList shown;
    for (auto* bar : pane.findChildren<app::NoticeBar*>()) shown << bar->messageLabel()->text();
    EXPECT_EQ(shown, QStringList{QString::fromStdString(notices.front())});
}

TEST_F(ProjectFlowTest, TheRunPanelListsTheSelectedRowWhileTheScanShows) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    m.setSelection(SidebarItem::script(scan.relativePath));
    app::ScanPane pane(scan, scanModels(m));
    app::RunPanel panel(app::runPanelModelsOf(m));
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
    ASSERT_FALSE(state->table()->empty());
    const auto row = state->table()->row(0);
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

    // The row with the longest name, in an inspector column too narrow for it on one line: every
    // value drawn whole inside the column, the name on a second line, and the column never scrolls
    // sideways.
    size_t name = columns.size();
    for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i].name == "name") name = i;
    ASSERT_LT(name, columns.size());
    auto longest = state->table()->row(0);
    for (size_t r = 0; r < state->table()->size(); ++r) {
        const auto candidate = state->table()->row(r);
        if (candidate.cells[name].text() && candidate.cells[name].text()->size() > longest.cells[name].text()->size()) longest = candidate;
    }
    state->setSelectedRow(longest.id);
    const QString longName = QString::fromStdString(*longest.cells[name].text());
    app::InspectorForm form;
    auto* alone = new app::ScanRowSection(state);
    form.addSection(alone);
    form.resize(QFontMetrics(form.font()).horizontalAdvance(longName) + 90, 900);
    form.show();
    spinUntil([] { return false; }, 50);
    QWidget* fields = form.viewport();
    EXPECT_EQ(form.horizontalScrollBar()->maximum(), 0) << "the inspector scrolls sideways";
    bool wrapped = false;
    for (QLabel* l : alone->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(&form) || l->text().isEmpty()) continue;
        const QRect box(l->mapTo(fields, QPoint(0, 0)), l->size());
        EXPECT_LE(box.right(), fields->width() - 1) << l->text().toStdString() << " runs past the column";
        // Whole: on as many lines as its width needs.
        const QFontMetrics m(l->font());
        const int lines = (m.horizontalAdvance(l->text()) + l->width() - 1) / std::max(1, l->width());
        if (l->text() == longName) {
            wrapped = lines > 1;
            EXPECT_GE(l->height(), lines * m.lineSpacing() - 2) << l->text().toStdString();
        }
    }
    EXPECT_TRUE(wrapped) << "the longest name fits on one line: nothing shown";

    // A strategy script shows its run results, and the panel no scan row.
    m.setSelection(SidebarItem::script(script(m, "rsi2_pullback").relativePath));
    EXPECT_TRUE(spinUntil([&] { return section() == nullptr; }, 5000));
}

// The controls' days follow the open data: the fields accept its days, a range starts a month
// before its last day (the end of February from the 31st of March), the first edit of either end
// sets both, and after a range result one day shows the chosen or last day and only steps back.
TEST_F(ProjectFlowTest, TheControlsDaysFollowTheOpenData) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    m.setSelection(SidebarItem::script(scan.relativePath));
    auto state = m.scans().scanState(scan);
    app::ScanControls controls(scan, state, m.scans(), m.projectData());
    controls.show();
    const auto day = [](const char* iso) { return *core::Day::fromIso(iso); };

    core::OpenInfo open = m.projectData().openData().value_or(core::OpenInfo{});
    open.firstDate = day("2024-01-02");
    open.lastDate = day("2025-03-31");
    m.projectData().setOpenData(open);
    EXPECT_EQ(controls.dataDays(), std::make_pair(day("2024-01-02"), day("2025-03-31")));
    EXPECT_EQ(controls.defaultFrom(), day("2025-02-28"));
    EXPECT_EQ(controls.dayField()->date(), QDate(2025, 3, 31));
    EXPECT_EQ(controls.dayField()->minimumDate(), QDate(2024, 1, 2));

    // A range: both ends read their fallbacks until one is edited, then both are set.
    controls.rangeButton()->click();
    EXPECT_EQ(state->span(), ScanState::Span::range);
    EXPECT_EQ(controls.fromField()->date(), QDate(2025, 2, 28));
    EXPECT_EQ(controls.toField()->date(), QDate(2025, 3, 31));
    EXPECT_FALSE(state->from());
    controls.toField()->setDate(QDate(2025, 3, 14));
    EXPECT_EQ(state->from(), day("2025-02-28"));
    EXPECT_EQ(state->to(), day("2025-03-14"));
    controls.fromField()->setDate(QDate(2025, 3, 20));  // after "To": accepted as it is
    EXPECT_EQ(state->from(), day("2025-03-20"));
    EXPECT_EQ(state->days(), core::ScanDays::span("2025-03-20", "2025-03-14"));

    // A range result: back to one day shows the last day (not the result's end), Next Day stays off.
    core::ScanResult result;
    result.days = 10;
    result.from = core::Moment{day("2025-03-03"), std::nullopt};
    result.to = core::Moment{day("2025-03-14"), std::nullopt};
    result.before = core::Moment{day("2025-02-28"), std::nullopt};
    result.after = core::Moment{day("2025-03-17"), std::nullopt};
    state->finished(result, ScanTable());
    controls.oneDayButton()->click();
    EXPECT_EQ(controls.dayField()->date(), QDate(2025, 3, 31));
    EXPECT_TRUE(controls.previousButton()->isEnabled());
    EXPECT_FALSE(controls.nextButton()->isEnabled());
    EXPECT_TRUE(controls.exportButton()->isEnabled());  // a result with no rows exports too
    state->setRunning(true);
    EXPECT_FALSE(controls.previousButton()->isEnabled());
    EXPECT_TRUE(controls.exportButton()->isEnabled());
    state->setRunning(false);
    controls.previousButton()->click();
    EXPECT_EQ(state->day(), day("2025-02-28"));

    // Data whose first day lies after its last: only the last day can be picked; no data: today.
    open.firstDate = day("2025-04-02");
    m.projectData().setOpenData(open);
    EXPECT_EQ(controls.dataDays(), std::make_pair(day("2025-03-31"), day("2025-03-31")));
    const auto setDay = state->day(), setFrom = state->from(), setTo = state->to();
    ASSERT_TRUE(setDay && setFrom && setTo);
    m.projectData().setOpenData(std::nullopt);
    const auto today = app::scanDay(QDate::currentDate());
    EXPECT_EQ(controls.dataDays(), std::make_pair(today, today));
    EXPECT_EQ(controls.lastDay(), today);
    // With no data open the fields still show the days the scan is set to, not today, and
    // showing them writes nothing back.
    ASSERT_NE(*setDay, today);
    EXPECT_EQ(controls.dayField()->date(), app::scanDate(*setDay));
    EXPECT_EQ(controls.fromField()->date(), app::scanDate(*setFrom));
    EXPECT_EQ(controls.toField()->date(), app::scanDate(*setTo));
    EXPECT_EQ(state->day(), setDay);
    EXPECT_EQ(state->from(), setFrom);
    EXPECT_EQ(state->to(), setTo);
}

// A result's summary on a narrow bar: Export and Every Member stay whole on the bar at every
// width, the summary never runs under Export, and short of room it says less in whole parts (the
// days, which the date fields name, go first; the rows' count stays), never a word cut in its
// middle. Too narrow for them all, Every Member and the summary take a second line.
TEST_F(ProjectFlowTest, TheSummaryGivesWayInWholePartsAndLeavesExportOnItsBar) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    auto state = m.scans().scanState(scan);
    app::ScanControls controls(scan, state, m.scans(), m.projectData());
    const auto day = [](const char* iso) { return *core::Day::fromIso(iso); };
    core::ScanResult range;
    range.rows = 9471;
    range.days = 21;
    range.from = core::Moment{day("2024-12-02"), std::nullopt};
    range.to = core::Moment{day("2024-12-31"), std::nullopt};
    core::ScanResult oneDay;
    oneDay.rows = 10;
    oneDay.members = 451;
    oneDay.days = 1;
    oneDay.from = oneDay.to = core::Moment{day("2024-12-31"), std::nullopt};
    controls.show();
    const auto box = [&](QWidget* w) { return QRect(w->mapTo(&controls, QPoint(0, 0)), w->size()); };
    for (const bool isRange : {true, false}) {
        if (isRange) controls.rangeButton()->click();
        else controls.oneDayButton()->click();
        state->finished(isRange ? range : oneDay, ScanTable());
        bool wrappedSeen = false, shortSeen = false;
        for (int width : {1280, 900, 760, 640, 585, 520, 470, 430}) {
            SCOPED_TRACE(std::string(isRange ? "range" : "one day") + " at " + std::to_string(width));
            controls.resize(width, 90);
            spinUntil([] { return false; }, 30);
            app::ElidedLabel* summary = controls.summaryLabel();
            const QRect exportBox = box(controls.exportButton()), everyBox = box(controls.everyBox()), summaryBox = box(summary);
            EXPECT_LE(exportBox.right(), width - 1) << "Export runs off the bar";
            EXPECT_LE(everyBox.right(), width - 1) << "Every Member runs off the bar";
            EXPECT_GE(everyBox.width(), controls.everyBox()->sizeHint().width()) << "Every Member squeezed";
            EXPECT_TRUE(summary->isVisible());
            EXPECT_FALSE(summaryBox.intersects(exportBox)) << "the summary runs under Export";
            EXPECT_FALSE(summaryBox.intersects(everyBox)) << "the summary runs under Every Member";
            EXPECT_LE(summaryBox.right(), width - 1);
            wrappedSeen = wrappedSeen || controls.wrapped();
            if (controls.wrapped()) { EXPECT_GE(summaryBox.top(), exportBox.bottom()) << "the second line under the first"; }
            const QString text = summary->text();
            const QString shown = summary->shownText();
            EXPECT_LE(summary->fontMetrics().horizontalAdvance(shown), summary->width()) << shown.toStdString();
            if (width == 1280) { EXPECT_EQ(shown, text) << "a wide bar shows the whole summary"; }
            // Whole, or a shorter form of it: never cut with an ellipsis at these widths.
            std::vector<QString> forms{text};
            for (const auto& f : app::ScanControls::shorterSummaries(isRange ? range : oneDay)) forms.push_back(QString::fromStdString(f));
            EXPECT_NE(std::find(forms.begin(), forms.end(), shown), forms.end()) << shown.toStdString();
            EXPECT_TRUE(shown.startsWith(isRange ? QStringLiteral("9,471 rows") : QStringLiteral("10 rows"))) << shown.toStdString();
            shortSeen = shortSeen || shown != text;
        }
        EXPECT_TRUE(wrappedSeen) << "the narrowest bars wrap";
        EXPECT_TRUE(shortSeen) << "some bar says less than the whole summary";
    }
}

// A new result at the same width, after a scan that ran with the progress showing, fits the bar as
// the first did: the bar is not resized, so it is the new text that has to find its room.
TEST_F(ProjectFlowTest, ANewResultFitsTheBarTheOldOneDid) {
    ProjectModel& m = openSample(freshFolder());
    const ScriptFile scan = script(m, "oversold_above_trend");
    auto state = m.scans().scanState(scan);
    app::ScanControls controls(scan, state, m.scans(), m.projectData());
    const auto day = [](const char* iso) { return *core::Day::fromIso(iso); };
    const auto oneDay = [&](int64_t rows, int64_t members, const char* iso) {
        core::ScanResult r;
        r.rows = rows;
        r.members = members;
        r.days = 1;
        r.from = r.to = core::Moment{day(iso), std::nullopt};
        return r;
    };
    controls.show();
    const auto box = [&](QWidget* w) { return QRect(w->mapTo(&controls, QPoint(0, 0)), w->size()); };
    for (int width : {640, 545, 470}) {
        SCOPED_TRACE("at " + std::to_string(width));
        controls.resize(width, 90);
        state->finished(oneDay(10, 503, "2024-12-31"), ScanTable());
        spinUntil([] { return false; }, 30);
        for (const auto& next : {oneDay(15, 451, "2024-12-30"), oneDay(1234, 503, "2024-12-27")}) {
            state->setRunning(true);
            spinUntil([] { return false; }, 30);
            state->finished(next, ScanTable());
            spinUntil([] { return false; }, 30);
            app::ElidedLabel* summary = controls.summaryLabel();
            const QRect exportBox = box(controls.exportButton()), summaryBox = box(summary);
            EXPECT_LE(exportBox.right(), width - 1) << "Export runs off the bar";
            EXPECT_FALSE(summaryBox.intersects(exportBox)) << "the summary runs under Export";
            EXPECT_LE(summary->fontMetrics().horizontalAdvance(summary->shownText()), summary->width())
                << summary->shownText().toStdString();
        }
    }
}
