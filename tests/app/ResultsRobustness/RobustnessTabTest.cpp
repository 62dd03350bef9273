// The Robustness tab on an rsi2_pullback run made by the real engine, before and after the engine
// wrote its random-entries, stress and capacity results into the run folder, with pictures of it,
// light and dark, under build/shots-robustness/.
#include <gtest/gtest.h>

#include <QAccessible>

#include <QApplication>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QFontMetricsF>
#include <QPushButton>
#include <QScrollArea>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Results/CapacityChart.h"
#include "app/Design/InfoButton.h"
#include "app/Results/RobustnessTab.h"
#include "app/Design/AccessibleElement.h"
#include "app/Results/StressDumbbell.h"
#include "app/Design/SegmentedChoice.h"
#include <QAbstractButton>
#include <QProgressBar>
#include "kit/Design/Format.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Results/CapacityResult.h"
#include "kit/Results/ReplayTexts.h"
#include "kit/Results/RobustnessTexts.h"
#include "support/DrawnText.h"
#include "support/ScratchDir.h"
#include "support/SampleRun.h"

using namespace qm;

namespace {

// The headings a screen reader finds in `within`, by their names.
QStringList robustHeadings(QWidget* within) {
    QStringList out;
    for (auto* e : within->findChildren<app::AccessibleElement*>())
        if (e->role() == app::AccessibleElement::Role::header)
            if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(e)) out << read->text(QAccessible::Name);
    return out;
}

template <typename T>
T robustWait(QFuture<T> f) {
    while (!f.isFinished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return f.result();
}

class RobustnessRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("robustness");
        const auto store = dir_->path() / "store";
        runPath_ = dir_->path() / "runs" / "rsi2-run";
        ok_ = test::synthSmallStore(store) && test::runRsi2Pullback(store, runPath_);
        if (!ok_) return;
        before_ = std::make_shared<core::RunFolder>(core::RunFolder::read(runPath_));
        kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "engine.log").string()));
        robustWait(client.open(QString::fromStdString(store.string())));
        const QString run = QString::fromStdString(runPath_.string());
        breakdown_ = std::make_shared<core::RunBreakdown>(robustWait(client.analyze(run)));
        robustWait(client.randomEntries(run, 40, 7).task);
        robustWait(client.stressTests(run, 40, 7).task);
        robustWait(client.capacityTest(run).task);
        after_ = std::make_shared<core::RunFolder>(core::RunFolder::read(runPath_));
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
        before_.reset();
        after_.reset();
        breakdown_.reset();
    }
    app::RobustnessInputs inputs(std::shared_ptr<core::RunFolder> run) {
        app::RobustnessInputs in;
        in.run = std::move(run);
        in.breakdown = breakdown_;
        in.blocker = [this](app::RunCheckKind) { return blocker_; };
        in.start = [this](app::RunCheckKind k) { started_ = k; };
        in.cancel = [this] { cancelled_ = true; };
        return in;
    }
    std::optional<std::string> blocker_;
    std::optional<app::RunCheckKind> started_;
    bool cancelled_ = false;
    static test::ScratchDir* dir_;
    static std::filesystem::path runPath_;
    static std::shared_ptr<core::RunFolder> before_, after_;
    static std::shared_ptr<core::RunBreakdown> breakdown_;
    static bool ok_;
};

test::ScratchDir* RobustnessRun::dir_ = nullptr;
std::filesystem::path RobustnessRun::runPath_;
std::shared_ptr<core::RunFolder> RobustnessRun::before_, RobustnessRun::after_;
std::shared_ptr<core::RunBreakdown> RobustnessRun::breakdown_;
bool RobustnessRun::ok_ = false;

}  // namespace

