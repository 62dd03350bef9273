// The editor pane as a user meets it on the sample project with the real engine: colours and line
// numbers, the typing rules, a misspelt name squiggled, listed and fixed, the status bar, the find
// bar, and a change on disk while editing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QTextBlock>
#include <QUndoStack>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Design/DesignStyle.h"
#include "app/Design/EditCommands.h"
#include "app/Editor/AssistViews.h"
#include "app/Editor/EditorBars.h"
#include "app/Editor/OverlayPanel.h"
#include "kit/Editor/EditorAssist.h"
#include "kit/Editor/QuickHelpController.h"
#include "kit/Editor/SourceText.h"
#include "kit/Model/ProjectNavigation.h"
#include "kit/Model/ProjectRuns.h"
#include "kit/Model/ProjectScriptChecks.h"
#include "kit/Model/ProjectTabs.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/EditorStyle.h"
#include "app/Editor/FindBar.h"
#include "app/Editor/LineNumberRuler.h"
#include "app/Editor/ScriptTextView.h"
#include "core/io/Files.h"
#include "kit/Design/TextMarks.h"
#include "support/DrawnLines.h"

using namespace qm;
using namespace qm::kit::testing;
using app::EditorPane;

namespace {

class EditorPaneTest : public ProjectFlowTest {
protected:
    // The model of the pane openPane made last.
    kit::ProjectModel* model = nullptr;
    std::unique_ptr<EditorPane> openPane(const std::string& name = "rsi2_pullback") {
        kit::ProjectModel& m = openSample(freshFolder());
        model = &m;
        auto pane = std::make_unique<EditorPane>(app::EditorPaneModels::of(m), script(m, name));
        pane->resize(900, 640);
        pane->show();
        EXPECT_TRUE(spinUntil([&] { return pane->editor().check().has_value(); }));
        return pane;
    }
    static void key(QWidget* w, int k, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, k, mods, text);
        QApplication::sendEvent(w, &press);
    }
    static void typeText(QWidget* w, const QString& s) {
        for (QChar c : s) key(w, 0, Qt::NoModifier, QString(c));
    }
    // The colour painted at a character of the text view.
    static QColor colorAt(app::ScriptTextView* v, qsizetype at) {
        QTextBlock b = v->document()->findBlock(int(at));
        for (const auto& r : b.layout()->formats())
            if (at - b.position() >= r.start && at - b.position() < r.start + r.length) return r.format.foreground().color();
        return {};
    }
};

TEST_F(EditorPaneTest, OpensColouredNumberedAndWithoutProblems) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    EXPECT_EQ(pane->statusBar()->summaryText(), "No problems");
    EXPECT_EQ(pane->statusBar()->cursorText(), "Ln 1, Col 1");
    EXPECT_FALSE(pane->issueList()->isVisible());
    EXPECT_FALSE(pane->diskBar()->isVisible());
    const QString text = v->text();
    const QPalette pal = v->palette();
    EXPECT_EQ(colorAt(v, text.indexOf("strategy")), app::EditorStyle::color(kit::SyntaxKind::keyword, pal));
    EXPECT_EQ(colorAt(v, text.indexOf("sma(")), app::EditorStyle::color(kit::SyntaxKind::function, pal));
    EXPECT_EQ(colorAt(v, text.indexOf("// Buys")), app::EditorStyle::color(kit::SyntaxKind::comment, pal));
    EXPECT_EQ(colorAt(v, text.indexOf("\"RSI(2)")), app::EditorStyle::color(kit::SyntaxKind::string, pal));
    // Colours are display only: nothing of them is in the text or undo.
    EXPECT_EQ(v->undoStack()->count(), 0);
    EXPECT_EQ(v->ruler()->width(), v->ruler()->requiredThickness());
    EXPECT_GT(v->ruler()->width(), 20);
}

TEST_F(EditorPaneTest, TypingRulesIndentSpacesAndReindentTheClosingBrace) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    const qsizetype end = v->text().indexOf("param      stop_pct = 8 in 4..16 step 2") + 39;
    v->select({end, 0});
    typeText(v, " if {");
    key(v, Qt::Key_Return);
    // Two spaces of the line, two more after "{".
    EXPECT_EQ(v->text().mid(v->selection().location - 6, 6), "{\n    ");
    key(v, Qt::Key_Return);
    EXPECT_EQ(v->text().mid(v->selection().location - 4, 4), "    ");
    // A typed "}" on a blank line takes its opener's indentation and flashes the opener.
    key(v, 0, Qt::NoModifier, "}");
    EXPECT_EQ(v->text().mid(v->selection().location - 4, 4), "\n  }");
    EXPECT_EQ(v->flashed().length, 1);
    EXPECT_EQ(v->text().mid(v->flashed().location, 1), "{");
    // Tab inserts spaces; with a selection over two lines it shifts them as one undo step.
    v->select({0, 0});
    key(v, Qt::Key_Tab);
    EXPECT_TRUE(v->text().startsWith("  //"));
    const QString before = v->text();
    v->select({0, v->text().indexOf("\n") + 3});
    key(v, Qt::Key_Tab);
    EXPECT_TRUE(v->text().startsWith("    //"));
    EXPECT_EQ(v->undoStack()->undoText(), "Shift Right");
    key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(v->text(), before);
    // Shift-Tab on a line without leading spaces leaves no undo step.
    v->select({v->text().indexOf("language"), 0});
    const int steps = v->undoStack()->count();
    key(v, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(v->undoStack()->count(), steps);
}

