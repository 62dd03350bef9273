/*
 * Builds the scrolling first page of a finished run from its folder, its analysis and whatever the
 * host offers. Everything shown hangs under one body widget that rebuild() discards and makes
 * again, so the member pointers to the chart, the table and the notice hold only until the next
 * rebuild. buildContent() adds the sections from top to bottom and makes the equity column before
 * the exposure section, whose chart is stacked onto the equity panel's plots. A new breakdown or a
 * change of the log scale rebuilds the page, while doubtful trades and the reason for having no
 * trades normally replace just their own part. Section titles gather in titles_ in page order,
 * which fillBestTrades() has to keep when it swaps its section.
 */
#include "app/Results/SummaryTab.h"

#include "app/Design/FlowLayout.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/TextLabel.h"
#include "app/Results/SideBySide.h"
#include "app/Results/StrategiesSection.h"
#include "app/Results/LateStartCallout.h"
#include "app/Results/NoTradesNotice.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QPainter>
#include <QDateTime>

#include "app/Design/AdaptiveColumns.h"
#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/MetricTable.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"
#include "app/Results/EquityPanel.h"
#include "app/Design/ChartStyle.h"
#include "app/Results/RunChart.h"
#include "app/Results/ExposurePanel.h"
#include "app/Results/MetricList.h"
#include "app/Results/ResultSection.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Model/DataLibrary.h"
#include "kit/Results/CostsContent.h"
#include "kit/Results/EquityAxes.h"
#include "kit/Results/ResultsFormat.h"
#include "kit/Results/ResultsState.h"
#include "kit/Results/SummaryContent.h"
#include "kit/Results/SummaryFigures.h"

namespace qm::app {

namespace {

// fromStdString() reads the bytes as UTF-8, so the texts passed in must be UTF-8 for signs such as
// the curly apostrophe to come out whole.
QString summaryText(const std::string& s) { return QString::fromStdString(s); }

QLabel* summaryLabel(const QString& text, TextStyle style, bool secondary, bool wrap = false) {
    return textLabel(text, style, secondary, wrap);
}

// The tint names a meaning and the palette gives the colour for it, so the same cell suits a light
// and a dark palette.
QColor summaryTint(kit::TrustCell::Tint t, const QPalette& p) {
    switch (t) {
        case kit::TrustCell::Tint::accent: return Palette::accent(p);
        case kit::TrustCell::Tint::gain: return Palette::gain(p);
        case kit::TrustCell::Tint::loss: return Palette::loss(p);
        case kit::TrustCell::Tint::warning: return Palette::warning(p);
        case kit::TrustCell::Tint::secondary: return Palette::secondary(p);
    }
    // Reached only by a value outside the cases above; without it such a value would run off the
    // end of a function that must return a colour.
    return Palette::secondary(p);
}

// Each key is a name with its colour and a flag that goes on to legendKey(); equityColumn() fills
// the flag from the key's dashed. The keys stand in one row that doesn't wrap, which suits the
// accessory place beside the Exposure heading.
QWidget* summaryLegend(const std::vector<std::pair<QString, std::pair<QColor, bool>>>& keys) {
    auto* w = new QWidget;
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const auto& [name, look] : keys) row->addWidget(legendKey(name, look.first, look.second));
    return w;
}

// The same keys on as many lines as the width needs, each key whole.
QWidget* summaryFlowingLegend(const std::vector<std::pair<QString, std::pair<QColor, bool>>>& keys) {
    auto* w = new QWidget;
    auto* flow = new FlowLayout(16, 4, w);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto& [name, look] : keys) flow->addWidget(legendKey(name, look.first, look.second));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The height follows from the width here, because the keys wrap onto more lines as the row
    // narrows; the policy says so to the layout around it.
    policy.setHeightForWidth(true);
    w->setSizePolicy(policy);
    return w;
}

}  // namespace

