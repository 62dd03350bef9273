// The Summary tab of runs the real engine made: an rsi2_pullback run, the same script with a
// threshold it never reaches (no trades), a two-strategy portfolio, and a folder without daily
// records. Each is laid out at 1280×800 offscreen and its content checked; the pictures, light and
// dark, are written under build/shots/summary for a look.
// A member of the run request is named like a Qt keyword.
#pragma push_macro("signals")
#undef signals
#include "core/messages/RunRequest.h"
#include "core/io/Files.h"
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsTextItem>

#include <QApplication>
#include <QChart>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLayout>
#include <QLineSeries>
#include <QPointer>
#include <QAreaSeries>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QToolButton>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "app/Design/Callout.h"
#include "app/Design/Crosshair.h"
#include "app/Design/ElidedLabel.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/MetricTable.h"
#include "app/Design/NoticeBar.h"
#include "app/Design/SegmentedChoice.h"
#include <QAbstractButton>
#include "app/Results/EquityPanel.h"
#include "app/Results/ExposurePanel.h"
#include "app/Results/MetricList.h"
#include "app/Results/RunChart.h"
#include "app/History/ScriptDiffs.h"
#include "app/Results/ComparedChangesLine.h"
#include "app/Results/ResultsPane.h"
#include "kit/History/RunFolderCheck.h"
#include "app/Results/NoTradesNotice.h"
#include "app/Results/RobustnessTab.h"
#include "app/Results/RunExports.h"
#include "app/Results/StrategiesSection.h"
#include "app/Results/SummaryTab.h"
#include "kit/Design/Format.h"
#include "kit/Model/PortfolioReadiness.h"
#include "kit/Results/StrategyFigures.h"
#include "kit/Engine/EngineClient.h"
#include "kit/Design/DateText.h"
#include "kit/Results/CompareCache.h"
#include "kit/Results/ResultsState.h"
#include "support/DrawnPlots.h"
#include "support/ScratchDir.h"
#include "support/SpinUntil.h"
#include <QVBoxLayout>

#include "app/Design/Fonts.h"
#include "support/DrawnText.h"
#include "support/TableLook.h"
#include "support/SampleRun.h"
#include "support/RestampRun.h"

using namespace qm;
using namespace qm::app;
namespace fs = std::filesystem;

namespace {

std::string summaryReadSource(const std::string& relative) {
    std::ifstream f(std::string(QM_SOURCE_DIR) + "/" + relative, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), {});
}

template <class T>
bool summaryWait(const QFuture<T>& f, int ms = 60000) {
    QElapsedTimer t;
    t.start();
    while (!f.isFinished() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return f.isFinished();
}

class SummaryRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new test::ScratchDir("summary-tab");
        const fs::path store = dir_->path() / "store";
        auto run = [&](const std::string& out, const std::string& extra) {
            return test::runRsi2Pullback(store, dir_->path() / out, extra);
        };
        ok_ = test::synthSmallStore(store) && run("rsi2", "") && run("rsi2-b", "--param stop_pct=6") &&
              run("none", "--param entry_level=0");
        if (!ok_) return;
        // The portfolio through the engine's own service: rsi2_pullback and ma_trend, half each.
        kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "engine.log").string()));
        auto opened = client.open(QString::fromStdString(store.string()));
        ok_ = summaryWait(opened) && opened.resultCount() == 1;
        if (ok_) {
            core::RunRequest request;
            core::PortfolioRun pf;
            pf.mode = core::PortfolioMode::sleeves;
            for (const char* name : {"rsi2_pullback.qlm", "ma_trend.qlm"}) {
                core::PortfolioRun::Strategy s;
                s.source = summaryReadSource(std::string("resources/examples/") + name);
                s.weight = 500'000;
                pf.strategies.push_back(std::move(s));
            }
            request.portfolio = pf;
            request.outDir = dir_->path() / "portfolio";
            auto job = client.run(request);
            ok_ = summaryWait(job.task) && job.task.resultCount() == 1;
        }
        summaryWait(client.shutdown());
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    static std::unique_ptr<SummaryTab> tab(const std::string& name, std::optional<std::string> compared = {}) {
        auto folder = core::RunFolder::read(dir_->path() / name);
        kit::RunAnalysis analysis(folder);
        std::optional<SummaryComparison> cmp;
        if (compared) {
            auto other = core::RunFolder::read(dir_->path() / *compared);
            cmp = SummaryComparison{other, kit::EquityCurve(other.daily, nullptr), QStringLiteral("Run 1")};
        }
        SummaryHost host;
        host.knowsRun = true;
        host.inspect = [](kit::IndexSpan) {};
        auto t = std::make_unique<SummaryTab>(std::move(folder), std::move(analysis), std::nullopt, std::nullopt, cmp,
                                              host);
        t->resize(1280, 800);
        t->show();
        settle();
        return t;
    }

    // Writes the tab's picture, the whole scrolled content too, light and dark.
    static void shoot(const std::string& name, const std::function<std::unique_ptr<SummaryTab>()>& make) {
        const QString out = QString::fromStdString(test::shotsFolder("shots/summary").string());
        const QPalette saved = QApplication::palette();
        for (bool dark : {false, true}) {
            if (dark) QApplication::setPalette(test::darkPalette());
            auto t = make();
            settle();
            const QString base = out + "/" + QString::fromStdString(name) + (dark ? "-dark" : "-light");
            EXPECT_TRUE(t->grab().save(base + ".png"));
            if (auto* s = t->scrollArea()) { EXPECT_TRUE(s->widget()->grab().save(base + "-full.png")); }
            QApplication::setPalette(saved);
        }
    }

    // Lets the charts lay out their series and the overlays take their pictures.
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
    }

    static size_t points(RunChart* chart) {
        size_t n = 0;
        for (auto* s : chart->chart()->series())
            if (auto* line = qobject_cast<QLineSeries*>(s)) n += size_t(line->count());
        return n;
    }

    static test::ScratchDir* dir_;
    static bool ok_;
};
test::ScratchDir* SummaryRuns::dir_ = nullptr;
bool SummaryRuns::ok_ = false;

QStringList summaryTexts(QWidget* w) {
    QStringList out;
    for (auto* l : w->findChildren<QLabel*>()) out << l->text();
    for (auto* b : w->findChildren<QToolButton*>()) out << b->text();
    return out;
}

// The texts of the Summary's first notice band, the empty ones left out.
QStringList noticeBand(QWidget* summary) {
    QStringList band;
    for (auto* l : summary->findChildren<NoticeBar*>().value(0)->findChildren<QLabel*>())
        if (!l->text().isEmpty()) band << l->text();
    return band;
}

}  // namespace

TEST(RunCharts, AnAreasEdgesGoWithTheChart) {
    // An area is drawn between two lines it doesn't own: a chart gone must take them along, or
    // every Summary shown leaves its equity and exposure points behind.
    QPointer<QLineSeries> upper, lower;
    {
        RunChart chart(0, 10, true, false);
        QAreaSeries* area = chart.addArea({0, 5, 10}, {1, 2, 3}, 0, Qt::blue, "area");
        upper = area->upperSeries();
        lower = area->lowerSeries();
        ASSERT_TRUE(upper && lower);
        EXPECT_EQ(upper->count(), 3);
        EXPECT_EQ(lower->count(), 3);
    }
    EXPECT_TRUE(upper.isNull());
    EXPECT_TRUE(lower.isNull());
}

TEST_F(SummaryRuns, EngineRunShowsItsFiguresChartsAndLists) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2", std::string("rsi2-b"));
    ASSERT_TRUE(t->headlineTable());
    const auto* model = t->headlineTable()->metricModel();
    EXPECT_EQ(model->rowCount(), 12);
    EXPECT_EQ(model->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), "vs Run 1");
    EXPECT_EQ(t->headlineTable()->height(), 320);
    const QStringList titles = t->sectionTitles();
    for (const char* s : {"Returns & risk", "Activity", "Trade quality", "vs Benchmark", "Long / Short", "Exposure"})
        EXPECT_TRUE(titles.contains(s)) << s << " in " << titles.join(", ").toStdString();
    EXPECT_FALSE(titles.contains("Strategies"));
    const QStringList texts = summaryTexts(t.get());
    for (const char* s : {"Same data as the project", "Fills at the next open",
                          "Not yet: random entries, stress tests, capacity", "Drawdown",
                          "This run has no benchmark. Choose one in the inspector to compare the strategy with the market."})
        EXPECT_TRUE(texts.contains(s)) << s;
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& s) { return s.startsWith("Growth of "); }));

    // The charts hold the run's days, and stacked plots end at the same x.
    auto* equity = t->equityPanel();
    const size_t days = core::RunFolder::read(dir_->path() / "rsi2").daily.size();
    EXPECT_GE(points(equity->equityChart()), days);  // strategy and compared lines
    EXPECT_EQ(equity->equityChart()->labelWidth(), equity->drawdownChart()->labelWidth());
    EXPECT_EQ(equity->equityChart()->labelWidth(), t->exposurePanel()->chart()->labelWidth());
    EXPECT_NEAR(equity->equityChart()->chart()->plotArea().right(), equity->drawdownChart()->chart()->plotArea().right(), 3);
    EXPECT_FALSE(equity->equityChart()->plainValueLabels().isEmpty());
    EXPECT_TRUE(equity->equityChart()->plainValueLabels().front().startsWith("$"));

    // The hover readout of a day, and the measure readout with its action.
    auto r = equity->readout(10);
    ASSERT_GE(r.rows.size(), 1u);
    EXPECT_EQ(r.rows[0].name, "Strategy");
    EXPECT_EQ(r.columns, (QStringList{"Equity", "Drawdown"}));
    auto m = equity->measureReadout({5, 60});
    EXPECT_EQ(m.columns, (QStringList{"Return", "Worst fall"}));
    ASSERT_TRUE(m.action);
    EXPECT_EQ(m.action->title, "Inspect on Timeline");
    EXPECT_TRUE(m.footnote && m.footnote->endsWith("56 trading days")) << m.footnote.value_or("").toStdString();
    shoot("rsi2", [] { return tab("rsi2", std::string("rsi2-b")); });
}