TEST_F(EditorPaneTest, AMisspeltNameIsSquiggledListedAndFixed) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    v->select({v->text().indexOf("close > trend"), 0});
    typeText(v, "clsoe + ");
    ASSERT_TRUE(spinUntil([&] { return pane->editor().errorCount() == 1; }));
    EXPECT_EQ(pane->statusBar()->summaryText(), "1 error");
    ASSERT_TRUE(pane->issueList()->isVisible());
    ASSERT_EQ(pane->issueList()->rowCount(), 1);
    EXPECT_EQ(pane->issueList()->rowText(0), "10:19 unknown name \u201Cclsoe\u201D; did you mean \u201Cclose\u201D?");
    // One error squiggle under the word, at least 4 pixels wide; a ruler mark on its line.
    const auto squiggles = v->squiggles();
    ASSERT_EQ(squiggles.size(), 1u);
    EXPECT_TRUE(squiggles[0].error);
    EXPECT_GE(squiggles[0].rect.width(), 4);
    EXPECT_EQ(v->ruler()->marks().at(9), core::Severity::error);
    // Fix, then Undo, then Fix All.
    QPushButton* fix = pane->issueList()->fixButton(0);
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->toolTip(), "Change \u201cclsoe\u201d to \u201cclose\u201d (Editor \u25B8 Fix All Issues fixes every one)");
    {
        // The message's first line stands level with the button's title ("Fix"), as drawn.
        QWidget* row = pane->issueList()->row(0);
        auto* message = row->findChild<app::MessageLines*>();
        ASSERT_TRUE(message);
        QApplication::processEvents();
        const QImage drawn = row->grab().toImage();
        const qreal scale = drawn.devicePixelRatio();
        auto inkTop = [&](QRect area) {
            area = QRect(area.topLeft() * scale, area.size() * scale);
            for (int y = area.top(); y <= area.bottom(); ++y) {
                const QRgb ground = drawn.pixel(area.right(), y);
                for (int x = area.left(); x < area.right(); ++x) {
                    const QRgb p = drawn.pixel(x, y);
                    if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) + std::abs(qBlue(p) - qBlue(ground)) > 150)
                        return y / scale;
                }
            }
            return -1.0;
        };
        const double messageTop = inkTop(message->geometry());
        const double titleTop = inkTop(fix->geometry().adjusted(5, 4, -5, -4));
        ASSERT_GE(messageTop, 0);
        ASSERT_GE(titleTop, 0);
        EXPECT_NEAR(messageTop, titleTop, 1.5) << "the message's first line against the button's title";
    }
    fix->click();
    EXPECT_TRUE(v->text().contains("close + close > trend"));
    EXPECT_EQ(v->undoStack()->undoText(), "Fix");
    v->undoStack()->undo();
    EXPECT_TRUE(v->text().contains("clsoe + close > trend"));
    ASSERT_TRUE(spinUntil([&] { return !pane->editor().fixes().empty(); }));
    ASSERT_TRUE(pane->editor().applyAllFixes());
    EXPECT_EQ(v->undoStack()->undoText(), "Fix All Issues");
    ASSERT_TRUE(spinUntil([&] { return pane->statusBar()->summaryText() == "No problems"; }));
    EXPECT_FALSE(pane->issueList()->isVisible());
    EXPECT_TRUE(v->squiggles().empty());
}

TEST_F(EditorPaneTest, TheFindBarTakesTheFindKeys) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    key(v, Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(pane->findBar()->isVisible());
    EXPECT_FALSE(pane->findBar()->replaceField()->isVisible());
    pane->findBar()->findField()->setText("rsi2");
    EXPECT_EQ(pane->findBar()->status(), "4 found");
    EXPECT_EQ(v->textCursor().selectedText(), "rsi2");
    const qsizetype first = v->selection().location;
    key(v, Qt::Key_F3);
    EXPECT_GT(v->selection().location, first);
    key(v, Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(v->selection().location, first);
    key(v, Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(pane->findBar()->replaceField()->isVisible());
    pane->findBar()->replaceField()->setText("dip");
    EXPECT_EQ(pane->findBar()->replaceAll(), 4);
    EXPECT_FALSE(v->text().contains("rsi2"));
    EXPECT_EQ(v->undoStack()->undoText(), "Replace All");
    // From the find bar's buttons, Edit ▸ Undo is the text's: it names the replace and takes it back.
    QPushButton* all = nullptr;
    for (auto* b : pane->findBar()->findChildren<QPushButton*>())
        if (b->text() == "All") all = b;
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(app::EditRoute::stepName(app::EditCommand::undo, all, nullptr), "Replace All");
    EXPECT_TRUE(app::EditRoute::perform(app::EditCommand::undo, all, nullptr));
    EXPECT_EQ(v->text().count("rsi2"), 4);
}

TEST_F(EditorPaneTest, AChangeOnDiskWhileEditingShowsTheBar) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    const auto url = pane->script().url;
    v->setFocus();
    v->select({0, 0});
    typeText(v, "// mine");
    key(v, Qt::Key_Return);
    core::writeFileAtomically(url, "// theirs\n" + core::readFile(url));
    pane->editor().checkDisk();
    ASSERT_TRUE(pane->diskBar()->isVisible());
    pane->diskBar()->useDisk()->click();
    EXPECT_FALSE(pane->diskBar()->isVisible());
    EXPECT_TRUE(v->text().startsWith("// theirs\n"));
    EXPECT_EQ(v->undoStack()->undoText(), "Use Disk Version");
    v->undoStack()->undo();
    EXPECT_TRUE(v->text().startsWith("// mine\n"));
}

}  // namespace

namespace {

TEST_F(EditorPaneTest, RenamingABindingChangesEveryUseInOneStepAndRefusesWhatTheEngineWould) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    std::vector<std::pair<QString, QString>> alerts;
    pane->alert = [&](const QString& m, const QString& i) { alerts.emplace_back(m, i); };
    QString answer;
    QString asked;
    pane->askName = [&](const QString& message, const QString&, const QString&) -> std::optional<QString> {
        asked = message;
        return answer;
    };
    // On a keyword: nothing to rename.
    v->select({v->text().indexOf("universe"), 0});
    pane->renameAtInsertionPoint();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.back().first, "Nothing to Rename");
    v->select({v->text().indexOf("trend      sma") + 1, 0});
    for (const char* refused : {"close", "scan", "2x", "rsi2"}) {
        answer = refused;
        pane->renameAtInsertionPoint();
        EXPECT_EQ(alerts.back().first, "Can\u2019t Rename \u201ctrend\u201d") << refused;
    }
    EXPECT_EQ(alerts.size(), 5u);
    EXPECT_EQ(alerts[2].second, "\u201cscan\u201d is one of the language\u2019s own words.");
    EXPECT_EQ(asked, "Rename \u201ctrend\u201d");
    answer = "  slow_trend ";
    pane->renameAtInsertionPoint();
    EXPECT_EQ(alerts.size(), 5u);
    EXPECT_EQ(v->text().count("slow_trend"), 2);
    EXPECT_FALSE(v->text().contains(QRegularExpression("\\btrend\\b")));
    EXPECT_EQ(v->undoStack()->undoText(), "Rename");
    v->undoStack()->undo();
    EXPECT_EQ(v->text().count("slow_trend"), 0);
}

