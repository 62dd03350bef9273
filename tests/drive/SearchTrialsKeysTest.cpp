// A search's trials worked from the keyboard, as a person does it: Optimize by its key, the Trials
// tab, a click on a trial and the arrow keys to another; on screen the chosen row's colour runs to
// the pane's edge and leaves the row clicked first, and Return runs the chosen trial's setting.
#include <QScreen>
#include <QTableView>
#include <set>

#include "app/Search/TrialsTab.h"
#include "core/io/Files.h"
#include "core/json/Json.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ProjectStudies.h"

namespace qm::drive {
namespace {

// Takes one optimization from start to finish and checks it in two places: the pixels on the
// screen and the parameters file of the run that follows. The ids of searches and runs noted
// before the search starts are the baseline, so anything new is recognised by its absence from
// those sets. The steps depend on their order: the search has to end before its trials are opened,
// and the selection has to settle before the screen is grabbed.
class SearchTrialsKeys : public DriveTest {};

TEST_F(SearchTrialsKeys, TheArrowsChooseATrialAndReturnRunsItsSetting) {
    ASSERT_TRUE(onScreen(smallProject("Sample")));
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    kit::ProjectModel& m = project();
    ASSERT_TRUE(waitUntil([&] { return m.selectedScript() && m.selectedScript()->name() == "rsi2_pullback"; }, 10000));
    ASSERT_TRUE(click(QStringLiteral("Optimize"), QAccessible::PageTab, window)) << "no Optimize tab";
    ASSERT_TRUE(waitUntil([&] { return m.studies().canSearch() && m.studies().searchPlan(); }, 60000))
        << "the script offers no search";
    std::set<std::string> searches, runs;
    for (const auto& s : m.searches()) searches.insert(s.id());
    for (const auto& r : m.runs()) runs.insert(r.id());
    press("Ctrl+Alt+R");
    ASSERT_TRUE(waitUntil(
        [&] {
            // An active job keeps the wait going even when the new search is already listed, so
            // the trials are read only once the work has ended.
            if (m.jobs().activeRun()) return false;
            for (const auto& s : m.searches())
                if (!searches.count(s.id())) return true;
            // A failure also ends the wait, sparing the full timeout; the assertion after it then
            // prints the reason.
            return m.jobs().runFailure().has_value();
        },
        900000))
        << "Ctrl+Alt+R listed no new search";
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();

    // The click itself is retried, since the tab may appear only some time after the search is
    // listed.
    ASSERT_TRUE(waitUntil([&] { return click(QStringLiteral("Trials"), QAccessible::PageTab, window); }, 30000))
        << "the search's page shows no Trials tab";
    auto* tab = waitShown<app::TrialsTab>();
    ASSERT_NE(tab, nullptr) << "the Trials tab didn't show";
    QTableView* table = tab->table();
    // Two Downs from row 0 land on row 2, which takes at least three rows.
    ASSERT_TRUE(waitUntil([&] { return table->model()->rowCount() >= 3 && table->viewport()->isVisible(); }, 10000));
    settle(200);
    // Gives -1 for no selection and for several rows alike, so arrows that extended the selection
    // to rows 0 to 2 would not pass for a move to row 2.
    const auto chosenRow = [&] {
        const auto rows = table->selectionModel()->selectedRows();
        return rows.size() == 1 ? rows.first().row() : -1;
    };
    clickAt(table->viewport()->mapToGlobal(table->visualRect(table->model()->index(0, 0)).center()));
    ASSERT_TRUE(waitUntil([&] { return chosenRow() == 0; }, 5000)) << "the click chose no trial";
    press("Down");
    press("Down");
    ASSERT_TRUE(waitUntil([&] { return chosenRow() == 2; }, 5000)) << "Down twice chose row " << chosenRow();
    settle(300);

    // The screen as shown: past the last column the chosen row has the selection's colour and the
    // row clicked first its ground again.
    const QHeaderView* header = table->horizontalHeader();
    // The right edge of the rightmost visible column, in viewport coordinates: one starting at 300
    // and 80 wide gives 380.
    int end = 0;
    for (int c = 0; c < header->count(); ++c)
        if (!header->isSectionHidden(c)) end = std::max(end, header->sectionViewportPosition(c) + header->sectionSize(c));
    // Colours are sampled 30 pixels past the last column, so 40 leaves the sample a margin inside
    // the viewport.
    ASSERT_LT(end + 40, table->viewport()->width()) << "the trials fill their pane: nothing past the last column";
    const QPoint origin = table->viewport()->mapToGlobal(QPoint(0, 0));
    const QImage shown = window->screen()->grabWindow(0).toImage();
    const qreal ratio = shown.devicePixelRatio();
    // Widget positions are in logical pixels and the image is indexed in device pixels: at a ratio
    // of 1.5, x 400 is read at 600.
    const auto at = [&](int row) {
        const QPoint p = origin + QPoint(end + 30, table->rowViewportPosition(row) + table->rowHeight(row) / 2);
        return shown.pixelColor(QPoint(int(p.x() * ratio), int(p.y() * ratio)));
    };
    // The channel differences are summed: 4 off in each of the three makes 12 and passes, 5 in
    // each makes 15 and doesn't.
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= 12;
    };
    // The highlight can differ between active and inactive windows, so the expected colour comes
    // from the group the table is painted with.
    const QPalette::ColorGroup group = table->isActiveWindow() ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = table->palette().color(group, QPalette::Highlight);
    EXPECT_TRUE(near(at(2), highlight)) << "the chosen row past its last column is " << at(2).name().toStdString();
    EXPECT_FALSE(near(at(0), highlight)) << "the row left keeps the selection's colour past its last column";

    // Return runs the chosen trial's setting.
    const core::TrialRow trial = tab->model()->line(2).row;
    press("Return");
    std::optional<kit::RunEntry> made;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (m.jobs().activeRun()) return false;
            // Compared with the ids from before the search; the wait goes on until no job is
            // active, so the run's files are read after it ends.
            for (const auto& r : m.runs())
                if (!runs.count(r.id())) made = r;
            return made.has_value() || m.jobs().runFailure().has_value();
        },
        300000))
        << "Return on a trial made no run";
    ASSERT_FALSE(m.jobs().runFailure()) << m.jobs().runFailure()->what();
    const core::Json params = core::parseJson(core::readFile(made->url / "params.json"));
    // The trial's own parameters decide what is compared; others in the file are left aside.
    for (const auto& [name, value] : trial.params) {
        ASSERT_TRUE(params.contains(name)) << name << " is not among the run's parameters";
        EXPECT_EQ(params[name].get<double>(), value) << name;
    }
}

}  // namespace
}  // namespace qm::drive
