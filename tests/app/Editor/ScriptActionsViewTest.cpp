// What a user does with script files on the sample project with the real engine: renames through
// the prompt (a taken name refused, nothing lost), deletes from the navigator and undoes it (the
// file back byte for byte), and fits an example to the data in its sheet.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStyleFactory>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUndoStack>
#include <unistd.h>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "kit/Model/ProjectLive.h"
#include "app/App/QuillmarApp.h"
#include "app/Design/Callout.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/Unavailable.h"
#include "app/Editor/ExampleFitSheet.h"
#include "app/Editor/ExampleMenu.h"
#include "app/Editor/NoScriptsPage.h"
#include "app/Editor/ScriptMenu.h"
#include "app/Editor/ScriptPrompt.h"
#include "app/Portfolio/PortfolioMenu.h"
#include "app/Shell/UndoBridge.h"
#include "app/Shell/Navigator.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectScripts.h"
#include "kit/Model/ProjectRunning.h"
#include "kit/Model/ProjectTabs.h"
#include "support/SampleRun.h"
#include "kit/Editor/ExampleFit.h"
#include "kit/Model/ProjectJobs.h"

using namespace qm;
using namespace qm::kit::testing;

namespace {

// The texts of a menu's items, a divider as "".
QStringList menuTexts(QMenu& menu) {
    QStringList out;
    // A null QString equals "" in a comparison, so an expected list can be written with ""
    // wherever a divider stands.
    for (QAction* a : menu.actions()) out << (a->isSeparator() ? QString() : a->text());
    return out;
}

// The match is on the whole label, so an item that opens a question must be asked for with its
// closing ellipsis character. The result is null when no item has the text, which is why most
// callers assert it before they trigger it.
QAction* menuItem(QMenu& menu, const QString& text) {
    for (QAction* a : menu.actions())
        if (a->text() == text) return a;
    return nullptr;
}

// A question the application asked in a modal box, as it showed.
struct Question {
    // Stays false until a box has really been seen, so a test can tell "nothing was asked" from a
    // box with empty texts.
    bool asked = false;
    QString title, text, informative, defaultButton;
    QStringList buttons;
};

// The tests share these helpers. Prompts shown on a window are found by object name with shownOn
// and then driven directly. Questions that block their caller are answered by a timer which
// answerNext sets up beforehand. Files are compared through disk and there, which look at the file
// system and not at the model.
class ScriptActionsView : public ProjectFlowTest {
protected:
    static std::string disk(const fs::path& p) { return core::readFile(p); }
    // The status is that of the entry itself, not of a link's target, so a dangling link still
    // counts as there. With the error code a failed look-up gives false and doesn't throw.
    static bool there(const fs::path& p) {
        std::error_code ec;
        return fs::exists(fs::symlink_status(p, ec));
    }
    // Searches all descendants, not only direct children, and returns null when no button has
    // exactly this label.
    static QPushButton* button(QWidget* in, const QString& text) {
        for (auto* b : in->findChildren<QPushButton*>())
            if (b->text() == text) return b;
        return nullptr;
    }
    // The alert shown on `window` with this name, once it is visible.
    template <class T>
    static T* shownOn(QWidget& window, const char* name) {
        T* found = nullptr;
        // The visibility test matters when a prompt is opened more than once: an earlier one that
        // is closed may still be a child of the window under the same name. If nothing shows
        // within the limit the result is null, so callers assert it before use.
        spinUntil([&] {
            for (auto* w : window.findChildren<T*>(QString::fromLatin1(name)))
                if (w->isVisible()) found = w;
            return found != nullptr;
        }, 5000);
        return found;
    }
    // Answers the next modal question from inside its own loop with the button named `press`,
    // noting what it showed.
    static std::shared_ptr<Question> answerNext(const QString& press) {
        // Call this before the action that asks. The box runs its own event loop, so the key press
        // or menu trigger returns only once the box is closed, and nothing after it could answer.
        // The record is shared between the caller and the timer's handler, so it outlives
        // whichever lets go first.
        auto seen = std::make_shared<Question>();
        auto* timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [timer, seen, press] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // No box yet, or one that is still being shown: leave the timer running and look again
            // at its next tick.
            if (!box || !box->isVisible()) return;
            // Stopped before the box is answered, so that this timer answers one question and
            // can't press a button in a later one.
            timer->stop();
            timer->deleteLater();
            seen->asked = true;
            seen->title = box->windowTitle();
            seen->text = box->text();
            seen->informative = box->informativeText();
            // A box without a default button leaves the field empty, which then fails a comparison
            // with "Cancel".
            if (box->defaultButton()) seen->defaultButton = box->defaultButton()->text();
            QAbstractButton* chosen = nullptr;
            for (QAbstractButton* b : box->buttons()) {
                seen->buttons << b->text();
                if (b->text() == press) chosen = b;
            }
            // When no button has the wanted name the box is still closed, since otherwise its loop
            // would never end and the test would hang. The labels noted in `buttons` then show
            // what was offered.
            if (chosen) chosen->click();
            else box->reject();
        });
        timer->start();
        return seen;
    }
    // Gives the model a Trash of the test's own, so that deleting doesn't touch the desktop's.
    // Call it before anything is deleted. The function returns the place the item went to, as its
    // caller needs that path to find the item again.
    static void ownTrash(kit::ProjectModel& m) {
        // Beside the project folder and not in it, so a trashed script is no longer among the
        // project's files.
        const fs::path trash = m.folder().parent_path() / "trash";
        fs::create_directories(trash);
        m.moveToTrash = [trash](const fs::path& item) {
            const fs::path to = trash / item.filename();
            fs::rename(item, to);
            return to;
        };
    }
    // An example that the sample data can't satisfy: its index NOPE100 and its ticker ZZQX are
    // both unknown there, so adding it has to ask. The ticker stands twice in one line, which lets
    // a test see that a choice replaces both places.
    static kit::ExampleScript missingNames() {
        return kit::ExampleScript("Fitted", "language 1\nstrategy \"Fitted rotation\" {\n"
                                            "  universe   members(\"NOPE100\")\n"
                                            "  up         close(\"ZZQX\") > sma(close(\"ZZQX\"), 50)\n"
                                            "  enter long when up\n  fill       next_open\n}\n");
    }
};

