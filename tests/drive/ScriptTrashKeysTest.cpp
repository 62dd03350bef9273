// A script whose run shows (its text in the editor, its name in the path bar, its run in the runs
// table) moved to the Trash from its navigator row's menu, the question answered with keys as a
// person would: Return keeps it, Tab to "Move to Trash" and Space moves it. The views that showed it
// follow; Ctrl+Z puts it back.
#include <QAbstractItemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "app/App/QuillmarApp.h"
#include "app/Design/Bars.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptMenu.h"
#include "app/History/HistoryPane.h"
#include "app/History/RunTable.h"
#include "app/Shell/ProjectWindowPane.h"
#include "core/io/Files.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class ScriptTrashKeys : public DriveTest {
protected:
    // What the question showed, and where the keyboard was when it came up.
    struct Seen {
        bool asked = false;
        QString title, text, informative, focused;
        QStringList buttons;
    };

    // Answers the next question the application shows in a box with keys sent through the server,
    // once the box is on the screen and has the keyboard. The box runs its own event loop, so the
    // keys are sent from a timer inside it; `keys` gets the box and presses what it will.
    std::shared_ptr<Seen> answerWithKeys(std::function<void(QMessageBox*)> keys) {
        auto seen = std::make_shared<Seen>();
        auto* timer = new QTimer(qApp);
        timer->setInterval(100);
        QObject::connect(timer, &QTimer::timeout, [timer, seen, keys = std::move(keys)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed() ||
                !box->isActiveWindow())
                return;
            timer->stop();
            timer->deleteLater();
            settle(100);
            seen->asked = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->informative = box->informativeText();
            for (auto* b : box->buttons()) seen->buttons << b->text();
            if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) seen->focused = b->text();
            keys(box);
        });
        timer->start();
        return seen;
    }

    // The titles the path bar shows now (names without the marks that keep their direction).
    QStringList pathTitles() const {
        QStringList out;
        if (auto* bar = shown<app::PathBar>())
            for (const auto& c : bar->crumbs()) out << QString(c.title).remove(QChar(0x2068)).remove(QChar(0x2069));
        return out;
    }
    // The texts of the runs table's rows (every column, joined), top-level rows and their children.
    static QStringList runRows(const app::RunTable* table) {
        QStringList out;
        const QAbstractItemModel* model = table->model();
        std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
            for (int r = 0; r < model->rowCount(parent); ++r) {
                QStringList cells;
                for (int c = 0; c < model->columnCount(parent); ++c)
                    cells << model->index(r, c, parent).data(Qt::DisplayRole).toString();
                out << cells.join(u'|');
                walk(model->index(r, 0, parent));
            }
        };
        walk(QModelIndex());
        return out;
    }
};

