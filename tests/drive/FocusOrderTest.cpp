// The keyboard's way through a project window: Tab visits every control a person can use, the
// toolbar first, then the navigator, the main pane and the inspector, and comes round again; each
// control it reaches shows a ring of the accent colour around it, in light and dark; the script
// editor keeps Tab for its text and lets Ctrl+Tab and Ctrl+Shift+Tab take the keyboard on and
// back.
#include <QApplication>
#include <QSplitter>
#include <QTreeWidget>
#include <QToolButton>

#include "app/Design/FocusRing.h"
#include "app/Design/Palette.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "app/Shell/ProjectWindowView.h"
#include "drive/DriveFixture.h"
#include "support/SampleRun.h"

namespace qm::drive {
namespace {

class FocusOrder : public DriveTest {
protected:
    void TearDown() override {
        QApplication::setPalette(QPalette());
        DriveTest::TearDown();
    }
    // Where a widget stands in the window's reading order: 0 the toolbar, then the columns.
    int region(const QWidget* w) const {
        QSplitter* columns = window->view() ? window->view()->splitter() : nullptr;
        for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
            if (qobject_cast<const app::ProjectToolbar*>(p)) return 0;
            if (columns && p->parentWidget() == columns) return 1 + columns->indexOf(const_cast<QWidget*>(p));
        }
        return 100;
    }
    // Tab pressed until the focus comes back where it started (or `most` presses); the widgets
    // reached in order. Each one reached shows the ring around it.
    std::vector<QWidget*> tabRound(int most = 120) {
        std::vector<QWidget*> reached;
        QWidget* start = QApplication::focusWidget();
        for (int i = 0; i < most; ++i) {
            QWidget* before = QApplication::focusWidget();
            // The script editor keeps Tab for its text: Ctrl+Tab goes on from there. A date field
            // takes Tab through its day, month and year first.
            bool moved = false;
            for (int within = 0; within < 4 && !moved; ++within) {
                press(qobject_cast<app::ScriptTextView*>(before) ? "Ctrl+Tab" : "Tab");
                moved = waitUntil([&] { return QApplication::focusWidget() != before; }, within == 3 ? 5000 : 1500);
            }
            if (!moved) {
                ADD_FAILURE() << "Tab stayed on " << describe(before);
                break;
            }
            QWidget* now = QApplication::focusWidget();
            if (now == start) break;
            reached.push_back(now);
            expectRing(now);
        }
        return reached;
    }
    static std::string describe(QWidget* w) {
        if (!w) return "nothing";
        return std::string(w->metaObject()->className()) + " \"" + w->accessibleName().toStdString() + "\" " +
               w->objectName().toStdString();
    }
    // The ring shows around the widget, inside the window, in the accent colour.
    void expectRing(QWidget* w) {
        app::FocusRing* ring = nullptr;
        const bool shows = waitUntil(
            [&] {
                ring = app::FocusRing::of(window);
                return ring && ring->isVisible() && ring->target() == w;
            },
            5000);
        EXPECT_TRUE(shows) << "no ring around " << describe(w);
        if (!shows) return;
        // The widget's part that shows, cut by what it lies in.
        QRect seen = w->rect();
        for (QWidget* p = w; p != window && p->parentWidget(); p = p->parentWidget())
            seen = seen.translated(p->pos()) & p->parentWidget()->rect();
        EXPECT_FALSE(seen.isEmpty()) << describe(w) << " reached but not in view";
        EXPECT_TRUE(ring->geometry().contains(seen)) << describe(w);
    }
    // The ring's own pixels, read off the window as drawn: the accent colour, away from the
    // window's own.
    void expectRingDrawn() {
        app::FocusRing* ring = app::FocusRing::of(window);
        ASSERT_TRUE(ring && ring->isVisible());
        settle(200);
        const QImage image = window->grab().toImage();
        const qreal ratio = image.devicePixelRatio();
        const QPoint edge = ring->geometry().topLeft() + QPoint(ring->width() / 2, 1);
        const QColor drawn = image.pixelColor(QPoint(int(edge.x() * ratio), int((edge.y() + 0.5) * ratio)));
        const QColor accent = app::Palette::accent(QApplication::palette());
        const auto distance = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
        };
        EXPECT_LT(distance(drawn, accent), 140) << drawn.name().toStdString() << " where the ring is, not " << accent.name().toStdString();
        EXPECT_GT(distance(drawn, QApplication::palette().color(QPalette::Window)), 90) << drawn.name().toStdString();
    }
};