TEST_F(RobustnessRun, OffersTheChecksAndFollowsOne) {
    ASSERT_TRUE(ok_);
    app::RobustnessTab tab;
    tab.setInputs(inputs(before_));
    for (auto kind : {app::RunCheckKind::random, app::RunCheckKind::stress, app::RunCheckKind::capacity}) {
        ASSERT_NE(tab.startButton(kind), nullptr);
        EXPECT_TRUE(tab.startButton(kind)->isEnabled());
    }
    EXPECT_EQ(tab.startButton(app::RunCheckKind::random)->text(), "Compare with Random Entries");
    tab.startButton(app::RunCheckKind::stress)->click();
    EXPECT_EQ(started_, app::RunCheckKind::stress);

    // While one check runs, its section counts the runs with Cancel; the others say why they wait.
    blocker_ = "Wait for the job in progress to finish.";
    app::RobustnessInputs running = inputs(before_);
    running.running = app::RunCheckKind::random;
    running.done = 37;
    running.total = 500;
    tab.setInputs(running);
    EXPECT_EQ(tab.startButton(app::RunCheckKind::random), nullptr);
    ASSERT_NE(tab.progressLabel(), nullptr);
    EXPECT_EQ(tab.progressLabel()->text(), "Random run 37 of 500");
    tab.cancelButton()->click();
    EXPECT_TRUE(cancelled_);
    ASSERT_NE(tab.startButton(app::RunCheckKind::capacity), nullptr);
    EXPECT_FALSE(tab.startButton(app::RunCheckKind::capacity)->isEnabled());
    EXPECT_TRUE(tab.texts().contains("Wait for the job in progress to finish."));
}

