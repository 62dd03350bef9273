/*
 * Lays out one scrolling page of a run's returns: best and worst years, a table of years, a heat
 * map of months, rolling charts, worst falls and a split by condition. Data comes in through
 * `ReturnsTab::setInputs`, which stores it and calls `rebuild`; the checkbox and a change of
 * appearance lead to `rebuild` too, which decides what is visible and passes each child its
 * figures. Clicks travel the other way: a tile or a fall becomes a range of days handed to a
 * callback from the inputs. The year table also switches by itself between a wide and a narrow
 * form as its width changes.
 */
#include "app/Results/ReturnsTab.h"

#include <QAbstractTableModel>
#include <QAccessibleWidget>
#include <QApplication>
#include <QStyledItemDelegate>
#include <QStandardItemModel>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTableView>
#include <QTextDocument>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QToolTip>
#include <QAction>
#include <QMenu>
#include <QDate>
#include <QLinearGradient>
#include <QVBoxLayout>
#include <cmath>

#include "app/Design/TableStyle.h"
#include "app/Design/AdaptiveColumns.h"
#include "app/Design/ChartStyle.h"
#include "app/Design/AccessibleElement.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Unavailable.h"
#include "app/Results/ConditionSplitSection.h"
#include "app/Results/ResultSection.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/ChartScale.h"

namespace qm::app {

namespace {

QString returnsQ(const std::string& s) { return QString::fromStdString(s); }

// A legend key: a short solid stroke in the line's colour and its name.
QWidget* returnsLegendKey(const QString& name, const QColor& color, const QPalette& pal) {
    auto* key = new QWidget;
    auto* row = new QHBoxLayout(key);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    auto* stroke = new QLabel;
    QPixmap pm(14, 8);
    pm.fill(Qt::transparent);
    {
        // The painter sits in its own block so that it has ended before the pixmap is handed to
        // the label below.
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(1, 4), QPointF(13, 4));
    }
    stroke->setPixmap(pm);
    row->addWidget(stroke);
    auto* label = new QLabel(name);
    label->setFont(Fonts::style(TextStyle::caption));
    QPalette lp = label->palette();
    lp.setColor(QPalette::WindowText, Palette::secondary(pal));
    label->setPalette(lp);
    row->addWidget(label);
    // `ReturnsTab::rollingLegend` reads the legend back through the object names, so the name set
    // here has to stay the text shown.
    key->setObjectName(name);
    return key;
}

QLabel* returnsSecondaryLabel(const QString& text, QWidget* owner) {
    auto* l = new QLabel(text);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(owner->palette()));
    l->setPalette(p);
    l->setWordWrap(true);
    return l;
}

// A section: its title, subtitle and an accessory on the right, then its content.
QWidget* returnsSection(const QString& title, const QString& subtitle, QWidget* accessory, QWidget* content,
                        QWidget* owner, QLabel** subtitleOut = nullptr) {
    // `subtitleOut`, when given, receives the subtitle's label. The rolling section uses it, since
    // its subtitle depends on the breakdown's window and is written only in `rebuild`.
    return resultSection(title, subtitle, accessory, content, owner->palette(), subtitleOut);
}

}  // namespace

// Table model of the worst falls, one row per fall. The column order is shared by hand between the
// titles in `headerData`, the switch in `data`, the alignment and ink tests there and the width
// list in the tab's constructor, so a column added or moved has to change in all of them.
class ReturnsFallsModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    // Read directly by the tab, which uses the view's row number as an index here; that holds
    // because the view shows this model with no sorting proxy between them. Replace it through
    // `setFalls`, so that the view hears of it.
    std::vector<core::RunBreakdown::Fall> falls;
    // A full reset rather than row changes: the view drops its selection and every index into the
    // old falls before the next paint.
    void setFalls(std::vector<core::RunBreakdown::Fall> f) {
        beginResetModel();
        falls = std::move(f);
        endResetModel();
    }
    // A valid parent has no rows, as Qt expects of a flat table; without this each cell would
    // claim children of its own.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(falls.size()); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 7; }
    QVariant headerData(int s, Qt::Orientation o, int role) const override {
        static const char* names[] = {"Peak", "Bottom", "Recovered", "Depth", "To Bottom", "To Recover", "Length"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < 7) return QString(names[s]);
        return {};
    }
    QVariant data(const QModelIndex& i, int role) const override {
        // The row is checked against the falls held now, so an index that has outlived a shorter
        // list reads as empty instead of past the end.
        if (!i.isValid() || size_t(i.row()) >= falls.size()) return {};
        const auto& f = falls[size_t(i.row())];
        // A default palette is the application's, not the view's, because the model knows no
        // widget.
        const QPalette pal;
        if (role == Qt::DisplayRole) {
            switch (i.column()) {
            case 0: return returnsQ(kit::DateText::day(f.peak));
            case 1: return returnsQ(kit::DateText::day(f.bottom));
            // A fall without a recovery day is still open: it reads "Not yet" here and takes the
            // secondary ink under the foreground role below.
            case 2: return f.recovered ? returnsQ(kit::DateText::day(*f.recovered)) : QString("Not yet");
            case 3: return returnsQ(kit::WorstFalls::depth(f.depth));
            case 4: return returnsQ(kit::WorstFalls::days(f.toBottomDays));
            case 5: return returnsQ(kit::WorstFalls::days(f.toRecoverDays));
            case 6: return returnsQ(kit::WorstFalls::days(f.lengthDays));
            }
        }
        // Columns 3 to 6 hold the depth and the three lengths, which line up on the right; the
        // three day columns before them keep the default alignment.
        if (role == Qt::TextAlignmentRole && i.column() >= 3) return int(Qt::AlignRight | Qt::AlignVCenter);
        if (role == Qt::ForegroundRole) {
            if (i.column() == 3) return toneInk(kit::WorstFalls::depthTone(f.depth), pal);
            if (i.column() == 2 && !f.recovered) return Palette::secondary(pal);
        }
        if (role == Qt::FontRole) return Fonts::figures(Fonts::style(TextStyle::body));
        return {};
    }
};

// MARK: tab