// The run, the analysis and the comparison are taken by value and moved in, so the tab keeps its
// own and can rebuild at any time. The library and the project file in the host are plain pointers
// and must stay alive as long as the tab may read them. The hover object is a child of the tab,
// not of the body, so it outlives a rebuild and each new equity panel is given the same one.
SummaryTab::SummaryTab(core::RunFolder run, kit::RunAnalysis analysis, std::optional<core::RunBreakdown> breakdown,
                       std::optional<kit::DataMismatch> mismatch, std::optional<SummaryComparison> compared,
                       SummaryHost host, QWidget* parent)
    : QWidget(parent),
      run_(std::move(run)),
      analysis_(std::move(analysis)),
      breakdown_(std::move(breakdown)),
      mismatch_(std::move(mismatch)),
      compared_(std::move(compared)),
      host_(std::move(host)),
      hover_(new kit::ChartHover(this)) {
    setAutoFillBackground(true);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    // The scale is shared, so a choice made in another tab redraws this one too. With the tab as
    // the context, the connection ends when the tab is destroyed.
    connect(&kit::ResultsState::shared(), &kit::ResultsState::logScaleChanged, this, [this] { rebuild(); });
    rebuild();
}

// The whole page is made again, because several places read the breakdown: the metric groups, the
// best trades, the costs and the tries in the trust strip. An empty value is accepted and leaves
// the Costs section out.
void SummaryTab::setBreakdown(std::optional<core::RunBreakdown> breakdown) {
    breakdown_ = std::move(breakdown);
    rebuild();
}

// Both values are stored even when no notice is shown, so a later rebuild finds them through
// showReason(). No rebuild is needed here, as only the notice's reason changes.
void SummaryTab::setNoTradesHeadline(std::optional<QString> headline, bool finding) {
    host_.noTradesHeadline = std::move(headline);
    host_.findingWhy = finding;
    showReason();
}

void SummaryTab::setDoubtful(std::optional<core::RunBreakdown::Doubtful> doubtful) {
    // The same answer given twice ends here, so the section isn't torn down and made again for
    // nothing.
    if (doubtful == host_.doubtful) return;
    host_.doubtful = std::move(doubtful);
    // The slot exists once a page with metrics has been built. The page of a run without metrics
    // has none, and is simply made again.
    if (bestSlot_) fillBestTrades();
    else rebuild();
}

// The best trades section from the breakdown's concentration and the doubtful trades; hidden while
// neither is known. Only this section is replaced, so the charts and the scroll position stay.
void SummaryTab::fillBestTrades() {
    // A section already standing goes first, along with its title. The index noted when the slot
    // was made is still right, because the titles before it were added earlier in the same build
    // and none is put among them later.
    if (bestSection_) {
        titles_.removeAt(bestTitleAt_);
        // Deleted at once rather than later, so the old and the new section don't share the slot
        // for a moment. Deleting the widget also takes it out of the slot's layout.
        delete bestSection_;
        bestSection_ = nullptr;
    }
    const bool concentration = breakdown_ && breakdown_->concentration;
    const bool doubtful = host_.doubtful.has_value();
    // With neither part known the slot is hidden, and a hidden widget takes no room in the column,
    // so no empty gap stands between the neighbouring sections.
    bestSlot_->setVisible(concentration || doubtful);
    if (!concentration && !doubtful) return;
    auto* body = new QWidget;
    auto* bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(8);
    if (concentration) bv->addWidget(summaryLabel(summaryText(kit::Format::groupedCounts(kit::Format::currencyAmounts(breakdown_->concentration->line))), TextStyle::body, false, true));
    if (doubtful) {
        auto* row = new QHBoxLayout;
        // An answer that lists no trades is still an answer: it shows the seal in the gain colour
        // with its line. A missing answer shows no row at all.
        const bool any = !host_.doubtful->trades.empty();
        auto* icon = new QLabel;
        icon->setObjectName(any ? QStringLiteral("doubtfulWarning") : QStringLiteral("doubtfulClear"));
        icon->setPixmap(Symbols::pixmap(any ? QStringLiteral("exclamationmark.triangle.fill")
                                            : QStringLiteral("checkmark.seal.fill"),
                                        any ? Palette::warning(palette()) : Palette::gain(palette()), 14));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(summaryLabel(summaryText(kit::Format::groupedCounts(host_.doubtful->line)), TextStyle::body, false, true), 1);
        bv->addLayout(row);
    }
    std::optional<QString> sub;
    if (concentration) sub = QStringLiteral("Trade P&L after costs, not equity: an equity curve can\u2019t leave trades out.");
    // section() adds its title at the end of the list, but this section may be filled after those
    // below it. So the list is cut at the slot's place, the section made, and the rest put back:
    // with A, B, C and an index of 1 the list is cut to A, grows to A, Best trades, and ends as A,
    // Best trades, B, C.
    const QStringList before = titles_;
    titles_ = before.mid(0, bestTitleAt_);
    bestSection_ = section(QStringLiteral("Best trades"), sub, body);
    titles_ += before.mid(bestTitleAt_);
    bestSlot_->layout()->addWidget(bestSection_);
}

