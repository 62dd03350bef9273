// The Chart tab as a user meets it, over a small run and an engine that answers from tables: the
// arrow keys stepping securities and trades (and what Go Back is told), the zoom buttons and their
// shortcuts, the overview drag, hovering the plot, the line chips, the security picker, and the
// states shown instead of a chart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QListWidget>
#include <QPromise>
#include <QScrollArea>
#include <QScrollBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>

#include "app/Chart/ChartPlot.h"
#include "app/Chart/ChartTab.h"
#include "app/Design/AccessibleElement.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateText.h"
#include "kit/Model/ProjectPlace.h"
#include "kit/Results/RunTraceFile.h"
#include "kit/Trades/BarHistoryCache.h"
#include "kit/Trades/TradeRuns.h"
#include "support/DrawnText.h"
#include "support/SampleRun.h"
#include "support/SpinUntil.h"

using namespace qm;
using app::ChartTab;
using qm::test::day;

namespace {

std::vector<core::Day> tabDays(size_t n) {
    std::vector<core::Day> days;
    for (int64_t d = day("2020-01-06").daysSinceEpoch(); days.size() < n; ++d) {
        const core::Day x = core::Day::fromDaysSinceEpoch(d);
        if (x.weekday() <= 5) days.push_back(x);
    }
    return days;
}

// 300 days; security 10 traded three times, 20 once, 30 never.
core::RunFolder tabRun(const std::string& name) {
    const auto days = tabDays(300);
    static std::vector<std::string> isos;
    isos.clear();
    for (int i : {50, 55, 150, 160, 250, 255, 100, 110}) isos.push_back(days[size_t(i)].iso());
    auto run = test::tradeRun({test::trade({.id = 1, .security = 10, .entry = isos[0].c_str(), .exit = isos[1].c_str()}),
                               test::trade({.id = 2, .security = 10, .entry = isos[2].c_str(), .exit = isos[3].c_str()}),
                               test::trade({.id = 3, .security = 10, .entry = isos[4].c_str(), .exit = isos[5].c_str()}),
                               test::trade({.id = 4, .security = 20, .entry = isos[6].c_str(), .exit = isos[7].c_str()})},
                              "/runs/" + name);
    run.daily.clear();
    for (const auto& d : {days.front(), days.back()}) {
        core::DailyRow row;
        row.day = d;
        run.daily.push_back(row);
    }
    return run;
}

struct TabEngine {
    std::optional<std::string> fingerprint = std::string("fp");
    std::vector<kit::ChartSpot> noted;
    std::vector<std::string> asked;  // find queries
    QTemporaryDir traces;
    kit::BarHistoryCache cache{8};
    size_t days = 300;      // days the engine has for every security
    bool lines = true;      // whether the traced script names numbers