TEST_F(RobustnessRun, ShowsTheEnginesResults) {
    ASSERT_TRUE(ok_);
    ASSERT_TRUE(after_->randomEntries && after_->stressTests && after_->capacityTest && after_->monteCarlo);
    app::RobustnessTab tab;
    tab.setInputs(inputs(after_));
    EXPECT_EQ(tab.startButton(app::RunCheckKind::random), nullptr);
    const QStringList texts = tab.texts();
    const QString verdict = QString::fromStdString(
        kit::RobustnessTexts::verdict(kit::RandomVerdicts::of(*after_->randomEntries)).title);
    EXPECT_TRUE(texts.contains(verdict));
    // The verdict reads as one heading, its symbol and title together.
    EXPECT_TRUE(robustHeadings(&tab).contains(verdict)) << robustHeadings(&tab).join(", ").toStdString();
    EXPECT_EQ(tab.findChildren<app::SpreadCard*>().size() >= 3, true);

    // The figure is picked from three segments beside the section's title, above the plot and its
    // Copy; the picker redraws the plot; Copy puts the tab-separated table on the clipboard.
    ASSERT_NE(tab.stressPicker(), nullptr);
    tab.resize(1280, 800);
    tab.show();
    QApplication::processEvents();
    QStringList segments;
    for (int i = 0; i < 3; ++i) segments << tab.stressPicker()->segment(i)->text();
    EXPECT_EQ(segments, (QStringList{"CAGR", "Sharpe", "Max drawdown"}));
    EXPECT_EQ(tab.stressPicker()->chosen(), 0);
    EXPECT_LT(tab.stressPicker()->mapTo(&tab, QPoint(0, tab.stressPicker()->height())).y(),
              tab.stressCopy()->mapTo(&tab, QPoint(0, 0)).y());
    tab.stressPicker()->click(1);
    QApplication::processEvents();
    ASSERT_NE(tab.stressPicker(), nullptr);
    EXPECT_EQ(tab.stressPicker()->chosen(), 1);
    tab.stressCopy()->click();
    const QString table = QApplication::clipboard()->text();
    EXPECT_TRUE(table.startsWith("Test\tCAGR\tSharpe\tMax drawdown\tExposure\tTrades\nThis run\t"));
    EXPECT_TRUE(tab.texts().contains("Replays"));
    // The replays' headline, their caution and the trade order's closing note.
    EXPECT_TRUE(tab.texts().contains(QString::fromStdString(kit::ReplayTexts::monteCarloSummary(*after_->monteCarlo))));
    EXPECT_TRUE(tab.texts().contains("Replays keep short-run patterns but assume the past\u2019s returns could have come "
                                     "in another order. They can\u2019t show a risk this history never had."));
    EXPECT_TRUE(tab.texts().contains("This run again with costs doubled, a day late, missing entries and started later"));
    if (breakdown_->tradeOrder) {
        EXPECT_TRUE(tab.texts().contains(QString::fromStdString(kit::ReplayTexts::tradeOrderNote(*breakdown_->tradeOrder))));
    }

    // The dumbbell: a row per stress test on the Sharpe scale now picked, its height set by them,
    // its rows' help telling the test, and Copy from its own menu or keys giving the same table.
    app::StressDumbbell* plot = tab.stressPlot();
    ASSERT_NE(plot, nullptr);
    const auto& moves = plot->moves();
    ASSERT_GE(moves.size(), 3u);
    EXPECT_EQ(plot->height(), app::StressDumbbell::headerHeight + app::StressDumbbell::rowHeight * int(moves.size()) +
                                  app::StressDumbbell::axisHeight);
    EXPECT_EQ(moves, kit::StressMove::of(*after_->stressTests, kit::StressMetric::sharpe));
    for (size_t i = 0; i < moves.size(); ++i) {
        EXPECT_EQ(plot->rowAt(plot->plotArea(i).center()), i);
        if (const auto sentence = kit::RobustnessTexts::stressSentence(moves[i].test, *after_->stressTests)) {
            EXPECT_TRUE(plot->rowHelp(i).startsWith(QString::fromStdString(*sentence))) << plot->rowHelp(i).toStdString();
        }
        EXPECT_TRUE(plot->rowSpoken(i).startsWith(QString::fromStdString(kit::RobustnessTexts::stressName(moves[i].test))));
    }
    // A screen reader reads each row as one element: the test and its figure, with the row's help.
    std::vector<app::AccessibleElement*> rows;
    for (auto* e : plot->findChildren<app::AccessibleElement*>())
        if (e->role() == app::AccessibleElement::Role::row) rows.push_back(e);
    ASSERT_EQ(rows.size(), moves.size());
    std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->y() < b->y(); });
    for (size_t i = 0; i < moves.size(); ++i) {
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(rows[i]);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->text(QAccessible::Name), plot->rowSpoken(i));
        EXPECT_EQ(rows[i]->elementValue(), plot->rowHelp(i).trimmed());
        EXPECT_EQ(rows[i]->geometry(), QRect(0, app::StressDumbbell::headerHeight + app::StressDumbbell::rowHeight * int(i),
                                             plot->width(), app::StressDumbbell::rowHeight));
    }
    // Values beyond the scale are held at its ends; the run's own figure lies inside it.
    const QRectF area = plot->plotArea(0);
    EXPECT_NEAR(plot->xOf(-1e9), area.left(), 1e-9);
    EXPECT_NEAR(plot->xOf(1e9), area.right(), 1e-9);
    const auto run = kit::StressMetrics::of(kit::StressMetric::sharpe, after_->stressTests->run);
    ASSERT_TRUE(run.has_value());
    EXPECT_GT(plot->xOf(*run), area.left());
    EXPECT_LT(plot->xOf(*run), area.right());
    QApplication::clipboard()->clear();
    QAction* copy = nullptr;
    for (QAction* a : plot->actions())
        if (a->shortcut() == QKeySequence(QKeySequence::Copy)) copy = a;
    ASSERT_NE(copy, nullptr);
    copy->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), table);
    EXPECT_EQ(plot->copyText(), table);
}

