// The keyboard's way through a project window: Tab visits every control a person can use, the
// toolbar first, then the navigator, the main pane and the inspector, and comes round again; each
// control it reaches shows a ring of the accent colour around it, in light and dark; the script
// editor keeps Tab for its text and lets Ctrl+Tab and Ctrl+Shift+Tab take the keyboard on and
// back.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QMenu>
#include <functional>
#include <QPointer>
#include <QSplitter>
#include <QTreeWidget>
#include <QToolButton>

#include "app/Design/FocusRing.h"
#include "kit/Model/ProjectLive.h"
#include "app/Design/Palette.h"
#include "app/Editor/ScriptTextView.h"
#include "app/Chart/ChartTab.h"
#include "app/Live/LivePage.h"
#include "app/Live/LiveSheets.h"
#include "app/Orders/OrdersTab.h"
#include "app/Results/TimelineTab.h"
#include "app/Results/ResultsPane.h"
#include "app/Scan/ScanPane.h"
#include "app/WalkForward/OutOfSampleTab.h"
#include "app/Shell/DataLibraryWindow.h"
#include "app/Shell/HelpWindow.h"
#include "app/Shell/Navigator.h"
#include "app/Shell/ProjectWindow.h"
#include "app/Shell/ProjectWindowToolbar.h"
#include "app/Shell/ProjectWindowView.h"
#include "kit/Model/ProjectStudies.h"
#include "drive/DriveFixture.h"
#include "kit/Model/ProjectTabs.h"
#include "kit/Model/ProjectJobs.h"
#include "support/SampleRun.h"