// The texts a chart draws on its scene: its axis labels among them.
QStringList drawnTexts(RunChart* chart) {
    QStringList out;
    for (QGraphicsItem* item : chart->scene()->items())
        if (auto* text = dynamic_cast<QGraphicsTextItem*>(item); text && text->isVisible()) out << text->toPlainText();
    return out;
}

TEST_F(SummaryRuns, TheDrawdownAxisShowsItsLabelsWholeUnderAnEquityPlotOfItsWidth) {
    ASSERT_TRUE(ok_);
    for (QSize size : {QSize(1280, 800), QSize(900, 640), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        auto t = tab("rsi2");
        t->resize(size);
        settle();
        auto* equity = t->equityPanel();
        for (RunChart* chart : {equity->equityChart(), equity->drawdownChart()}) {
            const QStringList texts = drawnTexts(chart);
            EXPECT_FALSE(texts.isEmpty());
            for (const QString& text : texts)
                EXPECT_FALSE(text.contains(QStringLiteral("\u2026")) || text.contains(QStringLiteral("...")))
                    << chart->accessibleName().toStdString() << " cuts a label: " << text.toStdString();
        }
        const QStringList shown = equity->drawdownChart()->plainValueLabels();
        ASSERT_FALSE(shown.isEmpty());
        for (const QString& label : shown) EXPECT_TRUE(drawnTexts(equity->drawdownChart()).join("|").contains(label)) << label.toStdString();
        // Within the part of a figure space the padding can't make up.
        EXPECT_NEAR(equity->equityChart()->chart()->plotArea().left(), equity->drawdownChart()->chart()->plotArea().left(), 3);
        EXPECT_NEAR(equity->equityChart()->chart()->plotArea().right(), equity->drawdownChart()->chart()->plotArea().right(), 3);
    }
}

// Compared with another run, whose column narrows the growth chart, the drawdown chart's years
// are drawn whole: a year that has no room is left out (every n-th is shown, so those shown stay
// evenly spaced), none is cut to "20…" and none runs into the next.
TEST_F(SummaryRuns, TheDrawdownChartLeavesOutYearsRatherThanCutThem) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2", std::string("rsi2-b"));
    for (int width : {640, 700, 820, 1280}) {
        SCOPED_TRACE(width);
        t->resize(width, 800);
        RunChart* drawdown = t->equityPanel()->drawdownChart();
        // The date labels as the scene draws them, left to right.
        auto drawnDates = [&] {
            std::vector<std::pair<double, QGraphicsTextItem*>> out;
            const QRectF plot = drawdown->chart()->plotArea();
            for (QGraphicsItem* item : drawdown->scene()->items())
                if (auto* text = dynamic_cast<QGraphicsTextItem*>(item);
                    text && text->isVisible() && text->sceneBoundingRect().top() >= plot.bottom() &&
                    !text->toPlainText().remove(QChar(0x200B)).isEmpty())
                    out.emplace_back(text->sceneBoundingRect().left(), text);
            std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            return out;
        };
        std::string why;
        const bool whole = test::spinUntil([&] {
            const auto dates = drawnDates();
            if (dates.size() < 2) {
                why = "fewer than two dates drawn";
                return false;
            }
            for (size_t i = 0; i < dates.size(); ++i) {
                const QString text = dates[i].second->toPlainText();
                if (text.contains(QChar(0x2026)) || text.contains(QStringLiteral("..."))) {
                    why = "a cut label: " + text.toStdString();
                    return false;
                }
                if (i > 0 && dates[i - 1].second->sceneBoundingRect().right() > dates[i].second->sceneBoundingRect().left()) {
                    why = "labels drawn over each other: " + dates[i - 1].second->toPlainText().toStdString() + " and " +
                          text.toStdString();
                    return false;
                }
            }
            return true;
        }, 10000);
        EXPECT_TRUE(whole) << why;
        // The years shown are every n-th of the axis's years: equal steps between them.
        const QStringList shown = drawdown->dateLabels();
        ASSERT_GE(shown.size(), 2);
        std::vector<int> years;
        for (const QString& y : shown) years.push_back(y.toInt());
        for (size_t i = 2; i < years.size(); ++i) EXPECT_EQ(years[i] - years[i - 1], years[1] - years[0]) << shown.join(" ").toStdString();
    }
}

// Measured on the drawn page, compared with another run (whose column narrows the figures'
// side): the growth and drawdown plots start and end at the same x, and the exposure plot below
// ends where they do, light and dark, on a common and on a large screen.
TEST_F(SummaryRuns, TheStackedPlotsLineUpAsDrawn) {
    ASSERT_TRUE(ok_);
    test::inLightAndDark([](bool dark) {
        for (int width : {1280, 1920}) {
            SCOPED_TRACE(std::to_string(width) + (dark ? " dark" : " light"));
            auto t = tab("rsi2", std::string("rsi2-b"));
            t->resize(width, 800);
            QWidget* page = t->scrollArea()->widget();
            RunChart* equity = t->equityPanel()->equityChart();
            RunChart* drawdown = t->equityPanel()->drawdownChart();
            RunChart* exposure = t->exposurePanel()->chart();
            test::DrawnSpan e, d, x;
            auto measure = [&] {
                const QImage picture = page->grab().toImage();
                e = test::drawnPlot(picture, page, equity);
                d = test::drawnPlot(picture, page, drawdown);
                x = test::drawnPlot(picture, page, exposure);
                return std::abs(e.left - d.left) <= 1 && std::abs(e.right - d.right) <= 1 &&
                       std::abs(e.right - x.right) <= 1;
            };
            test::spinUntil(measure, 20000);
            ASSERT_GT(e.right - e.left, width / 3);
            EXPECT_NEAR(e.left, d.left, 1);
            EXPECT_NEAR(e.right, d.right, 1);
            EXPECT_NEAR(e.right, x.right, 1);
        }
    });
}

// Scrolled to its end, the page shows its last section at the foot of the view, not an empty page
// under it: the scroll range is the content's own height at its width, not its height stacked.
TEST_F(SummaryRuns, ScrolledToItsEndThePageEndsWithItsLastSection) {
    ASSERT_TRUE(ok_);
    for (const char* name : {"rsi2", "portfolio"})
        for (QSize size : {QSize(1280, 800), QSize(900, 640), QSize(1920, 1080)}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size.width()));
            auto t = tab(name, name == std::string("rsi2") ? std::optional<std::string>("rsi2-b") : std::nullopt);
            t->resize(size);
            settle();
            QScrollArea* scroll = t->scrollArea();
            ASSERT_TRUE(scroll);
            QWidget* content = scroll->widget()->layout()->itemAt(0)->widget();
            ASSERT_TRUE(content);
            // The last section shown (the stretch under it is no section).
            QWidget* last = nullptr;
            for (int i = 0; i < content->layout()->count(); ++i)
                if (QWidget* w = content->layout()->itemAt(i)->widget(); w && !w->isHidden()) last = w;
            ASSERT_TRUE(last);
            QScrollBar* bar = scroll->verticalScrollBar();
            ASSERT_TRUE(test::spinUntil([&] {
                bar->setValue(bar->maximum());
                return bar->value() == bar->maximum();
            }, 20000));
            const int bottom = last->mapTo(scroll->viewport(), QPoint(0, last->height())).y();
            const int view = scroll->viewport()->height();
            EXPECT_LE(bottom, view);
            // Under the last section only the page's bottom margin (a page that fits doesn't scroll).
            if (bar->maximum() > 0) {
                EXPECT_GE(bottom, view - 24 - 2) << "an empty " << view - bottom << " px under the last section";
            }
        }
}

// Compared with another run the chart's legend has three keys beside the scale picker: at every
// width each key is drawn whole and none runs under the picker.
TEST_F(SummaryRuns, TheEquityLegendKeepsEveryKeyWholeBesideTheScalePicker) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2", std::string("rsi2-b"));
    for (int width : {700, 760, 820, 900, 1100, 1280, 1920}) {
        SCOPED_TRACE(width);
        t->resize(width, 800);
        settle();
        auto* legend = t->findChild<QWidget*>(QStringLiteral("equityLegend"));
        ASSERT_NE(legend, nullptr);
        QWidget* picker = nullptr;
        for (auto* w : t->findChildren<QWidget*>())
            if (w->accessibleName() == QStringLiteral("Scale")) picker = w;
        ASSERT_NE(picker, nullptr);
        const QRect pickerRect(picker->mapTo(t.get(), QPoint(0, 0)), picker->size());
        const auto labels = legend->findChildren<QLabel*>();
        QStringList names;
        for (auto* l : labels) {
            if (l->text().isEmpty()) continue;  // a key's stroke
            names << l->text();
            EXPECT_GE(l->width(), l->sizeHint().width()) << l->text().toStdString() << " is cut";
            const QRect r(l->mapTo(t.get(), QPoint(0, 0)), l->size());
            EXPECT_TRUE(t->rect().contains(r)) << l->text().toStdString();
            EXPECT_FALSE(r.intersects(pickerRect)) << l->text().toStdString() << " runs under the scale picker";
        }
        EXPECT_TRUE(names.contains(QStringLiteral("Run 1"))) << names.join(", ").toStdString();
    }
    // The picker is the design system's segments (its chosen one filled, light and dark alike), and
    // a click on "Log" puts every run shown on the log scale.
    SegmentedChoice* scale = nullptr;
    for (auto* w : t->findChildren<SegmentedChoice*>())
        if (w->accessibleName() == QStringLiteral("Scale")) scale = w;
    ASSERT_NE(scale, nullptr);
    EXPECT_EQ(scale->chosen(), 0);
    scale->segment(1)->click();
    EXPECT_TRUE(test::spinUntil([] { return kit::ResultsState::shared().logScale(); }, 5000));
    kit::ResultsState::shared().setLogScale(false);
    QCoreApplication::processEvents();
}