// Opens the prompt three times on the same script: with a taken name, with Escape, and with a free
// name. The first two must leave the file as it was, since the third still renames the same `rsi`.
TEST_F(ScriptActionsView, RenameRefusesATakenNameAndKeepsBothScripts) {
    kit::ProjectModel& m = openSample(freshFolder());
    QWidget window;
    window.resize(600, 400);
    window.show();
    const kit::ScriptFile rsi = script(m, "rsi2_pullback");
    // Both files are read before anything is tried, because a refused rename could harm either
    // one: the script being renamed or the one that owns the name.
    const std::string rsiBytes = disk(rsi.url), maBytes = disk(m.folder() / "ma_trend.qlm");
    // Selected first so that the later checks mean something: the selection must stay here after
    // the refusal and move to the new name after the rename.
    m.setSelection(kit::SidebarItem::script(rsi.relativePath));

    app::ScriptMenu::rename(rsi, m.scriptActions(), &window);
    auto* prompt = shownOn<QDialog>(window, "renameScriptPrompt");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->windowTitle(), QString("Rename \u201crsi2_pullback\u201d"));
    auto* field = prompt->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->text(), "rsi2_pullback");
    EXPECT_EQ(field->width(), 260);
    // The field opens with the current name in it. Selecting all of it makes the typed text
    // replace that name.
    field->selectAll();
    QTest::keyClicks(field, "ma_trend");
    QTest::keyClick(field, Qt::Key_Return);  // the default button: Rename

    auto* alert = shownOn<QMessageBox>(window, "scriptErrorAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QString("A script named \u201Cma_trend\u201D already exists here. Choose another name."));
    alert->accept();
    // Checked after the alert is closed, so this also covers anything that closing it might set
    // off.
    EXPECT_EQ(disk(rsi.url), rsiBytes);
    EXPECT_EQ(disk(m.folder() / "ma_trend.qlm"), maBytes);
    EXPECT_EQ(m.selection(), kit::SidebarItem::script(rsi.relativePath));

    // Cancel (Escape) changes nothing; a free name renames and the selection follows.
    app::ScriptMenu::rename(rsi, m.scriptActions(), &window);
    prompt = shownOn<QDialog>(window, "renameScriptPrompt");
    ASSERT_NE(prompt, nullptr);
    QTest::keyClicks(prompt->findChild<QLineEdit*>(), "Pullback");
    QTest::keyClick(prompt->findChild<QLineEdit*>(), Qt::Key_Escape);
    // The condition is never true, so this runs the event loop for the whole limit of 50. It gives
    // queued work a chance to happen before the test claims that nothing changed. The same idiom
    // is used below wherever a view has to catch up with the model.
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(there(rsi.url));

    app::ScriptMenu::rename(rsi, m.scriptActions(), &window);
    prompt = shownOn<QDialog>(window, "renameScriptPrompt");
    ASSERT_NE(prompt, nullptr);
    // The name is given with its extension on purpose: the file must become Pullback.qlm, not
    // Pullback.qlm.qlm.
    prompt->findChild<QLineEdit*>()->setText("Pullback.qlm");
    button(prompt, "Rename")->click();
    EXPECT_TRUE(spinUntil([&] { return there(m.folder() / "Pullback.qlm"); }));
    EXPECT_EQ(disk(m.folder() / "Pullback.qlm"), rsiBytes);
    EXPECT_FALSE(there(rsi.url));
    EXPECT_EQ(m.selection(), kit::SidebarItem::script("Pullback.qlm"));
}

// Goes through the deletion twice, first cancelled from the keyboard and then confirmed from the
// row's menu, and afterwards steps through undo, redo and undo. The file, its settings in the
// project, the selection and the row must all come back together.
TEST_F(ScriptActionsView, DeleteInTheNavigatorAndUndoPutTheFileBackByteForByte) {
    kit::ProjectModel& m = openSample(freshFolder());
    ownTrash(m);
    QUndoStack undo;
    // Connects the model's undo to a Qt undo stack. The test works through that stack from here
    // on, so it has to be connected before the deletion it should record.
    app::bridgeUndo(m, undo);
    const kit::ScriptFile ma = script(m, "ma_trend");
    // Gives the script a setting of its own, so that the project file holds an entry for it which
    // deletion must take out and undo must put back.
    m.params().setParam("fast", 30, ma);
    // A copy, not a reference: the entry itself is removed from the map when the script goes to
    // the Trash.
    const auto settings = m.file().scripts.at(ma.relativePath);
    // Adds accented letters in UTF-8 and a CRLF line end. A restore that went through decoded text
    // or normalised line ends could change these bytes, and the comparison after undo would show
    // it.
    const std::string bytes = disk(ma.url) + "// \xC3\xA9t\xC3\xA9\r\n";
    core::writeFileAtomically(ma.url, bytes);

    app::Navigator nav(m);
    nav.confirmTrash = nullptr;  // the prompt as the user sees it
    nav.resize(280, 600);
    nav.show();
    m.setSelection(kit::SidebarItem::script(ma.relativePath));
    spinUntil([] { return false; }, 50);
    // The key press below is sent to the list, and the list acts on its current row, so the
    // selection has to have reached the view and the list needs the focus.
    nav.list()->setFocus();

    // Delete asks the application's Trash question, where Return cancels; Cancel keeps it.
    auto asked = answerNext("Cancel");
    // Returns only after the box has been answered, so the record can be read on the next line
    // without waiting.
    QTest::keyClick(nav.list(), Qt::Key_Delete);
    ASSERT_TRUE(asked->asked) << "Delete asked nothing";
    EXPECT_EQ(asked->title, QString());
    EXPECT_EQ(asked->text, QString("Move \u201cma_trend\u201d to the Trash?"));
    EXPECT_EQ(asked->informative, app::ScriptMenu::trashNote);
    EXPECT_EQ(asked->buttons.size(), 2);
    EXPECT_TRUE(asked->buttons.contains("Move to Trash")) << asked->buttons.join(", ").toStdString();
    EXPECT_EQ(asked->defaultButton, "Cancel");
    spinUntil([] { return false; }, 50);
    // Still the edited bytes, so cancelling neither moved the file nor wrote it again.
    EXPECT_EQ(disk(ma.url), bytes);

    // The row's Move to Trash… asks the same question; Move to Trash takes it.
    auto menu = nav.contextMenu(nav.row("script:ma_trend.qlm"));
    ASSERT_NE(menu, nullptr);
    QAction* trashItem = menuItem(*menu, "Move to Trash\u2026");
    ASSERT_NE(trashItem, nullptr);
    auto again = answerNext("Move to Trash");
    // Blocks like the key press above, so its answer had to be set up one line earlier.
    trashItem->trigger();
    ASSERT_TRUE(again->asked) << "the row's Move to Trash\u2026 asked nothing";
    EXPECT_EQ(again->text, asked->text);
    EXPECT_EQ(again->informative, asked->informative);
    EXPECT_EQ(again->defaultButton, "Cancel");
    // The file and the row are awaited separately, because the navigator's list may follow the
    // change on disk a little later.
    ASSERT_TRUE(spinUntil([&] { return !there(ma.url); }));
    ASSERT_TRUE(spinUntil([&] { return nav.row("script:ma_trend.qlm") == nullptr; }));
    // The script's settings leave the project file with it. Undo has to restore them as well as
    // the file.
    EXPECT_EQ(m.file().scripts.count(ma.relativePath), 0u);
    // Exactly one entry: the cancelled attempt above must not have left one on the stack.
    ASSERT_EQ(undo.count(), 1);
    EXPECT_EQ(undo.undoText(), "Move to Trash");

    undo.undo();
    EXPECT_EQ(disk(ma.url), bytes);
    EXPECT_EQ(m.file().scripts.at(ma.relativePath), settings);
    EXPECT_EQ(m.selection(), kit::SidebarItem::script(ma.relativePath));
    EXPECT_TRUE(spinUntil([&] { return nav.row("script:ma_trend.qlm") != nullptr; }));
    // A second trip through the same entry shows that it can still be redone and undone after its
    // first use.
    undo.redo();
    EXPECT_FALSE(there(ma.url));
    undo.undo();
    EXPECT_EQ(disk(ma.url), bytes);
}