// Renaming a param is one step on the text view's stack: undone, the script and the project's saved
// value go back to the old name together; redone, both follow the new one again.
TEST_F(EditorPaneTest, RenamingAParamUndoesAndRedoesTheTextAndTheSavedValueAsOneStep) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    kit::ProjectModel& m = *model;
    int windowSteps = 0;
    m.undo().registrar = [&](const std::string&, std::function<void()>) { ++windowSteps; };
    m.params().setParam("entry_level", 15, pane->script());
    const auto saved = [&] { return kit::Project::load(m.folder()).file.scripts.at("rsi2_pullback.qlm").params; };
    using Params = std::map<std::string, double>;
    pane->askName = [](const QString&, const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("level"); };
    v->select({v->text().indexOf("entry_level =") + 2, 0});
    const int before = v->undoStack()->count();
    pane->renameAtInsertionPoint();
    ASSERT_FALSE(v->text().contains("entry_level"));
    EXPECT_EQ(saved(), (Params{{"level", 15}}));
    EXPECT_EQ(v->undoStack()->count(), before + 1);
    EXPECT_EQ(v->undoStack()->undoText(), "Rename");
    EXPECT_EQ(windowSteps, 0) << "half of the rename went to the window's stack";
    for (int turn = 0; turn < 2; ++turn) {
        v->undoStack()->undo();
        EXPECT_EQ(v->text().count("entry_level"), 2) << turn;
        EXPECT_EQ(saved(), (Params{{"entry_level", 15}})) << turn;
        EXPECT_EQ(v->undoStack()->redoText(), "Rename");
        v->undoStack()->redo();
        EXPECT_EQ(v->text().count("entry_level"), 0) << turn;
        EXPECT_EQ(v->text().count("level"), 2) << turn;
        EXPECT_EQ(saved(), (Params{{"level", 15}})) << turn;
    }
    EXPECT_EQ(windowSteps, 0);
}

// A refused rename's short title doesn't fold its one-sentence reason into a narrow column: the
// reason reads on one line, and a long one wraps at a readable measure rather than at the title's.
// The status bar's headline follows the project's runs while the same run stays shown: the run
// before it moved to the Trash, the headline numbers it Run 1 with nothing beside it; put back, it is
// Run 2 again, set against Run 1.
TEST_F(EditorPaneTest, TheHeadlineFollowsARunBeforeItMovedToTheTrashAndPutBack) {
    kit::ProjectModel& m = openSample(freshFolder());
    const kit::ScriptFile rsi2 = script(m, "rsi2_pullback");
    m.setSelection(kit::SidebarItem::script(rsi2.relativePath));
    auto pane = std::make_unique<EditorPane>(app::EditorPaneModels::of(m), rsi2);
    pane->resize(1400, 640);
    pane->show();
    ASSERT_TRUE(spinUntil([&] { return pane->editor().check().has_value(); }));
    runToEnd(m, "rsi2_pullback");
    m.params().setParam("entry_level", 15, rsi2);
    runToEnd(m, "rsi2_pullback");
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() == 2; }, 10000));
    const auto startsAs = [&](const QString& start, bool compared) {
        return spinUntil([&] {
            const QString text = pane->statusBar()->headlineText();
            return text.startsWith(start) && text.contains(QStringLiteral(" pts")) == compared;
        }, 10000);
    };
    ASSERT_TRUE(startsAs(QStringLiteral("Run 2 "), true)) << pane->statusBar()->headlineText().toStdString();

    // Into a scratch Trash, with the undo the window would offer.
    const fs::path trash = freshFolder() / "Trash";
    fs::create_directories(trash);
    m.moveToTrash = [&](const fs::path& item) {
        const fs::path to = trash / item.filename();
        fs::rename(item, to);
        return to;
    };
    std::vector<std::function<void()>> undos;
    m.undo().registrar = [&](const std::string&, std::function<void()> undo) { undos.push_back(std::move(undo)); };
    std::string first;
    for (const auto& run : m.runs())
        if (m.runNumber(run) == 1) first = run.id();
    ASSERT_FALSE(first.empty());
    m.runLibrary().trashRuns({first});
    EXPECT_TRUE(startsAs(QStringLiteral("Run 1 "), false)) << pane->statusBar()->headlineText().toStdString();
    ASSERT_EQ(undos.size(), 1u);
    undos.back()();
    ASSERT_TRUE(spinUntil([&] { return m.runs().size() == 2; }, 10000));
    EXPECT_TRUE(startsAs(QStringLiteral("Run 2 "), true)) << pane->statusBar()->headlineText().toStdString();
}

TEST(RenameAlert, TheReasonTakesTheRoomOfALineNotTheTitlesWidth) {
    struct Case {
        QString title, reason;
        int lines;  // the most lines the reason may take
    };
    const Case cases[] = {
        {QStringLiteral("Can\u2019t Rename \u201ctrend\u201d"), QStringLiteral("\u201cscan\u201d is one of the language\u2019s own words."), 1},
        {QStringLiteral("Can\u2019t Rename \u201cx\u201d"), QStringLiteral("\u201cfast\u201d is already a binding of this script."), 1},
        {QStringLiteral("Nothing to Rename"),
         QStringLiteral("Put the insertion point on a param or a binding to rename it. A name that many lines use is "
                        "renamed everywhere at once, in one step that Undo takes back."),
         3},
    };
    for (const Case& c : cases) {
        std::unique_ptr<QMessageBox> box(EditorPane::renameAlert(nullptr, c.title, c.reason));
        box->show();
        QApplication::processEvents();
        auto* reason = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(reason, nullptr);
        // The lines the reason is drawn on at the width the box gives it.
        const int lineHeight = reason->fontMetrics().lineSpacing();
        const int drawn = reason->fontMetrics()
                              .boundingRect(QRect(0, 0, reason->contentsRect().width(), 1 << 20), Qt::TextWordWrap, c.reason)
                              .height();
        EXPECT_LE(drawn, c.lines * lineHeight + lineHeight / 2)
            << c.reason.toStdString() << " takes " << (drawn + lineHeight / 2) / lineHeight << " lines";
        EXPECT_LE(reason->width(), 480) << c.reason.toStdString();
        box->hide();
    }
}

