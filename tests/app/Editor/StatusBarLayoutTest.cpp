// The editor's status bar laid out at every width: the run's headline, the strategy's name and the
// caret's place each keep a place of their own, and nothing is drawn over anything else.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>
#include <QApplication>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <sys/stat.h>

#include "../../kit/ProjectFlows/ProjectFlowsSupport.h"
#include "app/Design/ElidedLabel.h"
#include "app/Editor/EditorBars.h"
#include "app/Editor/EditorPane.h"
#include "app/Editor/ScriptTextView.h"
#include "kit/Editor/ScriptEditor.h"

using namespace qm;
using namespace qm::kit::testing;

namespace {

class StatusBarLayout : public ProjectFlowTest {};

void spinFor(int ms) { spinUntil([] { return false; }, ms); }

app::RunHeadline longHeadline() {
    app::RunHeadline h;
    h.title = QStringLiteral("Run 12");
    h.compared = QStringLiteral("Run 11");
    h.rows = {{"Total return", "+187.4%", kit::Tone::gain, "+12.3 pts", kit::Tone::gain, std::nullopt, std::nullopt},
              {"CAGR", "+11.2%", kit::Tone::gain, "+0.6 pts", kit::Tone::gain, std::nullopt, std::nullopt},
              {"Sharpe", "1.03", kit::Tone::neutral, "+0.11", kit::Tone::gain, std::nullopt, std::nullopt},
              {"Max drawdown", "\u221223.9%", kit::Tone::loss, "\u22121.2 pts", kit::Tone::loss, std::nullopt, std::nullopt}};
    return h;
}

TEST_F(StatusBarLayout, TheHeadlineNeverLiesOverTheStrategyNameOrTheCaret) {
    kit::ProjectModel& m = openSample(freshFolder());
    app::EditorPane pane(app::EditorPaneModels::of(m), script(m, "rsi2_pullback"));
    pane.resize(1200, 500);
    pane.show();
    ASSERT_TRUE(spinUntil([&] { return pane.editor().strategy().has_value(); }));
    app::EditorStatusBar* bar = pane.statusBar();
    bar->setHeadline(longHeadline());
    for (int width : {360, 480, 560, 640, 760, 900, 1200}) {
        SCOPED_TRACE(width);
        pane.resize(width, 500);
        spinFor(30);
        std::vector<QWidget*> shown;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->width() > 0) shown.push_back(w);
        ASSERT_GE(shown.size(), 5u) << "state, headline and its dot, strategy and its dot, caret";
        // The headline chosen at a wider width never holds the bar, and so the pane, wider than
        // the room the pane is given.
        EXPECT_EQ(pane.width(), width) << "the pane keeps to its width";
        EXPECT_LE(bar->width(), width) << "the bar keeps to its pane";
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (size_t i = 0; i + 1 < shown.size(); ++i)
            EXPECT_LE(shown[i]->geometry().right(), shown[i + 1]->x())
                << shown[i]->metaObject()->className() << " " << shown[i]->accessibleName().toStdString() << " runs into "
                << shown[i + 1]->metaObject()->className() << " " << shown[i + 1]->accessibleName().toStdString();
        EXPECT_LE(shown.back()->geometry().right(), bar->width()) << "the caret's place stays inside the bar";
        // The headline shows whole at its chosen variant once there is room for the title.
        auto* headline = bar->findChild<QPushButton*>();
        auto* text = headline->findChild<QLabel*>();
        if (headline->width() >= text->sizeHint().width()) { EXPECT_FALSE(bar->headlineText().isEmpty()); }
        // The strategy's name, where the row cuts it, ends in an ellipsis inside its own width.
        auto* name = bar->findChild<app::ElidedLabel*>();
        ASSERT_NE(name, nullptr);
        const QString drawn = name->shownText();
        EXPECT_TRUE(drawn == name->text() || drawn.endsWith(QChar(0x2026))) << drawn.toStdString();
        EXPECT_LE(name->fontMetrics().horizontalAdvance(drawn), name->contentsRect().width());
    }
    pane.resize(1200, 500);
    spinFor(30);
    EXPECT_TRUE(bar->headlineText().contains("Max DD")) << "a wide bar shows every figure: " << bar->headlineText().toStdString();
}

// The bar is laid out again as soon as it is resized: a picture taken or a paint made before the
// event loop turns finds the headline grown to its new variant and the name already moved after it.
TEST_F(StatusBarLayout, AResizedBarIsLaidOutAtOnce) {
    kit::ProjectModel& m = openSample(freshFolder());
    app::EditorPane pane(app::EditorPaneModels::of(m), script(m, "rsi2_pullback"));
    pane.resize(360, 500);
    pane.show();
    ASSERT_TRUE(spinUntil([&] { return pane.editor().strategy().has_value(); }));
    app::EditorStatusBar* bar = pane.statusBar();
    bar->setHeadline(longHeadline());
    spinFor(30);
    for (int width : {900, 480, 1200, 360, 760}) {
        SCOPED_TRACE(width);
        pane.resize(width, 500);
        pane.layout()->activate();  // as a grab or a paint lays out the pane, without the event loop
        std::vector<QWidget*> shown;
        for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (w->isVisible() && w->width() > 0) shown.push_back(w);
        std::sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        for (size_t i = 0; i + 1 < shown.size(); ++i)
            EXPECT_LE(shown[i]->geometry().right(), shown[i + 1]->x())
                << shown[i]->metaObject()->className() << " " << shown[i]->accessibleName().toStdString() << " runs into "
                << shown[i + 1]->metaObject()->className() << " " << shown[i + 1]->accessibleName().toStdString();
        EXPECT_LE(shown.back()->geometry().right(), bar->width());
    }
}

}  // namespace

namespace {

// The plain text of a label that may hold rich text.
QString plainText(const QLabel* l) {
    return QTextDocumentFragment::fromHtml(l->text()).toPlainText();
}

TEST_F(StatusBarLayout, AFailedSaveShowsNotSavedBesideTheWarningSymbolWithTheReasonAsItsTooltip) {
    kit::ProjectModel& m = openSample(freshFolder());
    const kit::ScriptFile s = script(m, "rsi2_pullback");
    app::EditorPane pane(app::EditorPaneModels::of(m), s);
    pane.resize(1000, 500);
    pane.show();
    ASSERT_TRUE(spinUntil([&] { return pane.editor().check().has_value(); }));
    ::chmod(s.url.c_str(), 0444);
    pane.textView()->textCursor().insertText("// edited\n");
    ASSERT_TRUE(spinUntil([&] { return pane.editor().saveProblem().has_value(); }, 5000));
    QApplication::processEvents();
    app::EditorStatusBar* bar = pane.statusBar();
    const QLabel* text = nullptr;
    for (auto* l : bar->findChildren<QLabel*>())
        if (l->isVisible() && plainText(l).contains("Not saved")) text = l;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(plainText(text), "Not saved");
    EXPECT_EQ(text->toolTip().toStdString(), *pane.editor().saveProblem());
    // The design system's warning symbol stands just before it.
    const QLabel* symbol = nullptr;
    for (auto* l : bar->findChildren<QLabel*>())
        if (l->isVisible() && !l->pixmap().isNull() && l->geometry().right() < text->x() && text->x() - l->geometry().right() <= 12)
            symbol = l;
    EXPECT_NE(symbol, nullptr) << "no symbol before Not saved";
    ::chmod(s.url.c_str(), 0644);
}

}  // namespace
