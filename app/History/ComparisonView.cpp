/*
 * Shows a comparison of history runs as a growth chart with legend, a metrics table, a callout of
 * differences and a few notes. The constructor builds the lasting widgets once; refresh() then
 * reads the model's comparison and fills the notice, legend, chart and table in that order.
 * Geometry is worked out apart from content: arrange() chooses between side by side and stacked
 * and sets the chart's height, while fitTable() sets the table's. The chart, its hover readout and
 * the text accessors share one list of dates, so a hover index has a meaning just until the next
 * rebuild of the chart.
 */
#include "app/History/ComparisonView.h"

#include <QDateTime>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QTextLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>

#include "app/Design/Callout.h"
#include "app/Design/ChartStyle.h"
#include "app/Design/Crosshair.h"
#include "app/Design/FlowLayout.h"
#include "app/Design/Fonts.h"
#include "app/Design/HoverReadout.h"
#include "app/Design/Palette.h"
#include "app/Design/SegmentedChoice.h"
#include "app/Design/Symbols.h"
#include "app/History/WhatChangedSection.h"
#include "app/Results/RunChart.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/History/ComparisonText.h"
#include "kit/History/RunsViewState.h"
#include "kit/Results/ChartScale.h"

namespace qm::app {

namespace cmptext = kit::ComparisonText;

namespace {

// The run's colour as a short capsule.
class ComparedKey : public QWidget {
public:
    // A negative slot is raised to 0, since the remainder taken from it in painting would be
    // negative too and would not name a series colour.
    ComparedKey(int slot, QWidget* parent) : QWidget(parent), slot_(std::max(0, slot)) { setFixedSize(14, 3); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        // Colours repeat after eight slots: slot 9 paints in the colour of slot 1. The dashes
        // below are what can tell such runs apart.
        p.setBrush(Palette::series(slot_ % 8, palette()));
        if (!kit::SeriesSlots::dashed(slot_)) {
            p.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
            return;
        }
        // A dashed line's key is dashed too.
        const double w = (width() - 2) / 2.0;
        // At the fixed width of 14, w is (14 - 2) / 2 = 6, so the two dashes cover 0 to 6 and 8 to
        // 14 with a gap of 2 between them.
        p.drawRoundedRect(QRectF(0, 0, w, height()), 1.5, 1.5);
        p.drawRoundedRect(QRectF(width() - w, 0, w, height()), 1.5, 1.5);
    }

private:
    int slot_;
};

// One line of text cut in the middle when it has less room than it needs.
class ComparedElided : public QWidget {
public:
    // The tooltip carries the full text, because what is painted may be cut. The Preferred policy
    // lets a layout squeeze the widget below its size hint, down to the minimum below.
    ComparedElided(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
        setToolTip(text_);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    // The spare pixel keeps text shown at its preferred width from being elided.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 1, fontMetrics().height()}; }
    // Room for one wide letter on each side of the ellipsis. A larger minimum would let one long
    // label force its whole row wide.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("M\u2026M")), fontMetrics().height()}; }

protected:
    // The cut is made for the width at the time of painting, so a resize needs no handling of its
    // own and text_ stays whole for text().
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
    }

private:
    QString text_;
};

// The rule role marks each cell of a dividing row; the delegate draws by it, and rowOf() and
// rowTitles() use it to tell dividers from rows with a title. The best role is stored on metric
// cells for isBest(). The two must differ from each other and from other roles set on these items.
constexpr int comparedRuleRole = Qt::UserRole + 41;
constexpr int comparedBestRole = Qt::UserRole + 42;

// Draws the rules between the grid's groups of rows, one line across every column.
class ComparedRuleDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Each cell draws its own piece from its left edge to its right edge, and the pieces meet as
    // one line. That works because addRule() marks the cells of every column; an unmarked cell
    // would leave a hole.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!index.data(comparedRuleRole).toBool()) return QStyledItemDelegate::paint(p, option, index);
        const QRect r = option.rect;
        p->save();
        p->setPen(QPen(Palette::tertiary(option.palette), 1));
        const int y = r.center().y();
        p->drawLine(r.left(), y, r.right(), y);
        p->restore();
    }
};

// Takes the family from the system's fixed font and the size from the callout style, so parameter
// names and values match the rows around them.
QFont comparedMono() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(Fonts::style(TextStyle::callout).pointSizeF());
    return f;
}