TEST_F(RobustnessRun, CapacityChartLikeForLikeAndEveryTry) {
    ASSERT_TRUE(ok_);
    auto breakdown = std::make_shared<core::RunBreakdown>(*breakdown_);
    core::EveryTry tries;
    tries.script = "rsi2_pullback";
    tries.tries = 40;
    tries.status = core::TriesStatus::edited;
    core::DeflatedSharpe dsr;
    dsr.dsr = 0.4;
    dsr.expectedMaxSharpe = 0.1;
    dsr.trialsLabel = "40 trials";
    tries.deflatedSharpe = dsr;
    breakdown->tries = tries;
    app::RobustnessTab tab;
    auto in = inputs(after_);
    in.breakdown = breakdown;
    tab.setInputs(in);
    const QStringList titles = tab.sectionTitles();
    ASSERT_FALSE(titles.isEmpty());
    EXPECT_EQ(titles.first(), "Every try");  // above random entries
    const QStringList texts = tab.texts();
    EXPECT_TRUE(texts.contains("Probably luck"));
    EXPECT_TRUE(robustHeadings(&tab).contains("Probably luck")) << robustHeadings(&tab).join(", ").toStdString();
    EXPECT_TRUE(texts.contains("40 tries"));
    EXPECT_TRUE(texts.contains("Like for like"));

    // The capacity result: its chart copies the engine's rows, and the fills-over-volume line.
    ASSERT_NE(tab.capacityChart(), nullptr);
    const auto& capacity = *after_->capacityTest;
    EXPECT_EQ(tab.capacityChart()->copyText().toStdString(),
              kit::CapacityResult::copyText(capacity, after_->currency()));
    EXPECT_TRUE(texts.contains(QString::fromStdString(kit::CapacityResult::overVolumeSentence(capacity))));
    EXPECT_EQ(tab.startButton(app::RunCheckKind::capacity), nullptr);
    // Hovering the first column tells that run's figures.
    tab.resize(1000, 800);
    tab.show();
    QApplication::processEvents();
    ASSERT_FALSE(capacity.scales.empty());
    EXPECT_EQ(tab.capacityChart()->helpAt(QPoint(60, 100)).toStdString(),
              kit::CapacityResult::help(capacity.scales.front(), after_->currency()));
}

// On a wide window the page's charts stand at its leading edge no wider than the stress plot: the
// replays' and the trade order's spread cards end where the stress plot does instead of running on
// across the window, and the random entries' cards side by side stay within it too.
TEST_F(RobustnessRun, OnAWideWindowTheChartsEndTogetherAtTheLeadingEdge) {
    ASSERT_TRUE(ok_);
    app::RobustnessTab tab;
    tab.setInputs(inputs(after_));
    tab.resize(1920, 1080);
    tab.show();
    QApplication::processEvents();
    app::StressDumbbell* plot = tab.stressPlot();
    ASSERT_NE(plot, nullptr);
    const int left = plot->mapTo(&tab, QPoint(0, 0)).x();
    const int right = left + plot->width();
    EXPECT_LE(plot->width(), 820);
    const auto cards = tab.findChildren<app::SpreadCard*>();
    ASSERT_GE(cards.size(), 5);  // three of the random entries, two of the replays
    int alone = 0;
    for (app::SpreadCard* card : cards) {
        const QRect at(card->mapTo(&tab, QPoint(0, 0)), card->size());
        SCOPED_TRACE(card->figureTexts().join(" ").toStdString());
        EXPECT_GE(at.left(), left);
        EXPECT_LE(at.right(), right + 1);
        if (at.left() == left && at.width() > plot->width() / 2) ++alone;
    }
    EXPECT_GE(alone, 2);  // the replays' cards, each on its own row
    // The sections' info buttons stand at the end of their charts, not at the window's far edge.
    const auto infos = tab.findChildren<app::InfoButton*>();
    ASSERT_GE(infos.size(), 2);  // stress tests and capacity
    for (app::InfoButton* info : infos) {
        if (!info->isVisible()) continue;
        const int end = info->mapTo(&tab, QPoint(info->width(), 0)).x();
        EXPECT_LE(end, right + 1);
        EXPECT_GE(end, right - 40);
    }
}