// Delete on the row of a script whose run is under way: after the confirmation the window says why
// it can't go, and the script, its file and its row stay.
TEST_F(ScriptActionsView, DeleteInTheNavigatorIsRefusedWhileTheScriptRuns) {
    // Uses a real run rather than a job set by hand, so the refusal is tested against a job that
    // is truly under way.
    kit::ProjectModel& m = openSample(freshFolder());
    ownTrash(m);
    const kit::ScriptFile rsi = script(m, "rsi2_pullback");
    const std::string bytes = disk(rsi.url);
    app::Navigator nav(m);
    nav.confirmTrash = nullptr;  // the prompt as the user sees it
    nav.resize(280, 600);
    nav.show();
    m.setSelection(kit::SidebarItem::script(rsi.relativePath));
    m.running().runCurrent(rsi, m.file().run);
    // Without an active run the deletion would simply succeed, and the rest of the test would say
    // nothing about the refusal.
    ASSERT_TRUE(m.jobs().activeRun());
    spinUntil([] { return false; }, 50);
    nav.list()->setFocus();

    auto asked = answerNext("Move to Trash");
    QTest::keyClick(nav.list(), Qt::Key_Delete);
    ASSERT_TRUE(asked->asked) << "Delete asked nothing";
    // Checked again after the question, as the run goes on while the box is open. If it had ended
    // by then, a successful move to the Trash would be correct and not an error.
    ASSERT_TRUE(m.jobs().activeRun()) << "the run ended before the Trash was asked for";
    auto* refusal = shownOn<QMessageBox>(nav, "scriptErrorAlert");
    ASSERT_NE(refusal, nullptr) << "the Trash was not refused";
    EXPECT_EQ(refusal->text(), QString("\u201crsi2_pullback\u201d can\u2019t be moved to the Trash while it runs. Move it "
                                       "to the Trash once the job has finished or been stopped."));
    refusal->button(QMessageBox::Ok)->click();
    EXPECT_EQ(disk(rsi.url), bytes);
    EXPECT_NE(nav.row("script:rsi2_pullback.qlm"), nullptr);
    // A move to the Trash leaves a notice that offers undo, so having none confirms that nothing
    // was moved.
    EXPECT_FALSE(m.undo().undoNotice().has_value());
    // Lets the run finish before the test returns, so that the navigator, the model and the folder
    // aren't taken down under a working job. The limit is generous because the length of the run
    // depends on the machine.
    ASSERT_TRUE(spinUntil([&] { return !m.jobs().activeRun(); }, 300000));
}