ReturnsTab::ReturnsTab(QWidget* parent) : QWidget(parent) {
    // The constructor builds every section once and reads no inputs. `rebuild` later shows, hides
    // and fills the same widgets, so the pointers stored here stay valid for the life of the tab.
    column_ = scrollingColumn(this, QStringLiteral("Returns"));
    body_ = column_->parentWidget();
    column_->setSpacing(24);

    empty_ = new Unavailable("chart.bar.xaxis", "No Returns", "This run has no daily records to measure.");
    auto* banners = new QWidget;
    bannerHolder_ = new QVBoxLayout(banners);
    bannerHolder_->setContentsMargins(0, 0, 0, 0);
    column_->addWidget(banners);
    column_->addWidget(empty_);

    callouts_ = new QWidget;
    // Side by side from 416 points, one under the other below; a lone callout takes the width.
    calloutColumns_ = new AdaptiveColumns(kit::ColumnGrid{200, 16, 16, false}, callouts_);
    calloutColumns_->setContentsMargins(0, 0, 0, 0);
    // The two labels are children of `callouts_` but are not in its layout yet. `rebuild` puts in
    // only those that have a year, which lets a lone one take the whole width.
    best_ = new QLabel(callouts_);
    worst_ = new QLabel(callouts_);
    for (QLabel* l : {best_, worst_}) {
        l->setTextFormat(Qt::RichText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    column_->addWidget(callouts_);

    toggle_ = new QCheckBox;
    toggle_->setFont(Fonts::style(TextStyle::caption));
    // The window's switch is written only when it differs from the box, so a switch already at
    // this value is not set again. `rebuild` then sets the box from the switch, with signals
    // blocked so that this handler is not entered again. When no `comparesOnTabs` is given the
    // comparison counts as on, and `rebuild` ticks the box again.
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (inputs_.setComparesOnTabs && inputs_.comparesOnTabs && inputs_.comparesOnTabs() != on)
            inputs_.setComparesOnTabs(on);
        rebuild();
    });
    years_ = new ReturnsYearTable;
    column_->addWidget(returnsSection("Yearly returns", "Calendar years, each from the previous year\u2019s close",
                                      toggle_, years_, this));
    heatmap_ = new ReturnsHeatmap;
    scaleKey_ = new ReturnsScaleKey;
    column_->addWidget(
        returnsSection("Monthly returns", "Each month from the previous month\u2019s close", scaleKey_, heatmap_, this));
    rolling_ = new ReturnsRolling;
    // Starts as an empty row. Its keys are made in `rebuild`, once it is known whether the
    // benchmark has a line.
    rollingLegend_ = new QWidget;
    auto* legendRow = new QHBoxLayout(rollingLegend_);
    legendRow->setContentsMargins(0, 0, 0, 0);
    legendRow->setSpacing(12);
    rollingSection_ = returnsSection("Rolling 12 months", {}, rollingLegend_, rolling_, this, &rollingSubtitle_);
    column_->addWidget(rollingSection_);

    auto* fallsBox = new QWidget;
    auto* fb = new QVBoxLayout(fallsBox);
    fb->setContentsMargins(0, 0, 0, 0);
    fb->setSpacing(8);
    falls_ = new QTableView;
    falls_->setAccessibleName(QStringLiteral("Worst falls"));
    fallsModel_ = new ReturnsFallsModel(falls_);
    falls_->setModel(fallsModel_);
    TableStyle::apply(falls_);
    falls_->setSelectionMode(QAbstractItemView::SingleSelection);
    falls_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Starting widths, one for each of the model's seven columns; `rebuild` widens the table to
    // its contents once there are falls to measure.
    const int widths[] = {100, 100, 100, 64, 70, 76, 64};
    for (int c = 0; c < 7; ++c) falls_->setColumnWidth(c, widths[c]);
    // The menu of the rows it is asked over: the row under the pointer, else the selected one; over no
    // row it has no items and does not open.
    falls_->setContextMenuPolicy(Qt::CustomContextMenu);
    // `fallsMenu` returns null when there is no row to act on. Otherwise `exec` waits until the
    // menu closes, and only then is the menu released, through the event loop, so an action still
    // finishing does not lose its owner.
    connect(falls_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QMenu* menu = fallsMenu(at)) {
            menu->exec(falls_->viewport()->mapToGlobal(at));
            menu->deleteLater();
        }
    });
    connect(falls_, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { showFall(i.row()); });
    fb->addWidget(falls_);
    auto* fallsNote = returnsSecondaryLabel("Measured as the max drawdown is, on returns that leave out deposits and "
                                            "withdrawals. Double-click a fall to see it on the Timeline.",
                                            this);
    fallsNote->setFont(Fonts::style(TextStyle::callout));
    fb->addWidget(fallsNote);
    fallsSection_ = returnsSection("Worst falls",
                                   "The deepest falls from a peak, and how long the climb back took, in calendar days",
                                   nullptr, fallsBox, this);
    column_->addWidget(fallsSection_);

    auto* splitBox = new QWidget;
    // Stays empty until the first `rebuild` with a usable run, which makes the split section for
    // that run's folder.
    splitHolder_ = new QVBoxLayout(splitBox);
    splitHolder_->setContentsMargins(0, 0, 0, 0);
    splitSection_ = returnsSection("By condition", "Each day by whether a condition of the market held at the close before it",
                                   nullptr, splitBox, this);
    column_->addWidget(splitSection_);
    column_->addStretch(1);
    // The best and worst years' callouts carry their colours in their text: another appearance
    // fills the page again in its colours.
    new AppearanceRedraw(this, [this] { rebuild(); });
}

// Takes a new set of inputs and refills the page. The compared run's years are worked out again
// only when its folder or its run object changed, or when none are held; a mere change of the
// shown run's breakdown, for example, reuses them.
void ReturnsTab::setInputs(kit::ReturnsInputs inputs) {
    // This has to be compared before the move below, which overwrites the old inputs.
    const bool sameCompared = inputs.comparedFolder == inputs_.comparedFolder && inputs.comparedRun == inputs_.comparedRun;
    inputs_ = std::move(inputs);
    if (!sameCompared || !comparedYears_) {
        comparedYears_.reset();
        if (inputs_.comparedRun)
            comparedYears_ = kit::ComparedYears::of(*inputs_.comparedRun, inputs_.comparedFolder, inputs_.comparedTitle);
    }
    rebuild();
}

// The one place that decides whether the comparison appears, so the callouts and the year table
// always agree. It gives nothing without a compared run, with the switch off, or when the years
// held belong to a folder other than the one in the inputs.
std::optional<kit::ComparedYears> ReturnsTab::shownCompared() const {
    if (!inputs_.comparedRun || !comparedYears_) return std::nullopt;
    if (inputs_.comparesOnTabs && !inputs_.comparesOnTabs()) return std::nullopt;
    if (comparedYears_->run != inputs_.comparedFolder) return std::nullopt;
    return comparedYears_;
}

// Asks for the hidden flag, not `isVisible`, which would be false for as long as the tab itself or
// a parent is not on screen.
bool ReturnsTab::showsEmptyState() const { return !empty_->isHidden(); }

QStringList ReturnsTab::scaleKeyTexts() const { return scaleKey_->texts(); }

QString ReturnsTab::scaleKeyHelp() const { return scaleKey_->toolTip(); }

QStringList ReturnsTab::rollingLegend() const {
    QStringList out;
    for (int i = 0; i < rollingLegend_->layout()->count(); ++i)
        if (QWidget* w = rollingLegend_->layout()->itemAt(i)->widget()) out << w->objectName();
    return out;
}

// Builds the menu for a point in the falls table's viewport, or returns null for no row. A row
// under the pointer is selected first, so that the highlighted fall and the one the menu acts on
// are the same. The caller releases the menu.
QMenu* ReturnsTab::fallsMenu(const QPoint& at) {
    int row = -1;
    if (const QModelIndex under = falls_->indexAt(at); under.isValid()) {
        row = under.row();
        falls_->selectRow(row);
    } else if (const auto rows = falls_->selectionModel()->selectedRows(); !rows.isEmpty()) {
        row = rows.first().row();
    }
    if (row < 0) return nullptr;
    auto* menu = new QMenu(falls_);
    // The row is captured by value, and `showFall` checks it again against the falls held when the
    // action is triggered.
    connect(menu->addAction("Show on Timeline"), &QAction::triggered, this, [this, row] { showFall(row); });
    return menu;
}

// Answers for the width the callouts have now, so it can change with every resize without a
// `rebuild`.
int ReturnsTab::calloutColumns() const { return calloutColumns_->columnCount(callouts_->width()); }

// Returns the callouts as plain text: the labels hold HTML, so each is passed through a text
// document that strips the tags. A callout hidden for want of a year is left out.
QStringList ReturnsTab::calloutTexts() const {
    QStringList out;
    for (QLabel* l : {best_, worst_})
        if (!l->isHidden()) {
            QTextDocument doc;
            doc.setHtml(l->text());
            out << doc.toPlainText();
        }
    return out;
}

void ReturnsTab::showFall(int row) {
    if (row < 0 || size_t(row) >= fallsModel_->falls.size() || !inputs_.inspectOnTimeline || !inputs_.analysis) return;
    // The fall is looked up by its peak day, which serves as its key, instead of being used by
    // position.
    const auto* fall = kit::WorstFalls::find(fallsModel_->falls, fallsModel_->falls[size_t(row)].peak);
    // `showOnTimeline` is preferred because it receives the whole fall. Without it the fall is
    // turned into a range over the run's own sample days and passed to `inspectOnTimeline`.
    if (fall && inputs_.showOnTimeline) return inputs_.showOnTimeline(*fall);
    std::vector<core::Day> days;
    days.reserve(inputs_.analysis->curve.samples.size());
    for (const auto& s : inputs_.analysis->curve.samples) days.push_back(s.day);
    if (auto r = kit::WorstFalls::range(*fall, days)) inputs_.inspectOnTimeline(*r);
}