TEST_F(FocusOrder, TabReachesEveryControlInReadingOrderAndEachShowsItsFocus) {
    ASSERT_TRUE(sampleWithRun());
    auto* navigator = shown<app::Navigator>();
    ASSERT_NE(navigator, nullptr);
    // A click puts the focus in the navigator's list: no ring until the keyboard moves it.
    clickAt(navigator->list()->viewport()->mapToGlobal(QPoint(40, 12)));
    ASSERT_TRUE(waitUntil([&] { return navigator->list()->hasFocus(); }, 5000));
    settle(100);
    EXPECT_FALSE(app::FocusRing::of(window) && app::FocusRing::of(window)->isVisible()) << "a ring after a click";

    const auto reached = tabRound();
    ASSERT_GT(reached.size(), 5u);
    // The toolbar's Run is among them, and so is everything Qt would reach by Tab.
    auto* toolbar = window->findChild<app::ProjectToolbar*>();
    ASSERT_NE(toolbar, nullptr);
    auto* run = toolbar->findChild<QToolButton*>(QStringLiteral("runButton"));
    ASSERT_TRUE(run && run->isEnabled());
    EXPECT_NE(std::find(reached.begin(), reached.end(), run), reached.end()) << "Tab never reached the toolbar's Run";
    const auto stops = window->tabStops();
    for (QWidget* stop : stops)
        if (stop != navigator->list()) {
            EXPECT_NE(std::find(reached.begin(), reached.end(), stop), reached.end()) << "never reached " << describe(stop);
        }
    // Reading order: from the navigator on, the regions come in order, round to the toolbar and
    // back to the navigator.
    std::vector<int> regions;
    for (QWidget* w : reached) regions.push_back(region(w));
    const auto wrap = std::find(regions.begin(), regions.end(), 0);
    ASSERT_NE(wrap, regions.end());
    EXPECT_TRUE(std::is_sorted(regions.begin(), wrap)) << "out of reading order before the toolbar";
    EXPECT_TRUE(std::is_sorted(wrap, regions.end())) << "out of reading order after the toolbar";
    // Shift+Tab goes back the same way.
    QWidget* last = reached.back();
    press("Shift+Tab");
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == last; }, 5000))
        << "Shift+Tab went to " << describe(QApplication::focusWidget());

    // The ring is drawn in the accent colour, in light and in dark.
    expectRingDrawn();
    QApplication::setPalette(test::darkPalette());
    press("Tab");
    press("Shift+Tab");
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == last; }, 5000));
    expectRing(last);
    expectRingDrawn();
}

TEST_F(FocusOrder, TheEditorKeepsTabForItsTextAndCtrlTabMovesOn) {
    ASSERT_TRUE(sampleOnScreen());
    ASSERT_TRUE(clickNavigatorItem(QStringLiteral("rsi2_pullback")));
    app::ScriptTextView* editor = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (editor = shown<app::ScriptTextView>()) != nullptr; }, 30000));
    clickAt(editor->viewport()->mapToGlobal(QPoint(60, 10)));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }, 5000));
    const QString text = editor->toPlainText();
    press("Tab");
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText() != text; }, 5000)) << "Tab put nothing in the text";
    EXPECT_TRUE(editor->hasFocus());
    press("Ctrl+z");
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText() == text; }, 5000));
    press("Ctrl+Tab");
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() && QApplication::focusWidget() != editor; }, 5000))
        << "Ctrl+Tab left the focus in the editor";
    EXPECT_EQ(editor->toPlainText(), text);
    expectRing(QApplication::focusWidget());
    // Shift+Tab from there comes back to the editor; Ctrl+Shift+Tab goes back out of it.
    QWidget* after = QApplication::focusWidget();
    press("Shift+Tab");
    EXPECT_TRUE(waitUntil([&] { return editor->hasFocus(); }, 5000)) << "Shift+Tab didn't come back to the editor";
    press("Ctrl+Shift+Tab");
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() && !editor->hasFocus(); }, 5000))
        << "Ctrl+Shift+Tab left the focus in the editor";
    EXPECT_NE(QApplication::focusWidget(), after);
    EXPECT_EQ(editor->toPlainText(), text);
}

}  // namespace
}  // namespace qm::drive