// Every way the navigator moves a script or portfolio to the Trash asks through the application's
// question hook, as its other questions do: the hook's Cancel keeps the file, its first button
// moves it.
TEST_F(ScriptActionsView, TheNavigatorsTrashQuestionsGoThroughTheApplicationsHook) {
    kit::ProjectModel& m = openSample(freshFolder());
    ownTrash(m);
    // Makes sure there is a portfolio to delete. It is copied from the list here, along with the
    // two scripts, because the lists change as the loop below deletes.
    m.portfolioActions().newPortfolio();
    ASSERT_FALSE(m.portfolios().empty());
    const kit::PortfolioFile portfolio = m.portfolios().front();
    const kit::ScriptFile ma = script(m, "ma_trend"), rsi = script(m, "rsi2_pullback");
    app::Navigator nav(m);
    nav.confirmTrash = nullptr;
    nav.resize(280, 600);
    nav.show();
    m.tabs().showNavigator(kit::NavigatorTab::project);

    struct Asked {
        QString message, informative;
        QStringList buttons;
    };
    std::vector<Asked> asked;
    // The index of the button the hook presses, counted in the order the question lists them: 0 is
    // "Move to Trash" and 1 is "Cancel".
    int answer = 1;
    // The hook belongs to the whole application, not to this navigator. It takes the place of the
    // box, so ask() below needs no timer to answer it. It holds references to `asked` and
    // `answer`.
    app::QuillmarApp::askHook() = [&](const QString& message, const QString& informative, const QStringList& buttons) {
        asked.push_back({message, informative, buttons});
        return answer;
    };
    // Clears the hook on every way out, including an ASSERT that returns early. It is declared
    // after `asked` and `answer`, so it is destroyed before them and the hook never refers to
    // variables that are gone.
    struct Unhook {
        ~Unhook() { app::QuillmarApp::askHook() = nullptr; }
    } unhook;
    // One way to delete one item: its row key, the name the question should show, its file, the
    // note expected under the question, and whether to use the row's menu or the Delete key.
    struct Way {
        std::string key, name;
        fs::path file;
        QString note;
        bool byMenu;
    };
    const std::vector<Way> ways = {
        {"script:" + ma.relativePath, "ma_trend", ma.url, app::ScriptMenu::trashNote, false},
        {"script:" + rsi.relativePath, "rsi2_pullback", rsi.url, app::ScriptMenu::trashNote, true},
        {"portfolio:" + portfolio.relativePath, portfolio.name(), portfolio.url, app::PortfolioMenu::trashNote, true},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.key + (way.byMenu ? " by its menu" : " by Delete"));
        const QString key = QString::fromStdString(way.key);
        // Looked up in each round, since the deletion in the round before may have made the
        // navigator rebuild its rows.
        ASSERT_TRUE(spinUntil([&] { return nav.row(key) != nullptr; }));
        // A failed ASSERT in here leaves only the lambda, not the test. The count checked after
        // each call is what catches a question that was never asked.
        const auto ask = [&] {
            if (way.byMenu) {
                auto menu = nav.contextMenu(nav.row(key));
                ASSERT_NE(menu, nullptr);
                QAction* item = menuItem(*menu, "Move to Trash\u2026");
                ASSERT_NE(item, nullptr);
                item->trigger();
            } else {
                // The Delete key acts on the list's current row, so the row is chosen first and
                // the event loop runs before the focus is set.
                nav.choose(nav.row(key));
                spinUntil([] { return false; }, 50);
                nav.list()->setFocus();
                QTest::keyClick(nav.list(), Qt::Key_Delete);
            }
        };
        // Emptied for each way, so that asked[0] is this way's own question. The second ask()
        // leaves it in place, and the count goes from 1 to 2.
        asked.clear();
        answer = 1;
        ask();
        ASSERT_EQ(asked.size(), 1u) << "the question did not reach the hook";
        EXPECT_EQ(asked[0].message, QString::fromStdString("Move \u201c" + way.name + "\u201d to the Trash?"));
        EXPECT_EQ(asked[0].informative, way.note);
        EXPECT_EQ(asked[0].buttons, (QStringList{"Move to Trash", "Cancel"}));
        spinUntil([] { return false; }, 50);
        EXPECT_TRUE(there(way.file)) << "Cancel moved it";

        answer = 0;
        ask();
        EXPECT_EQ(asked.size(), 2u);
        EXPECT_TRUE(spinUntil([&] { return !there(way.file); })) << "Move to Trash kept it";
    }
}

// The running ring stands on the row of the job's own script or portfolio, found by its file: a
// portfolio that shares the script's name keeps its own mark. A measured stage without a total
// yet shows the ring at its start rather than spinning.
TEST_F(ScriptActionsView, TheRunningRingMarksOnlyTheJobsOwnRow) {
    kit::ProjectModel& m = openSample(freshFolder());
    m.portfolioActions().newPortfolio();
    ASSERT_FALSE(m.portfolios().empty());
    // Gives the portfolio the script's name. The two still differ in their relative paths, and
    // those are what the row keys are built from.
    const kit::PortfolioFile namesake = m.portfolioActions().renamePortfolio(m.portfolios().front(), "rsi2_pullback");
    // Makes sure the name was taken as given. If it had been altered to avoid a clash, the test
    // would no longer compare two rows of the same name.
    ASSERT_EQ(namesake.name(), "rsi2_pullback");
    const kit::ScriptFile rsi = script(m, "rsi2_pullback");
    app::Navigator nav(m);
    nav.resize(280, 600);
    nav.show();
    m.tabs().showNavigator(kit::NavigatorTab::project);
    const QString scriptKey = QString::fromStdString("script:" + rsi.relativePath);
    const QString portfolioKey = QString::fromStdString("portfolio:" + namesake.relativePath);
    // Reads the widget in the row's second column afresh each time, because rows and their widgets
    // may be replaced when the job changes. Null means either that the row isn't there or that it
    // carries no ring.
    auto ring = [&](const QString& key) -> QProgressBar* {
        QTreeWidgetItem* row = nav.row(key);
        return row ? qobject_cast<QProgressBar*>(nav.list()->itemWidget(row, 1)) : nullptr;
    };
    ASSERT_NE(nav.row(portfolioKey), nullptr);

    // The job is written straight into the model and no engine runs, so each stage stays as set
    // for as long as the checks need it.
    kit::ActiveRun job;
    job.script = rsi;
    job.folder = m.folder() / "runs" / "pending";
    m.jobs().setActiveRun(job);
    // Nothing done out of a total of 0. A QProgressBar whose minimum and maximum are both 0 shows
    // a busy indicator, so the checks below require the maximum to be 1000 already and the value
    // 0.
    m.jobs().setActiveProgress(core::RunProgress{core::RunPhase::simulate, 0, 0});
    spinUntil([] { return false; }, 50);
    ASSERT_NE(ring(scriptKey), nullptr) << "the running script shows no ring";
    EXPECT_EQ(ring(scriptKey)->accessibleName(), "Running");
    EXPECT_EQ(ring(portfolioKey), nullptr) << "a portfolio of the same name shows the script's ring";
    EXPECT_EQ(ring(scriptKey)->maximum(), 1000) << "a measured stage without a total spins";
    EXPECT_EQ(ring(scriptKey)->value(), 0);

    m.jobs().setActiveProgress(core::RunProgress{core::RunPhase::simulate, 250, 1000});
    spinUntil([] { return false; }, 50);
    ASSERT_NE(ring(scriptKey), nullptr);
    // 250 done of 1000 lands on 250 because the ring's own scale also runs to 1000.
    EXPECT_EQ(ring(scriptKey)->value(), 250);

    // Names a portfolio and no script, so the ring has to move from one row to the other although
    // both show the same name.
    kit::ActiveRun portfolioJob;
    portfolioJob.portfolio = namesake;
    portfolioJob.folder = job.folder;
    m.jobs().setActiveRun(portfolioJob);
    spinUntil([] { return false; }, 50);
    EXPECT_NE(ring(portfolioKey), nullptr) << "the running portfolio shows no ring";
    EXPECT_EQ(ring(scriptKey), nullptr) << "a script of the same name shows the portfolio's ring";
    // Takes the job away again, as nothing else would end a run that exists only in the model.
    m.jobs().setActiveRun(std::nullopt);
}