// Brings the whole page in line with `inputs_`. Visibility is settled first for every section;
// after that a run without usable figures ends the method, so the code below may dereference the
// run, its analysis and its metrics freely.
void ReturnsTab::rebuild() {
    // `takeAt` gives up the layout item but not the widget in it, so both are deleted; otherwise
    // each refill would leave another banner behind.
    while (QLayoutItem* item = bannerHolder_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (inputs_.mismatch) bannerHolder_->addWidget(dataChangedBanner(*inputs_.mismatch));
    // Without a banner its holder takes no room, nor the column's spacing after it.
    bannerHolder_->parentWidget()->setVisible(inputs_.mismatch.has_value());
    // Usable means a run with metrics and an analysis with at least one year. If one of them is
    // missing, the "No Returns" message takes the place of the sections.
    const bool ready = inputs_.run && inputs_.analysis && inputs_.run->metrics && !inputs_.analysis->years.empty();
    empty_->setVisible(!ready);
    for (QWidget* w : {callouts_, static_cast<QWidget*>(years_->parentWidget()), heatmap_->parentWidget()})
        w->setVisible(ready);
    // Rolling figures and falls come from the breakdown, which may arrive after the run itself.
    // Their sections stay hidden until a later call of `setInputs` brings it, while the rest of
    // the page already shows.
    rollingSection_->setVisible(ready && inputs_.breakdown && inputs_.breakdown->rolling.has_value());
    const bool hasFalls = ready && inputs_.breakdown && inputs_.breakdown->drawdowns && !inputs_.breakdown->drawdowns->empty();
    fallsSection_->setVisible(hasFalls);
    // The box follows the presence of a compared run, not whether the comparison is on; otherwise
    // switching it off would hide the only way on this page to switch it back on.
    toggle_->setVisible(inputs_.comparedRun != nullptr);
    splitSection_->setVisible(ready);
    if (!ready) return;
    const core::RunFolder& run = *inputs_.run;
    const kit::RunAnalysis& analysis = *inputs_.analysis;
    // Kept as a member, but worked out again on every refill. With no name, the callouts drop
    // their benchmark line and the year table its benchmark columns.
    benchmark_ = kit::benchmarkName(run, analysis);
    const auto compared = shownCompared();

    if (inputs_.comparedRun) {
        // `setChecked` would otherwise emit `toggled`, whose handler calls `rebuild` again from
        // inside this one.
        const QSignalBlocker block(toggle_);
        toggle_->setText(returnsQ("Beside " + inputs_.comparedTitle));
        toggle_->setToolTip(returnsQ("Show " + inputs_.comparedTitle + ", the run set beside this one on the Summary, here too"));
        toggle_->setChecked(!inputs_.comparesOnTabs || inputs_.comparesOnTabs());
    }

    const QPalette pal = palette();
    // Fills one callout, or hides it when the metrics name no such year. The metrics give just the
    // year and its return, so the matching row of the analysis is searched for the partial mark
    // and the benchmark's return; `row` may stay null, and each use below allows for that.
    auto callout = [&](QLabel* label, const char* title, const std::optional<core::Metrics::YearReturn>& year) {
        label->setVisible(year.has_value());
        if (!year) return;
        const kit::YearRow* row = nullptr;
        for (const auto& r : analysis.years)
            if (r.year == year->year) {
                row = &r;
                break;
            }
        // The tone further down is taken from this rounded text and not from the raw number, so
        // the colour matches the figure as it is read: 0.0004 is 0.04%, which at one decimal
        // counts as zero.
        const std::string value = kit::Format::signedPercent(year->ret, 1);
        const QColor sc = Palette::secondary(pal);
        // Written out as rgba because `QColor::name()` leaves the alpha out, and a translucent
        // secondary ink would then come out at full strength.
        const QString secondary = QString("rgba(%1,%2,%3,%4)").arg(sc.red()).arg(sc.green()).arg(sc.blue()).arg(sc.alphaF());
        QString html = QString("<div style='color:%1'>%2%3</div>")
                           .arg(secondary, title, row && row->partial ? QString("&nbsp;&nbsp;<i>partial</i>") : QString());
        html += QString("<div style='font-size:%1pt; font-weight:500'>%2&nbsp;&nbsp;<span style='color:%3'>%4</span></div>")
                    .arg(Fonts::figure().pointSizeF())
                    .arg(year->year)
                    .arg(toneInk(kit::YearTable::tone(value), pal).name(), returnsQ(value));
        if (benchmark_)
            html += QString("<div style='color:%1'>%2 %3</div>")
                        .arg(secondary, returnsQ(*benchmark_),
                             returnsQ(kit::Format::signedPercent(row ? row->benchmark : std::nullopt, 1)));
        if (compared) {
            // A year the compared run does not cover is passed to the formatter as an empty value,
            // so the line with its name stays and is not mistaken for a return of zero.
            auto it = compared->returns.find(int(year->year));
            html += QString("<div style='color:%1'>%2 %3</div>")
                        .arg(secondary, returnsQ(compared->name),
                             returnsQ(kit::Format::signedPercent(
                                 it == compared->returns.end() ? std::nullopt : std::optional<double>(it->second), 1)));
        }
        // Text and tooltip are both written on every refill, so a year that is no longer partial
        // also loses its old explanation.
        label->setText(html);
        label->setToolTip(row && row->partial ? returnsQ(kit::YearTable::partialHelp(*row)) : QString());
    };
    callout(best_, "Best year", run.metrics->bestYear);
    callout(worst_, "Worst year", run.metrics->worstYear);
    while (calloutColumns_->count() > 0) delete calloutColumns_->takeAt(0);
    // Emptying the layout above deletes its items only; the labels still belong to `callouts_`.
    // The visible ones are then added afresh, best before worst, so one callout fills a single
    // column and two can stand side by side.
    for (QLabel* l : {best_, worst_})
        if (!l->isHidden()) calloutColumns_->addWidget(l);
    calloutColumns_->invalidate();

    const std::string runPath = run.url.string();
    // The split section is made again only for another run folder. Any other refill, such as a
    // breakdown arriving or the box being toggled, keeps the existing widget and whatever state it
    // holds.
    if (!split_ || splitRun_ != runPath) {
        delete split_;
        split_ = new ConditionSplitSection(inputs_.split, runPath, benchmark_, run.currency());
        splitHolder_->addWidget(split_);
        splitRun_ = runPath;
    }

    years_->setRows(analysis.years, benchmark_, compared);
    heatmap_->setGrid(analysis.months, analysis.periods, inputs_.inspectOnTimeline, benchmark_, analysis.benchmarkMonths);
    // The key takes the months' limit, not the years'. The heat map colours its year totals on a
    // scale of their own, which the key does not describe.
    scaleKey_->setLimit(analysis.months.monthScale.limit);
    if (inputs_.breakdown && inputs_.breakdown->rolling) {
        // Has to come before the legend below, which asks the chart whether the benchmark has a
        // line to name.
        rolling_->setRolling(*inputs_.breakdown->rolling, benchmark_);
        rollingSubtitle_->setText(returnsQ(kit::RollingFigures::subtitle(inputs_.breakdown->rolling->window)));
        // The legend names the strategy and, when its line has points, the benchmark.
        while (QLayoutItem* item = rollingLegend_->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        rollingLegend_->layout()->addWidget(returnsLegendKey("Strategy", Palette::accent(pal), pal));
        if (rolling_->hasBenchmarkLine())
            rollingLegend_->layout()->addWidget(
                returnsLegendKey(returnsQ(benchmark_.value_or("Benchmark")), Palette::benchmark(pal), pal));
    }
    if (hasFalls) {
        fallsModel_->setFalls(*inputs_.breakdown->drawdowns);
        // The height follows the number of falls: five give 24 × 5 + 28 + 4 = 152.
        falls_->setFixedHeight(24 * int(fallsModel_->falls.size()) + 28 + 4);
        // Every title and figure whole; the table runs on to the pane's edge like every other, and
        // a window too narrow for its columns scrolls it sideways.
        TableStyle::widenToContents(falls_);
        falls_->setMinimumWidth(0);
    }
}

// MARK: year table

namespace {

// The wide form's columns: Year, Return, the bar, [compared, Change], [benchmark, Difference], Max
// drawdown; the narrow form leaves out the bar and Difference.
struct YearColumns {
    // `head` and each row of `body` are filled in the same order and have the same length, so one
    // index addresses a column in both.
    QStringList head;
    std::vector<QStringList> body;
    int bar = -1;          // the bar column, wide form only
    // Stays -1 when the form has no such column. Real columns start at 0, so -1 matches none of
    // them and needs no separate test.
    int change = -1;       // signed columns
    int difference = -1;
};

// Builds the titles and texts of one form; measuring, filling and the accessible description all
// start from it. With a compared run and a benchmark, the wide form has eight columns, with the
// bar at 2, Change at 4 and Difference at 6. The narrow form then has six, with Change at 3 and no
// bar or Difference.
YearColumns yearColumns(const std::vector<kit::YearRow>& rows, const std::optional<std::string>& benchmark,
                        const std::optional<kit::ComparedYears>& compared, bool wide) {
    YearColumns out;
    out.head = {"Year", "Return"};
    if (wide) {
        out.bar = int(out.head.size());
        // The bar's title is empty because `YearHeader` draws a key there; the rows below add an
        // empty text too, so that the later columns keep their index.
        out.head << "";
    }
    if (compared) {
        out.head << returnsQ(compared->name);
        // Taken after the compared run's name was added, so it is the index of the "Change" title
        // that comes next. `difference` is found the same way.
        out.change = int(out.head.size());
        out.head << "Change";
    }
    if (benchmark) {
        out.head << returnsQ(*benchmark);
        if (wide) {
            out.difference = int(out.head.size());
            out.head << "Difference";
        }
    }
    out.head << "Max drawdown";
    for (const auto& r : rows) {
        // The year's text carries "partial" here, but the view does not show this text: `fill`
        // writes the bare year and the delegate draws the tag beside it.
        QStringList c{QString::number(r.year) + (r.partial ? " partial" : ""), returnsQ(kit::Format::signedPercent(r.ret, 1))};
        if (wide) c << "";
        if (compared) {
            auto it = compared->returns.find(r.year);
            const std::optional<double> cr = it == compared->returns.end() ? std::nullopt : std::optional<double>(it->second);
            c << returnsQ(kit::Format::signedPercent(cr, 1)) << returnsQ(kit::YearTable::change(r.ret, cr));
        }
        if (benchmark) {
            c << returnsQ(kit::Format::signedPercent(r.benchmark, 1));
            if (wide) c << returnsQ(kit::Format::signedPercent(r.excess(), 1));
        }
        c << returnsQ(kit::Format::percent(r.maxDrawdown, 1));
        out.body.push_back(c);
    }
    return out;
}

// Tells which columns hold figures coloured by their sign: Return, Change and Difference. `fill`
// and `naturalWidths` both ask it, so a cell is measured at the same weight it is drawn in.
bool yearSigned(const YearColumns& cols, int c) { return c == 1 || c == cols.change || c == cols.difference; }

// Figures in digits of one advance; a signed figure at medium weight.
QFont yearCellFont(bool signedFigure) {
    QFont f = Fonts::figures(Fonts::style(TextStyle::body));
    if (signedFigure) f.setWeight(QFont::Medium);
    return f;
}

QFont yearTagFont() { return Fonts::style(TextStyle::caption2); }

// Rounded up to a whole pixel; rounding down could leave a column a fraction too narrow and cut
// its text short.
int yearAdvance(const QFont& font, const QString& text) { return int(std::ceil(QFontMetricsF(font).horizontalAdvance(text))); }

// A bar grows from the middle of the 140, so each side has 70 for the largest figure of the scale.
constexpr int yearBarWidth = 140, yearBarHeight = 14;
constexpr int yearTagGap = 8;
// Where a cell keeps the figures a bar is drawn from.
constexpr int yearReturnRole = Qt::UserRole + 1;
// These roles belong to the bar and year cells alone. A return or benchmark that is missing is
// left unset, which the delegate tells apart from a value of 0 by `isValid`.
constexpr int yearBenchmarkRole = Qt::UserRole + 2;
constexpr int yearPartialRole = Qt::UserRole + 3;
constexpr int yearBarRole = Qt::UserRole + 4;

// The key over the bars: a gain swatch and "Return", then the benchmark's mark and name.
int yearKeyWidth(const QFont& font, const QString& benchmark) {
    // Has to add up the same steps as `YearHeader::paintSection`: swatch 10, gap 4, "Return", gap
    // 8, mark 2, gap 4, name. A change to one without the other gives a column that cuts the key
    // short or leaves it loose.
    return 10 + 4 + yearAdvance(font, "Return") + 8 + 2 + 4 + yearAdvance(font, benchmark);
}

// Reads the year table a row per year: its rows alone, the table under them being read through them.
class YearTableAccess : public QAccessibleWidget {
public:
    // The children are the row elements that `ReturnsYearTable::describe` keeps up to date;
    // nothing is stored here, so every call reads the rows as they are at that moment.
    explicit YearTableAccess(ReturnsYearTable* table) : QAccessibleWidget(table, QAccessible::List) {}
    int childCount() const override { return int(rows().size()); }
    QAccessibleInterface* child(int index) const override {
        const auto& r = rows();
        return index >= 0 && size_t(index) < r.size() ? QAccessible::queryAccessibleInterface(r[size_t(index)]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto& r = rows();
        // The comparison is by the object behind the interface. A null child, or one of another
        // widget, gives -1.
        for (size_t i = 0; child && i < r.size(); ++i)
            if (child->object() == r[i]) return int(i);
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // The point arrives in screen coordinates, so each row's rectangle is moved there before
        // the test.
        for (AccessibleElement* row : rows())
            if (QRect(row->mapToGlobal(QPoint(0, 0)), row->size()).contains(x, y)) return QAccessible::queryAccessibleInterface(row);
        return nullptr;
    }

private:
    const std::vector<AccessibleElement*>& rows() const { return static_cast<ReturnsYearTable*>(widget())->rowElements(); }
};

// Qt offers a factory the class names of many objects, and null means that this one does not
// handle the object. The text has to equal the class's full name with its namespaces, so renaming
// or moving the class means changing it here too.
QAccessibleInterface* yearTableFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("qm::app::ReturnsYearTable")) return nullptr;
    auto* table = qobject_cast<ReturnsYearTable*>(object);
    return table ? new YearTableAccess(table) : nullptr;
}

}  // namespace

// The header of the year table: the bar column's title is its key.
class YearHeader : public QHeaderView {
public:
    explicit YearHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
    // Set by `ReturnsYearTable::fill`. In the narrow form it is -1, which equals no section, so
    // every title is painted the ordinary way.
    int bar = -1;
    std::optional<QString> benchmark;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int section) const override {
        // The base class paints the section's background and frame with its empty title; the key
        // is then drawn on top.
        QHeaderView::paintSection(painter, rect, section);
        if (section != bar || !benchmark) return;
        painter->save();
        // Keeps the key inside its own section when the columns are squeezed below their natural
        // widths.
        painter->setClipRect(rect);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setFont(font());
        painter->setPen(palette().color(QPalette::ButtonText));
        const double cy = rect.center().y() + 0.5;
        double x = rect.left() + TableStyle::cellMargin;
        QPainterPath swatch;
        swatch.addRoundedRect(QRectF(x, cy - 3, 10, 6), 1.5, 1.5);
        painter->fillPath(swatch, Palette::diverging(1, Palette::isDark(palette())).first);
        x += 14;
        // Measured in the header's own font, the one `naturalWidths` passes to `yearKeyWidth`, so
        // the space set aside fits what is drawn.
        const int returnW = yearAdvance(font(), "Return");
        painter->drawText(QRectF(x, rect.top(), returnW + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, "Return");
        x += returnW + 8;
        painter->fillRect(QRectF(x, cy - 5, 2, 10), Palette::benchmark(palette()));
        x += 6;
        painter->drawText(QRectF(x, rect.top(), rect.right() - x, rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetricsF(font()).elidedText(*benchmark, Qt::ElideRight, rect.right() - x));
        painter->restore();
    }
};

// The year table's cells: the bar drawn from its row's return and the benchmark's, and the year
// with its "partial" tag beside it; every other cell as the table draws it.
class YearDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The return that fills half of the bar, set from all rows by `fill` so that the bars of
    // different years can be compared. It is a divisor in `paint`, so it must not be 0.
    double limit = 0.01;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Only cells marked as bars are drawn by hand. The others go to the base class, and a
        // partial year then gets its tag on top of that.
        if (!index.data(yearBarRole).toBool()) {
            QStyledItemDelegate::paint(painter, option, index);
            if (index.data(yearPartialRole).toBool()) paintTag(painter, option, index);
            return;
        }
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // With the text cleared, the style still draws the cell's background and selection, and
        // the bar comes over them.
        o.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &o, painter, widget);
        const QPalette pal = widget ? widget->palette() : option.palette;
        const bool dark = Palette::isDark(pal);
        const QRectF r(option.rect.center().x() + 0.5 - yearBarWidth / 2.0, option.rect.center().y() + 0.5 - yearBarHeight / 2.0,
                       yearBarWidth, yearBarHeight);
        const double m = r.width() / 2;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setClipRect(option.rect);
        painter->fillRect(QRectF(r.left() + m - 0.5, r.top(), 1, r.height()), Palette::tertiary(pal));
        if (const QVariant v = index.data(yearReturnRole); v.isValid()) {
            const double ret = v.toDouble();
            // With a limit of 0.2, a return of -0.1 is 70 / 0.2 × 0.1 = 35 pixels long and runs
            // left from the centre. The floor of 1 pixel keeps a return near zero visible.
            const double len = std::max(1.0, m / limit * std::fabs(ret));
            QPainterPath b;
            b.addRoundedRect(QRectF(ret < 0 ? r.left() + m - len : r.left() + m, r.top() + 3, len, r.height() - 6), 2, 2);
            painter->fillPath(b, Palette::diverging(ret < 0 ? -1 : 1, dark).first);
        }
        if (const QVariant v = index.data(yearBenchmarkRole); v.isValid()) {
            // The benchmark has no part in choosing the length here, so its mark is held within
            // the bar: with a limit of 0.2, a benchmark of 0.3 would lie 105 pixels out and stops
            // at 70.
            const double d = std::clamp(m / limit * v.toDouble(), -m, m);
            painter->fillRect(QRectF(r.left() + m + d - 1, r.top(), 2, r.height()), Palette::benchmark(pal));
        }
        painter->restore();
    }