// Days are placed at midnight UTC, so a date has the same x value in every time zone and
// consecutive days stay exactly 86,400,000 ms apart, with no shift at daylight saving changes.
double comparedDayMs(const core::Day& d) {
    return double(QDateTime(QDate(d.year, d.month, d.day), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
}

// The colour is set as a palette role, not as a fixed colour, so these labels follow a palette
// change without being built again.
QLabel* comparedSecondary(const QString& text, TextStyle style, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::legible(Fonts::style(style)));
    l->setForegroundRole(QPalette::PlaceholderText);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// ---- The view ----

ComparisonView::ComparisonView(kit::HistoryModel& model, std::optional<WhatChangedModels> models, QWidget* parent)
    : QWidget(parent), model_(model), models_(std::move(models)) {
    setObjectName("comparisonView");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 24, 16);
    column->setSpacing(24);

    // The icon gets no picture here: its colour and pixel ratio are known at refresh time, so
    // refresh() finds the label by its object name and sets the pixmap.
    failureRow_ = new QWidget(this);
    auto* failRow = new QHBoxLayout(failureRow_);
    failRow->setContentsMargins(0, 0, 0, 0);
    failRow->setSpacing(6);
    auto* failIcon = new QLabel(failureRow_);
    failIcon->setObjectName("comparisonFailureIcon");
    failRow->addWidget(failIcon, 0, Qt::AlignTop);
    failure_ = comparedSecondary(QString(), TextStyle::body, failureRow_);
    failure_->setObjectName("comparisonFailure");
    // A failure message may contain characters such as < or &, which plain text shows as they are.
    failure_->setTextFormat(Qt::PlainText);
    failRow->addWidget(failure_, 1);
    failureRow_->hide();
    column->addWidget(failureRow_);

    // The holder keeps the callout's place in the column while rebuildNotice() deletes and creates
    // the callout inside it. While hidden it takes up no room.
    noticeHolder_ = new QWidget(this);
    auto* noticeColumn = new QVBoxLayout(noticeHolder_);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeHolder_->hide();
    column->addWidget(noticeHolder_);

    // Growth of $1: the header with the Scale control, the legend, the chart.
    growth_ = new QWidget(this);
    auto* growthColumn = new QVBoxLayout(growth_);
    growthColumn->setContentsMargins(0, 0, 0, 0);
    growthColumn->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    auto* growthTitle = new QLabel(QStringLiteral("Growth of $1"), growth_);
    growthTitle->setFont(Fonts::sectionTitle());
    header->addWidget(growthTitle, 0, Qt::AlignVCenter);
    header->addStretch(1);
    // Index 0 is Linear and 1 is Log. The control writes to the model, and refresh() sets it from
    // the model again, so the model holds the setting.
    scale_ = new SegmentedChoice({QStringLiteral("Linear"), QStringLiteral("Log")}, model_.logScale() ? 1 : 0,
                                 [this](int index) { model_.setLogScale(index == 1); }, false, growth_);
    scale_->setAccessibleName(QStringLiteral("Scale"));
    scale_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    header->addWidget(scale_, 0, Qt::AlignVCenter);
    growthColumn->addLayout(header);
    legend_ = new QWidget(growth_);
    legend_->setFont(Fonts::style(TextStyle::callout));
    // Given legend_ as parent, the flow layout becomes its layout. rebuildLegend() casts it back
    // to FlowLayout without a check, so another kind of layout here would break that cast.
    new FlowLayout(16, 4, legend_);
    growthColumn->addWidget(legend_);
    chartHolder_ = new QWidget(growth_);
    auto* chartColumn = new QVBoxLayout(chartHolder_);
    chartColumn->setContentsMargins(0, 0, 0, 0);
    // A starting height; arrange() replaces it when the chart stands beside the metrics and the
    // view's height is known.
    chartHolder_->setFixedHeight(chartMinimumHeight);
    growthColumn->addWidget(chartHolder_);
    // Takes up the spare height when the metrics beside are taller, so the header, legend and
    // chart stay together at the top.
    growthColumn->addStretch(1);

    // The chart and the metrics: side by side where the pane is wide enough for both, else one
    // above the other (`arrange`).
    pair_ = new QBoxLayout(QBoxLayout::TopToBottom);
    pair_->setSpacing(24);
    pair_->addWidget(growth_, 1);

    // Metrics: the grid, then the caption on the teal marks.
    metrics_ = new QWidget(this);
    auto* metricsColumn = new QVBoxLayout(metrics_);
    metricsColumn->setContentsMargins(0, 0, 0, 0);
    metricsColumn->setSpacing(12);
    auto* metricsTitle = new QLabel(QStringLiteral("Metrics"), metrics_);
    metricsTitle->setFont(Fonts::sectionTitle());
    metricsColumn->addWidget(metricsTitle);
    table_ = new QTableWidget(metrics_);
    table_->setObjectName("comparisonMetrics");
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionMode(QAbstractItemView::NoSelection);
    table_->setFocusPolicy(Qt::NoFocus);
    table_->setShowGrid(false);
    table_->setFrameShape(QFrame::NoFrame);
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    // fitTable() makes the table as tall as its rows, so there is nothing to scroll vertically.
    // Sideways scrolling remains for the case of many runs in a narrow pane.
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    table_->setItemDelegate(new ComparedRuleDelegate(table_));
    table_->setStyleSheet(QStringLiteral("QTableWidget { background: transparent; }"));
    table_->viewport()->setAutoFillBackground(false);
    metricsColumn->addWidget(table_);
    // The table's width is settled by the layout after the view's own resize: its height (with room
    // for a sideways scroll bar only where its columns are wider) is worked out again then.
    table_->installEventFilter(this);
    caption_ = comparedSecondary(QString::fromUtf8(cmptext::bestCaption), TextStyle::caption, metrics_);
    caption_->setObjectName("bestCaption");
    metricsColumn->addWidget(caption_);
    metricsColumn->addStretch(1);
    pair_->addWidget(metrics_, 0);
    column->addLayout(pair_);

    // The models are optional, and the section is given the same optional value; it stays hidden
    // until refreshChanges() has two runs to show.
    whatChanged_ = new WhatChangedSection(models_, this);
    whatChanged_->hide();
    column->addWidget(whatChanged_);

    selectionNote_ = comparedSecondary(QString(), TextStyle::callout, this);
    selectionNote_->setObjectName("comparedOfSelected");
    selectionNote_->hide();
    column->addWidget(selectionNote_);

    auto* single = new QWidget(this);
    auto* singleColumn = new QVBoxLayout(single);
    singleColumn->setContentsMargins(0, 0, 0, 0);
    singleColumn->setSpacing(8);
    runNote_ = new QLabel(single);
    runNote_->setObjectName("comparedRunNote");
    runNote_->setTextFormat(Qt::PlainText);
    runNote_->setWordWrap(true);
    runNote_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    runNote_->hide();
    singleColumn->addWidget(runNote_);
    compareHint_ = comparedSecondary(QStringLiteral("Ctrl+click another run to compare the two."), TextStyle::callout, single);
    compareHint_->setObjectName("compareHint");
    compareHint_->hide();
    singleColumn->addWidget(compareHint_);
    column->addWidget(single);
    column->addStretch(1);

    // Each signal redoes just what depends on it: a new comparison rebuilds everything, new
    // changes touch the section on what changed, and a library change touches the notes.
    // Rebuilding the chart for an edited note would also drop the hover.
    connect(&model_, &kit::HistoryModel::comparisonChanged, this, &ComparisonView::refresh);
    connect(&model_, &kit::HistoryModel::changesChanged, this, &ComparisonView::refreshChanges);
    if (models_) connect(&models_->runsView, &kit::RunsViewState::libraryChanged, this, &ComparisonView::refreshNotes);
    // Colours are stored in the icon, the chart's pens and the table's items when these are made,
    // so a change of appearance needs a full refresh and not just a repaint.
    new AppearanceRedraw(this, [this] { refresh(); });
    // The signals report later changes, so what the model already holds is read once here.
    refresh();
    refreshChanges();
}

// Breaks a text into lines no wider than the given width and returns them joined by line breaks.
// When there are more than the allowed number of lines, the last one allowed takes the rest,
// elided at its end. A limit of 0 or less means no limit.
QString ComparisonView::headingText(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList out;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line's length is settled by giving it a width, so this must come before textStart()
        // and textLength() are read.
        line.setLineWidth(width);
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (lines > 0 && out.size() > lines) {
        // With a limit of 3 and five lines laid out, the first two are kept, and lines three to
        // five are joined and elided into the third. Eliding just the third line would show no
        // ellipsis when that line fits by itself.
        const QString rest = QStringList(out.mid(lines - 1)).join(QLatin1Char(' '));
        out = out.mid(0, lines - 1);
        out << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    return out.join(QLatin1Char('\n'));
}

QString ComparisonView::selectionText(size_t compared, size_t selected) {
    return QStringLiteral("Comparing the first %1 of %2 selected runs.").arg(compared).arg(selected);
}

// Sets the three notes under the comparison. With 4 runs compared of 6 selected, the selection
// note shows; with a single run, its own note and the hint to compare another show. No comparison,
// or a failed one, makes both conditions false and so hides all three.
void ComparisonView::refreshNotes() {
    const auto& c = model_.comparison();
    const bool shown = c && !c->failure;
    const bool fewer = shown && c->runs.size() < c->selectedCount;
    selectionNote_->setText(fewer ? selectionText(c->runs.size(), c->selectedCount) : QString());
    selectionNote_->setVisible(fewer);
    const bool one = shown && c->runs.size() == 1;
    std::optional<std::string> note;
    // The lookup is made for exactly one run, which is also what makes front() valid. Without the
    // models there is no library to ask, and the note stays hidden while the hint still shows.
    if (one && models_) note = models_->runsView.library().marks(c->runs.front().entry.id()).note;
    runNote_->setText(note ? QString::fromStdString(*note) : QString());
    runNote_->setVisible(one && note.has_value());
    compareHint_->setVisible(one);
}

// The section needs both the changes and a comparison of exactly two runs. These are announced by
// separate signals, so each of them leads here and the one that comes second makes the section
// appear.
void ComparisonView::refreshChanges() {
    const auto& changes = model_.changes();
    const auto& c = model_.comparison();
    const bool two = changes && c && !c->failure && c->runs.size() == 2;
    if (two) whatChanged_->setState(*changes);
    whatChanged_->setVisible(two);
}

void ComparisonView::refresh() {
    const auto& c = model_.comparison();
    // The scale is a setting of the model and not of a comparison, so it is brought up to date
    // even when there is nothing to compare.
    scale_->setChosen(model_.logScale() ? 1 : 0);
    if (!c) return;
    // A comparison that could not be made shows only why.
    const bool failed = c->failure.has_value();
    failure_->setText(failed ? QString::fromStdString(*c->failure) : QString());
    // The pixmap is drawn for the present palette and pixel ratio, so it is made again at every
    // refresh.
    if (auto* icon = failureRow_->findChild<QLabel*>("comparisonFailureIcon"))
        icon->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), Palette::secondary(palette()), 14,
                                        devicePixelRatioF()));
    failureRow_->setVisible(failed);
    growth_->setVisible(!failed);
    metrics_->setVisible(!failed);
    // Done before the early return below, since the notes must be hidden for a failed comparison
    // too.
    refreshNotes();
    if (failed) {
        noticeHolder_->hide();
        refreshChanges();
        return;
    }
    // The table comes after the notice and the legend because rebuildTable() ends in arrange(),
    // which measures the height of both. With the order turned round, the chart's height would be
    // computed from the previous comparison.
    rebuildNotice(*c);
    rebuildLegend(*c);
    rebuildChart(*c);
    rebuildTable(*c);
    refreshChanges();
}