// The navigator's foot: under a divider, a row 30 points high with the add menu and the filter
// box, whose symbol, field and clear button lie on a rounded, faintly filled ground 20 points
// high; on another tab than Project the whole box rests.
TEST_F(ScriptActionsView, TheNavigatorsFootHoldsTheFilterInARoundedBox) {
    kit::ProjectModel& m = openSample(freshFolder());
    app::Navigator nav(m);
    nav.resize(280, 600);
    nav.show();
    m.tabs().showNavigator(kit::NavigatorTab::project);
    // A filter text is set so that the clear button has something to clear while the box is
    // examined.
    nav.setFilter("rsi");
    spinUntil([] { return false; }, 50);
    QWidget* box = nav.filterBox();
    ASSERT_NE(box, nullptr) << "no filter box";
    EXPECT_TRUE(box->isAncestorOf(nav.filterField()));
    EXPECT_TRUE(box->isAncestorOf(nav.clearFilterButton()));
    // The add button lies outside the box, which is what lets it stay enabled further down while
    // the whole box is disabled.
    EXPECT_FALSE(box->isAncestorOf(nav.addButton()));
    EXPECT_EQ(box->height(), 20);
    ASSERT_NE(box->parentWidget(), nullptr);
    EXPECT_EQ(box->parentWidget()->height(), 30);
    // QRect::bottom() is top + height - 1, so a foot that touches the lower edge of a navigator
    // 600 high ends at 599.
    EXPECT_EQ(box->parentWidget()->geometry().bottom(), nav.height() - 1) << "the foot is not at the bottom";

    // The box's ground, just inside its left edge, differs from the foot's beside the box.
    const QImage picture = nav.grab().toImage();
    // The picture is in device pixels while widget positions are not. At a scale of 2, a point 30
    // from the left is found in column 60 of the picture.
    const qreal scale = picture.devicePixelRatio();
    // Two points at half the box's height, row 10 of 20: one 2 inside its left edge and one 4 to
    // the left of it, on the foot itself. Both are mapped to the navigator, since that is the
    // widget the picture shows.
    const QPoint inside = box->mapTo(&nav, QPoint(2, box->height() / 2));
    const QPoint beside = box->mapTo(&nav, QPoint(-4, box->height() / 2));
    const QColor ground = picture.pixelColor(QPoint(int(inside.x() * scale), int(inside.y() * scale)));
    const QColor foot = picture.pixelColor(QPoint(int(beside.x() * scale), int(beside.y() * scale)));
    EXPECT_NE(ground, foot) << "the filter has no ground of its own";

    // The filter applies to the Project tab alone. Going to another tab and back shows that the
    // box is disabled there and comes back enabled.
    m.tabs().showNavigator(kit::NavigatorTab::runs);
    spinUntil([] { return false; }, 50);
    EXPECT_FALSE(box->isEnabled());
    EXPECT_FALSE(nav.filterField()->isEnabled());
    EXPECT_TRUE(nav.addButton()->isEnabled());
    m.tabs().showNavigator(kit::NavigatorTab::project);
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(box->isEnabled());
}

// A filter that matches no script, portfolio or live account leaves the list empty and lays the
// search-unavailable view for its text over the list's centre; a filter that matches again takes
// it away.
TEST_F(ScriptActionsView, AFilterThatMatchesNothingShowsTheSearchUnavailableView) {
    kit::ProjectModel& m = openSample(freshFolder());
    app::Navigator nav(m);
    nav.resize(280, 600);
    nav.show();
    m.tabs().showNavigator(kit::NavigatorTab::project);
    nav.setFilter("zzqx");
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(nav.list()->topLevelItemCount(), 0) << "the list holds a row while nothing matches";
    app::Unavailable* none = nav.noResults();
    ASSERT_NE(none, nullptr) << "no search-unavailable view";
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->title(), QStringLiteral("No Results for \u201czzqx\u201d"));
    EXPECT_EQ(none->description(), QStringLiteral("Check the spelling or try a new search."));
    // Covers the viewport exactly, so the message is centred on the area where the rows would be.
    EXPECT_EQ(none->geometry(), nav.list()->viewport()->rect()) << "not laid over the whole list";

    nav.setFilter("rsi");
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(nav.noResults(), nullptr);
    EXPECT_NE(nav.row("script:rsi2_pullback.qlm"), nullptr);
}