private:
    // "partial" in the small caption, 8 points after the year, where the cell has room for it whole.
    static void paintTag(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) {
        const QFont font = index.data(Qt::FontRole).value<QFont>();
        // Starts from the width of the year in the cell's own font. `naturalWidths` reserves the
        // same sum of year, gap and tag, so the tag fits whenever the column has its natural
        // width.
        const int x = option.rect.left() + TableStyle::cellMargin + yearAdvance(font, index.data().toString()) + yearTagGap;
        const QFont tag = yearTagFont();
        const int room = option.rect.right() - TableStyle::cellMargin - x;
        if (yearAdvance(tag, "partial") > room) return;
        painter->save();
        painter->setFont(tag);
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette pal = option.widget ? option.widget->palette() : option.palette;
        // On a selected row the tag takes the highlight's text colour, since the secondary ink is
        // chosen for the plain background.
        painter->setPen(selected ? pal.color(QPalette::HighlightedText) : Palette::secondary(pal));
        painter->drawText(QRect(x, option.rect.top(), room + 1, option.rect.height()), Qt::AlignLeft | Qt::AlignVCenter, "partial");
        painter->restore();
    }
};

ReturnsYearTable::ReturnsYearTable(QWidget* parent) : QWidget(parent), parts_(this) {
    // Qt's list of accessibility factories is shared by the whole process. The static makes the
    // first table install the factory and later ones skip it.
    static const bool installed = [] {
        QAccessible::installFactory(yearTableFactory);
        return true;
    }();
    (void)installed;
    setAccessibleName(QStringLiteral("Yearly returns"));
    // The height is fixed to `tableHeight`, so the table shows all its years and leaves vertical
    // scrolling to the page.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    view_ = new QTableView(this);
    header_ = new YearHeader(view_);
    view_->setHorizontalHeader(header_);
    model_ = new QStandardItemModel(view_);
    view_->setModel(model_);
    delegate_ = new YearDelegate(view_);
    view_->setItemDelegate(delegate_);
    // The table sets every column's width for the form it shows; the rows run on to the pane's edge.
    TableStyle::applyInPage(view_);
}