// The stress plot's axis, from the least window's pane to a wide one: its figures stand apart by
// more than a space, each inside the plot's width, and each is drawn (ink in its box). On the
// engine's stress results, and on costs and a late start that move the CAGR from 5% to 17.5%,
// whose axis at five ticks would put six figures 2.5% apart.
TEST_F(RobustnessRun, TheStressAxisFiguresStandApartAtEveryWidth) {
    ASSERT_TRUE(ok_);
    ASSERT_TRUE(after_->stressTests);
    core::StressTests spread;
    spread.run.cagr = 0.145;
    spread.costs.run = core::RandomEntries::Figures{};
    spread.costs.run->cagr = 0.05;
    spread.late.run = core::RandomEntries::Figures{};
    spread.late.run->cagr = 0.175;
    const QFontMetricsF fm(app::Fonts::figures(app::Fonts::legible(app::Fonts::style(app::TextStyle::caption2))));
    for (const core::StressTests* result : {&*after_->stressTests, &spread})
        for (const int width : {400, 464, 560, 820}) {
            SCOPED_TRACE(width);
            app::StressDumbbell plot(*result, kit::StressMetric::cagr);
            plot.resize(width, plot.sizeHint().height());
            const auto labels = plot.axisLabels();
            ASSERT_GE(labels.size(), 2u);
            const QImage image = plot.grab().toImage();
            for (size_t i = 0; i < labels.size(); ++i) {
                SCOPED_TRACE(labels[i].text.toStdString());
                EXPECT_GE(labels[i].rect.width() + 0.5, fm.horizontalAdvance(labels[i].text));
                EXPECT_GE(labels[i].rect.left(), 0);
                EXPECT_LE(labels[i].rect.right(), width);
                if (i > 0) EXPECT_GE(labels[i].rect.left(), labels[i - 1].rect.right() + fm.horizontalAdvance(' '));
                const QRect box = labels[i].rect.toAlignedRect() & image.rect();
                EXPECT_GT(test::inkHeight(image, box, test::groundOf(image, box)), 0);
            }
        }
}