// Follows one portfolio through the foot's menu, the row's menu and the Delete key. Each step
// relies on the selection left by the one before: New Portfolio selects the new file, Duplicate
// selects the copy, and Delete then acts on that copy.
TEST_F(ScriptActionsView, PortfolioRowsOfferTheirMenuAndDeleteTheFileWithUndo) {
    kit::ProjectModel& m = openSample(freshFolder());
    ownTrash(m);
    QUndoStack undo;
    app::bridgeUndo(m, undo);
    app::Navigator nav(m);
    nav.confirmTrash = nullptr;  // the prompt as the user sees it
    nav.resize(280, 600);
    nav.show();

    // The foot's New Portfolio runs the first two scripts at half each.
    m.tabs().showNavigator(kit::NavigatorTab::project);
    const auto before = m.portfolios().size();
    QAction* made = menuItem(*nav.addButton()->menu(), "New Portfolio");
    ASSERT_NE(made, nullptr);
    made->trigger();
    ASSERT_EQ(m.portfolios().size(), before + 1);
    ASSERT_TRUE(m.selectedPortfolio().has_value());
    // Kept by value, because the selection moves on to the copy and this original is still
    // compared at the end.
    const kit::PortfolioFile portfolio = *m.selectedPortfolio();
    const auto spec = portfolio.read();
    ASSERT_EQ(spec.strategies.size(), 2u);
    // The two weights add up to 1,000,000, which stands for the whole, so 500,000 is one half.
    EXPECT_EQ(spec.strategies[0].weight, 500'000);
    EXPECT_EQ(spec.strategies[1].weight, 500'000);
    ASSERT_TRUE(spinUntil([&] { return nav.row(QString::fromStdString("portfolio:" + portfolio.relativePath)) != nullptr; }));

    auto menu = nav.contextMenu(nav.row(QString::fromStdString("portfolio:" + portfolio.relativePath)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu), (QStringList{"Rename\u2026", "Duplicate", "", "Show in Files", "", "Move to Trash\u2026"}));

    // Duplicate makes "<name> copy" and shows it.
    menuItem(*menu, "Duplicate")->trigger();
    const fs::path copy = m.folder() / (portfolio.name() + " copy.qlmp");
    ASSERT_TRUE(there(copy));
    EXPECT_EQ(disk(copy), disk(portfolio.url));
    ASSERT_TRUE(m.selectedPortfolio().has_value());
    // The copy is now selected. The Delete key below depends on this, as it is sent to the list
    // without choosing a row first.
    EXPECT_EQ(m.selectedPortfolio()->url, copy);

    // Delete on the copy's row asks with the portfolio's note; Move to Trash removes only that file.
    const std::string bytes = disk(copy);
    spinUntil([] { return false; }, 50);
    nav.list()->setFocus();
    // Counted before the deletion, to show that removing a portfolio leaves the scripts it refers
    // to.
    const auto scripts = m.scripts().size();
    auto asked = answerNext("Move to Trash");
    QTest::keyClick(nav.list(), Qt::Key_Delete);
    ASSERT_TRUE(asked->asked) << "Delete asked nothing";
    EXPECT_EQ(asked->text, QString::fromStdString("Move \u201c" + portfolio.name() + " copy\u201d to the Trash?"));
    EXPECT_EQ(asked->informative, "Its scripts and runs are kept.");
    EXPECT_EQ(asked->defaultButton, "Cancel");
    ASSERT_TRUE(spinUntil([&] { return !there(copy); }));
    EXPECT_TRUE(there(portfolio.url));
    EXPECT_EQ(m.scripts().size(), scripts);
    ASSERT_TRUE(m.undo().undoNotice().has_value());
    EXPECT_EQ(m.undo().undoNotice()->message, "Moved " + portfolio.name() + " copy to the Trash.");
    EXPECT_EQ(m.selectedPortfolio()->url, portfolio.url) << "the next portfolio is shown";
    // Only the deletion is on the stack, although a portfolio was also made and duplicated, so a
    // single undo brings back the copy.
    ASSERT_EQ(undo.count(), 1);
    undo.undo();
    EXPECT_EQ(disk(copy), bytes);
    EXPECT_EQ(m.selectedPortfolio()->url, copy);
}

// Replaces the file chooser and the confirmation with functions of the test's own, so the menu can
// be used without any dialog opening.
TEST_F(ScriptActionsView, LiveAccountRowsOfferTheLiveMenu) {
    kit::ProjectModel& m = openSample(freshFolder());
    ownTrash(m);
    const fs::path account = m.folder() / "live" / "paper";
    fs::create_directories(account);
    core::writeFileAtomically(account / "live.json", "{}");
    // The account was written directly to disk, so its list is read from the project again and
    // handed to the model.
    m.live().setLiveAccounts(m.project().liveAccounts());
    ASSERT_EQ(m.live().liveAccounts().size(), 1u);

    app::Navigator nav(m);
    int chooser = 0;
    nav.chooseBrokerFiles = [&] { ++chooser; };
    bool agree = false;
    QStringList asked;
    // Refers to `agree`, so the same function cancels first and confirms once the test has changed
    // the flag.
    nav.confirmLiveTrash = [&](const QString& title, const QString&) {
        asked << title;
        return agree;
    };
    nav.resize(280, 600);
    nav.show();
    m.tabs().showNavigator(kit::NavigatorTab::project);
    QTreeWidgetItem* row = nullptr;
    // The condition both stores the row and tests it, so once the wait succeeds `row` is the one
    // that was found.
    ASSERT_TRUE(spinUntil([&] { return (row = nav.row("live:paper")) != nullptr; }));

    auto menu = nav.contextMenu(row);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuTexts(*menu), (QStringList{"Import Broker File\u2026", "Update", "", "Show in Files", "", "Move to Trash\u2026"}));
    menuItem(*menu, "Import Broker File\u2026")->trigger();
    // Importing from a row's menu also selects its account, even though another item was selected
    // before.
    EXPECT_EQ(m.selection(), kit::SidebarItem::live("paper"));
    EXPECT_EQ(chooser, 1);

    // Cancelled, the account stays; confirmed, its folder goes through the project's Trash.
    menu = nav.contextMenu(nav.row("live:paper"));
    menuItem(*menu, "Move to Trash\u2026")->trigger();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_TRUE(there(account));
    agree = true;
    // The menu is built again for the row as it is now, rather than reusing the one from the
    // cancelled attempt.
    menu = nav.contextMenu(nav.row("live:paper"));
    menuItem(*menu, "Move to Trash\u2026")->trigger();
    EXPECT_FALSE(there(account));
    EXPECT_TRUE(m.live().liveAccounts().empty());
    EXPECT_TRUE(spinUntil([&] { return nav.row("live:paper") == nullptr; }));
}

// Takes the sheet through an unknown ticker, a known one, a confirmed add and a cancelled one. The
// ticker field and its state are always looked up by ZZQX, the name in the example, whatever text
// is typed into the field.
TEST_F(ScriptActionsView, TheFitSheetChecksTypedTickersAndWritesTheChoices) {
    kit::ProjectModel& m = openSample(freshFolder());
    QWidget window;
    window.resize(800, 600);
    window.show();
    // Ties the sheet to the model's fit: it appears on this window when an example needs choices
    // and goes away when the fit ends. It has to be in place before the example is added.
    app::ExampleFitSheet::follow(m.scriptActions(), &window);

    auto adding = m.scriptActions().addFittedExample(missingNames());
    ASSERT_TRUE(spinUntil([&] { return adding.isFinished(); }, 60000));
    // The future finishes as soon as the question is known, not when the script is added. From
    // here the sheet carries the add on.
    ASSERT_TRUE(adding.result().asking());
    app::ExampleFitSheet* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = app::ExampleFitSheet::shown(&window)) && sheet->isVisible(); }));
    EXPECT_EQ(sheet->windowTitle(), QString("Fit \u201cFitted rotation\u201d to Your Data"));

    // The index row offers the data's indexes, a divider and every stock and ETF.
    QComboBox* picker = sheet->indexPicker("NOPE100");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->itemText(0), "SYN500");
    EXPECT_EQ(picker->itemText(picker->count() - 1), "Every Stock and ETF");
    // Qt marks a combo box's divider by setting this role to "separator". It counts as an item, so
    // with "Every Stock and ETF" last it sits at count - 2.
    EXPECT_TRUE(picker->itemData(picker->count() - 2, Qt::AccessibleDescriptionRole).toString() == "separator");

    // The proposal is looked up at once; whatever it is, typing starts over.
    QLineEdit* field = sheet->tickerField("ZZQX");
    ASSERT_NE(field, nullptr);
    // Waits for the sheet's own first look-up, so that it can't be counted among those the typing
    // causes.
    ASSERT_TRUE(spinUntil([&] { return sheet->tickerState("ZZQX") != "checking"; }, 30000));
    // A short pause after typing before a look-up is sent. It keeps the test quick and is still
    // meant to be longer than the gaps between the simulated keys.
    sheet->lookUpDelay = 150;
    const int sent = sheet->lookUpsSent();
    field->setFocus();
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, "zzqx");
    // The state changes with the first edit, before any look-up is sent, so an older answer can't
    // leave the Add button enabled for new text.
    EXPECT_EQ(sheet->tickerState("ZZQX"), "checking");
    EXPECT_FALSE(sheet->addButton()->isEnabled());
    ASSERT_TRUE(spinUntil([&] { return sheet->tickerState("ZZQX") != "checking"; }, 30000));
    EXPECT_EQ(sheet->tickerState("ZZQX"), "missing");
    // One Backspace and four letters make five edits, yet the count rises by one only.
    EXPECT_EQ(sheet->lookUpsSent(), sent + 1) << "one look-up for the text standing after the last keystroke";
    QTest::keyClick(field, Qt::Key_Return);  // not confirmed: nothing happens
    spinUntil([] { return false; }, 50);
    EXPECT_TRUE(sheet->isVisible());

    field->selectAll();
    QTest::keyClicks(field, "synspy");
    ASSERT_TRUE(spinUntil([&] { return sheet->tickerState("ZZQX") == "found"; }, 30000));
    // The same field now holds a ticker the data knows, so the button is enabled and Return adds
    // the script, where it did nothing a moment ago.
    EXPECT_TRUE(sheet->addButton()->isEnabled());
    picker->setCurrentIndex(picker->count() - 1);  // every stock and ETF
    const auto before = m.scripts().size();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return m.scripts().size() == before + 1; }));
    EXPECT_EQ(m.scriptActions().exampleFit(), nullptr);
    EXPECT_TRUE(spinUntil([&] { return app::ExampleFitSheet::shown(&window) == nullptr; }));
    const std::string text = disk(m.folder() / "Fitted.qlm");
    // The index choice replaces the whole members(...) expression with `all`, and the spacing
    // around it stays as it was in the example.
    EXPECT_NE(text.find("universe   all\n"), std::string::npos) << text;
    // Typed in lower case, the ticker is written in the data's upper case, and in both places
    // where ZZQX stood.
    EXPECT_NE(text.find("close(\"SYNSPY\") > sma(close(\"SYNSPY\"), 50)"), std::string::npos) << text;
    EXPECT_EQ(m.selection(), kit::SidebarItem::script("Fitted.qlm"));

    // Escape cancels: nothing is added.
    adding = m.scriptActions().addFittedExample(missingNames());
    ASSERT_TRUE(spinUntil([&] { return adding.isFinished(); }, 60000));
    ASSERT_TRUE(spinUntil([&] { return (sheet = app::ExampleFitSheet::shown(&window)) && sheet->isVisible(); }));
    QTest::keyClick(sheet, Qt::Key_Escape);
    EXPECT_EQ(m.scriptActions().exampleFit(), nullptr);
    spinUntil([] { return false; }, 50);
    EXPECT_EQ(m.scripts().size(), before + 1);
    // Fitted.qlm exists already from the first add, so a script added in spite of Escape could
    // turn up under a numbered name.
    EXPECT_FALSE(there(m.folder() / "Fitted 2.qlm"));
}