// ---- The not-like-for-like callout ----

void ComparisonView::rebuildNotice(const kit::Comparison& c) {
    // Deleting a widget also takes it out of the holder's layout. The pointer is cleared at once
    // because the function may return below without making a new callout.
    delete notice_;
    notice_ = nullptr;
    noticeLines_.clear();
    const auto issues = c.runComparison.issues();
    // The holder's visibility is also what arrange() asks when it decides whether to subtract the
    // notice from the chart's height.
    noticeHolder_->setVisible(!issues.empty());
    if (issues.empty()) return;
    auto* content = new QWidget;
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    lines->addWidget(comparedSecondary(QString::fromUtf8(cmptext::calloutText), TextStyle::body, content));
    const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (const auto& issue : issues) {
        const auto line = cmptext::line(issue, c.runComparison.dataNames, c.runComparison.dataLastDays);
        // The plain text of each line is kept beside the label, which holds markup.
        noticeLines_ << QString::fromStdString(line.text());
        // The label is rich text, so each part is escaped before it is joined in: a data name such
        // as a<b would otherwise be read as the start of a tag and vanish from the sentence.
        QString html = "<b>" + QString::fromStdString(line.lead).toHtmlEscaped() + "</b>" +
                       QString::fromStdString(line.before).toHtmlEscaped();
        if (!line.mono.empty())
            html += "<span style=\"font-family:'" + mono + "'\">" + QString::fromStdString(line.mono).toHtmlEscaped() +
                    "</span>";
        html += QString::fromStdString(line.after).toHtmlEscaped();
        auto* label = new QLabel(html, content);
        label->setTextFormat(Qt::RichText);
        label->setToolTip(QString::fromStdString(line.help));
        label->setWordWrap(true);
        lines->addWidget(label);
    }
    notice_ = new Callout(kit::NoticeKind::warning, QString::fromUtf8(cmptext::calloutTitle), content, noticeHolder_);
    noticeHolder_->layout()->addWidget(notice_);
}