// Each scaled run's CAGR figure is drawn clear of the line through the dots and of the dashed line
// of the run's own CAGR, whatever the chart's width, from a narrow pane's to its widest: measured on
// the picture, no pixel of the line's colour lies in a figure's box, and the figure's ink is there;
// no figure covers its neighbour's.
TEST(CapacityChartLabels, TheFiguresStayClearOfTheLines) {
    const auto scaled = [](std::vector<double> cagrs, std::vector<double> cuts) {
        core::CapacityTest test;
        test.cap = core::CapacityCap::test;
        test.volumeCap = core::Ppm{10'000};
        test.run.cagr = cagrs.front() - 0.001;
        int64_t scale = 1;
        for (size_t i = 0; i < cagrs.size(); ++i, scale *= 3) {
            core::CapacityTest::Scale s;
            s.scale = scale;
            s.initialCash = core::Money::dollars(100'000 * scale);
            s.run.cagr = cagrs[i];
            s.cut = cuts[i];
            test.scales.push_back(s);
        }
        return test;
    };
    const std::vector<core::CapacityTest> tests = {
        // Falling as the cash grows, the shape most strategies have.
        scaled({0.146, 0.136, 0.113, 0.080, 0.066}, {0.002, 0.021, 0.103, 0.23, 0.438}),
        // Steep: every dot far below the one before.
        scaled({0.30, 0.12, -0.05, -0.20, -0.31}, {0.0, 0.05, 0.2, 0.4, 0.6}),
        // Up and down.
        scaled({0.05, 0.20, 0.02, 0.18, 0.04}, {0.0, 0.01, 0.02, 0.03, 0.04}),
    };
    const QColor accent = app::Palette::accent(QApplication::palette());
    const auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 60;
    };
    for (size_t t = 0; t < tests.size(); ++t) {
        for (const int width : {260, 340, 432, 560, 720}) {
            SCOPED_TRACE(t);
            SCOPED_TRACE(width);
            app::CapacityChart chart(tests[t], core::Currency::usd());
            chart.resize(width, chart.height());
            const QImage picture = chart.grab().toImage();
            for (size_t i = 0; i < tests[t].scales.size(); ++i) {
                SCOPED_TRACE(i);
                const QRect box = chart.cagrLabelBox(i).toAlignedRect().adjusted(1, 1, -1, -1) & picture.rect();
                ASSERT_FALSE(box.isEmpty());
                int line = 0, ink = 0;
                const QColor ground = test::groundOf(picture, box);
                for (int y = box.top(); y <= box.bottom(); ++y)
                    for (int x = box.left(); x <= box.right(); ++x) {
                        const QColor c = picture.pixelColor(x, y);
                        if (near(c, accent)) ++line;
                        else if (test::contrast(c, ground) > 2.0) ++ink;
                    }
                EXPECT_EQ(line, 0);
                EXPECT_GT(ink, 6);
                // However narrow the chart is asked to be, each figure keeps clear of its
                // neighbour's and stands inside the chart.
                if (i > 0) EXPECT_FALSE(chart.cagrLabelBox(i).intersects(chart.cagrLabelBox(i - 1)));
                EXPECT_TRUE(QRectF(chart.rect()).contains(chart.cagrLabelBox(i)));
            }
            // The run's own CAGR under the dashed line is whole inside the chart, and drawn.
            const QRectF noCap = chart.noCapLabelBox();
            ASSERT_FALSE(noCap.isEmpty());
            EXPECT_TRUE(QRectF(chart.rect()).contains(noCap)) << noCap.right() << " of " << width;
            const QRect noCapPixels = noCap.toAlignedRect() & picture.rect();
            EXPECT_GT(test::inkHeight(picture, noCapPixels, test::groundOf(picture, noCapPixels)), 0);
        }
    }
}

// The figures under the stress plot and on every spread card's axis are drawn at least as tall as
// figures at the least legible size.
TEST_F(RobustnessRun, TheChartsFiguresAreDrawnLegibly) {
    ASSERT_TRUE(ok_);
    app::RobustnessTab tab;
    tab.setInputs(inputs(after_));
    tab.resize(1280, 800);
    tab.show();
    QApplication::processEvents();
    const double least = test::leastFigureHeight() - 0.5;
    app::StressDumbbell* plot = tab.stressPlot();
    ASSERT_NE(plot, nullptr);
    {
        const QImage image = plot->grab().toImage();
        const QColor ground = test::groundOf(image, image.rect());
        // The axis band at the plot's foot, under its rule.
        const QRect axis(0, image.height() - app::StressDumbbell::axisHeight + 2, image.width(),
                         app::StressDumbbell::axisHeight - 2);
        EXPECT_GE(test::inkHeight(image, axis, ground), least);
    }
    const auto cards = tab.findChildren<app::SpreadCard*>();
    ASSERT_GE(cards.size(), 3);
    for (app::SpreadCard* card : cards) {
        SCOPED_TRACE(card->figureTexts().join(" ").toStdString());
        const QImage image = card->grab().toImage();
        for (const auto& label : card->axisLabels()) {
            const QRect box = label.rect.toAlignedRect();
            EXPECT_GE(test::inkHeight(image, box, test::groundOf(image, box)), least) << label.text.toStdString();
        }
    }
}

TEST_F(RobustnessRun, TheRunningCheckFollowsTheWindowsProgress) {
    ASSERT_TRUE(ok_);
    app::RobustnessTab tab;
    app::RobustnessInputs in = inputs(before_);
    std::optional<app::RunCheckKind> running = app::RunCheckKind::capacity;
    std::optional<int64_t> done, total;
    std::function<void(bool)> notify;
    in.readJob = [&](app::RobustnessInputs& again) {
        again.running = running;
        again.done = done;
        again.total = total;
    };
    in.watchJob = [&](QObject*, std::function<void(bool)> changed) { notify = std::move(changed); };
    in.readJob(in);
    tab.setInputs(in);
    ASSERT_TRUE(notify);
    ASSERT_NE(tab.progressLabel(), nullptr);
    EXPECT_EQ(tab.progressLabel()->text(), "Evaluating the script\u2026");
    EXPECT_EQ(tab.progressBar()->value(), 0);
    done = 2;
    total = 5;
    notify(false);
    EXPECT_EQ(tab.progressLabel()->text(), "Capacity run 2 of 5");
    EXPECT_EQ(tab.progressBar()->value(), 400);
    // The job ends: the offer comes back with its button.
    running.reset();
    notify(true);
    QApplication::processEvents();
    ASSERT_NE(tab.startButton(app::RunCheckKind::capacity), nullptr);
    EXPECT_EQ(tab.progressLabel(), nullptr);
}

TEST_F(RobustnessRun, RendersBeforeAndAfterLightAndDark) {
    ASSERT_TRUE(ok_);
    const auto out = test::shotsFolder("shots-robustness");
    test::inLightAndDark([&](bool dark) {
        for (bool after : {false, true}) {
            app::RobustnessTab tab;
            tab.resize(1280, 800);
            tab.setInputs(inputs(after ? after_ : before_));
            tab.show();
            QApplication::processEvents();
            const std::string name = std::string(after ? "robustness-after-" : "robustness-before-") + (dark ? "dark" : "light");
            QWidget* body = tab.findChild<QScrollArea*>()->widget();
            EXPECT_TRUE(test::saveShot(*body, out / (name + ".png")));
        }
    });
}

// A spread card's axis at every width a card gets, from a third of the least project window to a
// wide one: its labels never touch or run past the chart, each is as wide as its text, the axis
// keeps at least two labels (and all it has room for when wide), and the run's own label is drawn
// whole over its diamond even at the chart's edge.
TEST(SpreadCardAxis, LabelsStayApartAndWholeAtEveryWidth) {
    struct Case {
        const char* name;
        core::Distribution dist;
        double actual;
        bool percent;
    };
    const Case cases[] = {
        {"Max drawdown", {-0.37, -0.505, -0.42, -0.375, -0.33, -0.228}, -0.231, true},
        {"CAGR", {0.016, -0.026, 0.0, 0.016, 0.03, 0.053}, 0.145, true},
        {"Sharpe ratio", {0.2, -0.19, 0.05, 0.2, 0.35, 0.53}, 1.0, false},
        {"Wide spread", {0.0, -1234.5, -400.0, 0.0, 400.0, 98765.0}, -1500.0, false},
    };
    auto pct = [](std::optional<double> v) { return kit::Format::signedPercent(v, 1); };
    for (const auto& c : cases) {
        for (int width : {110, 130, 150, 200, 280, 420}) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(width));
            app::SpreadCard card(c.dist, c.actual, pct, c.name, c.percent, "This run", "the random runs", true);
            card.resize(width, card.sizeHint().height());
            card.show();
            QApplication::processEvents();
            const QRect chart = card.chartRect();
            ASSERT_GT(chart.width(), 0);
            const auto labels = card.axisLabels();
            ASSERT_GE(labels.size(), 2u);
            if (width >= 280) EXPECT_GE(labels.size(), 4u);
            const QFontMetricsF fm(app::Fonts::figures(app::Fonts::legible(app::Fonts::style(app::TextStyle::caption2))));
            for (size_t i = 0; i < labels.size(); ++i) {
                const auto& l = labels[i];
                EXPECT_FALSE(l.text.isEmpty());
                EXPECT_GE(l.rect.width() + 0.5, fm.horizontalAdvance(l.text)) << l.text.toStdString();
                EXPECT_GE(l.rect.left(), chart.left() - 0.5) << l.text.toStdString();
                EXPECT_LE(l.rect.right(), chart.left() + chart.width() + 0.5) << l.text.toStdString();
                if (i > 0) EXPECT_GE(l.rect.left(), labels[i - 1].rect.right() + 4) << l.text.toStdString();
            }
            const auto own = card.actualLabel();
            ASSERT_TRUE(own.has_value());
            EXPECT_EQ(own->text, QStringLiteral("This run"));
            QFont f = app::Fonts::legible(app::Fonts::style(app::TextStyle::caption2));
            f.setWeight(QFont::Medium);
            EXPECT_GE(own->rect.width() + 0.5, QFontMetricsF(f).horizontalAdvance(own->text));
            EXPECT_GE(own->rect.left(), chart.left() - 0.5);
            EXPECT_LE(own->rect.right(), chart.left() + chart.width() + 0.5);
            // The label is drawn: ink under its rectangle.
            const QImage img = card.grab().toImage();
            int ink = 0;
            const qreal dpr = img.devicePixelRatio();
            const QColor bg = img.pixelColor(int(own->rect.left() * dpr), int(own->rect.top() * dpr));
            for (int y = int(own->rect.top()); y < int(own->rect.bottom()); ++y)
                for (int x = int(own->rect.left()); x < int(own->rect.right()); ++x)
                    if (img.pixelColor(int(x * dpr), int(y * dpr)) != bg) ++ink;
            EXPECT_GT(ink, 10);
        }
    }
}
