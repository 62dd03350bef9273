// Faults met with keys and clicks: text typed in a project folder that can't be written, then
// Ctrl+Q; text typed a moment before a SIGTERM; an engine killed three times, then Restart.
#include <signal.h>

#include "app/App/QuitSignals.h"
#include "app/Editor/ScriptTextView.h"
#include "core/io/Files.h"
#include "kit/Editor/ScriptEditor.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectData.h"
#include "kit/Model/ScriptRecovery.h"
#include "support/ImmutableFolder.h"
#include "kit/Model/ProjectStartup.h"

namespace qm::drive {
namespace {

namespace fs = std::filesystem;

// Both typing tests edit with typeIntoScript, take the editor's text with shownText before
// quitting, and compare it afterwards with a file on disk.
class Robustness : public DriveTest {
protected:
    // Clicks into the shown script's text and types at its start.
    void typeIntoScript(const QString& text) {
        ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
        ASSERT_TRUE(waitUntil([&] { return project().selectedScript() && project().selectedScript()->name() == "rsi2_pullback"; },
                              10000));
        auto* view = waitShown<app::ScriptTextView>(10000);
        ASSERT_NE(view, nullptr);
        clickAt(view->viewport()->mapToGlobal(QPoint(view->viewport()->width() / 2, view->viewport()->height() / 2)));
        ASSERT_TRUE(waitUntil([view] { return view->hasFocus(); }, 5000));
        press("Ctrl+Home");
        type(text);
        // Returning as soon as the edit counts as unsaved lets the caller quit while the text may
        // still be only in memory.
        ASSERT_TRUE(waitUntil([&] { return !project().unsaved().unsavedText().empty(); }, 5000));
    }
    // Gives an empty string when no script view shows.
    std::string shownText() {
        auto* view = shown<app::ScriptTextView>();
        return view ? view->toPlainText().toStdString() : std::string();
    }
};

TEST_F(Robustness, TextTypedInAFolderThatCantBeWrittenIsAskedAboutAtCtrlQAndKept) {
    const fs::path folder = sample();
    ASSERT_TRUE(onScreen(folder));
    // Locked only once the window has the project open, so the fault meets the typed text and not
    // the opening.
    qmtest::ImmutableFolder locked(folder);
    // Without a real lock the save could succeed and Ctrl+Q would have nothing to ask.
    if (!locked.holds()) GTEST_SKIP() << "the file system can't make a folder unwritable";
    typeIntoScript(QStringLiteral("// typed "));
    const std::string typed = shownText();
    // Set before the key press, because the question comes up while the quit is under way.
    answer = 1;  // Quit Anyway
    press("Ctrl+Q");
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 15000));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].message.toStdString(),
              "The changes to \u201crsi2_pullback.qlm\u201d couldn\u2019t be saved: Operation not permitted. Quit anyway?");
    // The project folder can't take the text, so the whole script, typed words included, is
    // expected in the recovery folder worked out from the home and project folders.
    EXPECT_EQ(core::readFile(kit::ScriptRecovery::folder(home(), folder) / "rsi2_pullback.qlm"), typed);
}

TEST_F(Robustness, ASigtermSavesWhatWasJustTypedAndQuits) {
    const fs::path folder = sample();
    ASSERT_TRUE(onScreen(folder));
    // Has to be in place before the kill: the signal goes to this very process, and SIGTERM's
    // default action would end the test run.
    app::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &app::QuitSignals::received, app.get(), [this](int s) { app->quitForSignal(s); });
    typeIntoScript(QStringLiteral("// typed just now "));
    const std::string typed = shownText();
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(waitUntil([&] { return quits == 1; }, 15000));
    EXPECT_TRUE(asked.empty());
    // Here the folder is writable, so the text must be in the script's own file, with no question
    // asked.
    EXPECT_EQ(core::readFile(folder / "rsi2_pullback.qlm"), typed);
}

TEST_F(Robustness, AfterThreeEngineKillsRestartBringsTheEngineBack) {
    ASSERT_TRUE(sampleOnScreen());
    kit::EngineClient& engine = project().engine();
    for (int i = 0; i < kit::EngineClient::maxConsecutiveCrashes; ++i) {
        // A long job keeps the engine busy, so the kill lands in the middle of work. The process
        // id is read afresh on each pass, since a restarted engine is a new process.
        auto sleep = engine.debugSleep(30000);
        ASSERT_TRUE(waitUntil([&] { return engine.currentJob() == QStringLiteral("debug.sleep"); }));
        ::kill(static_cast<pid_t>(*engine.processIdentifier()), SIGKILL);
        // The job's future ends once the client has dealt with the loss, so the next pass doesn't
        // start against the dead engine.
        ASSERT_TRUE(waitUntil([&] { return sleep.isFinished(); }));
    }
    ASSERT_TRUE(waitUntil([&] { return project().startup().engineStatus().state == kit::EngineStatus::State::failed; }, 10000));
    ASSERT_TRUE(waitFor(QStringLiteral("The engine stopped"), QAccessible::NoRole, window, 10000));
    ASSERT_TRUE(click(QStringLiteral("Restart"), QAccessible::Button, window));
    ASSERT_TRUE(waitUntil([&] { return project().startup().engineStatus().state == kit::EngineStatus::State::ready; }, 60000));
    // A successful restart clears the count, so earlier kills don't weigh on the new engine.
    EXPECT_EQ(engine.consecutiveCrashes(), 0);
    EXPECT_TRUE(waitUntil([&] { return project().projectData().openData().has_value(); }, 60000));
}

}  // namespace
}  // namespace qm::drive