namespace qm::drive {
namespace {

class FocusOrder : public DriveTest {
public:
    using DriveTest::app;
    using DriveTest::clickNavigatorItem;
    using DriveTest::onScreen;
    using DriveTest::project;
    using DriveTest::sampleOnScreen;
    using DriveTest::sampleWithRun;
    using DriveTest::smallProject;
    using DriveTest::waitShown;
    using DriveTest::window;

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
            QWidget* now = step("Tab");
            if (!now) break;
            if (now == start) break;
            reached.push_back(now);
            expectRing(now);
        }
        return reached;
    }
    // Presses Tab (or Shift+Tab) once; the widget the focus moved to, or null (with a failure)
    // when it stayed. The script editor keeps Tab for its text: Ctrl+Tab goes on from there. A
    // date field takes Tab through its day, month and year first.
    QWidget* step(const QString& key) {
        QWidget* before = QApplication::focusWidget();
        // A date field's Tab that stays in the field moves it to its next part: that is seen at once.
        const QPointer<QDateTimeEdit> dates = qobject_cast<QDateTimeEdit*>(before);
        bool moved = false;
        for (int within = 0; within < 4 && !moved; ++within) {
            const int part = dates ? dates->currentSectionIndex() : -1;
            // No settling after the key: the wait below lets the application take it in.
            press(qobject_cast<app::ScriptTextView*>(before) ? QStringLiteral("Ctrl+") + key : key, 0);
            waitUntil([&] { return QApplication::focusWidget() != before || (dates && dates->currentSectionIndex() != part); },
                      within == 3 ? 5000 : 1500);
            moved = QApplication::focusWidget() != before;
        }
        if (!moved) {
            ADD_FAILURE() << key.toStdString() << " stayed on " << describe(before);
            return nullptr;
        }
        return QApplication::focusWidget();
    }
    // Every control of `top` that Tab should reach as it shows now: shown, enabled, taking the
    // focus by Tab.
    static std::vector<QWidget*> controlsOf(QWidget* top) {
        if (auto* project = qobject_cast<app::ProjectWindow*>(top)) return project->tabStops();
        std::vector<QWidget*> out;
        for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
            if (w->isWindow() || w->window() != top || w->focusProxy() || !w->isVisible() || !w->isEnabled()) continue;
            if ((w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus) out.push_back(w);
        }
        return out;
    }
    // Waits until what `top` shows stops changing (a tab that loads from the engine fills in).
    static void waitForStillControls(QWidget* top) {
        std::vector<QWidget*> last = controlsOf(top);
        int still = 0;
        waitUntil(
            [&] {
                settle(150);
                auto now = controlsOf(top);
                still = now == last ? still + 1 : 0;
                last = std::move(now);
                return still >= 4;
            },
            60000);
    }
    // The whole round of Tab in `top` from where the focus is: every control reached, each
    // shown, enabled and ringed, none twice before the round closes, none of the window's
    // controls missed; then Shift+Tab walks the same round backwards.
    void walkRound(QWidget* top, const std::string& where) {
        SCOPED_TRACE(where);
        if (!QApplication::focusWidget() || QApplication::focusWidget()->window() != top) {
            const auto controls = controlsOf(top);
            ASSERT_FALSE(controls.empty());
            controls.front()->setFocus(Qt::OtherFocusReason);
        }
        QWidget* first = step(QStringLiteral("Tab"));
        ASSERT_NE(first, nullptr);
        // Held by guarded pointers: a tab may make its content afresh while the keyboard walks it.
        std::vector<QPointer<QWidget>> reached{first};
        expectNamedRing(first);
        for (int i = 0; i < 200; ++i) {
            QWidget* now = step(QStringLiteral("Tab"));
            ASSERT_NE(now, nullptr);
            if (now == first) break;
            ASSERT_EQ(std::find(reached.begin(), reached.end(), QPointer<QWidget>(now)), reached.end())
                << "Tab came back to " << describe(now) << " without closing the round";
            ASSERT_EQ(now->window(), top) << "Tab left the window for " << describe(now);
            EXPECT_TRUE(now->isVisible() && now->isEnabled()) << "Tab landed on a hidden or disabled " << describe(now);
            reached.push_back(now);
            expectNamedRing(now);
        }
        ASSERT_EQ(QApplication::focusWidget(), first) << "Tab never came round";
        for (QWidget* control : controlsOf(top)) {
            EXPECT_NE(std::find(reached.begin(), reached.end(), QPointer<QWidget>(control)), reached.end())
                << "never reached " << describe(control);
        }
        // Back the same way, one control at a time.
        for (auto at = reached.rbegin(); at != reached.rend(); ++at) {
            QWidget* now = step(QStringLiteral("Shift+Tab"));
            ASSERT_NE(now, nullptr);
            ASSERT_EQ(now, at->data()) << "Shift+Tab went to " << describe(now) << " instead of " << describe(at->data());
        }
    }
    // The ring around the control, and a name a screen reader reads for it.
    void expectNamedRing(QWidget* w) {
        expectRing(w);
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(w);
        EXPECT_TRUE(read && !read->text(QAccessible::Name).trimmed().isEmpty()) << "no name to read for " << describe(w);
    }
    static std::string describe(QWidget* w) {
        if (!w) return "nothing";
        return std::string(w->metaObject()->className()) + " \"" + w->accessibleName().toStdString() + "\" " +
               w->objectName().toStdString();
    }
    // The ring shows around the widget, inside its window, in the accent colour.
    void expectRing(QWidget* w) {
        QWidget* top = w->window();
        app::FocusRing* ring = nullptr;
        const bool shows = waitUntil(
            [&] {
                ring = app::FocusRing::of(top);
                return ring && ring->isVisible() && ring->target() == w;
            },
            5000);
        EXPECT_TRUE(shows) << "no ring around " << describe(w);
        if (!shows) return;
        // The widget's part that shows, cut by what it lies in.
        QRect seen = w->rect();
        for (QWidget* p = w; p != top && p->parentWidget(); p = p->parentWidget())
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

// A place of the application the keyboard walks: how a test gets there from a fresh home, and
// the window it walks in.
struct Place {
    const char* name;
    std::function<QWidget*(FocusOrder&)> reach;
    // Whether what the place loads has come (its controls are final); unset, nothing to wait for.
    std::function<bool(QWidget* top)> ready = {};
};

// A result tab of a finished run, or a tab of the navigator beside it, reached by its key.
Place byKey(const char* name, const char* keys, std::function<bool(QWidget*)> ready = {}) {
    return {name,
            [keys](FocusOrder& t) -> QWidget* {
                if (!t.sampleWithRun()) return nullptr;
                press(QString::fromLatin1(keys));
                return t.window;
            },
            std::move(ready)};
}

// The first shown widget of type T in `top`.
template <class T>
T* shownIn(QWidget* top) {
    for (T* w : top->findChildren<T*>())
        if (w->isVisible()) return w;
    return nullptr;
}

// A study of rsi2_pullback made by the engine (a search, or a walk-forward), shown on its tab. A
// search's pages are the same on the small synthetic data, in a fraction of the engine's time; a
// walk-forward's folds need the sample's years.
Place study(const char* name, bool walkForward, std::function<void(kit::ProjectModel&)> tab,
            std::function<bool(QWidget*)> ready = {}) {
    return {name,
            [walkForward, tab](FocusOrder& t) -> QWidget* {
                if (!(walkForward ? t.sampleOnScreen() : t.onScreen(t.smallProject("Sample")))) return nullptr;
                kit::ProjectModel& m = t.project();
                m.setSelection(kit::SidebarItem::script("rsi2_pullback.qlm"));
                if (!waitUntil(
                        [&] {
                            return walkForward ? m.studies().canWalkForward()
                                               : m.studies().canSearch() && m.studies().searchPlan();
                        },
                        60000))
                    return nullptr;
                if (walkForward) m.studies().startWalkForward();
                else m.studies().startSearch();
                if (!waitUntil([&] { return !m.jobs().activeRun() && m.selectedSearch(); }, 300000)) return nullptr;
                tab(m);
                return t.window;
            },
            std::move(ready)};
}

// A tab of the live account's page, on an account made from the run as a person makes one: Run ▸
// Trade Live… from the keyboard, in its sheet Tab to the first session, Down to "An earlier day"
// (the data's last, so that the account has a session to replay) and Return to start.
// (The tab's content is known by its class's name: the drive tests' X headers leave some of the
// tabs' own headers unreadable.)
Place liveTab(const char* name, kit::LiveTab tab, const char* content, std::function<bool(QWidget*)> filled = {}) {
    return {name,
            [tab](FocusOrder& t) -> QWidget* {
                if (!t.sampleWithRun()) return nullptr;
                kit::ProjectModel& m = t.project();
                press("Alt+r");
                QMenu* menu = nullptr;
                if (!waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }, 5000))
                    return nullptr;
                for (int i = 0; i < 30 && !(menu->activeAction() && menu->activeAction()->text() == "Trade Live\u2026"); ++i) {
                    QAction* before = menu->activeAction();
                    press("Down");
                    waitUntil([&] { return menu->activeAction() != before; }, 2000);
                }
                if (!menu->activeAction() || menu->activeAction()->text() != "Trade Live\u2026") return nullptr;
                press("Return");
                app::TradeLiveSheet* sheet = nullptr;
                if (!waitUntil(
                        [&] {
                            sheet = qobject_cast<app::TradeLiveSheet*>(QApplication::activeWindow());
                            return sheet && sheet->startEnabled();
                        },
                        10000))
                    return nullptr;
                press("Tab");
                if (!waitUntil([&] { return sheet->sessionPicker()->hasFocus(); }, 5000)) return nullptr;
                press("Down");
                if (!waitUntil([&] { return !sheet->sessionPicker()->currentData().toBool() && sheet->startEnabled(); }, 5000))
                    return nullptr;
                press("Return");
                if (!waitUntil([&] { return m.live().liveAccounts().size() == 1 && !m.live().liveState().tradeLive() && m.live().liveState().updating().empty(); },
                               300000))
                    return nullptr;
                m.live().liveState().setTab(tab);
                return t.window;
            },
            [content, filled](QWidget* top) {
                auto* page = shownIn<app::LivePage>(top);
                if (!page || !page->loaded() || !page->tabContent() || !page->tabContent()->isVisible()) return false;
                QWidget* shown = page->tabContent();
                if (!shown->inherits(content)) {
                    shown = nullptr;
                    for (auto* w : page->tabContent()->findChildren<QWidget*>())
                        if (w->inherits(content)) shown = w;
                }
                return shown && (!filled || filled(shown));
            }};
}

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class FocusWalk : public FocusOrder, public ::testing::WithParamInterface<Place> {};

