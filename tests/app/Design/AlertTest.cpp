// The application's alerts say their words once: the title bar names the application (no title of
// the box's own), the question or failure is the box's text, the note or reason sits under it, and
// no label of the box repeats another.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/App/QuillmarApp.h"
#include "app/Design/Alert.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptMenu.h"
#include "app/Editor/ScriptPrompt.h"
#include "app/History/HistoryPane.h"
#include "app/Live/LiveMenu.h"
#include "app/Search/SearchRow.h"

using namespace qm;

// Runs one table of cases through the same checks: each case builds its box, shows it, and has
// both the box's properties and the labels it displays compared with the expected words. Checking
// the two separately matters, because a box can hold the right text and still draw it twice.
TEST(Alert, EachSaysItsWordsOnceUnderTheApplicationsName) {
    kit::LiveAccountEntry account;
    account.url = "/p/live/ma-trend-live";
    account.name = "MA trend, IBKR";
    struct Case {
        const char* name;
        // A factory rather than a finished box, so a box comes into being only when its turn comes
        // and is destroyed at the end of its own pass.
        std::function<std::unique_ptr<QMessageBox>()> make;
        // An empty informative means the box carries no note, which lowers the number of labels
        // expected from two to one.
        QString text, informative;
    };
    const QString deleteRuns = QStringLiteral("Delete Run 3 of ma_trend?");
    const QString runsNote = QStringLiteral("Its folder moves to the Trash. It still counts as a try of its script.");
    const QString cantRename = QStringLiteral("Can\u2019t Rename \u201ctrend\u201d");
    const QString renameReason = QStringLiteral("\u201cscan\u201d is one of the language\u2019s own words.");
    // The question expected below quotes the last field, the plain name, and nothing of the
    // folder's path.
    const kit::SearchEntry search{"/p/searches/20240105-101500-rsi2_pullback-0001", std::nullopt, "rsi2_pullback"};
    // The script prompts stand on a window of their own.
    QWidget window;
    // Declared ahead of the loop, the window outlives the boxes given it as parent; each of them
    // is deleted by its own pointer first.
    window.resize(600, 400);
    window.show();
    const QString taken = QStringLiteral("A script named \u201cma_trend\u201d already exists here. Choose another name.");
    // The lambdas capture by reference, so the strings, the account and the window above must live
    // as long as this table. Where the expected words come from the application's own constants or
    // confirmTitle, the case checks where they are placed, not how they are worded.
    const Case cases[] = {
        {"runs' deletion", [&] { return app::HistoryPane::deletionQuestion({deleteRuns.toStdString(), runsNote.toStdString()}, nullptr); },
         deleteRuns, runsNote},
        {"live account's Move to Trash", [&] { return app::LiveMenu::question(account, nullptr); },
         app::LiveMenu::confirmTitle(account), QString::fromUtf8(app::LiveMenu::confirmNote)},
        {"editor's refused rename",
         [&] { return std::unique_ptr<QMessageBox>(app::EditorPane::renameAlert(nullptr, cantRename, renameReason)); }, cantRename,
         renameReason},
        {"search's deletion", [&] { return std::unique_ptr<QMessageBox>(app::SearchMenu::confirmation(nullptr, search)); },
         QStringLiteral("Delete the search of \u201crsi2_pullback\u201d?"),
         QStringLiteral("Its folder moves to the Trash. Its trials still count as tries of this script.")},
        {"script's Move to Trash",
         [&] {
             // The cast narrows what the prompt returns to the message box the checks need, and
             // the unique_ptr then owns it. The callback is empty, so this case moves no script.
             return std::unique_ptr<QMessageBox>(qobject_cast<QMessageBox*>(
                 app::ScriptPrompt::trash(&window, QStringLiteral("rsi2_pullback"), app::ScriptMenu::trashNote, [] {})));
         },
         QStringLiteral("Move \u201crsi2_pullback\u201d to the Trash?"), app::ScriptMenu::trashNote},
        {"script's refused rename",
         [&] { return std::unique_ptr<QMessageBox>(qobject_cast<QMessageBox*>(app::ScriptPrompt::showError(&window, taken))); },
         taken, QString()},
        {"application's question",
         [&] {
             return app::Alert::question(QStringLiteral("Close Sample while a job is running?"),
                                         QStringLiteral("rsi2_pullback\u2019s search is running. Closing the window stops it."),
                                         {QStringLiteral("Stop and Close"), QStringLiteral("Cancel")}, nullptr);
         },
         QStringLiteral("Close Sample while a job is running?"),
         QStringLiteral("rsi2_pullback\u2019s search is running. Closing the window stops it.")},
        {"failure", [&] { return app::Alert::warning(QStringLiteral("\u201cMA trend\u201d wasn\u2019t moved to the Trash."),
                                                       QStringLiteral("The Trash is full."), nullptr); },
         QStringLiteral("\u201cMA trend\u201d wasn\u2019t moved to the Trash."), QStringLiteral("The Trash is full.")},
    };
    for (const Case& c : cases) {
        auto box = c.make();
        box->show();
        // The label check below relies on isVisible, which is true only once the box is shown. A
        // failure here ends the whole test, leaving the later cases unrun.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get())) << c.name;
        // No title of its own: the window system shows the application's name there.
        EXPECT_EQ(box->windowTitle(), QString()) << c.name;
        EXPECT_EQ(box->text(), c.text) << c.name;
        EXPECT_EQ(box->informativeText(), c.informative) << c.name;
        // What the box draws: each text once, on a label the user can see.
        QStringList shown;
        // The search goes through all descendants, so labels the message box makes for itself are
        // found too; those without text, such as one holding only an icon, are passed over.
        for (QLabel* label : box->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
        // The count matches whole strings: a label that merely contains the text among other words
        // doesn't add to it.
        EXPECT_EQ(shown.count(c.text), 1) << c.name << ": " << shown.join(" | ").toStdString();
        // Skipped for an empty note, since empty labels never enter the list and the count would
        // be 0.
        if (!c.informative.isEmpty())
            EXPECT_EQ(shown.count(c.informative), 1) << c.name << ": " << shown.join(" | ").toStdString();
        // The total catches a label with other words, which the counts above would miss: the
        // refused script rename must show exactly 1 text, the runs' deletion 2.
        EXPECT_EQ(shown.size(), c.informative.isEmpty() ? 1 : 2) << c.name << ": " << shown.join(" | ").toStdString();
        box->hide();
    }
}

// Moving a live account to the Trash asks as moving runs does: Return and Escape answer Cancel.
TEST(Alert, TheLiveAccountsQuestionCancelsOnReturn) {
    kit::LiveAccountEntry account;
    account.url = "/p/live/a";
    account.name = "Alpha";
    // Filled in by question through its last argument, so the test can tell the destructive button
    // from the other one.
    QPushButton* move = nullptr;
    auto box = app::LiveMenu::question(account, nullptr, &move);
    box->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->text(), "Move to Trash");
    QTest::keyClick(box.get(), Qt::Key_Return);
    // clickedButton is null until a button has been activated, so this shows that Return did
    // answer the box.
    ASSERT_NE(box->clickedButton(), nullptr);
    EXPECT_NE(box->clickedButton(), move);
    // The role is checked as well, so the answer must be a refusal and not just some button other
    // than the move.
    EXPECT_EQ(box->buttonRole(box->clickedButton()), QMessageBox::RejectRole);
}