// ---- Legend and chart ----

void ComparisonView::rebuildLegend(const kit::Comparison& c) {
    auto* flow = static_cast<FlowLayout*>(legend_->layout());
    // takeAt() hands over the layout item but leaves its widget alive as a child of legend_, so
    // both have to be deleted. Leaving the widget would keep an old entry on screen and in
    // legendTexts().
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const auto currency = cmptext::commonCurrency(c.runs);
    for (const auto& run : c.runs) {
        auto* entry = new QWidget(legend_);
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new ComparedKey(run.slot, entry), 0, Qt::AlignVCenter);
        auto* label = new ComparedElided(QString::fromStdString(run.label), entry);
        // legendTexts() finds the parts of an entry by these object names, so a name changed here
        // must be changed there too.
        label->setObjectName("legendLabel");
        row->addWidget(label, 1, Qt::AlignVCenter);
        // A run without a curve gets a label but no value. The check also keeps back() from being
        // called on an empty curve; the last point is the growth at the end of the run.
        if (!run.curve.empty()) {
            auto* value = new QLabel(QString::fromStdString(cmptext::growth(run.curve.back().growth, currency)), entry);
            value->setObjectName("legendValue");
            value->setFont(Fonts::figures(legend_->font()));
            value->setForegroundRole(QPalette::PlaceholderText);
            value->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            row->addWidget(value, 0, Qt::AlignVCenter);
        }
        flow->addWidget(entry);
    }
    // Entries have come and gone, so sizes the layout may have kept are dropped before arrange()
    // asks for its height.
    flow->invalidate();
}

// Gives one string for each entry, label first and then the value if there is one. The children of
// legend_ include its layout, which is no widget and is passed over.
QStringList ComparisonView::legendTexts() const {
    QStringList out;
    for (QObject* child : legend_->children()) {
        auto* entry = qobject_cast<QWidget*>(child);
        if (!entry) continue;
        QString line;
        for (QObject* part : entry->children()) {
            // ComparedElided has no Q_OBJECT macro, so qobject_cast cannot pick it out; the object
            // name stands in for the type check.
            if (part->objectName() == "legendLabel") line = static_cast<ComparedElided*>(part)->text();
        }
        if (auto* value = entry->findChild<QLabel*>("legendValue")) line += " " + value->text();
        out << line;
    }
    return out;
}

