/*
 * Builds the page that sets a live account beside its backtest, and refreshes it in place when a
 * newer load arrives. The constructor lays out the parts that last, an empty-state notice and a
 * scrolling column with a headline, then hands over to setLoaded, which later loads go through as
 * well. Each load with a tracking record rewrites the headline, lets buildChart decide whether the
 * chart must change, and replaces the details widget whole. The column runs headline, chart,
 * details, closing stretch, and both insertions rely on that order.
 */
#include "app/Live/LiveTrackingTab.h"

#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QVBoxLayout>

#include "app/Design/Callout.h"
#include "app/Design/FigureList.h"
#include "app/Design/Fonts.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Palette.h"
#include "app/Results/EquityPanel.h"
#include "app/Results/ResultSection.h"
#include "app/Results/SideBySide.h"
#include "kit/Design/ChartHover.h"
#include "kit/Results/Series.h"
#include "kit/Results/TrackingTexts.h"

namespace qm::app {

namespace {

QString trackingText(const std::string& s) { return QString::fromStdString(s); }

// Turns the kit's std::string items into the list widget's QString ones, in the same order. An
// item without help stays without it, rather than getting an empty text.
std::vector<FigureList::Item> trackingItems(const std::vector<kit::TrackingTexts::Item>& items) {
    std::vector<FigureList::Item> out;
    for (const auto& i : items)
        out.push_back({trackingText(i.label), trackingText(i.value), i.tone,
                       i.help ? std::optional<QString>(trackingText(*i.help)) : std::nullopt});
    return out;
}

}  // namespace

// The hover object belongs to the tab, not to a chart, so it outlives the panels that buildChart
// replaces and each new panel is given the same one.
LiveTrackingTab::LiveTrackingTab(const kit::LiveLoaded& loaded, QWidget* parent)
    : QWidget(parent), hover_(new kit::ChartHover(this)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    empty_ = centredNotice(QStringLiteral("Nothing to Compare Yet"),
                           QStringLiteral("Import your broker\u2019s file: File \u25B8 Import Broker File\u2026"),
                           QStringLiteral("dot.radiowaves.left.and.right"));
    // The notice and the content share the outer layout; setLoaded shows exactly one of them, by
    // whether the load has a tracking record.
    outer->addWidget(empty_);
    content_ = new QWidget(this);
    outer->addWidget(content_);
    column_ = scrollingColumn(content_, QStringLiteral("Tracking"));
    column_->setSpacing(24);
    headline_ = resultLabel(QString(), Fonts::style(TextStyle::title3), Palette::primary(palette()));
    headline_->setObjectName(QStringLiteral("trackingHeadline"));
    column_->addWidget(headline_);
    column_->addStretch(1);
    // Comes last because setLoaded writes to the headline and inserts into the column made above.
    setLoaded(loaded);
}

void LiveTrackingTab::buildChart(const kit::LiveLoaded& loaded) {
    const kit::CurveKey key = kit::CurveKey::of(loaded);
    // Both folders are needed; without them the curves shown so far stay.
    if (!loaded.replay || !loaded.backtest) return;
    if (chart_ && curveKey_ == key) return;
    curveKey_ = key;
    ++chartBuilds_;
    if (chartSection_) {
        // The old section lives on until control is back in the event loop, so it is hidden now;
        // otherwise it would stand beside the new one until then.
        chartSection_->hide();
        chartSection_->deleteLater();
    }
    kit::EquityCurve yours(loaded.replay->daily, nullptr);
    kit::EquityCurve backtest(loaded.backtest->daily, nullptr);
    chart_ = new EquityPanel(std::move(yours), std::nullopt, false, hover_,
                             EquityPanel::Compared{std::move(backtest), QStringLiteral("Backtest")}, {}, loaded.currency());
    chartSection_ = resultSection(QStringLiteral("Your account and the backtest"),
                                  QStringLiteral("The backtest is the strategy from your first session with your "
                                                 "cash and deposits, filled as Quillmar models it; it\u2019s the "
                                                 "dashed line."),
                                  nullptr, chart_, palette());
    column_->insertWidget(1, chartSection_);
}

// A load without a tracking record switches to the notice and returns; the chart and details from
// before stay in the hidden content. The titles are collected from nothing on each call, so they
// must be added in the order the sections appear.
void LiveTrackingTab::setLoaded(const kit::LiveLoaded& loaded) {
    empty_->setVisible(!loaded.tracking);
    content_->setVisible(bool(loaded.tracking));
    titles_.clear();
    if (!loaded.tracking) return;
    const auto& t = *loaded.tracking;
    const core::Currency currency = loaded.currency();
    const QPalette pal = palette();
    headline_->setText(trackingText(kit::TrackingTexts::headline(t.headline, currency)));
    buildChart(loaded);
    // Tests the chart itself, not whether buildChart has just built one: a chart kept from an
    // earlier load is still a section on the page.
    if (chart_) titles_ << QStringLiteral("Your account and the backtest");

    if (details_) {
        details_->hide();
        details_->deleteLater();
    }
    details_ = new QWidget(content_);
    auto* col = new QVBoxLayout(details_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(24);
    auto* block = new SideBySide(360, 300, 24);
    auto* table = new MetricTable(kit::TrackingTexts::rows(t, currency), QStringLiteral("You"), std::nullopt,
                                  QStringLiteral("Backtest"));
    table->setObjectName(QStringLiteral("trackingFigures"));
    table->verticalHeader()->setMinimumSectionSize(24);
    table->verticalHeader()->setDefaultSectionSize(24);
    table->horizontalHeader()->setFixedHeight(28);
    // Wide enough for its longest label, up to the section's width: a label is never cut while
    // the page has room beside the table.
    int longest = 0;
    for (const auto& row : table->metricModel()->rows())
        longest = std::max(longest, table->fontMetrics().horizontalAdvance(QString::fromStdString(row.label)));
    const int metricColumn = 96 + 17;
    // The metric column counts as 113 wide (96 + 17). A longest label of 150 needs 167, so the
    // table grows by 54; a label of 90 gives 107 - 113 = -6, which max turns into 0, so short
    // labels don't shrink the table. 440 caps the result.
    table->setFixedSize(std::min(440, MetricTable::width(false, true) + std::max(0, longest + 17 - metricColumn)), 176);
    // Where both sides' figures start and what they leave out, so they aren't read against the Your
    // Account tab's, which start at the replay's first close.
    const QString note = loaded.show ? trackingText(kit::TrackingTexts::figuresNote(t.headline, loaded.show->account.cash, currency))
                                     : QString();
    // Filled in by resultSection through its last argument, so the label can be named, wrapped and
    // hidden. The note is empty, and the label hidden, when the load has no show record to take
    // the cash from.
    QLabel* noteLabel = nullptr;
    auto* figures = resultSection(QStringLiteral("Figures"), note, nullptr, table, pal, &noteLabel);
    noteLabel->setObjectName(QStringLiteral("trackingFiguresNote"));
    noteLabel->setWordWrap(true);
    noteLabel->setVisible(!note.isEmpty());
    figures->setMaximumWidth(440);
    block->addWidget(figures);
    // The figure lists keep their figures near their labels, at most as wide as the table above:
    // on a wide window a figure at the far edge would be read against the wrong label.
    auto* relation = new FigureList(trackingItems(kit::TrackingTexts::relation(t.relation)));
    relation->setObjectName(QStringLiteral("trackingRelation"));
    relation->setMaximumWidth(440);
    block->addWidget(resultSection(QStringLiteral("Day by day"), QStringLiteral("Your time-weighted daily returns against the backtest\u2019s, deposits left out."),
                                   nullptr, relation, pal));
    col->addLayout(block);
    titles_ << QStringLiteral("Figures") << QStringLiteral("Day by day");

    auto* execution = new FigureList(trackingItems(kit::TrackingTexts::execution(t.execution, currency, loaded.matches)));
    execution->setObjectName(QStringLiteral("trackingExecution"));
    execution->setMaximumWidth(440);
    col->addWidget(resultSection(QStringLiteral("Execution"),
                                 QStringLiteral("Each day\u2019s fills beside the strategy\u2019s orders on your account: "
                                                "the Fills tab lists them."),
                                 nullptr, execution, pal));
    titles_ << QStringLiteral("Execution");

    if (auto warning = kit::TrackingTexts::warnings(t.account.warnings)) {
        auto* callout = new Callout(kit::NoticeKind::warning, QString(), trackingText(*warning));
        callout->setObjectName(QStringLiteral("trackingWarnings"));
        col->addWidget(callout);
    }
    // Below the headline and the chart, above the closing stretch.
    column_->insertWidget(column_->count() - 1, details_);
}

}  // namespace qm::app