// Gives assistive tools one element per year. It has to run after the columns and geometry are
// set, because it reads row positions from the view; `layoutColumns` therefore calls it last.
void ReturnsYearTable::describe() {
    // One row element per year: its year as the name, every other column's heading and figure
    // as the value.
    const QStringList head = headers();
    const auto body = cells();
    std::vector<AccessibleParts::Part> parts;
    for (size_t i = 0; i < body.size(); ++i) {
        QStringList said;
        // Column 0 is skipped because the year is the element's name, and the bar column drops out
        // because its text is empty. What it draws is still spoken, from the return and benchmark
        // columns.
        for (int c = 1; c < body[i].size() && c < head.size(); ++c)
            if (!body[i][c].isEmpty()) said << head[c] + QStringLiteral(" ") + body[i][c];
        QString name = QString::number(rows_[i].year);
        if (rows_[i].partial) name += QStringLiteral(", partial");
        // The view gives row positions relative to its viewport, which starts below the header;
        // mapping to this widget adds that offset.
        const QPoint top = view_->viewport()->mapTo(this, QPoint(0, view_->rowViewportPosition(int(i))));
        parts.push_back({QRect(0, top.y(), width(), view_->rowHeight(int(i))), name, said.join(QStringLiteral(", ")),
                         AccessibleElement::Role::row});
    }
    parts_.set(parts);
}

void ReturnsYearTable::setRows(std::vector<kit::YearRow> rows, std::optional<std::string> benchmark,
                               std::optional<kit::ComparedYears> compared) {
    rows_ = std::move(rows);
    benchmark_ = std::move(benchmark);
    compared_ = std::move(compared);
    // Forgetting the form makes `fill` build the cells again. If the new rows happened to suit the
    // same form, it would otherwise only adjust the column widths and leave the old figures.
    filledWide_.reset();
    fill();
    updateGeometry();
}

// Measures each column of one form: the wider of its title and its widest cell, margins included.
// It works from the texts and not from the view, so the wide form can be measured while the narrow
// one is shown.
std::vector<int> ReturnsYearTable::naturalWidths(bool wide) const {
    const YearColumns cols = yearColumns(rows_, benchmark_, compared_, wide);
    const QFont headFont = header_->font();
    const int margins = 2 * TableStyle::cellMargin + 2;
    std::vector<int> widths(size_t(cols.head.size()), 0);
    for (int c = 0; c < cols.head.size(); ++c) {
        int w = cols.head[c].isEmpty() ? 0 : yearAdvance(headFont, cols.head[c]) + 2 * TableStyle::cellMargin;
        const QFont cellFont = yearCellFont(yearSigned(cols, c));
        for (size_t r = 0; r < cols.body.size(); ++r) {
            // The year column holds the year and, beside it, the "partial" tag.
            const int text = c == 0 ? yearAdvance(cellFont, QString::number(rows_[r].year)) +
                                          (rows_[r].partial ? yearTagGap + yearAdvance(yearTagFont(), "partial") : 0)
                                    : yearAdvance(cellFont, cols.body[r][c]);
            w = std::max(w, text + margins);
        }
        widths[size_t(c)] = w;
    }
    if (cols.bar >= 0) {
        // The bar column has no text to measure, so it takes the bar's width, or the width of the
        // key in its header when that is larger.
        int bar = yearBarWidth + 2 * TableStyle::cellMargin;
        if (benchmark_) bar = std::max(bar, yearKeyWidth(headFont, returnsQ(*benchmark_)) + 2 * TableStyle::cellMargin);
        widths[size_t(cols.bar)] = bar;
    }
    return widths;
}

// This does not depend on the current width, so `wide` cannot flip back and forth as a result of
// its own choice.
double ReturnsYearTable::wideWidth() const {
    int total = 2 * view_->frameWidth();
    for (int w : naturalWidths(true)) total += w;
    return total;
}

// The wide form is used only when it fits at natural widths; it is never squeezed to stay. Below
// that the narrow form takes over, and that one may be squeezed.
bool ReturnsYearTable::wide() const { return wideWidth() <= width(); }

int ReturnsYearTable::barColumn() const { return header_->bar; }

QStringList ReturnsYearTable::headers() const { return yearColumns(rows_, benchmark_, compared_, wide()).head; }

std::vector<QStringList> ReturnsYearTable::cells() const { return yearColumns(rows_, benchmark_, compared_, wide()).body; }

int ReturnsYearTable::tableHeight() const {
    return header_->sizeHint().height() + view_->verticalHeader()->defaultSectionSize() * int(rows_.size()) +
           2 * view_->frameWidth();
}

QSize ReturnsYearTable::sizeHint() const { return {int(std::ceil(wideWidth())), tableHeight()}; }

// The width of 0 lets the page shrink the table below its wide form, without which the narrow one
// could never appear.
QSize ReturnsYearTable::minimumSizeHint() const { return {0, tableHeight()}; }