void ComparisonView::rebuildChart(const kit::Comparison& c) {
    // The hovered index counts into the dates of the old chart, so it is cleared before those
    // dates are replaced.
    hover_.setIndex(std::nullopt);
    delete chart_;  // with its crosshair
    chart_ = nullptr;
    std::vector<std::vector<kit::GrowthPoint>> curves;
    for (const auto& run : c.runs) curves.push_back(run.curve);
    // The log domain is empty when these curves have no log scale. The control is then disabled
    // with a tooltip giving the reason, and the chart is drawn linear, while the model's own
    // setting stays as the user chose it.
    const auto logDomain = kit::GrowthCurve::logDomain(curves);
    scale_->setEnabled(logDomain.has_value());
    scale_->setToolTip(QString::fromUtf8(logDomain ? cmptext::scaleHelp : cmptext::noLogScale));
    chartLog_ = model_.logScale() && logDomain;

    // The first point sets both ends and later points widen them. Starting from the zeros alone
    // would pull the axis to 1970, because dates after it are positive: the lower end would stay
    // at 0.
    double lower = 0, upper = 0;
    bool any = false;
    for (const auto& curve : curves)
        for (const auto& p : curve) {
            const double ms = comparedDayMs(p.date);
            lower = any ? std::min(lower, ms) : ms;
            upper = any ? std::max(upper, ms) : ms;
            any = true;
        }
    // With no points in any curve both ends become the present moment, so the chart opens at today
    // and not at 1970.
    if (!any) lower = upper = double(QDateTime::currentMSecsSinceEpoch());

    const QPalette pal = palette();
    chart_ = new RunChart(lower, upper, true, chartLog_, chartHolder_);
    chart_->setObjectName("growthChart");
    // A level line at 1.0 across the full range of dates marks the starting value, from which each
    // curve is read as a gain or a loss.
    chart_->addLine({lower, upper}, {1.0, 1.0}, QPen(Palette::withAlpha(Palette::secondary(pal), 0.6), 1),
                    QStringLiteral("Start"));
    for (const auto& run : c.runs) {
        std::vector<double> xs, ys;
        for (const auto& p : run.curve) {
            xs.push_back(comparedDayMs(p.date));
            ys.push_back(p.growth);
        }
        QPen pen = ChartStyle::line(Palette::series(run.slot % 8, pal));
        // Dash lengths count in pen widths: 4 on and 2.5 off. The same test on the slot decides
        // whether the key in the legend and the table is split, so line and key agree.
        if (kit::SeriesSlots::dashed(run.slot)) pen.setDashPattern({4, 2.5});
        chart_->addLine(xs, ys, pen, QString::fromStdString(run.entry.id()));
    }
    kit::GrowthCurve::Domain domain;
    std::vector<double> ticks;
    if (chartLog_) {
        // chartLog_ is true only when the log domain has a value, so it can be read here without
        // another check.
        domain = *logDomain;
        ticks = kit::GrowthCurve::logTicks(domain);
    } else {
        domain = cmptext::linearDomain(curves);
        ticks = cmptext::linearTicks(domain);
    }
    const auto currency = cmptext::commonCurrency(c.runs);
    // The currency is captured by value because the chart keeps using the formatter after this
    // function has returned.
    chart_->setValueAxis(domain.lower, domain.upper, ticks,
                         [currency](double v) { return cmptext::growth(v, currency); }, {});
    chart_->setAccessibleName(QStringLiteral("Growth of $1 for %1 runs").arg(c.runs.size()));
    chartHolder_->layout()->addWidget(chart_);

    // The hover follows the dates of the longest curve (the first of the longest on a tie).
    const kit::ComparedRun* longest = nullptr;
    for (const auto& run : c.runs)
        if (!longest || run.curve.size() > longest->curve.size()) longest = &run;
    // The two lists run in parallel: entry i of xs_ is the x position of the day in entry i of
    // xDays_. Both must be filled together, or the crosshair would stand on one date and the
    // readout would tell of another.
    xs_.clear();
    xDays_.clear();
    if (longest)
        for (const auto& p : longest->curve) {
            xs_.push_back(comparedDayMs(p.date));
            xDays_.push_back(p.date);
        }
    // Called while hovering, long after this function has returned, so it reads the comparison
    // from the model each time and does not hold the parameter c. It gives no dots once the
    // comparison or the chart is gone.
    auto dots = [this](int64_t index) {
        std::vector<HoverDot> out;
        const auto& cmp = model_.comparison();
        if (!cmp || !chart_) return out;
        for (const auto& d : pointsAt(index)) {
            const auto& run = cmp->runs[d.run];
            out.push_back({QString::fromStdString(run.entry.id()), chart_->plotted(d.growth),
                           Palette::series(run.slot % 8, palette())});
        }
        return out;
    };
    auto readout = [this](int64_t index) {
        HoverReadout r;
        const auto& cmp = model_.comparison();
        if (!cmp || index < 0 || size_t(index) >= xDays_.size()) return r;
        r.title = QString::fromStdString(kit::DateText::day(xDays_[size_t(index)]));
        const auto points = pointsAt(index);
        const auto currency = cmptext::commonCurrency(cmp->runs);
        // Goes over the runs and not over the points, so each run keeps its row and its place in
        // the readout. A run that has not begun by this day is missing from the points and passes
        // an empty value to the formatter.
        for (size_t i = 0; i < cmp->runs.size(); ++i) {
            std::optional<double> value;
            for (const auto& d : points)
                if (d.run == i) value = d.growth;
            const auto& run = cmp->runs[i];
            r.rows.push_back({QString::fromStdString(run.label), Palette::series(run.slot % 8, palette()),
                              {QString::fromStdString(cmptext::growth(value, currency))}});
        }
        return r;
    };
    new Crosshair(chart_, chart_->anchor(), xs_, &hover_, dots, readout);
}

// Gives the growth of each run on the hovered date, for curves in ascending order of date. With
// points on 2 and 5 January, hovering the 4th finds the 5th as the first later point and steps
// back to the 2nd. Hovering the 1st finds no earlier point, and the run is left out. Past a run's
// end its last value is held. An index outside the dates gives an empty list.
std::vector<ComparisonView::Dot> ComparisonView::pointsAt(int64_t index) const {
    std::vector<Dot> out;
    const auto& c = model_.comparison();
    if (!c || index < 0 || size_t(index) >= xDays_.size()) return out;
    const core::Day at = xDays_[size_t(index)];
    for (size_t i = 0; i < c->runs.size(); ++i) {
        const auto& curve = c->runs[i].curve;
        // The last point on or before the hovered date.
        auto it = std::upper_bound(curve.begin(), curve.end(), at,
                                   [](const core::Day& d, const kit::GrowthPoint& p) { return d < p.date; });
        if (it == curve.begin()) continue;
        out.push_back({i, std::prev(it)->growth});
    }
    return out;
}