// Makes the write fail by moving the project folder aside for the length of one click, then tries
// again with the folder back.
TEST_F(ScriptActionsView, AFailedAddStaysInTheSheetWithItsMessage) {
    kit::ProjectModel& m = openSample(freshFolder());
    QWidget window;
    window.resize(800, 600);
    window.show();
    app::ExampleFitSheet::follow(m.scriptActions(), &window);
    auto adding = m.scriptActions().addFittedExample(missingNames());
    ASSERT_TRUE(spinUntil([&] { return adding.isFinished(); }, 60000));
    app::ExampleFitSheet* sheet = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (sheet = app::ExampleFitSheet::shown(&window)) && sheet->isVisible(); }));
    // The project folder is gone for a moment: the script can't be written.
    const fs::path away = m.folder().string() + " away";
    fs::rename(m.folder(), away);
    sheet->addAsWrittenButton()->click();
    // Put back before the first check, so that a failing check can't leave the project without its
    // folder.
    fs::rename(away, m.folder());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->failureCallout()->isVisible());
    // The fit has to be there still, carrying its failure. Both are asserted here because the
    // lines below dereference them.
    ASSERT_TRUE(m.scriptActions().exampleFit() && m.scriptActions().exampleFit()->failure);
    EXPECT_FALSE(m.scriptActions().exampleFit()->failure->isEmpty());
    auto* message = qobject_cast<QLabel*>(sheet->failureCallout()->content());
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->text(), *m.scriptActions().exampleFit()->failure);
    // The choices stay; a second try, with the folder back, adds it and closes the sheet.
    sheet->addAsWrittenButton()->click();
    EXPECT_TRUE(spinUntil([&] { return app::ExampleFitSheet::shown(&window) == nullptr; }));
    // "As written" skips the choices: the file equals the example's source, with NOPE100 and ZZQX
    // still in it.
    EXPECT_EQ(core::readFile(m.folder() / "Fitted.qlm"), missingNames().source.toStdString());
}

TEST_F(ScriptActionsView, TheExampleMenuListsLooseExamplesThenFolders) {
    auto examples = kit::ExampleScript::load(exampleScripts());
    ASSERT_GE(examples.size(), 2u);
    QMenu menu;
    std::vector<QString> chosen;
    // The menu hands the chosen example to this function, and the test only notes its name, so no
    // project is needed.
    app::ExampleMenu::fill(menu, examples, [&](const kit::ExampleScript& e) { chosen.push_back(e.name); });
    const auto items = menu.actions();
    // Becomes the number of items before the first divider. If it reaches the end of the list,
    // there was no divider at all.
    int loose = 0;
    while (loose < items.size() && !items[loose]->isSeparator()) ++loose;
    ASSERT_LT(loose, items.size()) << "a divider before the folders";
    ASSERT_NE(items.back()->menu(), nullptr);
    EXPECT_EQ(items.back()->text(), "Scans");
    ASSERT_FALSE(items.back()->menu()->actions().isEmpty());
    // The folder's first item is triggered before the first loose one, so chosen[0] comes from
    // "Scans" and chosen[1] from the top of the menu.
    items.back()->menu()->actions().front()->trigger();
    items.front()->trigger();
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0], "oversold_above_trend");
    // Menu items show an example's title while the function receives the example itself, so the
    // title is traced back to its name here.
    for (const auto& e : examples)
        if (e.title == items.front()->text()) { EXPECT_EQ(e.name, chosen[1]); }
}

