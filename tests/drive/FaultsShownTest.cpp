// What the window shows when something under it is wrong: a run folder damaged while the Runs pane
// is open is listed with the reason and no figures; with an engine that can't be launched, the
// editor, the inspector and Run say why and no busy bar keeps moving; quitting while the "changed
// on disk" bar is up asks, and keeps both versions.
#include <QAbstractItemModel>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTextDocument>
#include <fstream>
#include <sys/stat.h>

#include "app/Editor/EditorBars.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "app/Design/NoticeBar.h"
#include "app/Results/ResultsArea.h"
#include "app/Run/RunPanelNotices.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/ScriptRecovery.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

QString plainText(const QString& shown) {
    QTextDocument d;
    d.setHtml(shown);
    return d.toPlainText();
}

// The texts of the window's shown labels.
QStringList shownLabels(QWidget* root) {
    QStringList out;
    for (auto* l : root->findChildren<QLabel*>())
        if (l->isVisible()) out << plainText(l->text());
    return out;
}

// Whether a shown busy bar (one without a measure) is moving in the window.
bool busyBarMoving(QWidget* root) {
    for (auto* b : root->findChildren<QProgressBar*>())
        if (b->isVisible() && b->minimum() == 0 && b->maximum() == 0) return true;
    return false;
}

app::EditorPane* shownEditor(app::ProjectWindow* w) {
    for (auto* e : w->findChildren<app::EditorPane*>())
        if (e->isVisible()) return e;
    return nullptr;
}

class FaultsShown : public DriveTest {};

TEST_F(FaultsShown, ARunDamagedUnderTheOpenRunsPaneIsListedWithItsReasonAndNoFigures) {
    ASSERT_TRUE(sampleOnScreen());
    const std::string damaged = runThroughModel("rsi2_pullback.qlm");
    const std::string whole = runThroughModel("ma_trend.qlm");
    press("Ctrl+Alt+2");
    auto* pane = waitShown<app::HistoryPane>();
    ASSERT_NE(pane, nullptr) << "Ctrl+Alt+2 showed no Runs pane";
    app::RunTable* table = pane->table();
    auto row = [&](const std::string& id) -> std::optional<kit::HistoryRow> {
        for (const auto& r : table->input().rows)
            if (r.id() == id) return r;
        return std::nullopt;
    };
    ASSERT_TRUE(waitUntil([&] { return row(damaged) && row(damaged)->digest && row(whole) && row(whole)->digest; }, 60000))
        << "the two runs were never listed with their figures";

    // Another program cuts the listed run's daily.csv a third of the way in.
    fs::path folder;
    for (const auto& r : project().runs())
        if (r.id() == damaged) folder = r.url;
    ASSERT_FALSE(folder.empty());
    fs::resize_file(folder / "daily.csv", fs::file_size(folder / "daily.csv") / 3);

    ASSERT_TRUE(waitUntil([&] { return row(damaged) && row(damaged)->failure.has_value(); }, 60000))
        << "the damaged run is still listed as whole";
    const std::string reason = *row(damaged)->failure;
    EXPECT_EQ(reason.rfind("daily.csv: ", 0), 0u) << reason;
    EXPECT_FALSE(row(damaged)->digest) << "a damaged run keeps its figures";
    // Its row says why, and shows no figure: no percentage in any of its cells.
    const QModelIndex at = table->indexOf(damaged);
    ASSERT_TRUE(at.isValid());
    QStringList cells;
    for (int c = 0; c < table->model()->columnCount(at.parent()); ++c)
        cells << table->model()->data(at.siblingAtColumn(c), Qt::DisplayRole).toString();
    EXPECT_TRUE(cells.join('|').contains(QString::fromStdString(reason))) << cells.join('|').toStdString();
    EXPECT_FALSE(cells.join('|').contains('%')) << cells.join('|').toStdString();
    EXPECT_TRUE(row(whole)->digest && !row(whole)->failure) << "the whole run was marked damaged too";
}

// The application given an engine it can't launch: a file without execute permission.
class NoEngine : public DriveTest {
protected:
    QString engineExecutable() override {
        const fs::path file = scratch / "not-runnable-qlm";
        std::ofstream(file) << "#!/bin/sh\nexit 0\n";
        ::chmod(file.c_str(), 0644);
        return QString::fromStdString(file.string());
    }
};