// Fills the table with the form that fits the width now.
void ReturnsYearTable::fill() {
    const bool isWide = wide();
    // While the form stays the same, a resize costs only new column widths. Cells are made again
    // when the width crosses the threshold, or after `setRows` and `changeEvent` have cleared
    // `filledWide_`.
    if (filledWide_ == isWide) return layoutColumns();
    filledWide_ = isWide;
    const YearColumns cols = yearColumns(rows_, benchmark_, compared_, isWide);
    const QPalette pal = palette();
    // Clearing drops the titles and column count along with the rows, so both are set again before
    // any row is added.
    model_->clear();
    model_->setColumnCount(int(cols.head.size()));
    model_->setHorizontalHeaderLabels(cols.head);
    header_->bar = cols.bar;
    header_->benchmark = benchmark_ ? std::optional<QString>(returnsQ(*benchmark_)) : std::nullopt;
    delegate_->limit = kit::YearTable::barLimit(rows_);
    for (size_t i = 0; i < rows_.size(); ++i) {
        const auto& r = rows_[i];
        QList<QStandardItem*> items;
        for (int c = 0; c < cols.head.size(); ++c) {
            auto* item = new QStandardItem;
            const bool signedCell = yearSigned(cols, c);
            item->setFont(yearCellFont(signedCell));
            if (c == cols.bar) {
                if (r.ret) item->setData(*r.ret, yearReturnRole);
                if (r.benchmark) item->setData(*r.benchmark, yearBenchmarkRole);
                // A bar with neither figure still draws its centre line.
                item->setData(true, yearBarRole);
            } else if (c == 0) {
                item->setText(QString::number(r.year));
                item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                item->setForeground(Palette::primary(pal));
                if (r.partial) {
                    item->setData(true, yearPartialRole);
                    item->setToolTip(returnsQ(kit::YearTable::partialHelp(r)));
                }
            } else {
                const QString text = cols.body[i][c];
                item->setText(text);
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // As in the callouts, the tone comes from the displayed text. The colour is stored
                // in the item, which is why a change of palette has to refill the table.
                item->setForeground(signedCell ? toneInk(kit::YearTable::tone(text.toStdString()), pal) : Palette::secondary(pal));
            }
            // The model takes ownership of the items when the row is appended below.
            items << item;
        }
        model_->appendRow(items);
    }
    view_->setFixedHeight(tableHeight());
    layoutColumns();
}

// Every column at its natural width while the form's columns fit; squeezed alike below that, each
// text then cut short on its line.
void ReturnsYearTable::layoutColumns() {
    // Uses the form the cells were made for, so that the widths match the model's columns; `wide`
    // stands in only when nothing has been filled yet.
    const bool isWide = filledWide_.value_or(wide());
    const std::vector<int> natural = naturalWidths(isWide);
    const int room = width() - 2 * view_->frameWidth();
    std::vector<int> least;
    // No column has to give up more than this: its margins and 12 pixels of text, or its natural
    // width when that is smaller.
    for (int w : natural) least.push_back(std::min(w, 2 * TableStyle::cellMargin + 12));
    const std::vector<int> widths = TableStyle::shareWidth(natural, least, room);
    for (size_t c = 0; c < widths.size() && int(c) < model_->columnCount(); ++c) view_->setColumnWidth(int(c), widths[c]);
    view_->setGeometry(0, 0, width(), tableHeight());
    describe();
}

void ReturnsYearTable::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fill();
}

void ReturnsYearTable::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange ||
        event->type() == QEvent::FontChange) {
        // Fonts and inks are stored in the items, so the cells have to be made again even though
        // the form has not changed.
        filledWide_.reset();
        fill();
    }
}

// MARK: heatmap

ReturnsHeatmap::ReturnsHeatmap(QWidget* parent) : QWidget(parent), parts_(this) {
    // Without tracking, Qt sends move events only while a button is held, and the hover frame and
    // pointing hand would not appear.
    setMouseTracking(true);
    // One container of tiles, each read as its tooltip says it (without the click hint).
    AccessibleRole::name(this, QAccessible::Grouping, QStringLiteral("Monthly returns"));
}

// Describes every tile, 13 to a year with the total as the last, at its present rectangle. Tiles
// without a value are included, so position and meaning stay in step. The rectangles depend on the
// width, so this is repeated on each resize.
void ReturnsHeatmap::describe() {
    std::vector<AccessibleParts::Part> parts;
    for (size_t i = 0; i < grid_.rows.size(); ++i) {
        const auto& r = grid_.rows[i];
        for (int m = 1; m <= 13; ++m) {
            const std::string help = m == 13 ? kit::Heatmap::yearHelp(r.year, r.total, benchmarkName_, benchmark_)
                                             : kit::Heatmap::monthHelp(kit::YearMonth{int(r.year), m}, r.months[size_t(m - 1)],
                                                                       benchmarkName_, benchmark_);
            // The tooltip's lines are joined with commas to be read as one sentence.
            parts.push_back({cellRect(int(i), m).toRect(), returnsQ(help).replace(QLatin1Char('\n'), QStringLiteral(", "))});
        }
    }
    parts_.set(parts);
}

void ReturnsHeatmap::setGrid(const kit::MonthlyGrid& grid, const kit::PeriodRanges& periods,
                             std::function<void(kit::DayWindow)> inspect, std::optional<std::string> benchmarkName,
                             std::map<kit::YearMonth, double> benchmark) {
    grid_ = grid;
    periods_ = periods;
    inspect_ = std::move(inspect);
    benchmarkName_ = std::move(benchmarkName);
    benchmark_ = std::move(benchmark);
    // The hovered cell is a row and column of the old grid and could point past the rows of the
    // new one.
    hovered_.reset();
    describe();
    updateGeometry();
    update();
}

// 20 pixels for the month names and 28 for each year: five years ask for 160.
QSize ReturnsHeatmap::sizeHint() const { return {760, 20 + 28 * int(grid_.rows.size())}; }

// The single source of the tiles' geometry: painting, hit tests, text fitting and accessibility
// all use it. Months are 1 to 12, and 13 is the year's total. At a width of 760 a tile is (760 -
// 40 - 4 - 24) / 13, about 53.2 wide, and the total ends exactly at the right edge. Below a width
// of 120 the floor of 4 takes effect and the tiles run past the edge.
QRectF ReturnsHeatmap::cellRect(int row, int month) const {
    const double left = 40, gap = 2, yearGap = 4;  // with the spacing either side, the 2-point gap before the totals
    const double w = std::max(4.0, (width() - left - yearGap - gap * 12) / 13.0);
    const double x = left + (month - 1) * (w + gap) + (month == 13 ? yearGap : 0);
    return QRectF(x, 20 + row * 28, w, 26);
}

// A point in the gaps, the month names or the year numbers belongs to no tile and gives nothing.
std::optional<std::pair<int, int>> ReturnsHeatmap::cellAt(QPointF point) const {
    for (size_t i = 0; i < grid_.rows.size(); ++i)
        for (int m = 1; m <= 13; ++m)
            if (cellRect(int(i), m).contains(point)) return std::pair{int(i), m};
    return std::nullopt;
}

// Finds the days a tile opens on the Timeline, or nothing when the run has none for that month or
// year. The row is not checked here: callers pass one from `cellAt` or one they have already
// checked.
std::optional<kit::DayWindow> ReturnsHeatmap::rangeOf(int row, int month) const {
    const int year = int(grid_.rows[size_t(row)].year);
    if (month == 13) {
        if (auto it = periods_.years.find(year); it != periods_.years.end())
            return kit::DayWindow{it->second.lower, it->second.upper};
    } else if (auto it = periods_.months.find(kit::YearMonth{year, month}); it != periods_.months.end()) {
        return kit::DayWindow{it->second.lower, it->second.upper};
    }
    return std::nullopt;
}

QString ReturnsHeatmap::helpAt(int row, int month) const {
    if (row < 0 || size_t(row) >= grid_.rows.size() || month < 1 || month > 13) return {};
    const auto& r = grid_.rows[size_t(row)];
    std::string help = month == 13 ? kit::Heatmap::yearHelp(r.year, r.total, benchmarkName_, benchmark_)
                                   : kit::Heatmap::monthHelp(kit::YearMonth{int(r.year), month}, r.months[size_t(month - 1)],
                                                             benchmarkName_, benchmark_);
    // The click hint is added only when a click would do something, under the same two conditions
    // that the pointing hand and `mouseReleaseEvent` use.
    if (inspect_ && rangeOf(row, month)) help = kit::Heatmap::clickable(help);
    return returnsQ(help);
}

namespace {

// The heat map's figures, month names and years: small, never below the least legible size.
QFont heatmapFont(bool medium) {
    QFont font = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
    if (medium) font.setWeight(QFont::Medium);
    return font;
}

}  // namespace

// The figure as it would be painted, empty for a tile without a value or too narrow for the text.
// `paintEvent` calls this as well, so what is reported and what is drawn cannot differ.
QString ReturnsHeatmap::cellText(int row, int month) const {
    if (row < 0 || size_t(row) >= grid_.rows.size() || month < 1 || month > 13) return {};
    const auto& r = grid_.rows[size_t(row)];
    const std::optional<double> v = month == 13 ? r.total : r.months[size_t(month - 1)];
    if (!v) return {};
    const QFont font = heatmapFont(month == 13);
    const QString text = returnsQ(kit::Format::signedPercent(*v, 1));
    // Dropped, never cut, when the tile is too narrow for it.
    if (QFontMetricsF(font).horizontalAdvance(text) + 4 > cellRect(row, month).width()) return {};
    return text;
}

