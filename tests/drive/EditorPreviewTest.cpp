// An edit typed into a script the project previews: once the preview is done it is the run shown
// beside the text, with its headline titled "Preview" in the editor's status bar and each line's
// result level with it; kept, the headline names the run by its number.
#include "app/Editor/EditorBars.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/LineResultsView.h"
#include "app/Editor/ScriptTextView.h"
#include "drive/DriveFixture.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Run/PreviewState.h"

namespace qm::drive {
namespace {

using EditorPreview = DriveTest;

TEST_F(EditorPreview, AFinishedPreviewIsShownBesideTheScriptAndKeptItIsNamedByItsNumber) {
    ASSERT_TRUE(sampleOnScreen());
    app::EditorPane* editor = openScriptEditor(QStringLiteral("rsi2_pullback"));
    ASSERT_NE(editor, nullptr) << "the script's editor never showed checked";
    ASSERT_FALSE(editor->headline().has_value()) << "the script has no run yet";
    clickAt(editor->textView()->viewport()->mapToGlobal(QPoint(60, 10)));
    press("Ctrl+Home");
    type(QStringLiteral("// mine\n"));

    const kit::PreviewState& previews = project().previews();
    ASSERT_TRUE(waitUntil([&] { return previews.latest() && previews.latest()->entry && !previews.latest()->running; },
                          300000))
        << "no preview was made of the edit";
    ASSERT_TRUE(project().selectedRun() && project().selectedRun()->id() == previews.latest()->entry->id())
        << "the window does not show the preview";
    EXPECT_TRUE(waitUntil([&] { return editor->headline().has_value(); }, 20000))
        << "the status bar has no headline for the preview";
    if (auto h = editor->headline()) {
        EXPECT_EQ(h->title.toStdString(), "Preview");
    }
    EXPECT_TRUE(waitUntil([&] { return editor->lineResults()->column().run() != nullptr; }, 20000))
        << "the lines show nothing of the preview";
    // The universe line (line 7 after the typed one) shows what it did.
    EXPECT_TRUE(waitUntil([&] { return editor->lineResults()->rowWidget(7) != nullptr; }, 20000))
        << "the universe line shows nothing of the preview";

    ASSERT_TRUE(click(QStringLiteral("Keep"), QAccessible::Button, window));
    EXPECT_TRUE(waitUntil([&] { return editor->headline() && editor->headline()->title.startsWith(QStringLiteral("Run ")); },
                          20000))
        << "kept, the headline reads " << (editor->headline() ? editor->headline()->title.toStdString() : "nothing");
}

}  // namespace
}  // namespace qm::drive