TEST_F(SummaryRuns, LogScaleRedrawsTheEquityAxis) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2");
    const QStringList linear = t->equityPanel()->equityChart()->valueLabels();
    EXPECT_FALSE(t->equityPanel()->equityChart()->log());
    kit::ResultsState::shared().setLogScale(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(t->equityPanel()->equityChart()->log());
    EXPECT_FALSE(t->equityPanel()->equityChart()->valueLabels().isEmpty());
    kit::ResultsState::shared().setLogScale(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(t->equityPanel()->equityChart()->valueLabels(), linear);
}

TEST_F(SummaryRuns, RunWithoutTradesSaysSo) {
    ASSERT_TRUE(ok_);
    auto t = tab("none");
    const QStringList texts = summaryTexts(t.get());
    EXPECT_TRUE(texts.contains("This run made no trades, so its figures stay flat."));
    EXPECT_FALSE(t->sectionTitles().contains("Long / Short"));
    // No trades: the checks menu is not offered.
    EXPECT_FALSE(std::any_of(texts.begin(), texts.end(), [](const QString& s) { return s.startsWith("Not yet"); }));
    EXPECT_EQ(t->exposurePanel()->lines(), std::vector<kit::ExposureLine>{kit::ExposureLine::long_});
    EXPECT_TRUE(texts.contains("Long positions only: gross and net exposure equal the long side."));
    t->setNoTradesHeadline(QStringLiteral("No security passed the filter."));
    EXPECT_TRUE(summaryTexts(t.get()).contains("This run made no trades, so its figures stay flat. No security passed the filter."));
    shoot("no-trades", [] { return tab("none"); });
}

TEST_F(SummaryRuns, PortfolioShowsItsStrategies) {
    ASSERT_TRUE(ok_);
    auto t = tab("portfolio");
    const auto folder = core::RunFolder::read(dir_->path() / "portfolio");
    ASSERT_TRUE(folder.portfolio);
    const auto& pf = *folder.portfolio;
    ASSERT_EQ(pf.strategies.size(), 2u);
    auto* section = t->findChild<StrategiesSection*>();
    ASSERT_NE(section, nullptr);
    // Fixed sleeves: a CAGR column, and no Moved column without rebalancing.
    EXPECT_TRUE(summaryTexts(section).contains("By strategy"));
    EXPECT_TRUE(summaryTexts(section).contains("Fixed sleeves: each strategy on its own share of the cash"));
    EXPECT_EQ(section->headers(), (QStringList{"Strategy", "Weight", "P&L", "", "Trades", "Won", "CAGR"}));
    ASSERT_EQ(section->rows().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto& s = pf.strategies[i];
        const QStringList& row = section->rows()[i];
        EXPECT_EQ(row[0], QString::fromStdString(s.name));
        EXPECT_EQ(row[1], QString::fromStdString(kit::PortfolioReadiness::percent(s.weight)));
        EXPECT_EQ(row[2], QString::fromStdString(kit::Format::signedDollars(s.pnl.asDollars(), folder.currency())));
        EXPECT_EQ(row[4], QLocale().toString(qlonglong(s.trades)));
        EXPECT_EQ(row[6], QString::fromStdString(kit::Format::signedPercent(s.cagr, 1)));
    }
    // The strategy with the larger loss or gain fills its whole track; the other its share.
    auto bars = section->findChildren<ContributionBar*>();
    ASSERT_EQ(bars.size(), 2);
    const int64_t biggest = std::max(std::llabs(pf.strategies[0].pnl.micros), std::llabs(pf.strategies[1].pnl.micros));
    for (int i = 0; i < 2; ++i) {
        const double share = double(std::llabs(pf.strategies[size_t(i)].pnl.micros)) / double(biggest);
        EXPECT_NEAR(bars[i]->fillWidth(160), std::max(3.0, 160 * share), 1e-9);
    }

    // Each sleeve's value over the run, one line per strategy.
    auto charts = section->findChildren<RunChart*>();
    ASSERT_EQ(charts.size(), 1);
    EXPECT_EQ(charts[0]->accessibleName(), QStringLiteral("Each sleeve\u2019s equity over time"));
    EXPECT_EQ(charts[0]->chart()->series().size(), 2);
    EXPECT_GT(points(charts[0]), 100u);
    EXPECT_TRUE(summaryTexts(section).contains(QStringLiteral("Each sleeve\u2019s equity")));

    // How the two moved together: an empty diagonal, the engine's figure elsewhere.
    ASSERT_TRUE(pf.correlation);
    auto cells = section->findChildren<CorrelationCell*>();
    ASSERT_EQ(cells.size(), 4);
    EXPECT_TRUE(cells[0]->text().isEmpty());
    EXPECT_EQ(cells[1]->text(), QString::fromStdString(kit::Format::ratio(kit::StrategyFigures::correlation(*pf.correlation, 0, 1), 2)));
    EXPECT_EQ(cells[1]->toolTip(), QString::fromStdString(kit::StrategyFigures::cellHelp(
                                       pf.strategies[0].name, pf.strategies[1].name,
                                       kit::StrategyFigures::correlation(*pf.correlation, 0, 1))));
    EXPECT_TRUE(summaryTexts(section).contains(QString::fromStdString(kit::StrategyFigures::caption(*pf.correlation))));
    // The figure is drawn at least as tall as figures at the least legible size, and reads on its fill.
    {
        const QImage image = cells[1]->grab().toImage();
        const QRect inside = cells[1]->rect().adjusted(4, 3, -4, -3);
        const QColor fill = test::groundOf(image, inside);
        EXPECT_GE(test::inkHeight(image, inside, fill), test::leastFigureHeight() - 0.5);
        EXPECT_GE(test::strongestContrast(image, inside, fill), 4.5);
    }
    shoot("portfolio", [] { return tab("portfolio"); });
}

// The grid of how the strategies moved together titles each column with its strategy's name whole,
// centred over the column's cells, where the page has room for it (a script's name such as
// "momentum_rotation" included); on a page too narrow for that the names keep their start and end
// inside their own column and never run into the next.
TEST_F(SummaryRuns, TheCorrelationGridTitlesItsColumnsWithWholeNames) {
    ASSERT_TRUE(ok_);
    auto folder = core::RunFolder::read(dir_->path() / "portfolio");
    ASSERT_TRUE(folder.portfolio);
    ASSERT_EQ(folder.portfolio->strategies.size(), 2u);
    folder.portfolio->strategies[0].name = "momentum_rotation";
    folder.portfolio->strategies[1].name = "rsi2";
    for (const int width : {1280, 700, 300}) {
        SCOPED_TRACE(width);
        StrategiesSection section(folder);
        section.resize(width, 900);
        section.show();
        settle();
        const auto titles = section.findChildren<ElidedLabel*>("correlationTitle");
        ASSERT_EQ(titles.size(), 2);
        const auto cells = section.findChildren<CorrelationCell*>();
        ASSERT_EQ(cells.size(), 4);
        for (int c = 0; c < 2; ++c) {
            const QString name = QString::fromStdString(folder.portfolio->strategies[size_t(c)].name);
            SCOPED_TRACE(name.toStdString());
            ElidedLabel* title = titles[c];
            const QRect column = cells[c]->geometry();
            const QRect head = title->geometry();
            const int drawn = title->fontMetrics().horizontalAdvance(title->shownText());
            // The title's text as drawn, centred in its label: inside its column, with a pixel of slack.
            const int left = head.center().x() - drawn / 2, right = head.center().x() + drawn / 2;
            EXPECT_GE(left, column.left() - 2);
            EXPECT_LE(right, column.right() + 2);
            EXPECT_LE(std::abs(head.center().x() - column.center().x()), 2);
            if (width >= 700) {
                EXPECT_EQ(title->shownText(), name);
            } else if (title->shownText() != name) {
                EXPECT_TRUE(title->shownText().contains(QChar(0x2026)));
                EXPECT_TRUE(name.startsWith(title->shownText().left(2)));
                EXPECT_EQ(title->toolTip(), name);
            }
        }
        // The cells under a name as wide as one another.
        EXPECT_LE(std::abs(cells[0]->width() - cells[1]->width()), 1);
    }
}

// The "Returns & risk" table ends where its column ends: stacked over the growth chart on a narrow
// page (as the least window leaves it), at the page's right margin like the chart under it; beside
// the chart, at its own column's edge, the chart starting a gap after it. Its columns fill it.
TEST_F(SummaryRuns, TheFiguresTableRunsToItsColumnsEdge) {
    ASSERT_TRUE(ok_);
    for (const bool compared : {false, true})
        for (const int width : {470, 600, 1280}) {
            SCOPED_TRACE(compared);
            SCOPED_TRACE(width);
            auto t = compared ? tab("rsi2", "rsi2-b") : tab("rsi2");
            t->resize(width, 800);
            settle();
            MetricTable* table = t->headlineTable();
            ASSERT_TRUE(table);
            ASSERT_TRUE(t->equityPanel());
            ASSERT_TRUE(t->scrollArea());
            const QRect figures(table->mapTo(t.get(), QPoint(0, 0)), table->size());
            const QRect chart(t->equityPanel()->mapTo(t.get(), QPoint(0, 0)), t->equityPanel()->size());
            const int page = t->scrollArea()->viewport()->mapTo(t.get(), QPoint(t->scrollArea()->viewport()->width(), 0)).x();
            EXPECT_LE(figures.right(), page - 24);
            if (chart.top() > figures.bottom()) {
                // Stacked: the table as wide as the chart under it.
                EXPECT_LE(std::abs(figures.right() - chart.right()), 2);
                EXPECT_LE(std::abs(figures.left() - chart.left()), 2);
            } else {
                EXPECT_GE(chart.left() - figures.right(), 16);
                EXPECT_LE(chart.left() - figures.right(), 24 + 24);
            }
            EXPECT_GE(test::columnsEnd(*table), table->viewport()->width() - 1);
            // The checks under the table each whole, however wide the column.
            const auto checks = table->parentWidget()->findChildren<QToolButton*>();
            EXPECT_FALSE(checks.isEmpty());
            for (const QToolButton* check : checks) EXPECT_GE(check->width(), check->sizeHint().width()) << check->text().toStdString();
        }
}

// A page as wide as a full-HD screen: the figures, the growth chart beside them and the sections
// under them run to the page's right margin, leaving no empty band beside them.
TEST_F(SummaryRuns, AFullHdPageUsesItsWholeWidth) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2");
    t->resize(1920, 1000);
    settle();
    ASSERT_TRUE(t->equityPanel());
    ASSERT_TRUE(t->scrollArea());
    const int right = t->equityPanel()->mapTo(t.get(), QPoint(t->equityPanel()->width(), 0)).x();
    const int page = t->scrollArea()->viewport()->mapTo(t.get(), QPoint(t->scrollArea()->viewport()->width(), 0)).x();
    EXPECT_GE(right, page - 24 - 8);
    EXPECT_LE(right, page - 24);
}