// The rename dialog's buttons, in the application's style, look alike: neither Rename nor Cancel
// carries an icon, as no other sheet's button does; Rename is the default.
TEST(RenameDialog, ItsButtonsLookAlike) {
    // Drawn through a style that, as the common desktops' themes do, gives the standard buttons icons.
    class IconsOnStandardButtons : public QProxyStyle {
    public:
        IconsOnStandardButtons() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
        int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                      QStyleHintReturn* returned) const override {
            if (hint == SH_DialogButtonBox_ButtonsHaveIcons) return 1;
            return QProxyStyle::styleHint(hint, option, widget, returned);
        }
    };
    QApplication::setStyle(new app::DesignStyle(new IconsOnStandardButtons));
    {
        std::unique_ptr<QDialog> dialog(EditorPane::renameDialog(nullptr, QStringLiteral("Rename the param \u201cfast\u201d"),
                                                                 QStringLiteral("Every use of it is renamed."), QStringLiteral("fast")));
        dialog->show();
        QApplication::processEvents();
        const auto buttons = dialog->findChildren<QPushButton*>();
        QStringList texts;
        for (QPushButton* b : buttons) {
            texts << b->text().remove(QChar('&'));
            EXPECT_TRUE(b->icon().isNull()) << b->text().toStdString();
            if (b->text().remove(QChar('&')) == QStringLiteral("Rename")) EXPECT_TRUE(b->isDefault());
        }
        texts.sort();
        EXPECT_EQ(texts, (QStringList{QStringLiteral("Cancel"), QStringLiteral("Rename")}));
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

TEST_F(EditorPaneTest, CompletionsOpenAsYouTypeAndReturnTakesOnlyAnItemMovedTo) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    kit::EditorAssist& assist = pane->editor().assist();
    v->setFocus();
    const qsizetype at = v->text().indexOf("  rank by");
    v->select({at, 0});
    v->textCursor().insertText("  fast       \n");
    v->select({at + 13, 0});
    const auto listUp = [&] {
        const auto& l = assist.list();
        return l && l->text == v->text() && pane->listPanel()->isVisible();
    };
    typeText(v, "sm");
    ASSERT_TRUE(spinUntil(listUp));
    // Return with the list up but nobody moved in it: a line break, and the list closes.
    const int blocks = v->blockCount();
    key(v, Qt::Key_Return);
    EXPECT_FALSE(pane->listPanel()->isVisible());
    EXPECT_EQ(v->blockCount(), blocks + 1);
    EXPECT_TRUE(v->text().contains("  fast       sm\n")) << v->text().toStdString();
    for (int i = 0; i < 3; ++i) key(v, Qt::Key_Backspace);  // the line break and its indentation
    ASSERT_TRUE(v->text().contains("  fast       sm\n  rank by")) << v->text().toStdString();
    ASSERT_EQ(v->selection(), (kit::TextRange{at + 15, 0}));
    // Ctrl+Space asks for the list; Down and Up come back to sma, and Return now takes it.
    key(v, Qt::Key_Space, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil(listUp));
    key(v, Qt::Key_Down);
    key(v, Qt::Key_Up);
    {
        const auto& list = *assist.list();
        ASSERT_EQ(list.completion.items[size_t(list.selected)].label, "sma");
    }
    key(v, Qt::Key_Return);
    EXPECT_FALSE(pane->listPanel()->isVisible());
    EXPECT_EQ(v->blockCount(), blocks);
    EXPECT_TRUE(v->text().contains("  fast       sma(\n"));
    // The call tip follows, its active argument in bold in the keyword colour.
    ASSERT_TRUE(spinUntil([&] { return pane->tipPanel()->isVisible(); }));
    auto* tip = qobject_cast<app::CallTipView*>(pane->tipPanel()->content());
    ASSERT_NE(tip, nullptr);
    const QString keyword = app::EditorStyle::color(kit::SyntaxKind::keyword, tip->palette()).name();
    EXPECT_TRUE(tip->usageHtml().startsWith("sma(<b style=\"color:" + keyword + "\">x</b>")) << tip->usageHtml().toStdString();
    // The "(" typed next is the one already there; the call goes on as typed.
    typeText(v, "(clo");
    ASSERT_TRUE(spinUntil(listUp));
    typeText(v, "se");
    ASSERT_TRUE(spinUntil(listUp));
    // Esc only closes the list; with none up it opens none.
    key(v, Qt::Key_Escape);
    EXPECT_FALSE(pane->listPanel()->isVisible());
    key(v, Qt::Key_Escape);
    EXPECT_FALSE(assist.asking());
    EXPECT_FALSE(assist.list());
    // Typing on brings it back; a comma closes it, and so does ")".
    typeText(v, "s");
    EXPECT_EQ(v->text().mid(at + 13, 15), "sma(closes\n  ra");
    key(v, Qt::Key_Backspace);
    ASSERT_TRUE(spinUntil([&] { return !assist.asking(); }));
    typeText(v, ", 20");
    EXPECT_FALSE(assist.list());
    typeText(v, "0)");
    ASSERT_TRUE(spinUntil([&] { return !assist.asking(); }));
    EXPECT_FALSE(pane->listPanel()->isVisible());
    key(v, Qt::Key_Return);
    EXPECT_TRUE(v->text().contains("  fast       sma(close, 200)\n  \n  rank by")) << v->text().toStdString();
}

TEST_F(EditorPaneTest, TheListAndTheTipFollowTheTextWhenItScrollsAndCloseWhenTheirPlaceLeavesTheView) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    kit::EditorAssist& assist = pane->editor().assist();
    v->setFocus();
    // Enough lines below for the text to scroll; the list is asked for near the top.
    v->select({v->text().size(), 0});
    v->textCursor().insertText(QString(120, QLatin1Char('\n')));
    const qsizetype at = v->text().indexOf("  rank by");
    v->select({at, 0});
    v->textCursor().insertText("  fast       sma(\n");
    v->select({at + 17, 0});
    typeText(v, "cl");
    const auto bothUp = [&] {
        const auto& l = assist.list();
        return l && l->text == v->text() && pane->listPanel()->isVisible() && pane->tipPanel()->isVisible();
    };
    ASSERT_TRUE(spinUntil(bothUp));
    QScrollBar* bar = v->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 3);
    // A line's scroll moves both panels with their words.
    const int listTop = pane->listPanel()->y(), tipTop = pane->tipPanel()->y();
    const int caretTop = v->cursorRect().top();
    bar->setValue(bar->value() + 1);
    QApplication::processEvents();
    const int step = caretTop - v->cursorRect().top();
    ASSERT_GT(step, 0);
    ASSERT_TRUE(pane->listPanel()->isVisible());
    ASSERT_TRUE(pane->tipPanel()->isVisible());
    EXPECT_NEAR(pane->listPanel()->y(), listTop - step, 2);
    EXPECT_NEAR(pane->tipPanel()->y(), tipTop - step, 2);
    // Scrolled out of view, both close, and scrolling back does not bring them again.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    EXPECT_FALSE(pane->listPanel()->isVisible());
    EXPECT_FALSE(assist.list());
    EXPECT_FALSE(pane->tipPanel()->isVisible());
    EXPECT_FALSE(assist.tip());
    bar->setValue(0);
    QApplication::processEvents();
    EXPECT_FALSE(pane->listPanel()->isVisible());
    EXPECT_FALSE(pane->tipPanel()->isVisible());
}