// Each place: the whole round of Tab reaches every control, each with its ring and a name a
// screen reader reads, and Shift+Tab walks it back.
TEST_P(FocusWalk, TabWalksEveryControlRoundAndShiftTabBack) {
    QWidget* top = GetParam().reach(*this);
    ASSERT_NE(top, nullptr) << "never reached " << GetParam().name;
    ASSERT_TRUE(activate(top));
    if (GetParam().ready) {
        ASSERT_TRUE(waitUntil([&] { return GetParam().ready(top); }, 180000)) << GetParam().name << " never loaded";
    }
    waitForStillControls(top);
    walkRound(top, GetParam().name);
}

using Model = kit::ProjectModel;
INSTANTIATE_TEST_SUITE_P(
    Places, FocusWalk,
    ::testing::Values(
        byKey("Summary", "Ctrl+1"), byKey("Timeline", "Ctrl+2",
              [](QWidget* top) {
                  auto* tab = shownIn<app::TimelineTab>(top);
                  return tab && tab->data() != nullptr;
              }), byKey("Returns", "Ctrl+3"), byKey("Trades", "Ctrl+4"),
        byKey("Chart", "Ctrl+5",
              [](QWidget* top) {
                  auto* tab = shownIn<app::ChartTab>(top);
                  return tab && tab->areaState() == "chart";
              }), byKey("Assumptions", "Ctrl+6"), byKey("Robustness", "Ctrl+7"), byKey("Orders", "Ctrl+8",
              [](QWidget* top) {
                  auto* tab = shownIn<app::OrdersTab>(top);
                  return tab && (tab->orders() || tab->failure() || tab->noOrders());
              }),
        byKey("Runs", "Ctrl+Alt+2"), byKey("Issues", "Ctrl+Alt+3"), byKey("Data", "Ctrl+Alt+4"),
        Place{"Scan",
              [](FocusOrder& t) -> QWidget* {
                  if (!t.sampleOnScreen()) return nullptr;
                  if (!waitUntil([&] { return t.clickNavigatorItem(QStringLiteral("oversold_above_trend")); }, 10000))
                      return nullptr;
                  auto* pane = t.waitShown<app::ScanPane>();
                  if (!pane || !waitUntil([&] { return pane->state()->result().has_value() && !pane->state()->running(); }, 120000))
                      return nullptr;
                  return t.window;
              }},
        study("SearchVerdict", false, [](Model& m) { m.tabs().setSearchTab(kit::ProjectTabs::SearchTab::verdict); }),
        study("SearchStability", false, [](Model& m) { m.tabs().setSearchTab(kit::ProjectTabs::SearchTab::stability); }),
        study("SearchTrials", false, [](Model& m) { m.tabs().setSearchTab(kit::ProjectTabs::SearchTab::trials); }),
        study("WalkForwardVerdict", true, [](Model& m) { m.tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::verdict); }),
        study("WalkForwardFolds", true, [](Model& m) { m.tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::folds); }),
        study("WalkForwardOutOfSample", true, [](Model& m) { m.tabs().setWalkForwardTab(kit::ProjectTabs::WalkForwardTab::outOfSample); },
              [](QWidget* top) {
                  auto* tab = shownIn<app::OutOfSampleTab>(top);
                  return tab && tab->pane() && !tab->pane()->loading() && tab->pane()->tabWidget();
              }),
        liveTab("LiveTracking", kit::LiveTab::tracking, "qm::app::LiveTrackingTab"),
        liveTab("LiveFills", kit::LiveTab::fills, "qm::app::LiveFillsTab"),
        liveTab("LiveOrders", kit::LiveTab::orders, "qm::app::OrdersTab",
                [](QWidget* w) {
                    auto* tab = static_cast<app::OrdersTab*>(w);
                    return tab->orders() || tab->failure() || tab->noOrders();
                }),
        liveTab("LiveStatement", kit::LiveTab::statement, "qm::app::LiveStatementTab"),
        liveTab("LiveAccount", kit::LiveTab::account, "qm::app::LiveAccountTab"),
        Place{"DataLibrary",
              [](FocusOrder& t) -> QWidget* { return t.sampleOnScreen() ? t.app->showDataLibrary() : nullptr; }},
        Place{"Help", [](FocusOrder& t) -> QWidget* { return t.sampleOnScreen() ? t.app->showHelp() : nullptr; }}),
    [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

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