    ChartTab::Project project() {
        ChartTab::Project p;
        p.openFingerprint = [this] { return fingerprint; };
        p.noteChartStep = [this](const kit::ChartSpot& s) { noted.push_back(s); };
        p.traces = traces.path().toStdString();
        p.cache = &cache;
        p.source.find = [this](const std::string& q, int64_t) {
            asked.push_back(q);
            std::vector<core::FoundSecurity> found{{core::SecurityID{30}, "GC", "Gamma", "stock", day("2000-01-03"), day("2024-01-02")}};
            if (!q.empty()) found.push_back({core::SecurityID{40}, "SYNSPY", "Synthetic Market Fund", "etf", day("2000-01-03"), day("2024-01-02")});
            return QtFuture::makeReadyFuture(core::FoundSecurities{found, false});
        };
        p.source.bars = [this](core::SecurityID id) {
            core::Bars b;
            b.id = id;
            int i = 0;
            for (const auto& d : tabDays(days)) {
                const double c = 100 + 10 * std::sin(++i / 10.0);
                b.dates.push_back(d);
                b.open.push_back(core::Money{int64_t((c - 0.5) * 1e6)});
                b.high.push_back(core::Money{int64_t((c + 1) * 1e6)});
                b.low.push_back(core::Money{int64_t((c - 1) * 1e6)});
                b.close.push_back(core::Money{int64_t(c * 1e6)});
                b.volume.push_back(1);
            }
            return QtFuture::makeReadyFuture(b);
        };
        p.source.trace = [this](const QString&, core::SecurityID id, std::optional<int64_t>, const QString& to) {
            core::RunTrace t;
            t.security = {id, "T" + std::to_string(id.rawValue), "Name", "stock"};
            std::vector<std::optional<double>> trend, rsi;
            int i = 0;
            for (const auto& d : tabDays(days)) {
                t.dates.push_back({d, std::nullopt});
                t.member.push_back(true);
                trend.push_back(100 + 10 * std::sin(++i / 10.0));
                rsi.push_back(i % 100);
            }
            if (lines) t.lines = {{"trend", 4, "Price", trend}, {"rsi2", 5, "Number", rsi}};
            t.conditions = {{"enter_long", 8, std::vector<std::optional<bool>>(t.dates.size(), false)}};
            std::ofstream(to.toStdString()) << core::dumpCompact(t.toJson());
            return QtFuture::makeReadyFuture(core::TraceWritten{to.toStdString(), 1, int64_t(days)});
        };
        return p;
    }
};

bool tabSettled(ChartTab& tab, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while ((tab.model()->loading() || (!tab.model()->chart() && !tab.model()->problem())) && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return !tab.model()->loading();
}

bool pressed(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

void hoverAt(QWidget& w, double x) {
    QMouseEvent e(QEvent::MouseMove, QPointF(x, 50), w.mapToGlobal(QPointF(x, 50)), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &e);
}

class ChartTabTest : public ::testing::Test {
protected:
    std::unique_ptr<ChartTab> open(const std::string& name) {
        auto tab = std::make_unique<ChartTab>(tabRun(name), engine.project());
        tab->resize(1280, 800);
        tab->show();
        EXPECT_TRUE(tabSettled(*tab));
        return tab;
    }
    TabEngine engine;
};

}  // namespace

TEST_F(ChartTabTest, ArrowKeysStepSecuritiesAndTradesAndTellGoBack) {
    auto tab = open("keys");
    ASSERT_EQ(tab->areaState(), "chart");
    EXPECT_EQ(tab->securityTitle(), "T10");
    EXPECT_EQ(tab->securityPlace(), "1 of 2 traded");
    EXPECT_EQ(tab->tradePlace(), "3 trades");

    EXPECT_FALSE(pressed(*tab, Qt::Key_Up));  // the first traded security: nothing moves or is noted
    EXPECT_TRUE(engine.noted.empty());

    ASSERT_TRUE(pressed(*tab, Qt::Key_Right));  // the first trade after the middle day (149): the one of day 150
    EXPECT_EQ(tab->tradePlace(), "trade 2 of 3");
    EXPECT_EQ(tab->model()->zoom(), (kit::DayWindow{90, 180}));
    ASSERT_EQ(engine.noted.size(), 1u);
    EXPECT_EQ(engine.noted[0].security, core::SecurityID{10});
    EXPECT_FALSE(engine.noted[0].zoom);  // the whole run was shown before the step

    ASSERT_TRUE(pressed(*tab, Qt::Key_Down));
    EXPECT_EQ(tab->model()->security(), core::SecurityID{20});
    ASSERT_TRUE(tabSettled(*tab));
    EXPECT_EQ(tab->securityTitle(), "T20");
    EXPECT_EQ(tab->model()->zoom(), (kit::DayWindow{90, 180}));  // the same days on the next security
    ASSERT_EQ(engine.noted.size(), 2u);
    EXPECT_EQ(engine.noted[1].zoom, (kit::ClosedSpan<int64_t>{90, 180}));
    EXPECT_FALSE(pressed(*tab, Qt::Key_Down));
}

// In a narrow tab (the smallest window's results area) the header's controls go on two lines
// rather than being squeezed: every label keeps its whole text and no two controls overlap.
TEST_F(ChartTabTest, ANarrowHeaderWrapsItsControlsWhole) {
    auto tab = open("narrow");
    for (int width : {1280, 640, 440}) {
        SCOPED_TRACE(width);
        tab->resize(width, 500);
        QApplication::processEvents();
        QApplication::processEvents();
        auto* header = tab->findChild<QWidget*>(QStringLiteral("chartHeader"));
        ASSERT_NE(header, nullptr);
        EXPECT_LE(header->width(), width);
        std::vector<QRect> rects;
        for (auto* w : header->findChildren<QWidget*>()) {
            if (!w->isVisible() || !(qobject_cast<QLabel*>(w) || qobject_cast<QToolButton*>(w))) continue;
            if (auto* l = qobject_cast<QLabel*>(w)) {
                EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString();
            }
            const QRect r(w->mapTo(header, QPoint()), w->size());
            EXPECT_LE(r.right(), header->width()) << w->accessibleName().toStdString();
            for (const QRect& o : rects) EXPECT_FALSE(r.intersects(o)) << w->accessibleName().toStdString();
            rects.push_back(r);
        }
    }
}

TEST_F(ChartTabTest, ZoomButtonsShortcutsAndTheOverview) {
    auto tab = open("zoom");
    EXPECT_FALSE(tab->allButton()->isEnabled());
    tab->zoomInButton()->click();
    EXPECT_EQ(tab->model()->zoom(), (kit::DayWindow{74, 223}));  // 150 days around the middle (149)
    EXPECT_TRUE(tab->allButton()->isEnabled());
    QApplication::setActiveWindow(tab.get());
    tab->setFocus();
    QTest::keyClick(tab.get(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_EQ(tab->model()->zoom(), (kit::DayWindow{111, 185}));
    QTest::keyClick(tab.get(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(tab->model()->zoom()->upper - tab->model()->zoom()->lower + 1, 150);

    // Dragging on the overview keeps the width and stops at the run's ends.
    auto* overview = tab->overview();
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(1, overview->height() / 2));
    EXPECT_EQ(tab->model()->zoom(), (kit::DayWindow{0, 149}));
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(overview->width() - 1, overview->height() / 2));
    EXPECT_EQ(tab->model()->zoom(), (kit::DayWindow{150, 299}));

    tab->allButton()->click();
    EXPECT_FALSE(tab->model()->zoom());
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(tab->model()->zoom());  // the whole run shown: the overview does nothing
}

// The overview is a chart of the whole run across its whole width (no gutter), lined up under the
// line chips with the plot's own left and right edges; its marked window covers the middle of the
// shown window's first day's slot to the middle of its last day's, measured on the drawn accent.
TEST_F(ChartTabTest, TheOverviewMarksTheShownDaysOnTheWholeRun) {
    auto tab = open("overview");
    auto* overview = tab->overview();
    QWidget* plot = tab->plot();
    QCoreApplication::processEvents();
    const QRect strip(overview->mapTo(tab.get(), QPoint()), overview->size());
    const QRect below(plot->mapTo(tab.get(), QPoint()), plot->size());
    EXPECT_EQ(strip.left(), below.left());
    EXPECT_EQ(strip.right(), below.right());

    const int W = overview->width(), H = overview->height();
    const double n = double(tab->model()->chart()->days.size());
    const QColor accent = app::Palette::accent(overview->palette());
    // How far each column has moved from the strip's ground towards the accent, taken as the median
    // over the strip's height so the close line crossing a column does not count.
    auto accentByColumn = [&](const QColor& ground) {
        const QImage image = overview->grab().toImage();
        const double dr = accent.redF() - ground.redF(), dg = accent.greenF() - ground.greenF(),
                     db = accent.blueF() - ground.blueF();
        const double norm = dr * dr + dg * dg + db * db;
        std::vector<double> columns;
        for (int x = 0; x < image.width(); ++x) {
            std::vector<double> rows;
            for (int y = 6; y < H - 6; ++y) {
                const QColor c = image.pixelColor(x, y);
                rows.push_back(((c.redF() - ground.redF()) * dr + (c.greenF() - ground.greenF()) * dg +
                                (c.blueF() - ground.blueF()) * db) / norm);
            }
            std::nth_element(rows.begin(), rows.begin() + long(rows.size() / 2), rows.end());
            columns.push_back(rows[rows.size() / 2]);
        }
        return columns;
    };
    auto drawnEdges = [&](const std::vector<double>& columns) {
        int first = -1, last = -1;
        for (int x = 0; x < int(columns.size()); ++x)
            if (columns[size_t(x)] > 0.06) {  // half the window's fill
                if (first < 0) first = x;
                last = x;
            }
        return std::pair{first, last};
    };
    auto middle = [&](int64_t d) { return W * (double(d) + 0.5) / n; };

    tab->model()->setZoom(kit::DayWindow{40, 79});
    QCoreApplication::processEvents();
    const QColor ground = overview->grab().toImage().pixelColor(W - 20, H - 2);  // far right of the window
    struct Case {
        std::optional<kit::DayWindow> zoom;
        int64_t lower, upper;
    };
    for (const Case& c : {Case{kit::DayWindow{40, 79}, 40, 79}, Case{kit::DayWindow{150, 299}, 150, 299},
                          Case{kit::DayWindow{0, 19}, 0, 19}, Case{std::nullopt, 0, 299}}) {
        SCOPED_TRACE(c.lower);
        tab->model()->setZoom(c.zoom);
        QCoreApplication::processEvents();
        const auto [first, last] = drawnEdges(accentByColumn(ground));
        ASSERT_GE(first, 0);
        EXPECT_NEAR(first, middle(c.lower) - 1, 2.0);
        EXPECT_NEAR(last, middle(c.upper) + 1, 2.0);
    }

    // Dragging moves the marked window with the model's days.
    tab->model()->setZoom(kit::DayWindow{40, 79});
    QTest::mousePress(overview, Qt::LeftButton, {}, QPoint(int(middle(200)), H / 2));
    ASSERT_EQ(tab->model()->zoom(), (kit::DayWindow{180, 219}));
    QCoreApplication::processEvents();
    const auto [first, last] = drawnEdges(accentByColumn(ground));
    EXPECT_NEAR(first, middle(180) - 1, 2.0);
    EXPECT_NEAR(last, middle(219) + 1, 2.0);
}

TEST_F(ChartTabTest, HoverShowsTheDaysReadoutAndLeavingClearsIt) {
    auto tab = open("hover");
    auto* plot = tab->plot();
    hoverAt(*plot, 60);  // over the gutter
    EXPECT_FALSE(tab->model()->hover());
    hoverAt(*plot, plot->width() - 1);
    EXPECT_EQ(tab->model()->hover(), 299);
    plot->grab();
    const QRectF card = plot->readoutRect();
    ASSERT_FALSE(card.isEmpty());
    EXPECT_EQ(card.left(), 136);  // the right half: the card moves to the plot's left edge
    hoverAt(*plot, app::ChartPanes::gutter + 1);
    EXPECT_EQ(tab->model()->hover(), 0);
    plot->grab();
    EXPECT_GT(plot->readoutRect().left(), app::ChartPanes::gutter + 12);
    const auto rows = app::ChartPanes::readoutRows(*tab->model()->chart(), 0, {});
    EXPECT_TRUE(rows[1].startsWith("O ")) << rows.join("|").toStdString();
    EXPECT_TRUE(rows.contains("enter long: false"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(plot, &leave);
    EXPECT_FALSE(tab->model()->hover());
}

// A screen reader meets each pane as its own element: the prices with what they hold, the lower
// line, the condition lanes by their titles.
TEST_F(ChartTabTest, EachPaneIsReadAsItsOwnElement) {
    auto tab = open("panesRead");
    auto* plot = tab->plot();
    QApplication::processEvents();
    std::map<QString, const app::AccessibleElement*> byName;
    for (const auto* e : plot->findChildren<app::AccessibleElement*>(QString(), Qt::FindDirectChildrenOnly)) byName[e->accessibleName()] = e;
    const auto& chart = *tab->model()->chart();
    const QString prices = QStringLiteral("Prices of ") + QString::fromStdString(chart.security.ticker);
    ASSERT_TRUE(byName.count(prices)) << byName.size();
    EXPECT_EQ(byName[prices]->elementValue(), app::ChartPanes::priceSummary(chart));
    ASSERT_TRUE(tab->model()->lower());
    ASSERT_TRUE(byName.count(QStringLiteral("rsi2 below the prices")));
    const QString lanes = QStringLiteral("Conditions: In the universe, enter long");
    ASSERT_TRUE(byName.count(lanes)) << [&] {
        QStringList names;
        for (const auto& [n, e] : byName) names << n;
        return names.join(" | ").toStdString();
    }();
    // Each sits over its own pane, top to bottom, inside the plot.
    EXPECT_LT(byName[prices]->geometry().bottom(), byName[QStringLiteral("rsi2 below the prices")]->geometry().top());
    EXPECT_LT(byName[QStringLiteral("rsi2 below the prices")]->geometry().bottom(), byName[lanes]->geometry().top());
    EXPECT_TRUE(plot->rect().contains(byName[lanes]->geometry()));
}

// The day's readout card stands apart from the plot it floats over, in light and dark: its edge
// reads as a graphic's outline does, and on a dark plot its fill is a visible step lighter.
TEST_F(ChartTabTest, TheReadoutCardStandsApartFromThePlot) {
    test::inLightAndDark([&](bool dark) {
        auto tab = open(dark ? "card-dark" : "card-light");
        auto* plot = tab->plot();
        hoverAt(*plot, plot->width() - 1);
        ASSERT_TRUE(tab->model()->hover());
        const QImage image = plot->grab().toImage();
        const QRect card = plot->readoutRect().toAlignedRect();
        ASSERT_FALSE(card.isEmpty());
        // The plot around the card: the colour most of a band right of it has.
        const QColor ground = test::groundOf(image, QRect(card.right() + 4, card.top(), 40, card.height()));
        // The card's own fill: the colour most of its inside has.
        const QColor fill = test::groundOf(image, card.adjusted(4, 4, -4, -4));
        const QRect leftEdge(card.left() - 1, card.top() + card.height() / 3, 3, card.height() / 3);
        const std::string where = dark ? "dark" : "light";
        // A dark plot hides a faint edge: there it must stand out more.
        EXPECT_GE(test::strongestContrast(image, leftEdge, ground), dark ? 2.0 : 1.5) << where << " edge against the plot";
        if (dark) {
            EXPECT_GE(test::contrast(fill, ground), 1.2)
                << "fill " << fill.name().toStdString() << " on " << ground.name().toStdString();
        }
        // Its text reads on it.
        EXPECT_GE(test::strongestContrast(image, card.adjusted(4, 4, -4, -4), fill), 4.5) << where;
    });
}

TEST_F(ChartTabTest, ChipsHideAPriceLineAndShowItAgain) {
    auto tab = open("chips");
    EXPECT_EQ(tab->chipTexts(), (QStringList{"trend (on prices)", "rsi2 (below)"}));
    auto chips = tab->chipsRow()->findChildren<QAbstractButton*>();
    ASSERT_EQ(chips.size(), 2);
    chips[0]->click();
    EXPECT_TRUE(tab->model()->hidden().count("trend"));
    EXPECT_EQ(tab->chipTexts()[0], "trend (on prices) off");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the chips as rebuilt
    tab->chipsRow()->findChildren<QAbstractButton*>()[0]->click();
    EXPECT_TRUE(tab->model()->hidden().empty());
    EXPECT_FALSE(tab->model()->hover());
}

TEST_F(ChartTabTest, PickerListsTradedSecuritiesSearchesAfterAPauseAndCharts) {
    auto tab = open("picker");
    auto* picker = tab->openPicker();
    ASSERT_TRUE(picker);
    // The data's own list comes after the pause a search waits for.
    ASSERT_TRUE(test::spinUntil([&] { return picker->rows().contains("In the data"); }, 30000))
        << picker->rows().join("|").toStdString();
    const QStringList rows = picker->rows();
    EXPECT_EQ(rows.value(0), "Traded in this run");
    EXPECT_EQ(rows.value(1), "AA\t3 trades");
    EXPECT_EQ(rows.value(2), "BB\t1 trade");
    QTest::keyClicks(picker->field(), "SYN");
    EXPECT_FALSE(picker->rows().contains("Traded in this run"));
    // Until the typed search answers, the list holds what the data's own list found.
    ASSERT_TRUE(test::spinUntil([&] { return picker->rows().contains("SYNSPY\tSynthetic Market Fund"); }, 30000))
        << picker->rows().join("|").toStdString();
    EXPECT_TRUE(picker->rows().contains("Found"));
    EXPECT_EQ(engine.asked.back(), "SYN");
    EXPECT_EQ(std::count(engine.asked.begin(), engine.asked.end(), std::string("S")), 0);  // typing waited
    QPointer<app::SecurityPicker> alive(picker);
    ASSERT_TRUE(picker->choose(core::SecurityID{40}));
    EXPECT_TRUE(test::spinUntil([&] { return !alive; }, 5000));  // closed
    EXPECT_EQ(tab->model()->security(), core::SecurityID{40});
    ASSERT_TRUE(tabSettled(*tab));
    EXPECT_EQ(tab->securityTitle(), "T40");
}

TEST_F(ChartTabTest, NoDataOpenIsSaidAndOpeningDataCharts) {
    engine.fingerprint.reset();
    auto tab = std::make_unique<ChartTab>(tabRun("no-data"), engine.project());
    tab->show();
    EXPECT_EQ(tab->areaState(), "No Data Open");
    engine.fingerprint = "fp2";
    tab->refresh();
    ASSERT_TRUE(tabSettled(*tab));
    EXPECT_EQ(tab->areaState(), "chart");
    EXPECT_EQ(tab->footnote().left(28), QString::fromUtf8("The lines are this run\u2019s: it"));
}

TEST_F(ChartTabTest, PlaceholdersForTooFewDaysAndNoSecurity) {
    engine.days = 1;
    auto tab = open("one-day");
    EXPECT_EQ(tab->areaState(), "Nothing to Chart");
    EXPECT_EQ(tab->securityTitle(), "T10");  // the header stays usable
    EXPECT_EQ(tab->securityPlace(), "1 of 2 traded");

    // A run with no trades and no symbols, on data whose search finds nothing: nothing to chart.
    auto bare = test::tradeRun({}, "/runs/no-security");
    bare.symbols.clear();
    auto project = engine.project();
    project.source.find = [](const std::string&, int64_t) { return QtFuture::makeReadyFuture(core::FoundSecurities{{}, false}); };
    ChartTab none(bare, project);
    none.show();
    ASSERT_TRUE(tabSettled(none, 500) || !none.model()->loading());
    EXPECT_FALSE(none.model()->security());
    EXPECT_EQ(none.areaState(), "No Security");
    EXPECT_EQ(none.securityTitle(), "Choose a Security");
    EXPECT_TRUE(none.securityPlace().isEmpty());
    EXPECT_TRUE(none.tradePlace().isEmpty());
}

TEST_F(ChartTabTest, AScriptWithoutNumbersSaysSoWhereTheChipsWouldBe) {
    engine.lines = false;
    auto tab = open("no-lines");
    ASSERT_EQ(tab->areaState(), "chart");
    EXPECT_EQ(tab->chipTexts(), QStringList{"The script names no numbers to draw."});
    EXPECT_EQ(tab->footnote().left(28), QString::fromUtf8("The lines are this run\u2019s: it"));
}

TEST_F(ChartTabTest, FlipperHelpNamesTheArrowKeys) {
    auto tab = open("flip-help");
    QStringList tips;
    for (auto* b : tab->findChildren<QToolButton*>()) tips << b->toolTip();
    for (const char* tip : {"Previous Security (\u2191 with the chart focused)", "Next Security (\u2193 with the chart focused)",
                            "Previous Trade (\u2190 with the chart focused)", "Next Trade (\u2192 with the chart focused)"})
        EXPECT_TRUE(tips.contains(QString::fromUtf8(tip))) << tip;
}

// In a short plot the lower pane gives way to the price pane instead of being drawn over it: the
// panes, lanes and dates stack without overlapping, and a tall plot keeps the lower pane whole.
TEST(ChartPaneLayout, PanesStackWithoutOverlappingAtAnyHeight) {
    for (double height : {120.0, 200.0, 260.0, 330.0, 500.0, 800.0})
        for (bool lower : {true, false}) {
            SCOPED_TRACE(height);
            SCOPED_TRACE(lower);
            const auto r = qm::app::ChartPanes::layout(QSizeF(420, height), 5, lower);
            EXPECT_DOUBLE_EQ(r.dates.bottom(), height);
            EXPECT_LE(r.lanes.bottom(), r.dates.top());
            EXPECT_GE(r.price.top(), 0.0);
            EXPECT_GE(r.price.height(), 0.0);
            if (lower) {
                EXPECT_LE(r.lower.bottom(), r.lanes.top());
                EXPECT_LE(r.price.bottom(), r.lower.top());
                EXPECT_LE(r.lower.height(), qm::app::ChartPanes::lowerHeight);
                EXPECT_GE(r.price.height(), r.lower.height());
                if (height >= 500) {
                    EXPECT_DOUBLE_EQ(r.lower.height(), qm::app::ChartPanes::lowerHeight);
                }
            } else {
                EXPECT_TRUE(r.lower.isEmpty());
                EXPECT_LE(r.price.bottom(), r.lanes.top());
            }
        }
}

TEST(ChartPanes, LineValuesTakeDecimalsBySizeAndATrueMinus) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::vector<std::pair<std::optional<double>, QString>> cases{
        {-0.5, QString::fromUtf8("\u22120.500")}, {0.25, "0.250"},     {5.0, "5.00"},   {-12.34, QString::fromUtf8("\u221212.3")},
        {999.94, "999.9"},                        {12345.25, "12,345"}, {std::nullopt, "unknown"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(app::ChartPanes::lineValue(value), text) << value.value_or(-1);
    EXPECT_EQ(app::ChartPanes::price(1234.5), "1,234.50");
    QLocale::setDefault(before);
}

TEST_F(ChartTabTest, WhileLoadingTheSecurityIsNamedFromTheRunsOwnSymbols) {
    // Prices that have not come yet: the header names the security as the run's symbols do.
    QPromise<core::Bars> pending;
    pending.start();
    auto project = engine.project();
    project.source.bars = [&pending](core::SecurityID) { return pending.future(); };
    auto tab = std::make_unique<ChartTab>(tabRun("loading"), project);
    tab->resize(1280, 800);
    tab->show();
    QElapsedTimer t;
    t.start();
    while (!tab->model()->loading() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(tab->model()->loading());
    ASSERT_EQ(tab->model()->security(), core::SecurityID{10});
    EXPECT_EQ(tab->areaState(), "spinner");
    // The area and the header both show a spinning bar while the prices are on their way.
    auto* spinner = tab->findChild<QWidget*>(QStringLiteral("chartSpinner"));
    ASSERT_NE(spinner, nullptr);
    auto* bar = spinner->findChild<QProgressBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), 0) << "a bar that spins, not one that fills";
    auto* headerBar = tab->findChild<QProgressBar*>(QStringLiteral("chartBusyBar"));
    ASSERT_NE(headerBar, nullptr);
    EXPECT_TRUE(headerBar->isVisible());
    EXPECT_EQ(tab->securityTitle(), "AA") << "the ticker on the run's last day, not the id";
    auto* name = tab->findChild<QLabel*>(QStringLiteral("chartSecurityName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), "Alpha Corp");
    tab.reset();
    pending.finish();
}

TEST_F(ChartTabTest, ThePanesAreDatedAlongTheirFoot) {
    auto tab = open("dates");
    ASSERT_EQ(tab->areaState(), "chart");
    QCoreApplication::processEvents();
    // Fourteen months of days: a label per month or so, none cut at the plot's right edge.
    const QStringList whole = tab->plot()->dateLabels();
    EXPECT_GE(whole.size(), 4) << whole.join(", ").toStdString();
    // Zoomed to a few weeks, the dates still show, closer together.
    tab->model()->setZoom(kit::DayWindow{100, 130});
    const QStringList zoomed = tab->plot()->dateLabels();
    EXPECT_GE(zoomed.size(), 1);
    EXPECT_NE(zoomed, whole);
}

TEST_F(ChartTabTest, TheBusyMarkGoesOnceTheChartIsDrawnWhileTheDayChoicesFollow) {
    // A traced long side asks for the day choices after the chart is built; they have not come.
    QPromise<core::DayChoices> pending;
    pending.start();
    auto project = engine.project();
    auto trace = project.source.trace;
    project.source.trace = [trace](const QString& run, core::SecurityID id, std::optional<int64_t> s, const QString& to) {
        auto written = trace(run, id, s, to);
        auto json = kit::RunTraceFile::load(to.toStdString());
        json.sides.long_ = true;
        std::ofstream(to.toStdString()) << core::dumpCompact(json.toJson());
        return written;
    };
    project.source.choices = [&pending](const QString&, const core::ChoicesPick&, std::optional<int64_t>) { return pending.future(); };
    auto tab = std::make_unique<ChartTab>(tabRun("choices"), project);
    tab->resize(1280, 800);
    tab->show();
    QElapsedTimer t;
    t.start();
    while (!tab->model()->chart() && t.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_EQ(tab->areaState(), "chart");
    ASSERT_TRUE(tab->model()->loading()) << "the day choices are still on their way";
    auto* busy = tab->findChild<QLabel*>(QStringLiteral("chartBusy"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->isVisible()) << "the chart is drawn: nothing says it is loading";
    pending.addResult(core::DayChoices{});
    pending.finish();
    QCoreApplication::processEvents();
    EXPECT_FALSE(tab->model()->loading());
}

// The price labels in the gutter never run into one another, however short the pane: each inked
// band of the label column is one line of text at most, and at least one label is drawn.
TEST_F(ChartTabTest, PriceLabelsKeepApartAtAnyHeight) {
    auto tab = open("labels");
    ASSERT_EQ(tab->areaState(), "chart");
    QWidget* plot = tab->plot();
    QFont small = plot->font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    const int line = QFontMetrics(app::Fonts::legible(small)).height();
    for (int height : {800, 420, 330, 280, 240}) {
        SCOPED_TRACE(height);
        tab->resize(1280, height);
        QCoreApplication::processEvents();
        const QImage image = plot->grab().toImage();
        const int priceBottom = int(app::ChartPanes::layout(QSizeF(plot->size()), tab->model()->chart()->lanes.size(),
                                                             tab->model()->lower().has_value())
                                         .price.bottom());
        std::vector<std::pair<int, int>> bands;
        for (int y = 0; y < std::min(priceBottom, image.height()); ++y) {
            const QColor ground = image.pixelColor(app::ChartPanes::gutter - 3, y);
            bool ink = false;
            for (int x = app::ChartPanes::gutter - 28; x < app::ChartPanes::gutter - 6 && !ink; ++x)
                ink = std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60;
            if (!ink) continue;
            if (!bands.empty() && bands.back().second == y - 1) bands.back().second = y;
            else bands.push_back({y, y});
        }
        EXPECT_GE(bands.size(), 1u);
        for (const auto& [top, bottom] : bands) EXPECT_LE(bottom - top + 1, line) << "a band from y " << top;
        if (height == 800) { EXPECT_GE(bands.size(), 3u); }
    }
}

// A tab shorter than the chart needs (a small window with the editor open) scrolls its chart
// instead of squeezing the price pane to a line: at every height the drawn price pane keeps its
// least height with three labels or more apart in its gutter, and scrolled to its end the page
// shows the footnote.
TEST_F(ChartTabTest, AShortTabScrollsItsChartRatherThanSqueezeThePrices) {
    auto tab = open("short");
    ASSERT_EQ(tab->areaState(), "chart");
    QWidget* plot = tab->plot();
    QScrollArea* page = nullptr;
    for (QWidget* w = plot->parentWidget(); w && !page; w = w->parentWidget()) page = qobject_cast<QScrollArea*>(w);
    ASSERT_TRUE(page);
    for (int height : {800, 420, 330, 260, 200}) {
        SCOPED_TRACE(height);
        tab->resize(1280, height);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        const auto rects = app::ChartPanes::layout(QSizeF(plot->size()), tab->model()->chart()->lanes.size(),
                                                   tab->model()->lower().has_value());
        EXPECT_GE(rects.price.height(), app::ChartPanes::leastPrice - 1);
        // The labels drawn in the price pane's gutter: bands of ink, each one line at most.
        const QImage image = plot->grab().toImage();
        int bands = 0;
        bool inBand = false;
        for (int y = 0; y < std::min(int(rects.price.bottom()), image.height()); ++y) {
            const QColor ground = image.pixelColor(app::ChartPanes::gutter - 3, y);
            bool ink = false;
            for (int x = app::ChartPanes::gutter - 28; x < app::ChartPanes::gutter - 6 && !ink; ++x)
                ink = std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 60;
            if (ink && !inBand) ++bands;
            inBand = ink;
        }
        EXPECT_GE(bands, 3);
        // Short of room the page scrolls, and at its end the footnote stands whole in view.
        QScrollBar* bar = page->verticalScrollBar();
        const bool fits = page->widget()->minimumSizeHint().height() <= page->viewport()->height();
        EXPECT_EQ(bar->maximum() > 0, !fits);
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QLabel* foot = nullptr;
        for (QLabel* l : page->widget()->findChildren<QLabel*>())
            if (l->text() == tab->footnote()) foot = l;
        ASSERT_TRUE(foot);
        const QRect shown(foot->mapTo(page->viewport(), QPoint(0, 0)), foot->size());
        EXPECT_GE(shown.top(), 0);
        EXPECT_LE(shown.bottom(), page->viewport()->height());
    }
}

// Each date along the foot stands centred under the candle of the day it names, whatever the
// window: the drawn label's ink is measured against the drawn wicks; where there is room every day
// has its label, and none names a day without prices (a weekend).
TEST(ChartDates, EachDateStandsUnderTheCandleOfTheDayItNames) {
    for (size_t days : {7u, 12u, 40u}) {
        SCOPED_TRACE(days);
        TabEngine fresh;  // its own bar cache: each case's security has its own number of days
        fresh.days = days;
        auto tab = std::make_unique<ChartTab>(tabRun("under" + std::to_string(days)), fresh.project());
        tab->resize(1280, 800);
        tab->show();
        ASSERT_TRUE(tabSettled(*tab));
        ASSERT_EQ(tab->areaState(), "chart");
        QCoreApplication::processEvents();
        auto* plot = tab->plot();
        const auto& chart = *tab->model()->chart();
        ASSERT_EQ(chart.days.size(), days);
        const QImage image = plot->grab().toImage();
        const auto rects = app::ChartPanes::layout(QSizeF(plot->size()), chart.lanes.size(), tab->model()->lower().has_value());

        // The wicks: one-pixel columns of the full gain or loss colour in the price pane.
        const QColor gain = app::Palette::gain(plot->palette()), loss = app::Palette::loss(plot->palette());
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        std::vector<int> wicks;
        for (int x = int(app::ChartPanes::gutter); x < image.width(); ++x) {
            int run = 0, longest = 0;
            for (int y = int(rects.price.top()); y < int(rects.price.bottom()); ++y) {
                const QColor c = image.pixelColor(x, y);
                run = near(c, gain) || near(c, loss) ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            if (longest >= 3) wicks.push_back(x);
        }
        // A body wider than a pixel shows its wick's colour only beyond the body: keep the
        // middle of each run of wick columns.
        std::vector<double> centres;
        for (size_t i = 0; i < wicks.size();) {
            size_t j = i;
            while (j + 1 < wicks.size() && wicks[j + 1] == wicks[j] + 1) ++j;
            centres.push_back((wicks[i] + wicks[j]) / 2.0);
            i = j + 1;
        }
        ASSERT_EQ(centres.size(), days) << "a candle per day";

        // The labels: runs of inked columns in the strip below the tick marks, split at gaps wider
        // than a word space of the axis's font with the bearings of the letters beside it.
        const int wordGap = int(std::ceil(2 * QFontMetricsF(app::Fonts::style(app::TextStyle::caption)).horizontalAdvance(QLatin1Char(' '))));
        const QColor ground = image.pixelColor(image.width() - 1, int(rects.dates.center().y()));
        std::vector<std::pair<int, int>> labels;
        for (int x = 0; x < image.width(); ++x) {
            bool ink = false;
            for (int y = int(rects.dates.top()) + 5; y < int(rects.dates.bottom()) && !ink; ++y)
                ink = std::abs(image.pixelColor(x, y).lightness() - ground.lightness()) > 50;
            if (!ink) continue;
            if (!labels.empty() && x - labels.back().second - 1 <= wordGap) labels.back().second = x;
            else labels.push_back({x, x});
        }
        const QStringList texts = plot->dateLabels();
        ASSERT_GE(texts.size(), 2);
        // A dozen days across the plot leave each its label, none skipped for a weekend between.
        if (days <= 12) EXPECT_EQ(size_t(texts.size()), days) << texts.join(", ").toStdString();
        std::string runs;
        for (const auto& [a, b] : labels) runs += " " + std::to_string(a) + "-" + std::to_string(b);
        ASSERT_EQ(labels.size(), size_t(texts.size())) << texts.join(", ").toStdString() << " drawn at" << runs;
        for (size_t k = 0; k < labels.size(); ++k) {
            const double middle = (labels[k].first + labels[k].second) / 2.0;
            size_t nearest = 0;
            for (size_t c = 1; c < centres.size(); ++c)
                if (std::abs(centres[c] - middle) < std::abs(centres[nearest] - middle)) nearest = c;
            EXPECT_LE(std::abs(centres[nearest] - middle), 3.0)
                << texts[int(k)].toStdString() << " drawn from x " << labels[k].first << " to " << labels[k].second;
            const core::Day named = chart.days[nearest];
            EXPECT_TRUE(texts[int(k)].toStdString() == kit::DateText::tick(named, kit::DateText::Tick::day) ||
                        texts[int(k)].toStdString() == kit::DateText::tick(named, kit::DateText::Tick::month))
                << texts[int(k)].toStdString() << " stands under the candle of " << named.iso();
        }
    }
}