// A headline that has arrived wins, even while findingWhy is still set; without one the notice
// says that the reason is being looked for, or gives none. Nothing happens for a run with trades,
// whose notice_ is null.
void SummaryTab::showReason() {
    if (!notice_) return;
    using R = NoTradesNotice::Reason;
    if (host_.noTradesHeadline) notice_->setReason(R::found, *host_.noTradesHeadline);
    else notice_->setReason(host_.findingWhy ? R::finding : R::none);
}

// Makes the page afresh from the stored members, so a setter only has to change its member and
// call this.
void SummaryTab::rebuild() {
    // Read before the old body goes and set again at the end, so the reader stays at the same
    // place. On the first build there is no scroll area and the position is 0.
    const int scrollY = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    if (body_) {
        layout_->removeWidget(body_);
        // Deleted once control is back in the event loop, so a rebuild set off by a widget inside
        // the old body doesn't destroy that widget while its own code is still running.
        body_->deleteLater();
    }
    // These point into the old body. They are cleared up front because a page without metrics sets
    // none of them again, and setDoubtful() and the accessors would otherwise hand out widgets
    // that are about to go.
    equity_ = nullptr;
    exposurePanel_ = nullptr;
    table_ = nullptr;
    scroll_ = nullptr;
    bestSlot_ = nullptr;
    bestSection_ = nullptr;
    titles_.clear();
    body_ = new QWidget;
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    if (mismatch_) col->addWidget(dataChangedBanner(*mismatch_));
    notice_ = nullptr;
    if (run_.trades.empty()) {
        // Stays empty unless the run has lines and the host can answer, so the notice is told of
        // no offer in the other cases.
        std::function<bool()> offers;
        if (run_.lines && host_.offersLineResults) offers = host_.offersLineResults;
        notice_ = new NoTradesNotice(offers, host_.showLineResults);
        // The headline may have arrived before this build, so the new notice gets the stored
        // reason at once.
        showReason();
        col->addWidget(notice_);
        titles_ << QStringLiteral("No trades");
    }
    // Metrics, not trades, choose between the full page and the empty one: a run with metrics but
    // without trades shows the notice above its whole summary.
    if (run_.metrics) {
        scroll_ = new QScrollArea;
        scroll_->setAccessibleName(QStringLiteral("Summary"));
        // The holder follows the viewport's width, which lets the sections inside reflow as the
        // window changes.
        scroll_->setWidgetResizable(true);
        scroll_->setFrameShape(QFrame::NoFrame);
        auto* holder = new QWidget;
        auto* h = new QHBoxLayout(holder);
        h->setContentsMargins(24, 24, 24, 24);
        auto* content = buildContent(*run_.metrics);
        // Wide enough that on a large screen the growth chart takes the width beside the figures.
        content->setMaximumWidth(maximumContentWidth);
        // The content takes the width up to its maximum; what is left on a wider page falls to the
        // stretch after it, so the content keeps to the left.
        h->addWidget(content, 1);
        h->addStretch(0);
        scroll_->setWidget(holder);
        col->addWidget(scroll_, 1);
    } else {
        auto* empty = new QWidget;
        auto* v = new QVBoxLayout(empty);
        v->addStretch(1);
        auto* icon = new QLabel;
        icon->setPixmap(Symbols::pixmap(QStringLiteral("chart.line.flattrend.xyaxis"), Palette::tertiary(palette()), 40));
        icon->setAlignment(Qt::AlignCenter);
        v->addWidget(icon);
        auto* t = summaryLabel(QStringLiteral("No Daily Records"), TextStyle::title3, false);
        t->setAlignment(Qt::AlignCenter);
        v->addWidget(t);
        auto* d = summaryLabel(QStringLiteral("This run ended before its first day, so there is nothing to show."),
                               TextStyle::body, true, true);
        d->setAlignment(Qt::AlignCenter);
        v->addWidget(d);
        v->addStretch(1);
        col->addWidget(empty, 1);
        titles_ << QStringLiteral("No Daily Records");
    }
    layout_->addWidget(body_);
    if (scroll_) scroll_->verticalScrollBar()->setValue(scrollY);
}