TEST_F(EditorPaneTest, ALineCommandPutsTheCompletionListAwayBeforeItEdits) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    kit::EditorAssist& assist = pane->editor().assist();
    const QString original = v->text();
    const qsizetype at = original.indexOf("  rank by");
    const struct {
        const char* name;
        std::function<bool()> command;
    } commands[] = {
        {"Shift Right", [&] { return v->shiftRight(); }},
        {"Shift Left", [&] { return v->shiftLeft(); }},
        {"Move Line Up", [&] { return v->moveLines(true); }},
        {"Move Line Down", [&] { return v->moveLines(false); }},
        {"Comment Selection", [&] { return v->toggleComment(); }},
    };
    for (const auto& c : commands) {
        SCOPED_TRACE(c.name);
        v->setFocus();
        v->select({at, 0});
        v->textCursor().insertText("  fast       \n");
        v->select({at + 13, 0});
        typeText(v, "sm");
        ASSERT_TRUE(spinUntil([&] { return assist.list() && assist.list()->text == v->text() && pane->listPanel()->isVisible(); }));
        // Its key pressed with the list up (Ctrl+] and the rest): the list goes first, and the
        // edit does not bring it back.
        ASSERT_TRUE(c.command());
        EXPECT_FALSE(assist.list());
        EXPECT_FALSE(pane->listPanel()->isVisible());
        ASSERT_TRUE(spinUntil([&] { return !assist.asking(); }));
        EXPECT_FALSE(assist.list()) << "the edit asked for the list again";
        QTextCursor all(v->document());
        all.select(QTextCursor::Document);
        all.insertText(original);
        ASSERT_TRUE(spinUntil([&] { return !assist.asking(); }));
    }
}

TEST_F(EditorPaneTest, AnInputMethodsCompositionAsksForNothingUntilItCommits) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    kit::EditorAssist& assist = pane->editor().assist();
    kit::EngineClient& engine = pane->editor().models().engine;
    int asked = 0;
    assist.complete = [&](const core::PlaceParams& p) {
        ++asked;
        return engine.call<core::ScriptCompletion>(QStringLiteral("script.complete"), p.toJson(), kit::Route::direct);
    };
    v->setFocus();
    const qsizetype at = v->text().indexOf("  rank by");
    v->select({at, 0});
    v->textCursor().insertText("  fast       \n");
    v->select({at + 13, 0});
    // A list is open when the composition starts: it closes.
    typeText(v, "e");
    ASSERT_TRUE(spinUntil([&] { return pane->listPanel()->isVisible(); }));
    const QString before = v->text();
    const int askedBefore = asked;
    auto compose = [&](const QString& preedit, const QString& commit = {}) {
        QInputMethodEvent e(preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
        if (!commit.isNull()) e.setCommitString(commit);
        QApplication::sendEvent(v, &e);
    };
    for (const QString& preedit : {QStringLiteral("m"), QStringLiteral("ma"), QStringLiteral("ma_")}) {
        compose(preedit);
        EXPECT_TRUE(assist.composing());
        EXPECT_FALSE(pane->listPanel()->isVisible()) << preedit.toStdString();
    }
    for (int i = 0; i < 20; ++i) QTest::qWait(10);
    EXPECT_EQ(asked, askedBefore) << "nothing asked while composing";
    EXPECT_FALSE(pane->listPanel()->isVisible());
    EXPECT_EQ(v->text(), before) << "the composition is not in the text";
    // The commit puts the text in and asks once; the list that comes fits the committed name.
    compose(QString(), QStringLiteral("ma"));
    EXPECT_FALSE(assist.composing());
    EXPECT_TRUE(v->text().contains("  fast       ema\n"));
    EXPECT_EQ(asked, askedBefore + 1);
    ASSERT_TRUE(spinUntil([&] {
        const auto& l = assist.list();
        return l && l->text == v->text() && pane->listPanel()->isVisible();
    }));
    EXPECT_EQ(assist.list()->completion.prefix, "ema");
    // A composition given up commits nothing and asks nothing; typing then asks as before.
    compose(QStringLiteral("x"));
    EXPECT_FALSE(pane->listPanel()->isVisible());
    compose(QString());
    EXPECT_FALSE(assist.composing());
    EXPECT_EQ(asked, askedBefore + 1);
    typeText(v, "(");
    EXPECT_EQ(asked, askedBefore + 2);
}

TEST_F(EditorPaneTest, IssueJumpKeysRevealTheProblemWithQuickHelp) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    v->select({v->text().indexOf("close > trend"), 0});
    typeText(v, "clsoe + ");
    ASSERT_TRUE(spinUntil([&] { return pane->editor().errorCount() == 1; }));
    v->select({0, 0});
    key(v, Qt::Key_Apostrophe, Qt::ControlModifier);
    EXPECT_EQ(v->textCursor().selectedText(), "clsoe");
    ASSERT_TRUE(spinUntil([&] { return pane->helpPanel()->isVisible(); }));
    ASSERT_EQ(pane->editor().quickHelp().shown()->problems.size(), 1u);
    // Back again with Ctrl+Shift+', which a US layout delivers as Ctrl+Shift+".
    v->select({v->text().size(), 0});
    key(v, Qt::Key_QuoteDbl, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(v->textCursor().selectedText(), "clsoe");
}