TEST_F(SummaryRuns, FolderWithoutDailyRecords) {
    ASSERT_TRUE(ok_);
    // The same run with its summary and daily rows taken away.
    const fs::path copy = dir_->path() / "empty";
    fs::copy(dir_->path() / "none", copy, fs::copy_options::recursive);
    auto folder = core::RunFolder::read(copy);
    fs::remove(copy / "summary.json");
    folder.metrics.reset();
    folder.daily.clear();
    SummaryTab t(folder, kit::RunAnalysis(folder), std::nullopt, std::nullopt, std::nullopt);
    t.resize(1280, 800);
    EXPECT_TRUE(t.sectionTitles().contains("No Daily Records"));
    EXPECT_TRUE(summaryTexts(&t).contains("This run ended before its first day, so there is nothing to show."));
    EXPECT_FALSE(t.equityPanel());
}

namespace {

template <class Pred>
bool paneWait(Pred done, int ms = 30000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

}  // namespace

TEST_F(SummaryRuns, PaneReadsOnceAndKeepsTheLatestRun) {
    ASSERT_TRUE(ok_);
    kit::ResultsCache cache;
    ResultsSource source;
    source.cache = &cache;
    source.compared = [](const fs::path& folder) -> std::optional<std::pair<fs::path, QString>> {
        if (folder.filename() == "rsi2") return std::make_pair(dir_->path() / "rsi2-b", QStringLiteral("Run 1"));
        return std::nullopt;
    };
    ResultsPane pane(source);
    pane.resize(1280, 800);
    // Two runs asked for in quick succession: the first one's answer, arriving later or not, is
    // never shown over the second.
    pane.show(dir_->path() / "none", RunTab::overview);
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    // Until the folder is read the pane says so.
    ASSERT_TRUE(pane.loading());
    auto* reading = pane.findChild<QLabel*>("busyLabel");
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(reading->text(), QStringLiteral("Reading run\u2026"));
    ASSERT_TRUE(paneWait([&] { return pane.summary() && pane.summary()->headlineTable(); }));
    EXPECT_TRUE(paneWait([&] {
        auto* t = pane.summary()->headlineTable();
        return t && t->metricModel()->columnCount() == 3;  // the comparison arrived
    }));
    QThread::msleep(200);
    QCoreApplication::processEvents();
    EXPECT_EQ(pane.summary()->headlineTable()->metricModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole), "vs Run 1");
    EXPECT_FALSE(summaryTexts(pane.summary()).contains("This run made no trades, so its figures stay flat."));
    EXPECT_EQ(cache.size(), 1u);

    // Tabs and a second showing come from the cache: the folder could be gone.
    const fs::path copy = dir_->path() / "rsi2-copy";
    fs::copy(dir_->path() / "rsi2", copy, fs::copy_options::recursive);
    pane.show(copy, RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() != nullptr && !pane.loading(); }));
    fs::remove_all(copy);
    pane.setTab(RunTab::timeline);
    EXPECT_FALSE(pane.summary());
    pane.setTab(RunTab::overview);
    ASSERT_TRUE(pane.summary());
    EXPECT_FALSE(pane.failure());

    // A folder the reader refuses shows its message.
    const fs::path broken = dir_->path() / "broken";
    fs::copy(dir_->path() / "rsi2", broken, fs::copy_options::recursive);
    fs::remove(broken / "trades.csv");
    pane.show(broken, RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.failure().has_value(); }));
    EXPECT_NE(pane.failure()->indexOf("trades.csv"), -1) << pane.failure()->toStdString();
    const QStringList texts = summaryTexts(&pane);
    EXPECT_TRUE(texts.contains(QStringLiteral("Can\u2019t Read This Run")));
}

// Two runs compared with the same run: the second takes the comparison read for the first, without
// reading its folder again (here it is gone by then).
TEST_F(SummaryRuns, RunsComparedWithTheSameRunShareItsReading) {
    ASSERT_TRUE(ok_);
    const fs::path base = dir_->path() / "shared-base";
    const fs::path twin = dir_->path() / "shared-twin";
    fs::copy(dir_->path() / "rsi2-b", base, fs::copy_options::recursive);
    fs::copy(dir_->path() / "rsi2", twin, fs::copy_options::recursive);
    kit::ResultsCache cache;
    ResultsSource source;
    source.cache = &cache;
    source.compared = [&](const fs::path&) -> std::optional<std::pair<fs::path, QString>> {
        return std::make_pair(base, QStringLiteral("Run 1"));
    };
    ResultsPane pane(source);
    pane.resize(1280, 800);
    auto comparedColumn = [&] {
        auto* t = pane.summary() ? pane.summary()->headlineTable() : nullptr;
        return t && t->metricModel()->columnCount() >= 3 &&
               t->metricModel()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString() == "vs Run 1";
    };
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    ASSERT_TRUE(paneWait(comparedColumn));
    fs::remove_all(base);
    pane.show(twin, RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() && !pane.loading(); }));
    EXPECT_TRUE(comparedColumn());
    fs::remove_all(twin);
}

// The engine's breakdown and the no-trades headline come through the real `qlm serve`.
TEST_F(SummaryRuns, PaneAsksTheEngine) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "pane.log").string()));
    auto opened = client.open(QString::fromStdString((dir_->path() / "store").string()));
    ASSERT_TRUE(summaryWait(opened));
    ResultsSource source;
    source.engine = &client;
    ResultsPane pane(source);
    pane.resize(1280, 800);
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() && pane.summary()->sectionTitles().contains("Costs"); }));
    EXPECT_TRUE(pane.summary()->sectionTitles().contains("Best trades"));
    // A run without trades: the engine's funnel headline follows the first sentence.
    const QString flat = QStringLiteral("This run made no trades, so its figures stay flat.");
    pane.show(dir_->path() / "none", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() && pane.noTradesReason().has_value(); }));
    EXPECT_FALSE(pane.noTradesReason()->isEmpty());
    EXPECT_TRUE(summaryTexts(pane.summary()).contains(flat + " " + *pane.noTradesReason()));

    // A script the engine can't read again: the failure's sentence stands in for the headline.
    const fs::path broken = dir_->path() / "none-broken";
    fs::copy(dir_->path() / "none", broken, fs::copy_options::recursive);
    std::ofstream(broken / "script.qlm", std::ios::trunc) << "language 1\nstrategy \"x\" { enter long when }\n";
    {
        // As a folder written before runs stamped their files: the changed script still reads.
        std::ifstream in(broken / "manifest.json");
        nlohmann::json manifest = nlohmann::json::parse(in);
        manifest.erase("files");
        manifest.erase("manifest_version");
        std::ofstream(broken / "manifest.json", std::ios::trunc) << manifest.dump();
    }
    pane.show(broken, RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() && pane.noTradesReason().has_value(); }));
    EXPECT_TRUE(summaryTexts(pane.summary()).contains(flat + " " + *pane.noTradesReason()));
    EXPECT_NE(pane.noTradesReason()->indexOf("script.qlm"), -1) << pane.noTradesReason()->toStdString();

    // While the project has no data open (its entry left the library) nothing is asked: the first
    // sentence stands alone, with no words of the engine about a store it can't find; once data
    // opens, the headline is asked for and follows.
    {
        std::optional<core::OpenInfo> open;
        ResultsSource closed = source;
        closed.openData = [&open] { return open; };
        ResultsPane waiting(closed);
        waiting.resize(1280, 800);
        waiting.show(dir_->path() / "none", RunTab::overview);
        ASSERT_TRUE(paneWait([&] { return waiting.summary() != nullptr; }));
        paneWait([] { return false; }, 300);
        EXPECT_FALSE(waiting.noTradesReason());
        EXPECT_EQ(noticeBand(waiting.summary()), QStringList{flat});
        open = opened.result();
        waiting.refreshFunnel();
        ASSERT_TRUE(paneWait([&] { return waiting.noTradesReason().has_value(); }));
        EXPECT_TRUE(summaryTexts(waiting.summary()).contains(flat + " " + *waiting.noTradesReason()));
    }

    // Without its script the run has nothing to replay: the first sentence stands alone, at once.
    const fs::path bare = dir_->path() / "none-bare";
    fs::copy(dir_->path() / "none", bare, fs::copy_options::recursive);
    fs::remove(bare / "script.qlm");
    test::restampRunFolder(bare);
    pane.show(bare, RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() != nullptr; }));
    paneWait([] { return false; }, 300);
    EXPECT_FALSE(pane.noTradesReason());
    EXPECT_EQ(noticeBand(pane.summary()), QStringList{flat});
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