// "Start from an Example" opens a menu: drawn in the application's style, its arrow stands a gap
// after the text's last letter and inside the button, its text clear of the left edge, and the
// button is as tall as the plain buttons beside it.
TEST_F(ScriptActionsView, AnEmptyProjectsExampleButtonDrawsItsArrowApartFromItsText) {
    const fs::path folder = freshFolder("EmptyLook");
    kit::Project::create(folder, kit::ProjectFile{});
    kit::ProjectModel& m = open(folder);
    started(m);
    test::inLightAndDark([&](bool dark) {
        // Declared before the page, so it is destroyed after it: setStyle doesn't take ownership,
        // and the widgets must not outlive their style.
        app::DesignStyle style(QStyleFactory::create("Fusion"));
        app::NoScriptsPage page(m, kit::ExampleScript::load(exampleScripts()), [] {});
        // In Qt a style set on a widget doesn't pass to its children, so each one is given it in
        // turn.
        for (QWidget* w : page.findChildren<QWidget*>()) w->setStyle(&style);
        page.setStyle(&style);
        page.resize(700, 400);
        page.show();
        QAbstractButton* button = page.exampleButton();
        QApplication::processEvents();
        EXPECT_EQ(button->height(), page.newScriptButton()->height()) << (dark ? "dark" : "light");
        const QImage image = button->grab().toImage();
        const QColor ground = button->palette().color(QPalette::Button);
        std::vector<std::pair<int, int>> runs;  // inked column runs, left to right
        for (int x = 0; x < image.width(); ++x) {
            bool ink = false;
            // A column has ink when any of its pixels differs from the button's ground by more
            // than 70 in lightness, on a scale of 0 to 255. The top and bottom 4 rows are left
            // out, since the button's border would otherwise put ink in every column.
            for (int y = 4; y < image.height() - 4; ++y)
                ink = ink || std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 70;
            if (!ink) continue;
            // Extends the last run when this column follows directly on it. Ink in columns 10, 11,
            // 12 and 20 gives the runs (10, 12) and (20, 20).
            if (!runs.empty() && runs.back().second == x - 1) runs.back().second = x;
            else runs.push_back({x, x});
        }
        ASSERT_GE(runs.size(), 2u) << (dark ? "dark" : "light");
        const auto arrow = runs.back();
        // Read from the right, the last run is the arrow and the one before it is the text's last
        // letter.
        const auto letter = runs[runs.size() - 2];
        // A difference of 4 leaves three clear columns between them: a letter ending at 80 and an
        // arrow starting at 84 have 81 to 83 free.
        EXPECT_GE(arrow.first - letter.second, 4) << "the arrow touches the text, " << (dark ? "dark" : "light");
        // In an image 150 wide the arrow may reach column 146, which leaves the last three columns
        // clear.
        EXPECT_LE(arrow.second, image.width() - 4) << (dark ? "dark" : "light");
        EXPECT_GE(runs.front().first, 4) << "the text touches the button's edge, " << (dark ? "dark" : "light");
    });
}

// Runs on a project without scripts and uses each of the page's three buttons, ending with one
// script from an example and one from the template.
TEST_F(ScriptActionsView, AnEmptyProjectsPageStartsAScriptFromTheTemplateOrAnExample) {
    const fs::path folder = freshFolder("Empty");
    kit::Project::create(folder, kit::ProjectFile{});
    kit::ProjectModel& m = open(folder);
    started(m);
    ASSERT_TRUE(m.scripts().empty());
    int helpOpened = 0;
    app::NoScriptsPage page(m, kit::ExampleScript::load(exampleScripts()), [&] { ++helpOpened; });
    page.resize(700, 400);
    page.show();
    EXPECT_EQ(page.title(), "No Scripts Yet");
    EXPECT_EQ(page.description(), "A script is a strategy in Quillmar\u2019s language. Start from a template, "
                                  "or from one of the examples in Help.");
    // The three actions in their order, each reachable.
    const auto row = std::vector<QWidget*>{page.newScriptButton(), page.exampleButton(), page.helpButton()};
    // Each button must end before the next begins, which checks the order and also that none
    // overlap.
    for (size_t i = 1; i < row.size(); ++i) EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left());
    for (auto* w : row) EXPECT_TRUE(w->isVisible() && w->isEnabled());
    EXPECT_EQ(page.exampleButton()->text(), "Start from an Example");
    page.helpButton()->click();
    EXPECT_EQ(helpOpened, 1);
    // The example menu lists the examples; choosing one adds it (the empty project has no data
    // open, so it is added as written).
    QAction* rsi2 = nullptr;
    // The menu shows titles only, so the wanted item is found by matching its title to the example
    // whose name is rsi2_pullback.
    for (QAction* a : page.exampleMenu()->actions())
        for (const auto& e : kit::ExampleScript::load(exampleScripts()))
            if (a->text() == e.title && e.name == "rsi2_pullback") rsi2 = a;
    ASSERT_NE(rsi2, nullptr);
    rsi2->trigger();
    ASSERT_TRUE(spinUntil([&] { return !m.scripts().empty(); }));
    EXPECT_EQ(m.scripts().front().relativePath, "rsi2_pullback.qlm");
    // Compared with the example's own file, as nothing in the text may change when it is added
    // without fitting.
    EXPECT_EQ(disk(m.scripts().front().url), disk(exampleScripts() / "rsi2_pullback.qlm"));
    // New Script adds the template.
    page.newScriptButton()->click();
    ASSERT_EQ(m.scripts().size(), 2u);
    // Searched for rather than read from a fixed place, so the check doesn't depend on how the
    // list is sorted.
    EXPECT_TRUE(std::any_of(m.scripts().begin(), m.scripts().end(),
                            [](const kit::ScriptFile& s) { return s.relativePath == "untitled.qlm"; }));
}

}  // namespace