TEST_F(ScriptTrashKeys, TrashedFromItsRowMenuWithKeysWhileItsRunShows) {
    ASSERT_TRUE(sampleWithRun());
    keepTrashInScratch();
    kit::ProjectModel& m = project();
    const std::string run = m.selection()->payload;
    const std::string script = "rsi2_pullback.qlm";

    // The script's row clicked: its text in the editor, its file in the path bar, its run beside.
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    ASSERT_TRUE(waitUntil([&] { return m.selectedScript() && m.selectedScript()->relativePath == script; }, 10000));
    ASSERT_TRUE(waitUntil([&] { return pathTitles().contains(QStringLiteral("rsi2_pullback.qlm")); }, 10000))
        << pathTitles().join(" > ").toStdString();
    auto* editor = waitShown<app::EditorPane>(10000);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->script().relativePath, script);
    const std::string text = core::readFile(m.folder() / script);

    // The question in the application's own box, not its tests' hook.
    app::QuillmarApp::askHook() = nullptr;

    // Return on the question keeps the script: Cancel is the default.
    auto kept = answerWithKeys([](QMessageBox*) { press("Return"); });
    ASSERT_TRUE(chooseFromRow(QStringLiteral("rsi2_pullback"), QStringLiteral("Move to Trash\u2026")));
    ASSERT_TRUE(waitUntil([&] { return kept->asked && !QApplication::activeModalWidget(); }, 15000)) << "nothing was asked";
    EXPECT_EQ(kept->title, QString());
    EXPECT_EQ(kept->text, QStringLiteral("Move \u201crsi2_pullback\u201d to the Trash?"));
    EXPECT_EQ(kept->informative, app::ScriptMenu::trashNote);
    EXPECT_EQ(kept->focused, QStringLiteral("Cancel")) << "the keyboard starts elsewhere than Cancel";
    settle(300);
    EXPECT_TRUE(listed(script)) << "Return moved the script to the Trash";
    EXPECT_EQ(core::readFile(m.folder() / script), text);

    // Tab to "Move to Trash" and Space.
    QString pressed;
    auto moved = answerWithKeys([&pressed](QMessageBox* box) {
        for (int i = 0; i < 4; ++i) {
            auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget());
            if (b && box->isAncestorOf(b) && b->text() == QStringLiteral("Move to Trash")) break;
            press("Tab");
            settle(100);
        }
        if (auto* b = qobject_cast<QAbstractButton*>(QApplication::focusWidget())) pressed = b->text();
        press("space");
    });
    ASSERT_TRUE(chooseFromRow(QStringLiteral("rsi2_pullback"), QStringLiteral("Move to Trash\u2026")));
    ASSERT_TRUE(waitUntil([&] { return moved->asked && !QApplication::activeModalWidget(); }, 15000)) << "nothing was asked";
    EXPECT_EQ(moved->text, kept->text);
    EXPECT_EQ(pressed, QStringLiteral("Move to Trash")) << "Tab never reached Move to Trash";
    ASSERT_TRUE(waitUntil([&] { return !listed(script); }, 30000)) << "the script stayed";
    EXPECT_FALSE(std::filesystem::exists(m.folder() / script));
    settle(500);

    // The views that showed it follow: its run stays shown, the path bar names the run's script
    // without a file, the editor's place shows the script as it ran, the runs table keeps the run.
    ASSERT_TRUE(waitUntil([&] { return m.selectedRun() && m.selectedRun()->id() == run; }, 10000)) << "its run is no longer shown";
    EXPECT_TRUE(waitUntil([&] { return pathTitles() == QStringList({"Sample", "rsi2_pullback"}); }, 10000))
        << pathTitles().join(" > ").toStdString();
    EXPECT_FALSE(shown<app::EditorPane>()) << "an editor of the script gone still shows";
    auto* pane = shown<app::ProjectPane>();
    ASSERT_NE(pane, nullptr);
    EXPECT_TRUE(waitUntil([&] { return pane->sourceText() == QString::fromStdString(text); }, 10000))
        << "the run's script as it ran doesn't show";
    EXPECT_TRUE(std::filesystem::exists(m.folder() / "runs" / run)) << "its run went with it";
    press("Ctrl+Alt+2");
    auto* table = waitShown<app::RunTable>(10000);
    ASSERT_NE(table, nullptr);
    const auto runsOfIt = [&] {
        const QStringList rows = runRows(table);
        return std::count_if(rows.begin(), rows.end(), [](const QString& row) { return row.contains(QStringLiteral("|rsi2_pullback|")); });
    };
    EXPECT_TRUE(waitUntil([&] { return runsOfIt() == 1; }, 10000)) << runRows(table).join("\n").toStdString();

    // Ctrl+Z puts it back, with its file in the path bar again and its run still listed once.
    ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow(); }, 10000));
    press("Ctrl+Z");
    ASSERT_TRUE(waitUntil([&] { return listed(script); }, 30000)) << "Ctrl+Z didn't put the script back";
    EXPECT_EQ(core::readFile(m.folder() / script), text);
    press("Ctrl+Alt+1");
    EXPECT_TRUE(waitUntil([&] { return pathTitles().contains(QStringLiteral("rsi2_pullback.qlm")); }, 10000))
        << pathTitles().join(" > ").toStdString();
    EXPECT_EQ(runsOfIt(), 1);
}

}  // namespace
}  // namespace qm::drive