// What the project says of the pane's script reaches it: a check made without the editor is shown
// with its issues, a request to reveal one of them selects it and is done with, and the issue keys
// past the script's last issue go on to the next script with one.
TEST_F(EditorPaneTest, TheProjectsChecksRevealRequestsAndIssueJumpsReachThePane) {
    auto pane = openPane();
    kit::ProjectModel& m = *model;
    app::ScriptTextView* v = pane->textView();
    const std::string own = pane->script().relativePath;
    ASSERT_TRUE(pane->editor().issues().empty()) << "the sample's script checks clean";
    ASSERT_FALSE(pane->issueList()->isVisibleTo(pane.get()));

    // A check of the same text the project made, with a warning on "trend" in "close > trend".
    const QString text = v->text();
    const qsizetype at = text.indexOf("close > trend") + 8;
    ASSERT_GE(at, 8);
    const int64_t line = text.left(at).count('\n') + 1;
    const int64_t column = at - text.lastIndexOf('\n', at - 1);
    core::ScriptCheck told = *pane->editor().check();
    told.diagnostics.push_back(core::Diagnostic{core::Severity::warning, "W", "trend is a warning here",
                                                core::Span{kit::SourceText::utf8Offset(at, text),
                                                           kit::SourceText::utf8Offset(at + 5, text), line, column}});
    m.scriptChecks().setCheck(own, told);
    ASSERT_EQ(pane->editor().check(), std::optional<core::ScriptCheck>(told));
    ASSERT_EQ(pane->editor().issues().size(), 1u);
    EXPECT_TRUE(pane->issueList()->isVisibleTo(pane.get()));

    // Revealed on request, which the pane then clears; a request for another script stays.
    v->select({0, 0});
    const std::string other = script(m, "ma_trend").relativePath;
    m.navigation().setRevealRequest(kit::RevealRequest{other, line, column, false});
    EXPECT_EQ(v->textCursor().selectedText(), "");
    EXPECT_TRUE(m.navigation().revealRequest().has_value());
    m.navigation().setRevealRequest(kit::RevealRequest{own, line, column, false});
    EXPECT_EQ(v->textCursor().selectedText(), "trend");
    EXPECT_FALSE(m.navigation().revealRequest().has_value());

    // Past the last issue the keys go to the script after this one in the project's list that has
    // an issue, selected and shown in the editor with a request to reveal it.
    const std::vector<kit::ScriptFile> scripts = m.scripts();
    auto self = std::find_if(scripts.begin(), scripts.end(), [&](const kit::ScriptFile& f) { return f.relativePath == own; });
    ASSERT_NE(self, scripts.end());
    const kit::ScriptFile next = std::next(self) == scripts.end() ? scripts.front() : *std::next(self);
    ASSERT_NE(next.relativePath, own);
    core::ScriptCheck failing;
    failing.diagnostics.push_back(core::Diagnostic{core::Severity::error, "E", "e", core::Span{0, 1, 1, 1}});
    m.scriptChecks().setCheck(next.relativePath, failing);
    m.tabs().setEditorHidden(true);
    v->setFocus();
    v->select({v->text().size(), 0});
    key(v, Qt::Key_Apostrophe, Qt::ControlModifier);
    ASSERT_TRUE(spinUntil([&] { return m.navigation().revealRequest().has_value(); }, 20000));
    EXPECT_EQ(m.navigation().revealRequest()->script, next.relativePath);
    EXPECT_TRUE(m.navigation().revealRequest()->explains);
    ASSERT_TRUE(m.selectedScript().has_value());
    EXPECT_EQ(m.selectedScript()->relativePath, next.relativePath);
    EXPECT_FALSE(m.tabs().editorHidden());
}

}  // namespace

namespace {

// Show Quick Help (Shift+F1, the Editor menu) at an insertion point scrolled out of view brings it
// back into view and shows the help beside it.
TEST_F(EditorPaneTest, QuickHelpAtAnInsertionPointOutOfViewShowsBesideItBroughtIntoView) {
    auto pane = openPane();
    pane->resize(900, 220);
    app::ScriptTextView* v = pane->textView();
    v->setFocus();
    v->select({v->text().indexOf("sma(close, 5)") + 1, 0});
    QApplication::processEvents();
    v->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    ASSERT_FALSE(v->viewport()->rect().intersects(v->cursorRect())) << "the test needs the caret out of view";
    key(v, Qt::Key_F1, Qt::ShiftModifier);
    ASSERT_TRUE(spinUntil([&] { return pane->helpPanel()->isVisible(); }));
    const QRect caret = v->cursorRect();
    EXPECT_TRUE(v->viewport()->rect().contains(caret));
    // The panel stands right below the caret's line, or right above it.
    const QRect panel = pane->helpPanel()->geometry();
    const QRect inWindow(v->viewport()->mapTo(pane->helpPanel()->parentWidget(), caret.topLeft()), caret.size());
    EXPECT_TRUE(std::abs(panel.top() - inWindow.bottom()) <= 4 || std::abs(panel.bottom() - inWindow.top()) <= 4)
        << "panel " << panel.top() << "-" << panel.bottom() << ", caret " << inWindow.top() << "-" << inWindow.bottom();
}

TEST_F(EditorPaneTest, AltUpStepsAParamWithANoteAndUndoRestoresIt) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    kit::ProjectModel& m = *model;
    v->setFocus();
    v->select({v->text().indexOf("entry_level =") + 3, 0});
    key(v, Qt::Key_Up, Qt::AltModifier);
    ASSERT_TRUE(pane->stepPanel()->isVisible());
    EXPECT_EQ(pane->stepPanel()->accessibleName(), "entry_level 10 \u2192 15");
    EXPECT_EQ(m.params().savedParams(pane->script()).at("entry_level"), 15);
    EXPECT_EQ(v->undoStack()->undoText(), "Change entry_level");
    key(v, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(m.params().savedParams(pane->script()).count("entry_level"), 0u);
    key(v, Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(m.params().savedParams(pane->script()).at("entry_level"), 5);
    // The note goes away by itself.
    ASSERT_TRUE(spinUntil([&] { return !pane->stepPanel()->isVisible(); }, 5000));
}

}  // namespace

namespace {

TEST_F(EditorPaneTest, AnEditReachingPastTheTextIsClampedAndOneThatChangesNothingLeavesNoStep) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    const qsizetype length = v->text().size();
    EXPECT_TRUE(v->perform(kit::LineEdit{{length - 2, 50}, "}\n// end\n", {length, 0}}, "Append"));
    EXPECT_TRUE(v->text().endsWith("}\n// end\n"));
    const int steps = v->undoStack()->count();
    EXPECT_FALSE(v->perform(kit::LineEdit{{0, 2}, v->text().left(2), {0, 0}}, "Nothing"));
    EXPECT_FALSE(v->perform(std::nullopt, "Nothing"));
    EXPECT_EQ(v->undoStack()->count(), steps);
}

}  // namespace