// Recording the title is a side effect, so sections have to be made in the order in which they
// stand on the page. The heading takes the row's spare width, and the accessory lines up with the
// heading's bottom edge, level with the subtitle if there is one.
QWidget* SummaryTab::section(const QString& title, const std::optional<QString>& subtitle, QWidget* content,
                             QWidget* accessory) {
    titles_ << title;
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(12);
    auto* head = new QHBoxLayout;
    auto* heading = new QVBoxLayout;
    heading->setSpacing(2);
    auto* t = new QLabel(title);
    t->setFont(Fonts::sectionTitle());
    heading->addWidget(t);
    if (subtitle) heading->addWidget(summaryLabel(*subtitle, TextStyle::callout, true, true));
    head->addLayout(heading, 1);
    if (accessory) head->addWidget(accessory, 0, Qt::AlignBottom);
    v->addLayout(head);
    v->addWidget(content);
    return w;
}

// Called by rebuild() for a run with metrics. Sections with optional sources drop out by
// themselves: the callout when make() gives null, the strategies for a run that is no portfolio,
// the costs without a breakdown.
QWidget* SummaryTab::buildContent(const core::Metrics& m) {
    auto* content = new QWidget;
    auto* v = new QVBoxLayout(content);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(24);
    const auto& curve = analysis_.curve;
    // The shared choice may be log while this run's curve doesn't allow it, so the growth chart
    // and the exposure axes both combine the choice with this flag.
    const bool logAllowed = curve.logScaleAllowed();
    const auto benchmarkName = kit::ResultsFormat::benchmarkName(run_);
    std::optional<core::Metrics> comparedMetrics;
    if (compared_) comparedMetrics = compared_->folder.metrics;
    // These two flags decide the table's extra columns. The column's width, the column titles and
    // the table's own width all take them, and must take the same ones, or the table and the
    // column around it would not match.
    const bool change = compared_.has_value(), bench = curve.hasBenchmark();

    // Waiting for data: the day from which the run has all its data, and moving the period's start there.
    LateStartCallout::Settings settings{host_.settingsStart, host_.startOn, host_.projectFile};
    if (auto* late = LateStartCallout::make(run_.warnings, true, std::move(settings))) {
        v->addWidget(late);
        titles_ << late->title();
    }

    // Headline block: the figures column beside the equity column.
    const int leading = int(kit::SummaryContent::figuresWidth(change, bench));
    // Side by side while the equity column gets 280 points, else the equity column goes under.
    QWidget* equity = equityColumn(m, benchmarkName, logAllowed);
    equity->setMinimumWidth(280);
    // The figures side counts for at least 320 even where its own column is narrower: a width of
    // 300 gives 320, one of 400 stays 400.
    auto* block = new SideBySide(std::max(leading, 320), 280, 24);
    // Beside the growth chart the figures keep their column's width; stacked over it on a narrow
    // page they take the page's width, the table's metric column the spare.
    auto* figures = new QWidget;
    figures->setMinimumWidth(leading);
    auto* fv = new QVBoxLayout(figures);
    fv->setContentsMargins(0, 0, 0, 0);
    fv->setSpacing(8);
    auto* titleRow = new QHBoxLayout;
    auto* rrTitle = new QLabel(QStringLiteral("Returns & risk"));
    rrTitle->setFont(Fonts::sectionTitle());
    titleRow->addWidget(rrTitle);
    titleRow->addStretch(1);
    // The layout makes the returned widget a child of the page, so it goes with the page and the
    // next rebuild asks the host for a new one. A null from the host adds nothing.
    if (host_.knowsRun && host_.compareMenu)
        if (QWidget* menu = host_.compareMenu()) titleRow->addWidget(menu);
    fv->addLayout(titleRow);
    titles_ << QStringLiteral("Returns & risk");
    if (compared_ && host_.knowsRun && host_.changesLine)
        if (QWidget* line = host_.changesLine()) fv->addWidget(line);
    const auto rows = kit::SummaryFigures::rows(m, curve, comparedMetrics, bench);
    std::optional<QString> changeTitle, benchTitle;
    // A run titled Run 3 heads its column with "vs Run 3". The benchmark's column falls back to
    // the word Benchmark when the run names none.
    if (change) changeTitle = QStringLiteral("vs ") + compared_->title;
    if (bench) benchTitle = summaryText(benchmarkName.value_or("Benchmark"));
    table_ = new MetricTable(rows, host_.figuresTitle, changeTitle, benchTitle);
    table_->verticalHeader()->setMinimumSectionSize(24);
    table_->verticalHeader()->setDefaultSectionSize(24);
    table_->horizontalHeader()->setFixedHeight(28);
    table_->setMinimumWidth(MetricTable::width(change, bench));
    // The height is worked out from the number of rows alone, so the row and header heights fixed
    // above have to agree with what tableHeight() reckons with. The page scrolls, not the table.
    table_->setFixedHeight(int(kit::SummaryContent::tableHeight(rows.size())));
    table_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fv->addWidget(table_);
    // The checks under it keep the column's width, one to a line, each whole.
    QWidget* strip = trustStrip();
    strip->setFixedWidth(leading);
    fv->addWidget(strip, 0, Qt::AlignLeft);
    fv->addStretch(1);
    block->addWidget(figures);
    block->addWidget(equity);
    v->addLayout(block);

    if (run_.portfolio) v->addWidget(new StrategiesSection(run_));

    // Metric groups.
    auto* groupsHolder = new QWidget;
    auto* groups = new AdaptiveColumns(kit::ColumnGrid{260, 24, 24, false}, groupsHolder);
    std::optional<core::RunBreakdown> bd = breakdown_;
    for (auto& g : kit::SummaryContent::metricGroups(run_, m, curve, bd, benchmarkName)) {
        // These lists don't pass through section(), so their titles are recorded by hand.
        titles_ << summaryText(g.title);
        groups->addWidget(new MetricList(g));
    }
    v->addWidget(groupsHolder);

    // Best trades: filled again on its own when the doubtful trades arrive. The slot is placed
    // before it is filled: shown while it had no parent it would be a window of its own for a
    // moment, and a new window closes any open menu.
    bestSlot_ = new QWidget;
    auto* bestColumn = new QVBoxLayout(bestSlot_);
    bestColumn->setContentsMargins(0, 0, 0, 0);
    v->addWidget(bestSlot_);
    bestSection_ = nullptr;
    // Taken before the section is filled, so it is the place of its title whether the section
    // shows now or later: after five titles it is 5.
    bestTitleAt_ = int(titles_.size());
    fillBestTrades();

    // Costs.
    if (breakdown_) {
        // The starting equity is held in millionths: 100,000,000,000 micros become 100,000.0 for
        // the costs to be measured against.
        const auto costs = kit::CostsContent::make(
            breakdown_->costs, double(m.startEquity.micros) / 1'000'000.0, run_.currency(),
            "Forex pairs\u2019 daily interest: the base currency\u2019s rate less the quote\u2019s on each position\u2019s "
            "value, received long and paid short, net over the run.");
        auto* body = new QWidget;
        auto* lists = new AdaptiveColumns(kit::ColumnGrid{260, 24, 24, false}, body);
        lists->addWidget(new MetricList(costs.paid));
        lists->addWidget(new MetricList(costs.earned));
        v->addWidget(section(QStringLiteral("Costs"), summaryText(costs.subtitle), body));
    }

    // Exposure.
    const auto lines = kit::ExposureLines::lines(analysis_.exposure);
    std::vector<std::pair<QString, std::pair<QColor, bool>>> keys;
    for (auto l : lines)
        keys.push_back({summaryText(kit::ExposureLines::name(l)),
                        {Palette::series(kit::ExposureLines::colorIndex(l), palette()), false}});
    // Built from the same curve, scale and currency as the growth chart, so the labels handed to
    // the exposure panel are those of the chart it is stacked with.
    const bool log = kit::ResultsState::shared().logScale() && logAllowed;
    const kit::EquityAxes axes(curve, log, {}, run_.currency());
    const auto dates = curve.dates();
    const double now = double(QDateTime::currentMSecsSinceEpoch());
    // The curve's dates are in seconds and the axis counts milliseconds: 86,400 becomes
    // 86,400,000. An empty curve puts both ends at the present moment, since front() and back()
    // may not be called on an empty list.
    const double lo = dates.empty() ? now : double(dates.front()) * 1000.0;
    const double hi = dates.empty() ? now : double(dates.back()) * 1000.0;
    auto* expo = new QWidget;
    auto* ev = new QVBoxLayout(expo);
    ev->setContentsMargins(0, 0, 0, 0);
    ev->setSpacing(8);
    exposurePanel_ = new ExposurePanel(analysis_.exposure, lo, hi, axes.labels());
    ev->addWidget(exposurePanel_);
    // Its value axis stands under the growth chart's, at the page's right edge.
    if (equity_) equity_->stackedPlots()->add(exposurePanel_->chart(), Qt::RightEdge);
    if (auto note = kit::SummaryContent::exposureNote(lines))
        ev->addWidget(summaryLabel(summaryText(*note), TextStyle::callout, true, true));
    v->addWidget(section(QStringLiteral("Exposure"), QStringLiteral("Positions as a share of equity"), expo,
                         summaryLegend(keys)));
    v->addStretch(1);
    return content;
}