void ReturnsHeatmap::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const bool dark = Palette::isDark(pal);
    const QLocale locale;
    const QFont header = Fonts::legible(Fonts::style(TextStyle::caption));
    p.setFont(header);
    p.setPen(Palette::secondary(pal));
    const QFontMetricsF hm(header);
    for (int m = 1; m <= 13; ++m) {
        // Row 0 is used for its left edge and width only, so the month names are drawn even for a
        // grid without years.
        const QRectF r = cellRect(0, m);
        QString full = m == 13 ? QStringLiteral("Year") : locale.standaloneMonthName(m, QLocale::ShortFormat);
        QString narrow = m == 13 ? QStringLiteral("Y") : locale.standaloneMonthName(m, QLocale::NarrowFormat);
        // Each column decides for itself between the short and the one-letter name, so at some
        // widths both kinds can stand in the same line.
        p.drawText(QRectF(r.left(), 0, r.width(), 16), Qt::AlignCenter, hm.horizontalAdvance(full) <= r.width() ? full : narrow);
    }
    const QFont yearFont = heatmapFont(true);
    for (size_t i = 0; i < grid_.rows.size(); ++i) {
        const auto& row = grid_.rows[i];
        p.setPen(Palette::secondary(pal));
        p.setFont(yearFont);
        p.drawText(QRectF(0, 20 + double(i) * 28, 38, 26), Qt::AlignLeft | Qt::AlignVCenter, QString::number(row.year));
        for (int m = 1; m <= 13; ++m) {
            const std::optional<double> v = m == 13 ? row.total : row.months[size_t(m - 1)];
            const QRectF r = cellRect(int(i), m);
            QPainterPath cell;
            cell.addRoundedRect(r, 4, 4);
            if (!v) {
                p.fillPath(cell, Palette::withAlpha(Palette::quaternary(pal), 0.25));
            } else {
                // Totals have their own scale, since a year's return would often pass the limit
                // that suits single months.
                const auto& scale = m == 13 ? grid_.yearScale : grid_.monthScale;
                // A value that is not finite is painted at the neutral middle of the scale, and
                // `position` is not called with it.
                const double position = std::isfinite(*v) ? scale.position(*v) : 0.0;
                const auto [fill, ink] = Palette::diverging(position, dark);
                p.fillPath(cell, fill);
                const QString text = cellText(int(i), m);
                if (!text.isEmpty()) {
                    p.setFont(heatmapFont(m == 13));
                    p.setPen(ink);
                    p.drawText(r, Qt::AlignCenter, text);
                }
            }
            if (hovered_ && hovered_->first == int(i) && hovered_->second == m) {
                p.setPen(QPen(Palette::accent(pal), 2));
                p.setBrush(Qt::NoBrush);
                // Drawn one pixel inside the tile, so the two-pixel frame stays within it and does
                // not touch its neighbours.
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 3, 3);
            }
        }
    }
}

void ReturnsHeatmap::mouseMoveEvent(QMouseEvent* event) {
    const auto cell = cellAt(event->position());
    // Moves within one tile change nothing, so the cursor and the repaint are handled only when
    // the pointer enters another tile or a gap.
    if (cell != hovered_) {
        hovered_ = cell;
        setCursor(cell && inspect_ && rangeOf(cell->first, cell->second) ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
    QWidget::mouseMoveEvent(event);
}

void ReturnsHeatmap::leaveEvent(QEvent* event) {
    hovered_.reset();
    update();
    QWidget::leaveEvent(event);
}

bool ReturnsHeatmap::event(QEvent* event) {
    // The new size is already in effect when the event arrives, so the tiles' rectangles can be
    // described again at once.
    if (event->type() == QEvent::Resize) describe();
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (const auto cell = cellAt(help->pos())) QToolTip::showText(help->globalPos(), helpAt(cell->first, cell->second), this);
        else QToolTip::hideText();
        // Reported as handled, since the base class would otherwise look for the widget's own
        // tooltip.
        return true;
    }
    return QWidget::event(event);
}

void ReturnsHeatmap::mouseReleaseEvent(QMouseEvent* event) {
    // Without a callback, or for another button, a click does nothing. A tile without days is
    // ignored too.
    if (!inspect_ || event->button() != Qt::LeftButton) return;
    if (const auto cell = cellAt(event->position()))
        if (const auto range = rangeOf(cell->first, cell->second)) inspect_(*range);
}

// MARK: scale key

ReturnsScaleKey::ReturnsScaleKey(QWidget* parent) : QWidget(parent) {
    setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Called with the default limit so that the tooltip is there before the first run is shown.
    setLimit(limit_);
}

void ReturnsScaleKey::setLimit(double limit) {
    limit_ = limit;
    setToolTip(returnsQ("Colour scale: months beyond \u00B1" + kit::Format::percent(limit, 1) +
                        " take the strongest colour."));
    // The limit is part of the texts at both ends, so a new one can change the width this key asks
    // for.
    updateGeometry();
    update();
}

QStringList ReturnsScaleKey::texts() const {
    return {returnsQ(kit::Format::signedPercent(-limit_, 1)), returnsQ(kit::Format::signedPercent(limit_, 1))};
}

QSize ReturnsScaleKey::sizeHint() const {
    const QFontMetricsF m(font());
    const QStringList t = texts();
    // Adds up what `paintEvent` lays out from left to right: text, gap 8, strip 96, gap 8, text.
    // The extra pixel covers the one by which the first text's box is widened when painted.
    return {int(std::ceil(m.horizontalAdvance(t[0]) + 8 + 96 + 8 + m.horizontalAdvance(t[1]))) + 1,
            int(std::ceil(m.height()))};
}

void ReturnsScaleKey::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const bool dark = Palette::isDark(pal);
    const QFontMetricsF m(font());
    const QStringList t = texts();
    p.setPen(Palette::secondary(pal));
    double x = 0;
    const double w0 = m.horizontalAdvance(t[0]);
    p.drawText(QRectF(x, 0, w0 + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, t[0]);
    x += w0 + 8;
    const QRectF capsule(x, (height() - 8) / 2.0, 96, 8);
    QLinearGradient gradient(capsule.topLeft(), capsule.topRight());
    // Nine stops from -1 to 1 in steps of 0.25, taken from the same palette function as the tiles.
    // Several stops are needed because a blend of the two end colours alone would not pass through
    // the neutral one at 0.
    for (int i = 0; i <= 8; ++i) gradient.setColorAt(i / 8.0, Palette::diverging(-1 + 0.25 * i, dark).first);
    QPainterPath path;
    path.addRoundedRect(capsule, 4, 4);
    p.fillPath(path, gradient);
    x += 96 + 8;
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, t[1]);
}

// MARK: rolling

ReturnsRolling::ReturnsRolling(QWidget* parent) : QWidget(parent) {}

// Turns the breakdown's rolling arrays into the points of three lines and prepares the sentence
// shown when there are none. The strategy's points also decide the time axis of both charts and
// whether charts are drawn at all.
void ReturnsRolling::setRolling(const core::RunBreakdown::Rolling& rolling, std::optional<std::string> benchmark) {
    strategy_ = kit::RollingFigures::points(rolling.dates, rolling.ret, "Strategy");
    // Cleared first, so that a run without rolling benchmark returns does not keep the line of the
    // run shown before.
    benchmark_.clear();
    if (rolling.benchmarkRet) benchmark_ = kit::RollingFigures::points(rolling.dates, *rolling.benchmarkRet, benchmark.value_or("Benchmark"));
    sharpe_ = kit::RollingFigures::points(rolling.dates, rolling.sharpe, "Sharpe");
    shortRun_ = returnsQ(kit::RollingFigures::shortRun(rolling.window));
    setAccessibleName("Rolling 12-month return and Sharpe ratio");
    updateGeometry();
    setAccessibleDescription(returnsQ(kit::RollingFigures::summary(strategy_)));
    update();
}

