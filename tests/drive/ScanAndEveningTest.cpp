// A scan script in the real window, then the lockbox sealed under it, then the evening routine: the
// toolbar's Run comes back when a scan ends; the rows answer the days the fields show, also after
// quick steps made while a scan runs; once the lockbox is sealed, the fields and the rows keep to the
// days the data still shows, and so does the routine's scan, which runs now although no schedule
// can be set on a machine without a systemd user session.
#include <QCheckBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>

#include "app/Design/NoticeBar.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Evening/EveningSheet.h"
#include "app/Scan/ScanControls.h"
#include "app/Scan/ScanPane.h"
#include "app/Scan/ScanTableView.h"
#include "drive/DriveFixture.h"
#include "kit/Model/EveningResult.h"
#include "kit/Model/EveningSheetModel.h"
#include "kit/Model/LockboxDraft.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ProjectEvening.h"
#include "kit/Model/ProjectLockbox.h"

namespace qm::drive {
namespace {

const char* const scanScript = "oversold_above_trend.qlm";

core::Day fieldDay(const QDateEdit* field) {
    const QDate d = field->date();
    return core::Day{d.year(), d.month(), d.day()};
}

class ScanAndEvening : public DriveTest {
protected:
    app::ScanPane* scanPane = nullptr;

    void openScanScript() {
        ASSERT_TRUE(waitUntil([&] { return clickNavigatorItem(QStringLiteral("oversold_above_trend")); }, 10000));
        scanPane = waitShown<app::ScanPane>();
        ASSERT_NE(scanPane, nullptr) << "the scan script showed no scan pane";
    }
    kit::ScanState& state() { return *scanPane->state(); }
    // The pane is still: no scan runs and none is about to start.
    bool still() {
        if (state().running()) return false;
        settle(400);
        return !state().running();
    }
};

TEST_F(ScanAndEvening, RowsFollowTheFieldsAndTheSealedDataAndTheRoutineScansWithoutASchedule) {
    ASSERT_TRUE(sampleOnScreen());
    kit::ProjectModel& m = project();
    openScanScript();
    ASSERT_TRUE(waitUntil([&] { return state().result().has_value() && still(); }, 120000)) << "the first scan never ended";

    // The toolbar's Run scans again once the scan has ended, as Run ▸ Run does.
    auto* run = window->findChild<QToolButton*>(QStringLiteral("runButton"));
    ASSERT_NE(run, nullptr);
    EXPECT_TRUE(waitUntil([&] { return run->isEnabled(); }, 5000)) << "the toolbar's Run stayed grey after the scan";
    EXPECT_EQ(run->isEnabled(), m.canRunSelection());

    // A range, its start stepped back twice in quick succession: the second step comes while the
    // first one's scan runs, and the rows end up answering the days the fields show.
    app::ScanControls* controls = scanPane->controls();
    clickAt(controls->rangeButton()->mapToGlobal(controls->rangeButton()->rect().center()));
    ASSERT_TRUE(waitUntil([&] { return state().span() == kit::ScanState::Span::range; }, 5000));
    QDateEdit* from = controls->fromField();
    clickAt(from->mapToGlobal(QPoint(8, from->height() / 2)));  // the month, the first part of the date
    ASSERT_TRUE(waitUntil([&] { return from->hasFocus(); }, 5000));
    const core::Day before = fieldDay(from);
    press("Down");
    press("Down");
    ASSERT_TRUE(waitUntil([&] { return state().from() && fieldDay(from) != before; }, 5000)) << "Down changed nothing";
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto& r = state().result();
            return r && still() && state().from() && r->from.day == *state().from() && r->days > 1;
        },
        120000))
        << "the rows don't answer the range the fields show";
    EXPECT_EQ(*state().from(), fieldDay(from));
    EXPECT_EQ(*state().to(), fieldDay(controls->toField()));
    EXPECT_LT(*state().from(), before) << "two steps back";

    // The lockbox sealed two years before the data's end: the fields and the rows keep to the
    // days the data still shows.
    ASSERT_TRUE(m.projectData().dataEntry() && m.projectData().dataEntry()->lastDate);
    const core::Day dataEnd = *m.projectData().dataEntry()->lastDate;
    const core::LockboxSetting setting{*kit::LockboxDraft::defaultStart(dataEnd), 20};
    QFuture<void> sealing = m.lockbox().sealLockbox(setting);
    ASSERT_TRUE(waitUntil([&] { return sealing.isFinished(); }, 120000));
    ASSERT_TRUE(waitUntil(
        [&] {
            return m.projectData().openData() && m.projectData().openData()->lastDate &&
                   *m.projectData().openData()->lastDate < setting.start;
        },
        120000));
    const core::Day shownEnd = *m.projectData().openData()->lastDate;
    ASSERT_TRUE(waitUntil([&] { return state().result() && still() && !(shownEnd < state().result()->to.day); }, 120000))
        << "the rows still list days the sealed lockbox holds back";
    EXPECT_FALSE(shownEnd < *state().to());
    EXPECT_FALSE(shownEnd < *state().from());
    EXPECT_EQ(fieldDay(controls->toField()), *state().to());
    EXPECT_EQ(fieldDay(from), *state().from());
    const auto notices = scanPane->noticeTexts();
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(),
                            [](const std::string& n) { return n.find("The lockbox is sealed") != std::string::npos; }));

    // The evening routine with the scan and a schedule, where no systemd user session runs: Run
    // Now says why there is no schedule and runs the routine all the same.
    const std::filesystem::path runtime = scratch / "runtime";
    std::filesystem::create_directories(runtime);
    const QByteArray previousRuntime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    m.evening().eveningAgentFolder = scratch / "units";
    ASSERT_TRUE(chooseMenu(window, QStringLiteral("Run"), QStringLiteral("Evening Routine\u2026")));
    app::EveningSheet* sheet = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            for (auto* w : QApplication::topLevelWidgets())
                if (auto* s = qobject_cast<app::EveningSheet*>(w); s && s->isVisible()) sheet = s;
            return sheet != nullptr;
        },
        10000));
    settle(300);
    ASSERT_TRUE(click(QString::fromLatin1(scanScript), QAccessible::CheckBox, sheet));
    ASSERT_TRUE(click(QStringLiteral("Run on a schedule"), QAccessible::CheckBox, sheet));
    ASSERT_TRUE(waitUntil([&] { return sheet->model().scheduleOn() && sheet->model().routine().scans.size() == 1; }, 5000));
    ASSERT_TRUE(click(QStringLiteral("Run Now"), QAccessible::Button, sheet));
    ASSERT_TRUE(waitUntil([&] { return sheet->model().result() && !m.evening().eveningRunning(); }, 120000)) << "Run Now ran nothing";
    if (previousRuntime.isNull()) qunsetenv("XDG_RUNTIME_DIR");
    else qputenv("XDG_RUNTIME_DIR", previousRuntime);

    auto* problem = sheet->findChild<QLabel*>(QStringLiteral("problem"));
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->text().contains(QStringLiteral("no systemd user session"))) << problem->text().toStdString();
    EXPECT_TRUE(problem->text().contains(QStringLiteral("all the same"))) << problem->text().toStdString();
    const auto result = kit::EveningResult::read(m.folder());
    ASSERT_TRUE(result) << "last.json was not written";
    const std::string stepName = "Scan oversold_above_trend.qlm";
    const auto step = std::find_if(result->steps.begin(), result->steps.end(),
                                   [&](const auto& s) { return s.name == stepName; });
    ASSERT_NE(step, result->steps.end());
    EXPECT_EQ(step->outcome, kit::EveningResult::Outcome::done) << step->detail;
    ASSERT_TRUE(step->file);
    EXPECT_TRUE(std::filesystem::exists(m.folder() / *step->file)) << *step->file;
    EXPECT_NE(step->file->find(shownEnd.iso()), std::string::npos) << "the routine scanned another day than the data's last";
    EXPECT_FALSE(kit::EveningAgent{m.folder()}.isInstalled(m.evening().eveningAgentFolder));
}