namespace {

// The middle of a character's box in the text view's viewport.
QPoint pointOf(app::ScriptTextView* v, qsizetype at) {
    QTextCursor a(v->document()), b(v->document());
    a.setPosition(int(at));
    b.setPosition(int(at) + 1);
    const QRect ra = v->cursorRect(a), rb = v->cursorRect(b);
    return QPoint((ra.left() + rb.left()) / 2, ra.center().y());
}

TEST_F(EditorPaneTest, CtrlClickSelectsADefinitionOrOpensHelpAndRestingExplainsTheWord) {
    auto pane = openPane();
    app::ScriptTextView* v = pane->textView();
    std::vector<std::string> anchors;
    pane->openHelp = [&](const std::string& anchor) { anchors.push_back(anchor); };
    const QString text = v->text();

    // Ctrl+click on a use of a binding selects its defining name.
    const qsizetype use = text.indexOf("close > trend") + 9;
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(v, use + 2));
    ASSERT_TRUE(spinUntil([&] { return v->textCursor().hasSelection(); }));
    EXPECT_EQ(v->textCursor().selectionStart(), text.indexOf("trend      sma"));
    EXPECT_EQ(v->textCursor().selectedText(), "trend");
    EXPECT_TRUE(anchors.empty());

    // On a function of the language it opens help at the function's anchor; the text stays.
    const qsizetype sma = text.indexOf("sma(close, 200)");
    QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier, pointOf(v, sma + 1));
    ASSERT_TRUE(spinUntil([&] { return !anchors.empty(); }));
    EXPECT_NE(anchors.front().find("sma"), std::string::npos) << anchors.front();
    EXPECT_EQ(v->text(), text);

    // The pointer resting on rsi explains it in the help panel, with its coloured title and a way
    // to the help window.
    const qsizetype rsi = text.indexOf("rsi(close, 2)");
    QMouseEvent move(QEvent::MouseMove, pointOf(v, rsi + 1), v->viewport()->mapToGlobal(pointOf(v, rsi + 1)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(v->viewport(), &move);
    ASSERT_TRUE(spinUntil([&] { return pane->helpPanel()->isVisible(); }, 10000));
    const auto& shown = pane->editor().quickHelp().shown();
    ASSERT_TRUE(shown && shown->info.help);
    EXPECT_EQ(v->text().mid(shown->word.location, shown->word.length), "rsi");
    EXPECT_FALSE(shown->info.help->summary.empty());
    // Screen readers are told the word's title and summary.
    EXPECT_EQ(pane->helpPanel()->accessibleName(),
              QString::fromStdString(shown->info.help->title + ". " + shown->info.help->summary));
    QPushButton* open = nullptr;
    for (auto* b : pane->helpPanel()->findChildren<QPushButton*>())
        if (b->text() == "Open in Help") open = b;
    ASSERT_TRUE(open);
    anchors.clear();
    open->click();
    ASSERT_EQ(anchors.size(), 1u);
    EXPECT_NE(anchors.front().find("rsi"), std::string::npos) << anchors.front();
}

}  // namespace