TEST_F(NoEngine, TheEditorTheInspectorAndRunSayWhyAndNoBusyBarKeepsMoving) {
    const fs::path folder = test::ShellTest::project("NoEngine");
    std::ofstream(folder / "a.qlm") << ("language 1\nstrategy \"A\" {\n  universe all\n  param level = 5\n  enter when close > level\n}\n");
    app::ProjectWindow* w = app->showProject(folder);
    ASSERT_NE(w, nullptr);
    window = w;
    w->resize(1280, 800);
    ASSERT_TRUE(activate(w));
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("a"))) << "the script is not in the navigator";
    ASSERT_TRUE(waitUntil([&] { return project().startup().engineStatus().state == kit::EngineStatus::State::failed; }, 60000));
    const QString why = project().startup().engineStatus().message;
    ASSERT_TRUE(why.startsWith(QStringLiteral("The engine could not be launched: "))) << why.toStdString();

    app::EditorPane* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = shownEditor(w)) != nullptr; }, 30000)) << "the script's editor never showed";
    EXPECT_TRUE(waitUntil([&] { return editor->statusBar()->summaryText() == QStringLiteral("Can\u2019t check the script"); }, 60000))
        << "the editor says: " << editor->statusBar()->summaryText().toStdString();
    EXPECT_TRUE(editor->editor().checkProblem().has_value());
    // The inspector and Run give the reason where they would wait.
    EXPECT_TRUE(waitUntil([&] { return shownLabels(w).count(why) >= 2; }, 30000))
        << "shown: " << shownLabels(w).join(" | ").toStdString();
    settle(500);
    const QStringList shown = shownLabels(w);
    for (const QString& waiting : {QStringLiteral("Checking\u2026"), QStringLiteral("Reading parameters\u2026"),
                                   QStringLiteral("Waiting for the project\u2019s data\u2026")})
        EXPECT_FALSE(shown.contains(waiting)) << waiting.toStdString();
    EXPECT_FALSE(busyBarMoving(w)) << "a busy bar keeps moving";
}

// Text typed in the window while another program changed the file: quitting asks, as for text that
// can't be saved, writes nothing over the other program's version, and keeps the window's text as
// a copy offered back at the next opening.
TEST_F(FaultsShown, QuittingWithTheChangedOnDiskBarUpAsksAndKeepsBothVersions) {
    ASSERT_TRUE(sampleOnScreen());
    const fs::path projectFolder = project().folder();
    const fs::path file = projectFolder / "rsi2_pullback.qlm";
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    app::EditorPane* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = shownEditor(window)) != nullptr && editor->editor().check(); }, 60000));
    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(40, 10)));
    press("Ctrl+Home");
    type(QStringLiteral("// mine\n"));
    ASSERT_TRUE(waitUntil([&] { return editor->textView()->toPlainText().startsWith(QStringLiteral("// mine\n")); }, 10000));

    const std::string theirs = "// theirs\n" + core::readFile(file);
    std::ofstream(file, std::ios::trunc | std::ios::binary) << theirs;  // written in place, as an editor would
    ASSERT_TRUE(waitUntil([&] { return editor->editor().changedOnDisk(); }, 30000)) << "the change on disk was not noticed";
    const std::string mine = editor->textView()->toPlainText().toStdString();

    answer = 1;  // Quit Anyway
    press("Ctrl+q");
    ASSERT_TRUE(waitUntil([&] { return !asked.empty(); }, 10000)) << "quitting asked nothing";
    EXPECT_NE(asked[0].message.toStdString().find(kit::ScriptEditor::changedOnDiskReason), std::string::npos)
        << asked[0].message.toStdString();
    EXPECT_TRUE(waitUntil([&] { return quits == 1; }, 10000));
    EXPECT_EQ(core::readFile(file), theirs) << "the other program's version was written over";
    // The window goes as the application ends, taking every editor it made with it: none of them
    // writes the file either.
    for (auto* w : app->projectWindows()) w->closeForQuit();
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle(200);
    EXPECT_EQ(core::readFile(file), theirs) << "the other program's version was written over as the window went";
    const fs::path copy = kit::ScriptRecovery::folder(home(), projectFolder) / "rsi2_pullback.qlm";
    ASSERT_TRUE(fs::exists(copy));
    EXPECT_EQ(core::readFile(copy), mine);
}

// A home folder whose logs can't be written (its "Logs" is a file, as good as a full disk): the
// engine works without its log, and the project window says so once, in a bar that can be
// dismissed.
TEST_F(FaultsShown, AnEngineWithoutItsLogIsToldInTheProjectWindow) {
    fs::create_directories(home());
    std::ofstream(home() / "Logs") << "a file where the folder would be";
    ASSERT_TRUE(sampleOnScreen());
    const auto& problem = project().engine().logProblem();
    ASSERT_TRUE(problem.has_value());
    EXPECT_EQ(problem->rfind("The engine runs without its log: ", 0), 0u) << *problem;
    app::EngineLogNotice* notice = area(window)->engineLogNotice();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(waitUntil([&] { return notice->isVisible() && notice->bar(); }, 30000)) << "the window doesn't say it";
    EXPECT_EQ(notice->bar()->messageLabel()->text().toStdString(), *problem);
    ASSERT_TRUE(click(QStringLiteral("Dismiss"), QAccessible::NoRole, notice));
    EXPECT_TRUE(waitUntil([&] { return !notice->isVisible(); }, 10000)) << "Dismiss left the bar up";
}

}  // namespace
}  // namespace qm::drive