// Exports through the real engine: each writes where the user chose and shows the right file; a
// non-empty folder brings the engine's refusal as an alert.
TEST_F(SummaryRuns, ExportsWriteAndShowTheirFiles) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "exports.log").string()));
    QWidget window;
    std::optional<QString> chosen;
    QString proposed, revealed, opened, alertTitle, alertText;
    int done = 0;
    RunExports exports(
        &window, &client,
        [&](const RunExports::Panel& p) {
            proposed = p.proposed;
            return chosen;
        },
        [&](const QString& f) { revealed = f; }, [&](const QString& f) { opened = f; },
        [&](const QString& t, const QString& x) {
            alertTitle = t;
            alertText = x;
        });
    QObject::connect(&exports, &RunExports::finished, [&] { ++done; });
    kit::RunEntry entry{dir_->path() / "rsi2", std::nullopt, "rsi2"};
    const QString out = QString::fromStdString(dir_->path().string());

    chosen.reset();  // cancelled: nothing happens
    exports.exportTables(entry);
    EXPECT_EQ(proposed, "rsi2 CSV");

    chosen = out + "/report.html";
    exports.exportReport(entry, std::nullopt);
    ASSERT_TRUE(paneWait([&] { return done == 1 || !alertText.isEmpty(); })) << alertText.toStdString();
    EXPECT_EQ(opened, *chosen);
    EXPECT_GT(fs::file_size((dir_->path() / "report.html")), 1000u);

    chosen = out + "/tables";
    exports.exportTables(entry);
    ASSERT_TRUE(paneWait([&] { return done == 2 || !alertText.isEmpty(); })) << alertText.toStdString();
    EXPECT_EQ(revealed, out + "/tables/trades.csv");
    EXPECT_TRUE(fs::exists(dir_->path() / "tables" / "trades.csv"));

    chosen = out + "/python";
    exports.exportForPython(entry);
    ASSERT_TRUE(paneWait([&] { return done == 3 || !alertText.isEmpty(); })) << alertText.toStdString();
    EXPECT_EQ(revealed, out + "/python/returns.csv");
    EXPECT_TRUE(fs::exists(dir_->path() / "python" / "returns.csv"));

    chosen = out + "/tables";  // not empty now
    exports.exportTables(entry);
    ASSERT_TRUE(paneWait([&] { return !alertText.isEmpty(); }));
    EXPECT_EQ(alertTitle, QStringLiteral("The trades can\u2019t be exported"));
    EXPECT_EQ(done, 3);
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

// An export of reports to a chosen file through the real engine, its alerts and finished exports
// counted.
struct ReportExportRig {
    explicit ReportExportRig(kit::EngineClient& client)
        : exports(
              &window, &client, [this](const RunExports::Panel&) { return chosen; }, [](const QString&) {},
              [](const QString&) {}, [this](const QString&, const QString& x) { alertText = x; }) {
        QObject::connect(&exports, &RunExports::finished, [this] { ++done; });
    }
    QWidget window;
    std::optional<QString> chosen;
    QString alertText;
    int done = 0;
    RunExports exports;
};

// The report exported from the window names the run's data by the data library entry holding it,
// through the real engine, the fingerprint kept in a smaller line; data no entry holds is given by
// its fingerprint.
TEST_F(SummaryRuns, AnExportedReportNamesItsDataByTheLibraryEntry) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "named.log").string()));
    ReportExportRig rig(client);
    const kit::RunEntry entry{dir_->path() / "rsi2", std::nullopt, "rsi2"};
    const std::string print = kit::RunFolderCheck::readManifest(entry.url).dataFingerprint;
    ASSERT_FALSE(print.empty());
    const std::map<std::string, std::string> names{{print, "Small sample"}, {"another", "Futures"}};

    rig.chosen = QString::fromStdString((dir_->path() / "named.html").string());
    rig.exports.exportReport(entry, std::nullopt, names);
    ASSERT_TRUE(paneWait([&] { return rig.done == 1 || !rig.alertText.isEmpty(); })) << rig.alertText.toStdString();
    const std::string named = core::readFile(dir_->path() / "named.html");
    EXPECT_NE(named.find("data <span title=\"Data fingerprint " + print + "\">Small sample</span>"), std::string::npos);
    EXPECT_NE(named.find("<p class=\"fine\">Data fingerprint " + print + "</p>"), std::string::npos);

    rig.chosen = QString::fromStdString((dir_->path() / "unnamed.html").string());
    rig.exports.exportReport(entry, std::nullopt, {{"another", "Futures"}});
    ASSERT_TRUE(paneWait([&] { return rig.done == 2 || !rig.alertText.isEmpty(); })) << rig.alertText.toStdString();
    const std::string unnamed = core::readFile(dir_->path() / "unnamed.html");
    EXPECT_NE(unnamed.find(" · data " + print + "</p>"), std::string::npos);
    EXPECT_EQ(unnamed.find("Futures"), std::string::npos);
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

// A run whose script was renamed after it ran: its folder keeps the old name, and the report
// exported from the window names the script as the project lists it now.
TEST_F(SummaryRuns, AnExportedReportNamesTheRunsScriptByItsNameNow) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "renamed.log").string()));
    ReportExportRig rig(client);
    const fs::path folder = dir_->path() / "runs-renamed" / "20240305-090700-old_name-0a1b";
    fs::create_directories(folder.parent_path());
    fs::copy(dir_->path() / "rsi2", folder, fs::copy_options::recursive);
    test::restampRunFolder(folder);
    kit::RunEntry entry = kit::entryForFolder<kit::RunEntry>(folder);
    ASSERT_TRUE(entry.created);
    ASSERT_EQ(entry.script, "old_name");
    entry.script = "new_name";  // as the project lists the run once its script is renamed

    rig.chosen = QString::fromStdString((dir_->path() / "renamed.html").string());
    rig.exports.exportReport(entry, std::nullopt);
    ASSERT_TRUE(paneWait([&] { return rig.done == 1 || !rig.alertText.isEmpty(); })) << rig.alertText.toStdString();
    const std::string page = core::readFile(dir_->path() / "renamed.html");
    EXPECT_NE(page.find("<p class=\"sub\">new_name, made "), std::string::npos);
    EXPECT_EQ(page.find("old_name"), std::string::npos);
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

TEST(RunExportsTest, SkippedPositionsSentence) {
    EXPECT_EQ(RunExports::presentable("positions need the run's data open"), "Positions need the run's data open.");
    EXPECT_EQ(RunExports::presentable("Already a sentence."), "Already a sentence.");
}

// The line of what changed between two engine runs, asked once and then served from the cache.
TEST_F(SummaryRuns, ChangesLineNamesTheChangedParam) {
    ASSERT_TRUE(ok_);
    kit::CompareCache::shared().clear();
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "line.log").string()));
    ComparedChangesLine line(&client, dir_->path() / "rsi2", 1, dir_->path() / "rsi2-b", 2);
    line.show();
    ASSERT_TRUE(paneWait([&] { return !line.text().isEmpty(); }));
    EXPECT_TRUE(line.isButton());
    EXPECT_EQ(line.text(), QStringLiteral("stop_pct 8 \u2192 6"));
    QFrame* detail = line.showDetail();
    ASSERT_TRUE(detail);
    QStringList texts;
    for (auto* l : detail->findChildren<QLabel*>()) texts << l->text();
    EXPECT_TRUE(texts.contains("From Run 1 to Run 2"));
    // The run history's blocks: the same script, and the param's row with both values.
    ASSERT_NE(detail->findChild<ScriptDiffs*>(), nullptr);
    auto* settings = detail->findChild<SettingDiffs*>();
    ASSERT_NE(settings, nullptr);
    QStringList cells;
    for (auto* l : settings->findChildren<QLabel*>()) cells << l->text();
    const auto name = cells.indexOf("stop_pct");
    ASSERT_GE(name, 0) << cells.join(" | ").toStdString();
    EXPECT_EQ(cells.mid(name, 3), (QStringList{"stop_pct", "8", "6"}));
    detail->close();
    EXPECT_EQ(kit::CompareCache::shared().size(), 1u);
    ASSERT_TRUE(summaryWait(client.shutdown()));
    // Served from the cache: no engine is needed the second time.
    ComparedChangesLine again(nullptr, dir_->path() / "rsi2", 1, dir_->path() / "rsi2-b", 2);
    again.show();
    EXPECT_EQ(again.text(), line.text());
}