namespace {

// The lower chart's date labels: years on a stride that leaves room for them, else the months of
// a short span.
std::vector<std::pair<int64_t, QString>> rollingDateLabels(int64_t from, int64_t to, double width) {
    std::vector<std::pair<int64_t, QString>> out;
    // The instants are midnights counted in whole days from 1970.
    const QDate epoch(1970, 1, 1);
    auto instant = [&epoch](const QDate& d) { return int64_t(epoch.daysTo(d)) * 86'400; };
    const QDate first = epoch.addDays(from / 86'400);
    const QDate last = epoch.addDays(to / 86'400);
    // About 60 pixels per label: a plot 600 wide takes ten. The floor of 2 also makes sure that
    // the halving below can reach the bound, since a list of one would not get any shorter.
    const int most = std::max(2, int(width / 60));
    if (last.year() > first.year()) {
        // A year is marked at 1 January, so a first year that starts later is left out: data from
        // March 2020 to June 2023 begins with 2021.
        for (int y : kit::ChartScale::yearTicks(first.year() + (first.dayOfYear() > 1 ? 1 : 0), last.year(), most)) {
            const int64_t at = instant(QDate(y, 1, 1));
            if (at >= from && at <= to) out.emplace_back(at, QString::number(y));
        }
    }
    // One year mark says nothing about the scale, so fewer than two are replaced by months. From
    // 15 November 2022 to 31 October 2023 only 2023 would remain; the months then run from
    // December to October, as 1 November lies before the data.
    if (out.size() < 2) {
        out.clear();
        const QLocale locale;
        for (QDate d(first.year(), first.month(), 1); d <= last; d = d.addMonths(1)) {
            const int64_t at = instant(d);
            if (at >= from) out.emplace_back(at, locale.standaloneMonthName(d.month(), QLocale::ShortFormat));
        }
        // Every second label is dropped until the rest fit, which keeps the spacing even. Eleven
        // months with room for ten become six: December, February, April and so on to October.
        while (out.size() > size_t(most)) {
            std::vector<std::pair<int64_t, QString>> every;
            for (size_t i = 0; i < out.size(); i += 2) every.push_back(out[i]);
            out = std::move(every);
        }
    }
    return out;
}

constexpr double rollingReturnTop = 20, rollingReturnHeight = 180, rollingSharpeTop = 234, rollingSharpeHeight = 120;

}  // namespace

QSize ReturnsRolling::sizeHint() const {
    if (strategy_.empty()) return {600, 24};
    // The lower chart ends at 234 + 120 = 354, and 20 more hold the dates under it. Without points
    // one line of text is enough.
    return {600, int(rollingSharpeTop + rollingSharpeHeight + 20)};
}

QStringList ReturnsRolling::dateLabels() const {
    QStringList out;
    const auto domain = kit::RollingFigures::timeDomain(strategy_);
    if (!domain) return out;
    // Uses the same width as the plot in `paintEvent`, 56 less than the widget with a floor of 10,
    // so it lists the labels that are drawn.
    for (const auto& [at, text] : rollingDateLabels(domain->first, domain->second, std::max(10.0, width() - 56.0))) out << text;
    return out;
}

// Draws the returns above and the Sharpe ratio below on one time axis. The date marks go in first,
// so that the grid and the lines of both charts lie over them.
void ReturnsRolling::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const auto domain = kit::RollingFigures::timeDomain(strategy_);
    if (!domain) {
        // Shorter than one window: the sentence stands in for the charts.
        p.setPen(Palette::secondary(pal));
        p.setFont(Fonts::style(TextStyle::body));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, shortRun_);
        return;
    }
    const double labelW = 56;
    const double plotW = std::max(10.0, width() - labelW);
    auto xOf = [&](int64_t date) {
        // At least 1, so that a single point, whose first and last dates are the same, does not
        // divide by zero; it lands at the left edge.
        const double span = std::max<double>(1, double(domain->second - domain->first));
        return plotW * double(date - domain->first) / span;
    };
    // Draws one chart in its area: caption, grid with labels on the right, zero line, then the
    // series in the order given. `percent` also tells the two charts apart when the pens are
    // chosen, so a third chart would need its own rule there.
    auto chart = [&](const QRectF& area, const std::vector<const std::vector<kit::RollingFigures::Point>*>& series,
                     const std::vector<QColor>& colors, bool percent, const QString& caption, int tickCount) {
        QFont cap = Fonts::style(TextStyle::caption);
        cap.setWeight(QFont::Medium);
        p.setFont(cap);
        p.setPen(Palette::secondary(pal));
        p.drawText(QRectF(area.left(), area.top() - 18, 200, 16), Qt::AlignLeft | Qt::AlignVCenter, caption);
        std::vector<double> values;
        for (const auto* s : series)
            for (const auto& pt : *s) values.push_back(pt.value);
        // All series of the chart share one domain, so the strategy and the benchmark can be
        // compared by height.
        const kit::ClosedRange d = kit::ChartScale::linearDomain(values, 0.05, true);
        // Widget coordinates grow downwards, so heights are taken from the bottom. In the return
        // chart, with a domain from -0.1 to 0.3, the value 0.1 lies halfway: 200 - 180 × 0.5 =
        // 110.
        auto yOf = [&](double v) { return area.bottom() - area.height() * (v - d.lower) / (d.upper - d.lower); };
        const auto ticks = kit::ChartScale::linearTicks(d, tickCount);
        const auto step = kit::ChartScale::step(ticks);
        p.setFont(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))));
        for (double t : ticks) {
            const double y = yOf(t);
            p.setPen(QPen(Palette::quaternary(pal), 0.5));
            p.drawLine(QPointF(area.left(), y), QPointF(area.left() + plotW, y));
            p.setPen(Palette::secondary(pal));
            // Returns are fractions, so the step is multiplied by 100 before its decimals are
            // counted: a step of 0.025 is 2.5 points. Ratios keep at least one decimal.
            const std::string label = percent ? kit::Format::percentUpTo(t, step ? kit::ChartScale::decimals(*step * 100) : 0)
                                              : kit::Format::ratio(t, std::max(1, step ? kit::ChartScale::decimals(*step) : 1));
            p.drawText(QRectF(area.left() + plotW + 4, y - 8, labelW - 4, 16), Qt::AlignLeft | Qt::AlignVCenter, returnsQ(label));
        }
        p.setPen(QPen(Palette::withAlpha(Palette::secondary(pal), 0.4), 1));
        p.drawLine(QPointF(area.left(), yOf(0)), QPointF(area.left() + plotW, yOf(0)));
        for (size_t s = 0; s < series.size(); ++s) {
            QPainterPath path;
            bool first = true;
            for (const auto& pt : *series[s]) {
                const QPointF q(area.left() + xOf(pt.date), yOf(pt.value));
                // The first point only moves the pen; a `lineTo` there would draw a stroke from
                // the origin. A series without points leaves an empty path, which strokes nothing.
                if (first) path.moveTo(q);
                else path.lineTo(q);
                first = false;
            }
            // Returns: the strategy over the benchmark in the charts' own strokes; Sharpe: one plain line.
            const QPen pen = !percent                     ? ChartStyle::line(colors[s])
                             : s + 1 == series.size()     ? ChartStyle::strategyLine(colors[s])
                                                          : ChartStyle::benchmarkLine(colors[s]);
            p.strokePath(path, pen);
        }
    };
    const QRectF returnArea(0, rollingReturnTop, width(), rollingReturnHeight);
    const QRectF sharpeArea(0, rollingSharpeTop, width(), rollingSharpeHeight);
    // Both charts share the time marks; only the lower one writes the dates under it.
    const auto dates = rollingDateLabels(domain->first, domain->second, plotW);
    for (const auto& [at, text] : dates)
        for (const QRectF& area : {returnArea, sharpeArea}) {
            p.setPen(QPen(Palette::withAlpha(Palette::quaternary(pal), 0.6), 0.5));
            p.drawLine(QPointF(xOf(at), area.top()), QPointF(xOf(at), area.bottom()));
        }
    // The strategy has to be last in the list: the last one takes the strategy's pen and is drawn
    // over the benchmark. Each colour belongs to the series at the same position.
    chart(returnArea, {&benchmark_, &strategy_}, {Palette::benchmark(pal), Palette::accent(pal)}, true, "Return", 4);
    chart(sharpeArea, {&sharpe_}, {Palette::accent(pal)}, false, "Sharpe ratio", 3);
    // Set again here because the chart drawing above leaves its own font and pen in the painter.
    p.setFont(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))));
    p.setPen(Palette::secondary(pal));
    for (const auto& [at, text] : dates)
        p.drawText(QRectF(xOf(at) + 2, sharpeArea.bottom() + 2, 60, 16), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace qm::app