// The hover readout as flat text: the day, then label and value for each run, so two runs give
// five strings. It repeats the steps of the readout in rebuildChart(), and a change to one belongs
// in the other.
QStringList ComparisonView::readoutTexts(int64_t index) const {
    const auto& c = model_.comparison();
    if (!c) return {};
    QStringList out;
    if (index < 0 || size_t(index) >= xDays_.size()) return out;
    out << QString::fromStdString(kit::DateText::day(xDays_[size_t(index)]));
    const auto points = pointsAt(index);
    const auto currency = cmptext::commonCurrency(c->runs);
    for (size_t i = 0; i < c->runs.size(); ++i) {
        std::optional<double> value;
        for (const auto& d : points)
            if (d.run == i) value = d.growth;
        out << QString::fromStdString(c->runs[i].label) << QString::fromStdString(cmptext::growth(value, currency));
    }
    return out;
}

// The ids of the runs that have a dot at this index, in the order of the comparison; runs that
// start later are absent.
QStringList ComparisonView::dotsAt(int64_t index) const {
    QStringList out;
    const auto& c = model_.comparison();
    if (!c) return out;
    for (const auto& d : pointsAt(index)) out << QString::fromStdString(c->runs[d.run].entry.id());
    return out;
}

// ---- Metrics table ----

void ComparisonView::rebuildTable(const kit::Comparison& c) {
    const QPalette pal = palette();
    const QFont callout = Fonts::style(TextStyle::callout);
    const QFont figures = Fonts::figures(callout);
    const QFont mono = comparedMono();
    const int runs = int(c.runs.size());
    const int textRow = QFontMetrics(callout).height() + 6;
    table_->clear();
    table_->setRowCount(0);
    // Column 0 holds the titles and run i stands in column i + 1. The lookups at the end of the
    // file count on this shift.
    table_->setColumnCount(runs + 1);

    auto addRow = [&](int height) {
        const int r = table_->rowCount();
        table_->insertRow(r);
        table_->setRowHeight(r, height);
        return r;
    };
    auto addRule = [&] {
        // A row of 9 pixels with the line through its centre leaves 4 above and 4 below it.
        const int r = addRow(9);
        for (int col = 0; col <= runs; ++col) {
            auto* item = new QTableWidgetItem;
            // Column 0 is marked as well, since rowOf() and rowTitles() look there to recognise a
            // divider.
            item->setData(comparedRuleRole, true);
            table_->setItem(r, col, item);
        }
    };
    auto title = [&](int r, const QString& text, const QFont& font, bool secondary) {
        auto* item = new QTableWidgetItem(text);
        item->setFont(font);
        item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (secondary) item->setForeground(Palette::secondary(pal));
        table_->setItem(r, 0, item);
    };
    // Returns the item so that the caller can add a tooltip, a colour or the best mark to it.
    auto value = [&](int r, int run, const QString& text, const QFont& font) {
        auto* item = new QTableWidgetItem(text);
        item->setFont(font);
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        table_->setItem(r, run + 1, item);
        return item;
    };

    // The headings: each run's key above its header text.
    {
        // The headings are made and measured before their row exists, because the row's height is
        // that of the tallest one. They have no parent until setCellWidget() hands them to the
        // table.
        int tallest = 0;
        std::vector<QWidget*> headings;
        for (int i = 0; i < runs; ++i) {
            const auto& run = c.runs[size_t(i)];
            auto* heading = new QWidget;
            auto* col = new QVBoxLayout(heading);
            col->setContentsMargins(6, 0, 6, 2);
            col->setSpacing(4);
            // The stretch pushes key and text down, so headings of one line and of three end on
            // the same base.
            col->addStretch(1);
            col->addWidget(new ComparedKey(run.slot, heading), 0, Qt::AlignRight);
            auto* label = new QLabel(QString::fromStdString(run.header), heading);
            QFont f = Fonts::legible(Fonts::style(TextStyle::caption));
            f.setWeight(QFont::Medium);
            label->setFont(f);
            label->setAlignment(Qt::AlignRight | Qt::AlignBottom);
            label->setTextFormat(Qt::PlainText);
            // The text is broken by hand to at most three lines of 120 pixels and the label itself
            // does not wrap. Its size hint is therefore final here, before any layout has run.
            label->setText(headingText(label->text(), f, 120, 3));
            label->setToolTip(QString::fromStdString(run.label));
            col->addWidget(label, 0, Qt::AlignRight);
            heading->setToolTip(QString::fromStdString(run.label));
            tallest = std::max(tallest, heading->sizeHint().height());
            headings.push_back(heading);
        }
        // With no runs tallest stays 0, and the row falls back to the height of a text row.
        const int r = addRow(std::max(tallest, textRow));
        table_->setItem(r, 0, new QTableWidgetItem);
        for (int i = 0; i < runs; ++i) table_->setCellWidget(r, i + 1, headings[size_t(i)]);
    }
    addRule();

    // The parameters the runs differ in, and their data when it differs.
    bool above = false;
    for (const auto& d : c.runComparison.paramDiffs()) {
        const int r = addRow(textRow);
        title(r, QString::fromStdString(d.name), mono, false);
        for (int i = 0; i < runs; ++i) {
            // A run beyond the end of the values, and a run with no value for this parameter, both
            // show a dash.
            const auto& v = size_t(i) < d.values.size() ? d.values[size_t(i)] : std::nullopt;
            value(r, i, v ? QString::fromStdString(kit::RunDigest::paramValue(*v)) : QString::fromUtf8(kit::Format::dash), mono);
        }
        above = true;
    }
    const auto issues = c.runComparison.issues();
    const bool dataIssue = std::any_of(issues.begin(), issues.end(), [](const kit::RunComparison::Issue& i) {
        return i.kind == kit::RunComparison::Issue::Kind::data;
    });
    if (dataIssue) {
        const int r = addRow(textRow);
        title(r, QStringLiteral("Data"), callout, false);
        // Each run's data by its library entry's name, the fingerprint in its tooltip.
        std::vector<std::string> prints;
        // Collected in the order of the runs, so the labels made from them can be matched by the
        // same index.
        for (int i = 0; i < runs; ++i) prints.push_back(c.runs[size_t(i)].digest.manifest.dataFingerprint);
        const auto named = cmptext::dataLabels(prints, c.runComparison.dataNames, c.runComparison.dataLastDays);
        for (int i = 0; i < runs; ++i) {
            QString text = QString::fromStdString(named[size_t(i)]);
            // Capitalises the first letter for use in a cell. An empty label has no first
            // character to replace.
            if (!text.isEmpty()) text[0] = text[0].toUpper();
            auto* item = value(r, i, text, callout);
            item->setToolTip(QStringLiteral("Data fingerprint: ") + QString::fromStdString(prints[size_t(i)]));
        }
        above = true;
    }
    // Closes the group of parameters and data. When that group is empty the rule is left out, as
    // it would stand directly under the one below the headings.
    if (above) addRule();

    // The metrics, a rule above each group but the first row's.
    const bool marks = runs >= 2;
    bool first = true;
    for (const auto& row : c.runComparison.metricRows()) {
        if (!first && cmptext::opensGroup(row.metric)) addRule();
        first = false;
        const int r = addRow(textRow);
        title(r, QString::fromStdString(kit::ComparedMetrics::title(row.metric)), callout, true);
        std::vector<core::Currency> currencies;
        for (int i = 0; i < runs; ++i) currencies.push_back(c.runs[size_t(i)].digest.currency());
        const auto cells = cmptext::cells(row, currencies);
        for (int i = 0; i < runs; ++i) {
            const auto* shown = size_t(i) < cells.size() ? &cells[size_t(i)] : nullptr;
            auto* item = value(r, i, shown ? QString::fromStdString(shown->text) : QString::fromUtf8(kit::Format::dash), figures);
            // A mark needs at least two runs: a single run would be best in every row, which says
            // nothing.
            const bool best = marks && shown && shown->best;
            // The mark is stored as data for isBest() and as a description for screen readers, who
            // cannot tell it from the weight and colour set below.
            item->setData(comparedBestRole, best);
            item->setData(Qt::AccessibleDescriptionRole, best ? QStringLiteral("best") : QString());
            if (best) {
                QFont f = figures;
                f.setWeight(QFont::DemiBold);
                item->setFont(f);
                item->setForeground(Palette::accentInk(pal));
            } else {
                item->setForeground(Palette::primary(pal));
            }
        }
    }
    caption_->setVisible(marks);

    table_->resizeColumnsToContents();
    for (int col = 0; col <= runs; ++col) {
        int w = table_->columnWidth(col) + (col == 0 ? 16 : 12);
        // Each column gets some padding, and a run's column is at least as wide as its heading.
        // With contents of 60 pixels and a heading of 110, the column goes from 60 to 72 and then
        // to 110.
        if (auto* heading = col > 0 ? table_->cellWidget(0, col) : nullptr) w = std::max(w, heading->sizeHint().width());
        table_->setColumnWidth(col, w);
    }
    // Both need the final column widths. arrange() goes first because it may fix the width of the
    // metrics, against which fitTable() then checks whether the columns overflow.
    arrange();
    fitTable();
}

