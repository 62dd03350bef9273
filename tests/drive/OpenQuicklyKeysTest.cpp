// Open Quickly worked from the keyboard while writing a script: what is chosen there takes the
// keys as the editor had them. Another script, or a run of the one edited, comes up in its
// editor with the keys in its text, so typing goes on there rather than into the navigator's tabs.
#include <QApplication>

#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "drive/DriveFixture.h"

namespace qm::drive {
namespace {

class OpenQuicklyKeys : public DriveTest {
protected:
    // The script whose editor holds the keys, or nothing when they are elsewhere.
    std::string scriptWithKeys() {
        auto* pane = focusedIn<app::EditorPane>();
        if (!pane || !focusedIn<app::ScriptTextView>()) return {};
        return pane->script().relativePath;
    }
    static std::string keysAt() {
        QWidget* f = QApplication::focusWidget();
        if (!f) return "nothing";
        std::string out = f->metaObject()->className();
        if (!f->accessibleName().isEmpty()) out += " \u201c" + f->accessibleName().toStdString() + "\u201d";
        return out;
    }
};

TEST_F(OpenQuicklyKeys, WhatIsChosenFromTheEditorTakesTheKeysInItsEditor) {
    ASSERT_TRUE(sampleWithRun());
    kit::ProjectModel& m = project();
    const std::string run = m.selection()->payload;
    const std::string number = std::to_string(m.runNumber(*m.selectedRun()));

    struct Case {
        QString typed;
        std::string script;  // whose editor then holds the keys
        kit::SidebarItem::Case shown;
    };
    const std::vector<Case> cases = {
        {QStringLiteral("ma_trend"), "ma_trend.qlm", kit::SidebarItem::Case::script},
        {QStringLiteral("momentum"), "momentum_rotation.qlm", kit::SidebarItem::Case::script},
        {QString::fromStdString("Run " + number), "rsi2_pullback.qlm", kit::SidebarItem::Case::run},
    };
    for (const Case& c : cases) {
        auto* editor = waitShown<app::ScriptTextView>();
        ASSERT_NE(editor, nullptr);
        clickAt(editor->viewport()->mapToGlobal(QPoint(editor->viewport()->width() / 2, 40)));
        ASSERT_TRUE(waitUntil([&] { return !scriptWithKeys().empty(); }, 5000)) << "the editor never took the keys";

        press("Ctrl+Shift+O");
        ASSERT_TRUE(waitFor(QStringLiteral("Open Quickly"))) << "Open Quickly never showed";
        settle(300);
        type(c.typed);
        settle(300);
        press("Return");
        ASSERT_TRUE(waitUntil([&] { return m.selection() && m.selection()->kind == c.shown && window->isActiveWindow(); },
                              10000))
            << c.typed.toStdString() << " was not shown";
        if (c.shown == kit::SidebarItem::Case::run) EXPECT_EQ(m.selection()->payload, run);
        EXPECT_TRUE(waitUntil([&] { return scriptWithKeys() == c.script; }, 5000))
            << "after choosing " << c.typed.toStdString() << " the keys went to " << keysAt();
    }
    // And typing goes on in the text shown: a character typed lands in the script's editor.
    auto* pane = focusedIn<app::EditorPane>();
    ASSERT_NE(pane, nullptr);
    const QString before = pane->textView()->toPlainText();
    type(QStringLiteral("x"));
    EXPECT_TRUE(waitUntil([&] { return pane->textView()->toPlainText().size() == before.size() + 1; }, 5000));
    press("Ctrl+z");
}

}  // namespace
}  // namespace qm::drive