// Makes the growth chart with its title, legend and scale picker, and sets equity_, which the
// exposure section needs later in the same build. Its title isn't recorded among the section
// titles.
QWidget* SummaryTab::equityColumn(const core::Metrics& m, const std::optional<std::string>& benchmarkName,
                                  bool logAllowed) {
    auto* col = new QWidget;
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* title = new QLabel(summaryText(kit::SummaryContent::growthTitle(m, run_.currency(), run_.config.run.initialCashInForce())));
    title->setFont(Fonts::sectionTitle());
    // The title stands above the legend and the scale picker, so a narrow column clips neither.
    v->addWidget(title);
    std::optional<std::string> comparedTitle;
    if (compared_) comparedTitle = compared_->title.toStdString();
    std::vector<std::pair<QString, std::pair<QColor, bool>>> keys;
    const auto benchmarkStart = kit::SummaryContent::benchmarkStart(analysis_.curve, m, run_.currency());
    for (const auto& k :
         kit::SummaryContent::equityKeys(comparedTitle, analysis_.curve.hasBenchmark(), benchmarkName, benchmarkStart)) {
        QColor c = k.color == kit::SummaryContent::LegendKey::Color::accent      ? Palette::accent(palette())
                   : k.color == kit::SummaryContent::LegendKey::Color::benchmark ? Palette::benchmark(palette())
                                                                                  : Palette::secondary(palette());
        keys.push_back({summaryText(k.name), {c, k.dashed}});
    }
    // Beside the scale picker: the keys take the rest of the row and wrap where it is too narrow.
    auto* legend = summaryFlowingLegend(keys);
    legend->setObjectName(QStringLiteral("equityLegend"));
    header->addWidget(legend, 1);
    if (logAllowed) {
        // The scale picker: Linear or Log, shared by every run shown; the design system's segments,
        // as the comparison's picker.
        const bool logOn = kit::ResultsState::shared().logScale();
        // A new scale rebuilds the page and discards this very picker, so the choice is stored
        // through a queued call, after the picker's own click handling has returned. Id 0 is
        // Linear and 1 is Log.
        auto* picker = new SegmentedChoice({QStringLiteral("Linear"), QStringLiteral("Log")}, logOn ? 1 : 0, [](int id) {
            QMetaObject::invokeMethod(&kit::ResultsState::shared(),
                                      [id] { kit::ResultsState::shared().setLogScale(id == 1); }, Qt::QueuedConnection);
        });
        picker->setAccessibleName(QStringLiteral("Scale"));
        picker->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        picker->setToolTip(QStringLiteral("Linear, or log: equal heights for equal percentage moves"));
        header->addWidget(picker, 0, Qt::AlignTop);
    }
    v->addLayout(header);
    std::optional<EquityPanel::Compared> compared;
    if (compared_) compared = EquityPanel::Compared{compared_->curve, compared_->title};
    std::optional<QString> name;
    if (benchmarkName) name = summaryText(*benchmarkName);
    // Left empty when the project doesn't know the run, so the panel is given no inspect action
    // for it.
    EquityPanel::Inspect inspect;
    if (host_.knowsRun) inspect = host_.inspect;
    equity_ = new EquityPanel(analysis_.curve, name, kit::ResultsState::shared().logScale() && logAllowed, hover_,
                              compared, inspect, run_.currency());
    equity_->setMinimumHeight(380);
    v->addWidget(equity_, 1);
    return col;
}