// The width at which the grid shows without sideways scrolling: the columns, the frame on both
// sides and two spare pixels. Columns adding up to 300 in a table without a frame give 302.
int ComparisonView::metricsWidth() const {
    int width = 0;
    for (int col = 0; col < table_->columnCount(); ++col) width += table_->columnWidth(col);
    return width + 2 * table_->frameWidth() + 2;
}

// Takes the height that the chart may fill when it stands beside the metrics. An unchanged height
// returns early, which saves a needless layout.
void ComparisonView::setViewHeight(int height) {
    if (height == viewHeight_) return;
    viewHeight_ = height;
    arrange();
}

// Chooses the direction of the pair from the width left for the chart. A view 1000 wide with
// margins of 24 has 952 inside; less metrics of 302 and a gap of 24, the chart would get 626, and
// the two stand side by side if that reaches chartMinimumWidth.
void ComparisonView::arrange() {
    if (!pair_) return;
    const QMargins margins = layout()->contentsMargins();
    const int inner = width() - margins.left() - margins.right();
    const int metrics = metricsWidth();
    const int chartWidth = inner - metrics - pair_->spacing();
    // Before the first table is built there are no columns, and the tiny metrics width would
    // otherwise speak for side by side.
    beside_ = chartWidth >= chartMinimumWidth && table_->columnCount() > 0;
    pair_->setDirection(beside_ ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    auto* growthColumn = static_cast<QVBoxLayout*>(growth_->layout());
    auto* metricsColumn = static_cast<QVBoxLayout*>(metrics_->layout());
    // Beside the chart the two section titles stand on one line.
    int titleShift = 0;
    // The chart's header is the taller one when the scale control in it is, and its title is
    // centred there. Half the difference lowers the other title to match: a header of 32 and a
    // title of 20 give a shift of 6.
    if (beside_ && growthColumn->itemAt(0) && metricsColumn->itemAt(0))
        titleShift = std::max(0, (growthColumn->itemAt(0)->sizeHint().height() - metricsColumn->itemAt(0)->sizeHint().height()) / 2);
    // Also set when stacked, where the shift is 0, so that an earlier shift is undone.
    metricsColumn->setContentsMargins(0, titleShift, 0, 0);
    if (beside_) {
        metrics_->setFixedWidth(metrics);
    } else {
        // setFixedWidth() sets both the minimum and the maximum, so both have to be released for
        // the metrics to take the full width again.
        metrics_->setMinimumWidth(0);
        metrics_->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    // Beside the metrics the chart takes the rest of the view's first screen: the view's height
    // less the margins, the header, the legend, and the notice with its gap when it shows.
    int height = chartMinimumHeight;
    if (beside_ && viewHeight_ > 0) {
        // The two spacings are those between header and legend and between legend and chart.
        int above = margins.top() + margins.bottom() + 2 * growthColumn->spacing();
        if (auto* header = growthColumn->itemAt(0)) above += header->sizeHint().height();
        // The legend wraps, so its height follows from its width. It is asked for the width the
        // chart is about to get, as the layout has not yet applied it.
        above += legend_->layout()->hasHeightForWidth() ? legend_->layout()->heightForWidth(chartWidth)
                                                        : legend_->sizeHint().height();
        // Asks whether the notice would show once the view does. isVisible() would be false while
        // the view itself is still hidden, and the notice would be left out of the sum.
        if (noticeHolder_->isVisibleTo(this))
            above += (noticeHolder_->hasHeightForWidth() ? noticeHolder_->heightForWidth(inner) : noticeHolder_->sizeHint().height()) +
                     static_cast<QBoxLayout*>(layout())->spacing();
        // With a view 700 high and 120 taken above, the chart gets 580. In a low window the
        // minimum holds, and the content grows past the first screen.
        height = std::max(chartMinimumHeight, viewHeight_ - above);
    }
    if (chartHolder_->minimumHeight() != height || chartHolder_->maximumHeight() != height) chartHolder_->setFixedHeight(height);
}

// Makes the table as high as its rows plus 4 pixels, and adds the height of the scroll bar when
// the columns are wider than the table. Without that addition the bar would cover the last row.
void ComparisonView::fitTable() {
    if (!table_) return;
    int height = 0;
    for (int r = 0; r < table_->rowCount(); ++r) height += table_->rowHeight(r);
    int width = 0;
    for (int col = 0; col < table_->columnCount(); ++col) width += table_->columnWidth(col);
    const int bar = width > table_->width() ? table_->horizontalScrollBar()->sizeHint().height() : 0;
    table_->setFixedHeight(height + bar + 4);
}

void ComparisonView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // arrange() changes the chart's height and with it possibly the view's own, which comes back
    // here as another resize. Acting on a change of width alone keeps that from running in a
    // circle.
    if (event->size().width() != event->oldSize().width()) arrange();
    fitTable();
}

bool ComparisonView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == table_ && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        // fitTable() sets the table's height and so causes a resize of the table itself; the test
        // on width lets that one pass. The event goes on to the base class in either case.
        if (resize->size().width() != resize->oldSize().width()) fitTable();
    }
    return QWidget::eventFilter(watched, event);
}