// A run whose warnings say its data starts late: the callout names the day and its button moves
// the period's start there, after which it says so instead of offering the button again.
TEST_F(SummaryRuns, LateStartCalloutMovesTheStart) {
    ASSERT_TRUE(ok_);
    auto folder = core::RunFolder::read(dir_->path() / "rsi2");
    folder.warnings.push_back({"SYMBOL_STARTS_LATE", core::Day{2016, 3, 7}, std::nullopt, "data for NEWCO begins later"});
    std::optional<core::Day> start;
    SummaryHost host;
    host.settingsStart = [&] { return start; };
    host.startOn = [&](core::Day d) { start = d; };
    SummaryTab t(folder, kit::RunAnalysis(folder), std::nullopt, std::nullopt, std::nullopt, host);
    t.resize(1280, 800);
    const QString day = QString::fromStdString(kit::DateText::day(core::Day{2016, 3, 7}));
    EXPECT_TRUE(t.sectionTitles().contains("Waits for data until " + day));
    EXPECT_TRUE(summaryTexts(&t).contains("Data for NEWCO begins later."));
    QPushButton* button = nullptr;
    for (auto* b : t.findChildren<QPushButton*>())
        if (b->text() == "Start on " + day) button = b;
    ASSERT_TRUE(button);
    button->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(start, (core::Day{2016, 3, 7}));
    EXPECT_TRUE(summaryTexts(&t).contains("Run Settings now start on " + day + ": run again to test from then."));
}

// Once the breakdown brings every try of the script, the trust strip says how many ways it was tried
// and what that makes of luck, and pressing it turns to the Robustness tab.
TEST_F(SummaryRuns, TrustStripShowsEveryTryAndOpensTheRobustnessTab) {
    ASSERT_TRUE(ok_);
    auto folder = core::RunFolder::read(dir_->path() / "rsi2");
    kit::RunAnalysis analysis(folder);
    core::RunBreakdown breakdown;
    core::EveryTry tries;
    tries.script = "rsi2_pullback";
    tries.tries = 40;
    tries.status = core::TriesStatus::ok;
    core::DeflatedSharpe dsr;
    dsr.dsr = 0.4;
    dsr.expectedMaxSharpe = 0.1;
    dsr.trialsLabel = "40 trials";
    tries.deflatedSharpe = dsr;
    breakdown.tries = tries;
    std::optional<kit::RunTab> shown;
    SummaryHost host;
    host.knowsRun = true;
    host.showTab = [&shown](kit::RunTab t) { shown = t; };
    SummaryTab tab(folder, analysis, std::nullopt, std::nullopt, std::nullopt, host);
    tab.resize(1280, 800);
    auto cellText = [](const SummaryTab& t, const QString& startsWith) -> QToolButton* {
        for (auto* b : t.findChildren<QToolButton*>())
            if (b->text().startsWith(startsWith)) return b;
        return nullptr;
    };
    EXPECT_EQ(cellText(tab, "Tried "), nullptr);  // no breakdown yet: no cell
    tab.setBreakdown(breakdown);
    QToolButton* cell = cellText(tab, "Tried ");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->text(), QStringLiteral("Tried 40 ways \u00B7 Probably luck"));
    EXPECT_TRUE(cell->toolTip().startsWith("Counting 40 tries of rsi2_pullback")) << cell->toolTip().toStdString();
    EXPECT_TRUE(cell->toolTip().endsWith(" Show every try (Ctrl+7)"));
    EXPECT_EQ(cell->accessibleName(), QStringLiteral("Tried 40 ways \u00B7 Probably luck. Show every try"));
    cell->click();
    EXPECT_EQ(shown, kit::RunTab::robustness);
}

// The pane hands the engine the script's place in the project's tries log: the trust strip then
// counts every try, and the Robustness tab shows its section, from the same breakdown.
TEST_F(SummaryRuns, PaneCountsEveryTryOfTheScriptFromTheTriesLog) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "tries.log").string()));
    auto opened = client.open(QString::fromStdString((dir_->path() / "store").string()));
    ASSERT_TRUE(summaryWait(opened));
    const fs::path log = dir_->path() / "tried" / "tries.jsonl";
    fs::create_directories(log.parent_path());
    auto added = client.addTries(QString::fromStdString(log.string()), "rsi2_pullback.qlm", "Sample",
                                 {QString::fromStdString((dir_->path() / "rsi2").string()),
                                  QString::fromStdString((dir_->path() / "rsi2-b").string())},
                                 false);
    ASSERT_TRUE(summaryWait(added) && added.resultCount() == 1);

    auto triedCell = [](QWidget* w) -> QToolButton* {
        for (auto* b : w->findChildren<QToolButton*>())
            if (b->text().startsWith("Tried ")) return b;
        return nullptr;
    };
    std::vector<fs::path> asked;
    ResultsSource source;
    source.engine = &client;
    source.summary.knowsRun = true;
    source.tries = [&](const fs::path& folder) -> std::optional<core::TriesRef> {
        asked.push_back(folder);
        return core::TriesRef::at(log, "rsi2_pullback.qlm", "Sample");
    };
    ResultsPane pane(source);
    pane.resize(1280, 800);
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() && pane.summary()->sectionTitles().contains("Costs"); }));
    EXPECT_EQ(asked, std::vector<fs::path>{dir_->path() / "rsi2"});
    QToolButton* cell = triedCell(pane.summary());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cell->text().startsWith("Tried 2 ways")) << cell->text().toStdString();
    pane.setTab(RunTab::robustness);
    auto* robustness = qobject_cast<RobustnessTab*>(pane.tabWidget());
    ASSERT_NE(robustness, nullptr);
    EXPECT_TRUE(robustness->sectionTitles().contains("Every try")) << robustness->sectionTitles().join(", ").toStdString();

    // Without the log's reference the engine counts nothing: no cell and no section.
    ResultsSource bare = source;
    bare.tries = nullptr;
    ResultsPane without(bare);
    without.resize(1280, 800);
    without.show(dir_->path() / "rsi2", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return without.summary() && without.summary()->sectionTitles().contains("Costs"); }));
    EXPECT_EQ(triedCell(without.summary()), nullptr);
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

// A run shown again after another try of its script was logged (its search ran while a search
// page showed, say): the pane asks for the breakdown again with the log's new head, and the trust
// strip counts the new try instead of keeping the count it was first given.
TEST_F(SummaryRuns, PaneShownAgainCountsTriesLoggedMeanwhile) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "again.log").string()));
    auto opened = client.open(QString::fromStdString((dir_->path() / "store").string()));
    ASSERT_TRUE(summaryWait(opened));
    const fs::path log = dir_->path() / "tried-again" / "tries.jsonl";
    fs::create_directories(log.parent_path());
    const auto folderText = [&](const char* name) { return QString::fromStdString((dir_->path() / name).string()); };
    auto first = client.addTries(QString::fromStdString(log.string()), "rsi2_pullback.qlm", "Sample",
                                 {folderText("rsi2"), folderText("rsi2-b")}, false);
    ASSERT_TRUE(summaryWait(first) && first.resultCount() == 1);
    std::optional<std::string> head = first.result().head;

    auto tried = [](QWidget* w) -> QString {
        for (auto* b : w->findChildren<QToolButton*>())
            if (b->text().startsWith("Tried ")) return b->text();
        return {};
    };
    ResultsSource source;
    source.engine = &client;
    source.summary.knowsRun = true;
    source.tries = [&](const fs::path&) -> std::optional<core::TriesRef> {
        return core::TriesRef::at(log, "rsi2_pullback.qlm", "Sample", head);
    };
    ResultsPane pane(source);
    pane.resize(1280, 800);
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() && tried(pane.summary()).startsWith("Tried 2 ways"); }))
        << (pane.summary() ? tried(pane.summary()).toStdString() : std::string("no summary"));

    // Another try of the script is logged; the project's head follows the log's.
    auto second = client.addTries(QString::fromStdString(log.string()), "rsi2_pullback.qlm", "Sample",
                                  {folderText("none")}, false, head);
    ASSERT_TRUE(summaryWait(second) && second.resultCount() == 1);
    head = second.result().head;

    // The same run shown again, on another tab and back, as a click on it in the navigator does.
    pane.show(dir_->path() / "rsi2", RunTab::robustness);
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    EXPECT_TRUE(paneWait([&] { return pane.summary() && tried(pane.summary()).startsWith("Tried 3 ways"); }))
        << (pane.summary() ? tried(pane.summary()).toStdString() : std::string("no summary"));
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