// Each cell becomes a button, but just some lead anywhere: warnings open the assumptions, random
// entries and tries open robustness, and missing checks open a menu. Any other kind only shows its
// text and help.
QWidget* SummaryTab::trustStrip() {
    // 252 serves as the days of a year unless the metrics give a figure above zero.
    int64_t year = 252;
    if (run_.metrics)
        if (const auto per = run_.metrics->daysPerYear(); per > 0) year = per;
    // Points into breakdown_ and is used just while the cells are made; null without a breakdown
    // or without tries.
    const core::EveryTry* tries = breakdown_ && breakdown_->tries ? &*breakdown_->tries : nullptr;
    const auto names = host_.library ? host_.library->namesByFingerprint() : std::map<std::string, std::string>{};
    const auto cells = kit::TrustCells::cells(run_, mismatch_, host_.knowsRun, tries, year, names);
    auto* holder = new QWidget;
    auto* grid = new AdaptiveColumns(kit::ColumnGrid{190, 16, 8, false}, holder);
    const QPalette pal = palette();
    for (const auto& cell : cells) {
        auto* b = new QToolButton;
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setFont(Fonts::style(TextStyle::callout));
        b->setIcon(Symbols::icon(summaryText(cell.symbol), summaryTint(cell.tint, pal), 14));
        b->setText(summaryText(cell.text));
        if (cell.help) b->setToolTip(summaryText(*cell.help));
        b->setAccessibleName(summaryText(cell.text));
        using K = kit::TrustCell::Kind;
        if (cell.kind == K::warnings && host_.showTab)
            connect(b, &QToolButton::clicked, this, [this] { host_.showTab(kit::RunTab::assumptions); });
        if ((cell.kind == K::random || cell.kind == K::tries) && host_.showTab)
            connect(b, &QToolButton::clicked, this, [this] { host_.showTab(kit::RunTab::robustness); });
        // The visible text alone doesn't tell what a press does, so these names replace the plain
        // one set above.
        if (cell.kind == K::warnings) b->setAccessibleName(summaryText(cell.text + ". Show the warnings and assumptions"));
        if (cell.kind == K::tries) b->setAccessibleName(summaryText(cell.text + ". Show every try"));
        if (cell.kind == K::random)
            b->setAccessibleName(summaryText(cell.text + ". Show the comparison with random entries"));
        if (cell.kind == K::missing) {
            // The cell's text has to begin with "Not yet: ", whose 9 characters are dropped here,
            // so "Not yet: A, B" is read as "Checks not run yet: A, B". substr() throws if the
            // text is shorter than that.
            b->setAccessibleName(summaryText("Checks not run yet: " + cell.text.substr(std::string("Not yet: ").size())));
            auto* menu = new QMenu(b);
            // Each action is kept with its check, and the pairs are copied into the lambda below.
            // The menu owns the actions, so the pointers last as long as the signal that uses
            // them.
            std::vector<std::pair<QAction*, SummaryHost::Check>> actions;
            for (const auto& check : kit::TrustCells::missingChecks(run_)) {
                QAction* a = menu->addAction(summaryText(check.title));
                const auto which = check.check;
                actions.emplace_back(a, which);
                connect(a, &QAction::triggered, this, [this, which] {
                    if (host_.startCheck) host_.startCheck(which);
                });
            }
            // Whether a check can start is asked as the menu opens: a job that started or ended
            // since the tab was made counts.
            const auto weigh = [this, actions] {
                for (const auto& [a, which] : actions) {
                    std::optional<QString> blocker;
                    if (host_.checkBlocker) blocker = host_.checkBlocker(which);
                    // An action needs both: no blocker, and a host that can start checks. A host
                    // without checkBlocker blocks nothing.
                    a->setEnabled(!blocker && host_.startCheck);
                    a->setToolTip(blocker.value_or(QString()));
                }
            };
            // Run once now as well, so the actions are in the right state before the menu has ever
            // been opened.
            weigh();
            connect(menu, &QMenu::aboutToShow, this, weigh);
            b->setMenu(menu);
            b->setPopupMode(QToolButton::InstantPopup);
        }
        grid->addWidget(b);
    }
    return holder;
}

}  // namespace qm::app