namespace {

// The widget of a quick-help view whose object name is `name`, or whose text holds `text`.
QWidget* partOf(QWidget* view, const QString& name, const QString& text = {}) {
    for (QWidget* w : view->findChildren<QWidget*>()) {
        if (!name.isEmpty() && w->objectName() == name) return w;
        if (auto* l = qobject_cast<QLabel*>(w); !text.isEmpty() && l && l->text().contains(text)) return l;
    }
    return nullptr;
}

TEST(QuickHelpViewTest, ProblemsComeFirstThenTheWordsHelpWithItsLastRun) {
    kit::QuickHelpController::Shown shown;
    core::QuickHelp help;
    help.kind = "function";
    help.title = "rsi(series, length)";
    help.summary = "Relative strength, from 0 to 100.";
    help.facts = {{"Returns", "a number"}};
    help.rows = {{"rsi(close, 2)", "the two-day RSI"}};
    help.example = "enter long when rsi(close, 2) < 10";
    help.anchor = "fn-rsi";
    shown.info.help = help;
    core::Diagnostic problem;
    problem.message = "unknown name `clsoe`; did you mean `close`?";
    problem.code = "UNKNOWN_NAME";
    shown.problems = {problem};
    shown.lastRun = QStringLiteral("12.3 to 45.6 (10th to 90th percentile), median 30.1");
    int fixed = 0, opened = 0;
    app::QuickHelpView view(shown, [&] { ++opened; }, [](const core::Diagnostic&) { return true; },
                            [&](const core::Diagnostic&) { ++fixed; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_EQ(view.width(), 380);
    EXPECT_EQ(view.accessibleName(), "Quick Help");
    QWidget* row = partOf(&view, "problem");
    QWidget* divider = partOf(&view, "divider");
    QWidget* title = partOf(&view, "title");
    ASSERT_TRUE(row && divider && title);
    // The problem, a divider, then the word's title, top to bottom.
    EXPECT_LT(row->geometry().top(), divider->geometry().top());
    EXPECT_LT(divider->geometry().top(), title->geometry().top());
    // The title is coloured as script source: rsi in the function colour.
    EXPECT_TRUE(qobject_cast<QLabel*>(title)->text().contains(
        app::EditorStyle::color(kit::SyntaxKind::function, view.palette()).name()));
    QPushButton* fix = nullptr;
    QPushButton* open = nullptr;
    for (auto* b : view.findChildren<QPushButton*>()) {
        if (b->text() == "Fix") fix = b;
        if (b->text() == "Open in Help") open = b;
    }
    ASSERT_TRUE(fix && open);
    EXPECT_EQ(fix->toolTip(), "Change \u201cclsoe\u201d to \u201cclose\u201d");
    fix->click();
    open->click();
    EXPECT_EQ(fixed, 1);
    EXPECT_EQ(opened, 1);
    // The last run is a row of the facts' grid, after the facts.
    QWidget* last = partOf(&view, "lastRun");
    QWidget* fact = partOf(&view, {}, "a number");
    ASSERT_TRUE(last && fact);
    EXPECT_LT(fact->geometry().top(), last->geometry().top());
    EXPECT_TRUE(partOf(&view, {}, "Last run"));
}

TEST(QuickHelpViewTest, WithoutAHelpEntryOnlyTheProblemsShow) {
    kit::QuickHelpController::Shown shown;
    core::Diagnostic problem;
    problem.message = "no `size`: every position is sized equally";
    problem.severity = core::Severity::warning;
    shown.problems = {problem};
    shown.lastRun = QStringLiteral("true 45% of the time");
    app::QuickHelpView view(shown, {}, [](const core::Diagnostic&) { return true; }, [](const core::Diagnostic&) {});
    EXPECT_TRUE(partOf(&view, "problem"));
    EXPECT_FALSE(partOf(&view, "divider"));
    EXPECT_FALSE(partOf(&view, "lastRun"));
    // A message that is not a did-you-mean offers no Fix, whatever the editor could do.
    for (auto* b : view.findChildren<QPushButton*>()) EXPECT_NE(b->text(), "Fix");
}

}  // namespace

namespace {

TEST_F(EditorPaneTest, ALongProblemMessageEndsWithAnEllipsisOnItsSecondLine) {
    auto pane = openPane();
    pane->resize(520, 640);
    core::ScriptCheck check = *pane->editor().check();
    core::Diagnostic d;
    d.severity = core::Severity::warning;
    d.code = "LONG";
    d.span = {0, 2, 1, 1};
    d.message = "this warning says a great deal about the script, far more than one line of the problem list "
                "can hold, so it wraps onto a second line and then goes on and on until it has to be cut short";
    check.diagnostics = {d};
    pane->editor().show(check);
    ASSERT_EQ(pane->issueList()->rowCount(), 1);
    auto* message = pane->issueList()->row(0)->findChild<app::MessageLines*>();
    ASSERT_TRUE(message);
    ASSERT_TRUE(spinUntil([&] { return message->width() > 0 && message->width() < 500; }));
    const QStringList lines = message->shownText().split('\n');
    ASSERT_EQ(lines.size(), 2) << message->shownText().toStdString();
    EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
    // The full message, and the engine's code for the kind of issue after it.
    EXPECT_EQ(pane->issueList()->row(0)->toolTip(), QString::fromStdString(kit::TextMarks::quoted(d.message)) + " (LONG)");
    // A short message stays whole on one line.
    d.message = "unused binding";
    check.diagnostics = {d};
    pane->editor().show(check);
    auto* shortMessage = pane->issueList()->row(0)->findChild<app::MessageLines*>();
    ASSERT_TRUE(shortMessage);
    ASSERT_TRUE(spinUntil([&] { return shortMessage->width() > 0; }));
    EXPECT_EQ(shortMessage->shownText(), "unused binding");
}

// What the issue list draws, at a narrow and at a wide pane: every row draws its message on as many
// lines as the message's width needs, up to two, none cut by the row's or the list's edge; a message
// longer than two lines ends its second line with an ellipsis. The list is as tall as its rows
// until it stops at 132 points and scrolls.
TEST_F(EditorPaneTest, TheIssueListDrawsEachMessageOnTheLinesItNeeds) {
    auto pane = openPane();
    core::ScriptCheck check = *pane->editor().check();
    const std::vector<std::string> messages = {
        "unused binding `trend`",
        "`stop_pct` is set but no exit rule reads it, so it changes nothing in this strategy as it stands",
        "this warning says a great deal about the script, far more than one line of the problem list can hold, "
        "so it wraps onto a second line and then goes on and on until it has to be cut short at its end",
    };
    check.diagnostics.clear();
    for (size_t i = 0; i < messages.size(); ++i) {
        core::Diagnostic d;
        d.severity = i == 0 ? core::Severity::error : core::Severity::warning;
        d.span = {0, int64_t(i) + 2, 3, 1};
        d.message = messages[i];
        check.diagnostics.push_back(d);
    }
    core::ScriptCheck clean = check;
    clean.diagnostics.clear();
    app::IssueList* list = pane->issueList();
    auto* scroll = list->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    // The issues arrive at each width, and the pane then takes the other width.
    const std::vector<std::pair<int, bool>> steps = {{520, true}, {1100, false}, {1100, true}, {520, false}};
    for (auto [width, arrive] : steps) {
        SCOPED_TRACE(std::to_string(width) + (arrive ? " as the issues arrive" : " once they are listed"));
        if (arrive) pane->editor().show(clean);
        pane->resize(width, 640);
        if (arrive) {
            spinUntil([] { return false; }, 50);
            pane->editor().show(check);
        }
        ASSERT_EQ(list->rowCount(), int(messages.size()));
        int rowsHeight = 0;
        std::vector<int> drawnLines;
        for (int n = 0; n < list->rowCount(); ++n) {
            SCOPED_TRACE(n);
            QWidget* row = list->row(n);
            auto* message = row->findChild<app::MessageLines*>();
            ASSERT_TRUE(message);
            const QFontMetrics fm(message->font());
            // At least the lines the message's width takes in the column, at most two.
            auto needed = [&] { return std::min(2, (fm.horizontalAdvance(message->text()) + message->width() - 1) / std::max(1, message->width())); };
            test::DrawnLines drawn;
            const bool whole = spinUntil([&] {
                scroll->ensureWidgetVisible(row, 0, 0);
                QApplication::processEvents();
                const QImage picture = scroll->viewport()->grab().toImage();
                const QRect area(message->mapTo(scroll->viewport(), QPoint(0, 0)), message->size());
                const QRect rowArea(row->mapTo(scroll->viewport(), QPoint(0, 0)), row->size());
                if (!scroll->viewport()->rect().contains(rowArea)) return false;
                // From the row's top to its bottom, over the message's column.
                drawn = test::drawnLines(picture, QRect(area.left(), rowArea.top(), area.width(), rowArea.height()));
                return drawn.lines >= needed() && !drawn.touchesEdge &&
                       message->height() >= message->heightForWidth(message->width());
            }, 10000);
            EXPECT_TRUE(whole) << message->text().toStdString() << ": " << drawn.lines << " lines drawn, " << needed()
                               << " needed" << (drawn.touchesEdge ? ", cut by the row's edge" : "") << ", "
                               << message->height() << " px tall of " << message->heightForWidth(message->width());
            EXPECT_LE(drawn.lines, 2);
            // Only the message longer than two lines is cut, and only where it needs more.
            if (n < 2 || width == 520) {
                EXPECT_EQ(message->shownText().endsWith(QChar(0x2026)), n == 2) << message->shownText().toStdString();
            }
            drawnLines.push_back(drawn.lines);
            rowsHeight += row->height();
        }
        // The second message takes two lines in the narrow pane, one in the wide.
        EXPECT_EQ(drawnLines[1], width == 520 ? 2 : 1);
        EXPECT_EQ(list->height(), std::min(rowsHeight + 8, 132));
    }
}

}  // namespace
