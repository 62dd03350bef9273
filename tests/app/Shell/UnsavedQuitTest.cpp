// Quitting and closing with typed text that can't be written: one more try, a question naming the
// file and why, a copy kept in the home folder, saving elsewhere, and the copy offered back the
// next time the project opens. A termination signal quits in order without asking. The project
// folder is made unwritable with the file system's immutable flag, as a read-only disk would be.
#include <signal.h>

#include <QTest>

#include "ShellFixture.h"
#include "app/App/QuitSignals.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "core/io/Files.h"
#include "kit/Model/ProjectJobs.h"
#include "kit/Model/ScriptRecovery.h"
#include "kit/Model/ProjectRunning.h"
#include "support/ImmutableFolder.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

class UnsavedQuit : public test::ShellTest {
protected:
    // Types at the start of the shown script's text, as keys would.
    static void typeInEditor(ProjectWindow* w, const QString& text) {
        auto* editor = qobject_cast<EditorPane*>(w->view()->pane()->source());
        ASSERT_NE(editor, nullptr);
        QTextCursor top = editor->textView()->textCursor();
        top.movePosition(QTextCursor::Start);
        editor->textView()->setTextCursor(top);
        editor->textView()->setFocus();
        QTest::keyClicks(editor->textView(), text);
    }
    static std::string shownText(ProjectWindow* w) {
        auto* editor = qobject_cast<EditorPane*>(w->view()->pane()->source());
        return editor ? editor->textView()->toPlainText().toStdString() : std::string();
    }
};

TEST_F(UnsavedQuit, QuittingWithTextThatCantBeWrittenAsksKeepsACopyAndOffersItBack) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    const std::string before = core::readFile(folder / "rsi2_pullback.qlm");

    qmtest::ImmutableFolder locked(folder);
    if (!locked.holds()) GTEST_SKIP() << "the file system can't make a folder unwritable";
    typeInEditor(w, "// typed ");
    const std::string typed = shownText(w);
    ASSERT_NE(typed, before);

    // Cancel: nothing quits, the copy is kept all the same.
    answer = 2;
    app->requestQuit();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message.toStdString(),
              "The changes to \u201crsi2_pullback.qlm\u201d couldn\u2019t be saved: Operation not permitted. Quit anyway?");
    EXPECT_EQ(asked[0].buttons, (QStringList{"Save Elsewhere\u2026", "Quit Anyway", "Cancel"}));
    const fs::path copy = kit::ScriptRecovery::folder(home(), folder) / "rsi2_pullback.qlm";
    EXPECT_NE(asked[0].informative.toStdString().find(copy.string()), std::string::npos);
    EXPECT_EQ(core::readFile(copy), typed);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(app->isQuitting());

    // Save Elsewhere writes the text where the user chose, then the quit goes on.
    const fs::path elsewhere = scratch / "elsewhere.qlm";
    QuillmarApp::saveElsewhereHook() = [&](QWidget*, const QString&) { return QString::fromStdString(elsewhere.string()); };
    answer = 0;
    app->requestQuit();
    QuillmarApp::saveElsewhereHook() = nullptr;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(core::readFile(elsewhere), typed);
    ASSERT_TRUE(test::spinUntil([&] { return quits == 1; }, 10000));
    EXPECT_EQ(core::readFile(folder / "rsi2_pullback.qlm"), before);

    // The next time the project opens, the copy is offered; restored, it is shown and saved.
    locked.release();
    app.reset();
    SetUp();
    asked.clear();  // only the questions of the application started again
    answer = 0;  // Restore
    ProjectWindow* again = openStarted(folder);
    ASSERT_NE(again, nullptr);
    ASSERT_TRUE(test::spinUntil([&] { return !asked.empty(); }, 10000));
    EXPECT_EQ(asked.back().message.toStdString(),
              "Changes to \u201crsi2_pullback.qlm\u201d weren\u2019t saved when the project was last closed.");
    EXPECT_EQ(asked.back().buttons, (QStringList{"Restore", "Discard"}));
    ASSERT_TRUE(test::spinUntil([&] { return core::readFile(folder / "rsi2_pullback.qlm") == typed; }, 10000));
    EXPECT_EQ(shownText(again), typed);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(UnsavedQuit, ClosingTheWindowAsksTooAndCancelKeepsIt) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    model(w).setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    qmtest::ImmutableFolder locked(folder);
    if (!locked.holds()) GTEST_SKIP() << "the file system can't make a folder unwritable";
    typeInEditor(w, "// typed ");
    answer = 2;  // Cancel
    EXPECT_FALSE(w->close());
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].buttons[1], QStringLiteral("Close Anyway"));
    EXPECT_TRUE(w->isVisible());
    // Once the folder takes writes again, closing writes the text and asks nothing.
    locked.release();
    const std::string typed = shownText(w);
    EXPECT_TRUE(w->close());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(core::readFile(folder / "rsi2_pullback.qlm"), typed);
}

TEST_F(UnsavedQuit, ATerminationSignalQuitsInOrderSavingWhatItCanAndKeepingTheRest) {
    const fs::path folder = sample();
    ProjectWindow* w = openStarted(folder);
    ASSERT_NE(w, nullptr);
    kit::ProjectModel& m = model(w);
    m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
    const std::string before = core::readFile(folder / "rsi2_pullback.qlm");
    // Text typed a moment ago, not yet written by the autosave.
    typeInEditor(w, "// just typed ");
    const std::string typed = shownText(w);
    ASSERT_FALSE(m.unsaved().unsavedText().empty());
    // A job going: it is stopped and its unfinished folder removed.
    m.running().runCurrent(*m.selectedScript(), m.file().run);
    ASSERT_TRUE(m.jobs().activeRun());
    const fs::path jobFolder = m.jobs().activeRun()->folder;

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::received, app.get(), [this](int s) { app->quitForSignal(s); });
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(test::spinUntil([&] { return quits == 1; }, 10000));
    EXPECT_TRUE(asked.empty()) << "a signal asks nothing";
    EXPECT_EQ(core::readFile(folder / "rsi2_pullback.qlm"), typed);
    EXPECT_NE(typed, before);
    // The job was stopped, or had finished: no unfinished folder is left.
    EXPECT_TRUE(!fs::exists(jobFolder) || fs::exists(jobFolder / "manifest.json"));
}

}  // namespace