// The no-trades notice offers the column of what each line did only when the run has line results
// and the window says the column is out of view; pressing it brings the column.
TEST_F(SummaryRuns, NoTradesNoticeOffersWhatEachLineDid) {
    ASSERT_TRUE(ok_);
    // The command line writes no line results: the case that has them gets a record of its own.
    auto folder = core::RunFolder::read(dir_->path() / "none");
    struct Case {
        bool lines, offered, shown;
    };
    for (const Case& c : {Case{true, true, true}, Case{true, false, false}, Case{false, true, false}}) {
        auto run = folder;
        run.lines.reset();
        if (c.lines) run.lines = core::LineResults{};
        bool offered = c.offered;
        int pressed = 0;
        SummaryHost host;
        host.offersLineResults = [&] { return offered; };
        host.showLineResults = [&] {
            ++pressed;
            offered = false;
        };
        SummaryTab t(run, kit::RunAnalysis(run), std::nullopt, std::nullopt, std::nullopt, host);
        t.resize(1280, 800);
        t.show();
        NoTradesNotice* notice = t.noTradesNotice();
        ASSERT_NE(notice, nullptr);
        EXPECT_EQ(notice->linesButton()->isVisible(), c.shown) << c.lines << c.offered;
        if (!c.shown) continue;
        EXPECT_EQ(notice->linesButton()->text(), QStringLiteral("Show What Each Line Did"));
        notice->linesButton()->click();
        EXPECT_EQ(pressed, 1);
        EXPECT_FALSE(notice->linesButton()->isVisible());  // the column is in view now
        offered = true;                                    // the user hid the editor again
        notice->refreshOffer();
        EXPECT_TRUE(notice->linesButton()->isVisible());
    }
    // A run with trades has no notice.
    EXPECT_EQ(tab("rsi2")->noTradesNotice(), nullptr);
}

// The no-trades notice is a band over the Summary: at a common width its first sentence, the
// reason after it and the button stand on one line, the band one line tall with its padding; in a
// narrow pane the message wraps and the band grows to hold it, the button still on its first line.
TEST_F(SummaryRuns, TheNoTradesNoticeIsOneBandWithItsReasonBesideTheFirstSentence) {
    ASSERT_TRUE(ok_);
    auto run = core::RunFolder::read(dir_->path() / "none");
    run.lines = core::LineResults{};
    SummaryHost host;
    host.offersLineResults = [] { return true; };
    host.showLineResults = [] {};
    host.noTradesHeadline = QStringLiteral("The strategy had no candidates on any of its 2,515 closes.");
    for (int width : {1280, 520}) {
        SCOPED_TRACE(width);
        SummaryTab t(run, kit::RunAnalysis(run), std::nullopt, std::nullopt, std::nullopt, host);
        t.resize(width, 800);
        t.show();
        QApplication::processEvents();
        NoTradesNotice* notice = t.noTradesNotice();
        ASSERT_NE(notice, nullptr);
        auto* bar = notice->findChild<NoticeBar*>();
        ASSERT_NE(bar, nullptr);
        QLabel* message = bar->messageLabel();
        EXPECT_EQ(message->text(), NoTradesNotice::firstSentence() + " " + *host.noTradesHeadline);
        const int line = message->fontMetrics().height();
        const int text = message->heightForWidth(message->width());
        if (width == 1280) EXPECT_LE(text, line + 1) << "one line";
        else EXPECT_GT(text, line + 1) << "wrapped";
        EXPECT_GE(message->height(), text) << "the message is never cut";
        // The band: the message, 6 points above and below it, the divider.
        EXPECT_LE(notice->height(), text + 12 + 1 + 2);
        const QRect button(notice->linesButton()->mapTo(notice, QPoint(0, 0)), notice->linesButton()->size());
        const QRect drawn(message->mapTo(notice, QPoint(0, 0)), message->size());
        EXPECT_TRUE(notice->linesButton()->isVisible());
        EXPECT_LT(button.top(), drawn.top() + line) << "the button stands on the message's first line";
        EXPECT_GE(button.left(), drawn.right()) << "the button stands after the message";
    }
}

// While the engine is asked why a run made no trades the notice says so, and the asking always ends:
// with the engine's headline, or with a sentence when the engine can't answer (it was stopped).
TEST_F(SummaryRuns, FindingOutWhyAlwaysEnds) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "why.log").string()));
    auto opened = client.open(QString::fromStdString((dir_->path() / "store").string()));
    ASSERT_TRUE(summaryWait(opened));
    ResultsSource source;
    source.engine = &client;
    ResultsPane pane(source);
    pane.resize(1280, 800);
    pane.show(dir_->path() / "none", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.summary() != nullptr; }));
    NoTradesNotice* notice = pane.summary()->noTradesNotice();
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(paneWait([&] { return !pane.findingWhy(); }));
    notice = pane.summary()->noTradesNotice();
    EXPECT_EQ(notice->reason(), NoTradesNotice::Reason::found);
    EXPECT_EQ(notice->reasonText(), *pane.noTradesReason());

    // The engine is shut down while the question is on its way: the asking still ends, with the
    // engine's headline or with the failure's sentence, never left waiting. (The engine answers the
    // question beside any running job, so how far it got before the shutdown is not fixed.)
    const fs::path copy = dir_->path() / "none-again";
    fs::copy(dir_->path() / "none", copy, fs::copy_options::recursive);
    pane.show(copy, RunTab::overview);
    auto down = client.shutdown();
    ASSERT_TRUE(paneWait([&] { return pane.summary() != nullptr; }));
    ASSERT_TRUE(paneWait([&] { return !pane.findingWhy(); }));
    summaryWait(down);
    ASSERT_TRUE(pane.noTradesReason());
    EXPECT_FALSE(pane.noTradesReason()->isEmpty());
    EXPECT_EQ(pane.summary()->noTradesNotice()->reason(), NoTradesNotice::Reason::found);
    EXPECT_EQ(pane.summary()->noTradesNotice()->reasonText(), *pane.noTradesReason());

    // While a question is out, the notice says so.
    pane.summary()->setNoTradesHeadline(std::nullopt, true);
    EXPECT_EQ(pane.summary()->noTradesNotice()->reasonText(), QStringLiteral("Finding out why\u2026"));
}

// The best trades' doubtful line is asked with the open data's store, for the run and that data:
// it shows once the engine answers, and goes when the project closes its data.
TEST_F(SummaryRuns, PaneAsksForDoubtfulTradesWithTheOpenData) {
    ASSERT_TRUE(ok_);
    kit::EngineClient client(QString::fromUtf8(QM_QLM_PATH), QString::fromStdString((dir_->path() / "doubt.log").string()));
    auto opened = client.open(QString::fromStdString((dir_->path() / "store").string()));
    ASSERT_TRUE(summaryWait(opened) && opened.resultCount() == 1);
    std::optional<core::OpenInfo> open = opened.result();
    ResultsSource source;
    source.engine = &client;
    source.openData = [&] { return open; };
    ResultsPane pane(source);
    pane.resize(1280, 800);
    pane.show(dir_->path() / "rsi2", RunTab::overview);
    ASSERT_TRUE(paneWait([&] { return pane.doubtful().has_value(); }));
    const QString line = QString::fromStdString(pane.doubtful()->line);
    EXPECT_FALSE(line.isEmpty());
    ASSERT_TRUE(paneWait([&] { return pane.summary() && summaryTexts(pane.summary()).contains(line); }));
    EXPECT_TRUE(pane.summary()->sectionTitles().contains("Best trades"));

    open.reset();  // the project closed its data
    pane.refreshFunnel();
    EXPECT_FALSE(pane.doubtful());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // the replaced content
    EXPECT_FALSE(summaryTexts(pane.summary()).contains(line));
    ASSERT_TRUE(summaryWait(client.shutdown()));
}

// Doubtful trades arriving replace the best trades section alone: the charts, the other sections'
// order and the scroll position stay; the mark tells doubtful trades from none.
TEST_F(SummaryRuns, DoubtfulTradesReplaceOnlyTheBestTradesSection) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2");
    EXPECT_FALSE(t->sectionTitles().contains("Best trades"));  // neither concentration nor doubtful known
    EquityPanel* equity = t->equityPanel();
    const QStringList before = t->sectionTitles();
    t->scrollArea()->verticalScrollBar()->setValue(200);
    const int scrolled = t->scrollArea()->verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    core::RunBreakdown::Doubtful doubtful;
    doubtful.line = "2 of the 10 best trades rest on doubtful days.";
    doubtful.trades.push_back({});
    t->setDoubtful(doubtful);
    EXPECT_EQ(t->equityPanel(), equity);
    EXPECT_EQ(t->scrollArea()->verticalScrollBar()->value(), scrolled);
    QStringList expected = before;
    expected.insert(before.indexOf("Costs") >= 0 ? before.indexOf("Costs") : before.indexOf("Exposure"), "Best trades");
    EXPECT_EQ(t->sectionTitles(), expected);
    EXPECT_TRUE(summaryTexts(t.get()).contains(QString::fromStdString(doubtful.line)));
    EXPECT_TRUE(t->findChild<QLabel*>("doubtfulWarning"));
    EXPECT_FALSE(t->findChild<QLabel*>("doubtfulClear"));

    doubtful.trades.clear();
    doubtful.line = "None of the best trades rest on doubtful days.";
    t->setDoubtful(doubtful);
    EXPECT_EQ(t->equityPanel(), equity);
    EXPECT_EQ(t->sectionTitles(), expected);
    EXPECT_TRUE(t->findChild<QLabel*>("doubtfulClear"));
    EXPECT_FALSE(t->findChild<QLabel*>("doubtfulWarning"));
    EXPECT_FALSE(summaryTexts(t.get()).contains("2 of the 10 best trades rest on doubtful days."));

    t->setDoubtful(std::nullopt);  // other open data: the section goes until asked again
    EXPECT_EQ(t->sectionTitles(), before);
    EXPECT_EQ(t->equityPanel(), equity);
}