// The application's questions answer the place of the button chosen among those asked for, by a
// click or by Escape (the last "Cancel"); Return takes the first.
TEST(Alert, TheApplicationsQuestionAnswersThePlaceOfTheButtonChosen) {
    // The order counts: a button's index here is the answer expected for it, so Cancel gives 2.
    const QStringList buttons = {QStringLiteral("Save Elsewhere\u2026"), QStringLiteral("Quit Anyway"), QStringLiteral("Cancel")};
    struct Case {
        QString press;  // a button's text, or a key
        int answer;
    };
    const Case cases[] = {{buttons[0], 0}, {buttons[1], 1}, {buttons[2], 2}, {QStringLiteral("Escape"), 2}, {QStringLiteral("Return"), 0}};
    // Cleared because the cases below wait for a real modal box, and a hook set earlier would
    // otherwise stay in place.
    app::QuillmarApp::askHook() = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press.toStdString());
        QString title;
        // ask doesn't return until the box is answered, so the answer has to come from a timer
        // that fires while the box's own event loop runs.
        QTimer answerer;
        answerer.setInterval(20);
        QObject::connect(&answerer, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // The box may not be up at the first tick; the timer then simply tries again 20 ms
            // later.
            if (!box || !box->isVisible()) return;
            // Stopped before the press, so one box gets one answer.
            answerer.stop();
            title = box->windowTitle() + QStringLiteral("|") + box->text();
            if (c.press == QStringLiteral("Escape")) QTest::keyClick(box, Qt::Key_Escape);
            else if (c.press == QStringLiteral("Return")) QTest::keyClick(box, Qt::Key_Return);
            else
                for (QAbstractButton* b : box->buttons())
                    if (b->text() == c.press) b->click();
        });
        answerer.start();
        EXPECT_EQ(app::QuillmarApp::ask(nullptr, QStringLiteral("Quit with unsaved changes?"), QStringLiteral("One script can\u2019t be saved."),
                                        buttons),
                  c.answer);
        // Nothing before the bar means that the window title was empty.
        EXPECT_EQ(title, QStringLiteral("|Quit with unsaved changes?"));
    }
}