// Finds the first row with exactly this title, or -1. Row 0 holds the headings and is skipped.
// Parameters stand above the metrics, so a parameter with the same title as a metric is the one
// found.
int ComparisonView::rowOf(const QString& title) const {
    for (int r = 1; r < table_->rowCount(); ++r) {
        auto* item = table_->item(r, 0);
        if (item && !item->data(comparedRuleRole).toBool() && item->text() == title) return r;
    }
    return -1;
}

// Lists the titles from top to bottom without the heading row. If rules are asked for, each
// divider appears as an empty string, which shows where the groups begin.
QStringList ComparisonView::rowTitles(bool rules) const {
    QStringList out;
    for (int r = 1; r < table_->rowCount(); ++r) {
        auto* item = table_->item(r, 0);
        if (!item) continue;
        if (item->data(comparedRuleRole).toBool()) {
            if (rules) out << QString();
            continue;
        }
        out << item->text();
    }
    return out;
}

// The run counts from 0, hence the shift past the title column. An unknown title or a run beyond
// the last column gives an empty string.
QString ComparisonView::cellText(const QString& title, int run) const {
    const int r = rowOf(title);
    if (r < 0) return {};
    auto* item = table_->item(r, run + 1);
    return item ? item->text() : QString();
}

QString ComparisonView::cellToolTip(const QString& title, int run) const {
    const int r = rowOf(title);
    if (r < 0) return {};
    auto* item = table_->item(r, run + 1);
    return item ? item->toolTip() : QString();
}

// Parameter and data cells do not carry the best role, and a role that was not set reads as false,
// so this is true for marked metric cells alone.
bool ComparisonView::isBest(const QString& title, int run) const {
    const int r = rowOf(title);
    if (r < 0) return false;
    auto* item = table_->item(r, run + 1);
    return item && item->data(comparedBestRole).toBool();
}

}  // namespace qm::app