TEST_F(SummaryRuns, OtherDataShowsTheBannerAndTheChecksMenuSaysWhatItOffers) {
    ASSERT_TRUE(ok_);
    auto folder = core::RunFolder::read(dir_->path() / "rsi2");
    kit::RunAnalysis analysis(folder);
    auto mismatch = kit::DataMismatch::of(folder.manifest.dataFingerprint, std::optional<std::string>("0123456789abcdef"));
    ASSERT_TRUE(mismatch);
    SummaryHost host;
    host.knowsRun = true;
    SummaryTab t(folder, std::move(analysis), std::nullopt, mismatch, std::nullopt, host);
    t.resize(1280, 800);
    t.show();
    settle();
    auto* banner = t.findChild<NoticeBar*>(QStringLiteral("dataChanged"));
    ASSERT_NE(banner, nullptr);
    EXPECT_EQ(banner->kind(), kit::NoticeKind::warning);
    EXPECT_EQ(banner->messageLabel()->text().toStdString(), mismatch->message("run", "Re-run"));
    EXPECT_EQ(banner->toolTip().toStdString(), "This run\u2019s data: " + folder.manifest.dataFingerprint +
                                                   "\nThe project\u2019s data now: 0123456789abcdef");
    const QStringList texts = summaryTexts(&t);
    EXPECT_TRUE(texts.contains("Other data than the project\u2019s"));

    QToolButton* notYet = nullptr;
    for (auto* b : t.findChildren<QToolButton*>())
        if (b->text().startsWith("Not yet")) notYet = b;
    ASSERT_NE(notYet, nullptr);
    EXPECT_EQ(notYet->toolTip(), "Checks this run hasn\u2019t had: choose one to run it");
    EXPECT_EQ(notYet->accessibleName(), "Checks not run yet: random entries, stress tests, capacity");
}

// Runs that differ only in their data say so in a note, with nothing to open; identical runs show
// no line at all.
TEST(ComparedChangesLineWords, OtherDataAloneIsANoteAndNoDifferenceIsNothing) {
    kit::CompareCache::shared().clear();
    struct Case {
        bool sameData;
        QString text;
        bool button;
    };
    const std::vector<Case> cases{{false, QStringLiteral("Same script and settings; other data."), false},
                                  {true, QString(), false}};
    int n = 0;
    for (const auto& c : cases) {
        const fs::path from = "/runs/a" + std::to_string(n), to = "/runs/b" + std::to_string(n);
        ++n;
        core::RunChanges changes;
        changes.sameData = c.sameData;
        kit::CompareCache::shared().store({from, to}, changes);
        ComparedChangesLine line(nullptr, from, 1, to, 2);
        line.show();
        EXPECT_EQ(line.text(), c.text) << c.sameData;
        EXPECT_EQ(line.isButton(), c.button) << c.sameData;
    }
    kit::CompareCache::shared().clear();
}

// The line starts where the text of its column starts: a title set above it in the same column and
// the line's first letter begin at the same x, as drawn.
TEST(ComparedChangesLineWords, TheLineStartsAtItsColumnsTextEdge) {
    kit::CompareCache::shared().clear();
    const fs::path from = "/runs/edge-a", to = "/runs/edge-b";
    core::RunChanges changes;
    changes.sameData = true;
    changes.params.push_back({"stop_pct", 8.0, 12.0});
    kit::CompareCache::shared().store({from, to}, changes);
    test::inLightAndDark([&](bool dark) {
        QWidget column;
        auto* v = new QVBoxLayout(&column);
        v->setContentsMargins(24, 12, 24, 12);
        auto* title = new QLabel(QStringLiteral("Returns & risk"));
        title->setFont(Fonts::sectionTitle());
        v->addWidget(title);
        auto* line = new ComparedChangesLine(nullptr, from, 1, to, 2);
        v->addWidget(line);
        column.resize(400, 120);
        column.show();
        QApplication::processEvents();
        ASSERT_TRUE(line->isButton());
        ASSERT_EQ(line->text(), QStringLiteral("stop_pct 8 \u2192 12"));
        const QImage image = column.grab().toImage();
        const QColor ground = test::groundOf(image, image.rect());
        auto firstInk = [&](QWidget* part) {
            const QRect r(part->mapTo(&column, QPoint(0, 0)), part->size());
            for (int x = 0; x < image.width(); ++x)
                for (int y = r.top(); y <= r.bottom(); ++y) {
                    const QColor c = image.pixelColor(x, y);
                    if (std::abs(c.lightness() - ground.lightness()) > 60) return x;
                }
            return -1;
        };
        const int titleLeft = firstInk(title), lineLeft = firstInk(line);
        ASSERT_GE(titleLeft, 0);
        ASSERT_GE(lineLeft, 0);
        EXPECT_LE(std::abs(lineLeft - titleLeft), 2) << (dark ? "dark" : "light");
    });
    kit::CompareCache::shared().clear();
}

// The Summary's three charts as a screen reader meets them: each one element, named, with what it
// shows in words; the drawdown chart's deepest fall is the headline table's max drawdown.
TEST_F(SummaryRuns, ChartsReadAsOneElementEachWithWhatTheyShow) {
    ASSERT_TRUE(ok_);
    auto t = tab("rsi2");
    std::map<QString, QAccessibleInterface*> charts;
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* i) {
        if (!i || i->state().invisible) return;
        if (i->role() == QAccessible::Chart) charts[i->text(QAccessible::Name)] = i;
        for (int k = 0; k < i->childCount(); ++k) walk(i->child(k));
    };
    walk(QAccessible::queryAccessibleInterface(t.get()));
    ASSERT_EQ(charts.size(), 3u);
    for (const char* name : {"Equity chart", "Drawdown chart", "Exposure chart"}) {
        ASSERT_TRUE(charts.count(name)) << name;
        EXPECT_EQ(charts[name]->childCount(), 0) << name;
        EXPECT_FALSE(charts[name]->text(QAccessible::Value).isEmpty()) << name;
        EXPECT_EQ(charts[name]->text(QAccessible::Value), charts[name]->text(QAccessible::Description)) << name;
    }
    EXPECT_TRUE(charts["Equity chart"]->text(QAccessible::Value).startsWith("From $"));

    const auto* model = t->headlineTable()->metricModel();
    QString maxDrawdown;
    for (int r = 0; r < model->rowCount(); ++r)
        if (model->data(model->index(r, 0), Qt::DisplayRole).toString() == QStringLiteral("Max drawdown"))
            maxDrawdown = model->data(model->index(r, 1), Qt::DisplayRole).toString();
    ASSERT_FALSE(maxDrawdown.isEmpty());
    const QString drawdown = charts["Drawdown chart"]->text(QAccessible::Value);
    EXPECT_TRUE(drawdown.startsWith(QStringLiteral("Deepest ") + maxDrawdown + QStringLiteral(" on "))) << drawdown.toStdString();
    const auto folder = core::RunFolder::read(dir_->path() / "rsi2");
    EXPECT_TRUE(drawdown.contains(QString::fromStdString(kit::DateText::day(folder.daily.back().day)) +
                                  QStringLiteral(", the last day.")))
        << drawdown.toStdString();
    EXPECT_FALSE(drawdown.contains(QStringLiteral("deepest"))) << "the run has no benchmark";

    // A long-only run: one sentence, for its long side, with an average no higher than its largest.
    const QString exposure = charts["Exposure chart"]->text(QAccessible::Value);
    const QRegularExpression sentence(QStringLiteral("^Long: ([0-9.]+)% on average, largest ([0-9.]+)% on [A-Z][a-z]{2} [0-9]{1,2}, [0-9]{4}\\.$"));
    const auto match = sentence.match(exposure);
    ASSERT_TRUE(match.hasMatch()) << exposure.toStdString();
    EXPECT_LE(match.captured(1).toDouble(), match.captured(2).toDouble());
    EXPECT_GT(match.captured(2).toDouble(), 0.0);
}

// The correlation grid names each strategy twice, over its column and beside its row: both drawn in
// one text style, as tall as each other and no smaller than the least legible size.
TEST_F(SummaryRuns, TheCorrelationGridDrawsItsRowAndColumnNamesAlike) {
    ASSERT_TRUE(ok_);
    auto folder = core::RunFolder::read(dir_->path() / "portfolio");
    ASSERT_TRUE(folder.portfolio);
    StrategiesSection section(folder);
    section.resize(1280, 900);
    section.show();
    settle();
    auto* grid = section.findChild<QWidget*>(QStringLiteral("correlationGrid"));
    ASSERT_NE(grid, nullptr);
    const auto titles = grid->findChildren<ElidedLabel*>(QStringLiteral("correlationTitle"));
    ASSERT_EQ(titles.size(), 2);
    const QImage picture = grid->grab().toImage();
    // The rows of ink of a label's text, the ground its most common colour.
    const auto inkRows = [&](QWidget* label) {
        const QRect at(label->mapTo(grid, QPoint(0, 0)), label->size());
        return test::inkHeight(picture, at, test::groundOf(picture, at));
    };
    int names = 0;
    for (ElidedLabel* title : titles) {
        const QString name = title->shownText();
        SCOPED_TRACE(name.toStdString());
        QLabel* row = nullptr;
        for (QLabel* l : grid->findChildren<QLabel*>())
            if (l != title && l->isVisible() && (l->text() == name || l->toolTip() == title->toolTip())) row = l;
        ASSERT_NE(row, nullptr) << "no row named as the column";
        ++names;
        EXPECT_EQ(row->font().pointSizeF(), title->font().pointSizeF());
        EXPECT_GE(row->font().pointSizeF(), app::Fonts::minimumPoints);
        const int rowInk = inkRows(row), columnInk = inkRows(title);
        EXPECT_GT(columnInk, 0);
        EXPECT_EQ(rowInk, columnInk) << "beside its row " << rowInk << " pixels tall, over its column " << columnInk;
    }
    EXPECT_EQ(names, 2);
}