TEST_F(ScanAndEvening, TheScriptEditedUnderItsRowsShowsItsNoticeAboveThem) {
    ASSERT_TRUE(sampleOnScreen());
    openScanScript();
    ASSERT_TRUE(waitUntil([&] { return state().result().has_value() && still(); }, 120000)) << "the first scan never ended";
    app::ScanTableView* table = scanPane->table();
    ASSERT_TRUE(waitUntil([&] { return table->isVisible() && table->model()->rowCount() > 0; }, 10000));
    settle(300);

    // What the screen shows of the pane against what its widgets draw now: a pane left with the
    // rows of an earlier layout (a ghost) differs in many pixels.
    const auto screenMatchesPane = [&](const char* when) {
        settle(600);
        const QImage drawn = scanPane->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QImage shown = window->screen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
        const qreal ratio = shown.devicePixelRatio();
        const QPoint origin = scanPane->mapToGlobal(QPoint(0, 0));
        const QImage part = shown.copy(QRect(QPoint(int(origin.x() * ratio), int(origin.y() * ratio)), drawn.size()));
        int differ = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = drawn.pixel(x, y), b = part.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24) ++differ;
            }
        EXPECT_LT(differ, drawn.width() * drawn.height() / 200)
            << when << ": " << differ << " of " << drawn.width() * drawn.height() << " pixels on screen differ from the pane";
    };
    screenMatchesPane("scanned");

    // An edit under the rows, typed into the script beside them, with the window set not to scan
    // an edit by itself: the notice stays up.
    project().previews().setRunsAutomatically(false);
    app::EditorPane* editor = nullptr;
    for (auto* e : window->findChildren<app::EditorPane*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr) << "the scan script shows no editor";
    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+End");
    type(QStringLiteral("\n// mine"));
    // The pane makes its notices afresh at each change: the one shown now is looked up again.
    const auto changedNotice = [&]() -> app::NoticeBar* {
        for (auto* bar : scanPane->findChildren<app::NoticeBar*>())
            if (bar->isVisible() && bar->messageLabel()->text().contains(QStringLiteral("has changed since"))) return bar;
        return nullptr;
    };
    ASSERT_TRUE(waitUntil([&] { return changedNotice() != nullptr; }, 20000)) << "no notice says the script changed under its rows";
    settle(800);
    app::NoticeBar* notice = changedNotice();
    ASSERT_NE(notice, nullptr) << "the notice went again";
    // Laid out above the rows, not under them.
    const int noticeBottom = notice->mapTo(scanPane, QPoint(0, notice->height())).y();
    const int tableTop = table->mapTo(scanPane, QPoint(0, 0)).y();
    EXPECT_LE(noticeBottom, tableTop) << "the notice ends at " << noticeBottom << ", below the rows' top at " << tableTop;
    screenMatchesPane("edited");

    // Scanned again, the rows answer the text and the notice goes.
    press("Ctrl+R");
    ASSERT_TRUE(waitUntil([&] { return !changedNotice() && !state().running(); }, 60000)) << "the notice stayed after scanning again";
    screenMatchesPane("scanned again");

    // Edited with the window scanning an edit by itself: the notice shows, the rows are scanned
    // again under a veil, and the notice goes.
    project().previews().setRunsAutomatically(true);
    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+End");
    type(QStringLiteral("\n// more"));
    const auto script = project().selectedScript();
    ASSERT_TRUE(script);
    ASSERT_TRUE(waitUntil(
        [&] {
            return !state().running() && state().source() && *state().source() == project().unsaved().source(*script) && !changedNotice();
        },
        60000))
        << "the edit was not scanned by itself";
    screenMatchesPane("scanned by itself");
}
}  // namespace
}  // namespace qm::drive
