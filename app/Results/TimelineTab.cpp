/*
 * Lays a run out over its days, with a bar, an overview, a ruler, and tracks and lanes that share
 * one day axis. setInputs() has the table of days built on a worker thread, and the views ask the
 * tab for the table and the span at each paint, keeping just caches of their own. The span (zoom,
 * range and picked day) is stored outside and read and written through the inputs' functions, and
 * a change ends in refresh(), which sets the controls and repaints. Writes from here are marked by
 * writing_, so the notice that comes back doesn't refresh a second time. Clicks and drags in the
 * views go back to the tab, which writes the span.
 */
#include "app/Results/TimelineTab.h"

#include <algorithm>
#include <QAbstractTableModel>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>
#include <cmath>
#include <functional>

#include "app/Design/TableStyle.h"
#include "app/Design/Bars.h"
#include "app/Design/ChoiceButtons.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/PinchToZoom.h"
#include "app/Design/Symbols.h"
#include "app/Design/TextLabel.h"
#include "app/Design/Unavailable.h"
#include "kit/Design/Format.h"
#include "kit/Design/TextMarks.h"
#include "kit/Results/TimelineRows.h"

namespace qm::app {

using kit::DayWindow;
using kit::TimelineData;
using kit::TimelineScale;
namespace TimelineDraw = kit::TimelineDraw;

namespace {

QFrame* timelineLine(QFrame::Shape shape) {
    auto* f = new QFrame;
    f->setFrameShape(shape);
    f->setFrameShadow(QFrame::Plain);
    f->setStyleSheet("color: palette(mid);");
    return f;
}

QColor timelineAccent(const QWidget* w) { return Palette::accent(w->palette()); }

// `c` at `opacity` over the tracks' ground, the window colour, as one opaque colour: the tracks
// are filled with opaque colours, far quicker to paint than translucent ones and alike to the eye.
QColor timelineOver(const QColor& c, double opacity, const QPalette& palette) {
    const QColor g = palette.color(QPalette::Window);
    // Each channel is weighted and rounded: 200 at 0.25 over a ground of 100 gives 50 + 75 = 125.
    // The mix knows only the window colour, so the result covers whatever is already painted there
    // instead of letting it through.
    auto mix = [opacity](int a, int b) { return int(std::lround(a * opacity + b * (1 - opacity))); };
    return QColor(mix(c.red(), g.red()), mix(c.green(), g.green()), mix(c.blue(), g.blue()));
}

// The range and picked-day marks over a canvas of a track or lane.
void timelineMarks(QPainter& p, const QRectF& canvas, const TimelineScale& scale, const kit::TimelineShownSpan& span,
                   const QPalette& palette) {
    const double w = canvas.width();
    auto x = [&](int64_t i) { return canvas.left() + scale.x(i, w); };
    const QColor accent = Palette::accent(palette);
    p.save();
    // A range may reach beyond the days in view; the clip keeps its fill and edges out of the
    // label column.
    p.setClipRect(canvas);
    if (span.range) {
        const double x0 = x(span.range->lower), x1 = x(span.range->upper);
        // Translucent, unlike the tracks' fills, because the tracks painted before it must show
        // through.
        p.fillRect(QRectF(x0, canvas.top(), x1 - x0, canvas.height()), Palette::withAlpha(accent, 0.10));
        // The edges and the day's line are whole pixels of solid colour, drawn without smoothing.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Half a point is taken off to centre the one-pixel line on the edge: an edge at 100.5
        // gives 100, so the line covers 100 to 101.
        for (double e : {x0, x1})
            p.fillRect(QRect(int(std::lround(e - 0.5)), int(canvas.top()), 1, int(std::ceil(canvas.height()))),
                       timelineOver(accent, 0.8, palette));
    }
    // The line is two pixels wide, so with many days to a pixel a day just outside the window
    // could still show at the canvas edge without this test.
    if (span.day && *span.day >= scale.zoom.lower && *span.day <= scale.zoom.upper) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(int(std::lround(x(*span.day) - 1)), int(canvas.top()), 2, int(std::ceil(canvas.height()))),
                   timelineOver(Palette::primary(palette), 0.55, palette));
    }
    p.restore();
}

// Draws the run's equity with its area, the benchmark and the compared run on one vertical scale
// of money. Without an extent for the days in view nothing is drawn.
void drawEquityTrack(QPainter& p, const QRectF& c, const TimelineData& data, const TimelineScale& scale,
                     const QPalette& palette) {
    const auto extent = TimelineDraw::equityExtent(data, scale);
    if (!extent) return;
    const double w = c.width(), h = c.height();
    // Leaves 4 points free above and below: in a track 96 high the lowest value stands at 92 and
    // the highest at 4. The division needs the two ends of the extent to differ.
    auto y = [&](double v) { return c.top() + (h - 4) - (h - 8) * (v - extent->lo) / (extent->hi - extent->lo); };
    auto x = [&](int64_t i) { return c.left() + scale.x(i, w); };
    const int64_t a = scale.zoom.lower;
    // The benchmark is rebased to the equity on the first day in view, so both lines start at one
    // point: with equity 100,000 and a benchmark of 400 on that day, a later 440 is drawn at
    // 110,000. If that day has no benchmark value above zero, the line is left out.
    const auto& b0 = data.benchmark[size_t(a)];
    const bool withBenchmark = b0 && *b0 > 0;
    // One factor brings the whole compared curve onto this run's scale; without a factor its line
    // is left out.
    const auto factor = TimelineDraw::comparedScale(data, scale.zoom);
    QPainterPath line, area, bench, cmp;
    area.moveTo(c.left(), c.bottom());
    // Each line has its own flag, because the benchmark and the compared run may have no value on
    // some days. Their first value starts the path, and a later gap is bridged by a straight line
    // to the next value.
    bool firstBench = true, firstCmp = true, first = true;
    for (int64_t i : scale.indices(w)) {
        const auto k = size_t(i);
        const QPointF pt(x(i), y(data.equity[k]));
        if (first) line.moveTo(pt);
        else line.lineTo(pt);
        first = false;
        area.lineTo(pt);
        if (withBenchmark && data.benchmark[k]) {
            const QPointF bp(x(i), y(data.equity[size_t(a)] * *data.benchmark[k] / *b0));
            if (firstBench) bench.moveTo(bp);
            else bench.lineTo(bp);
            firstBench = false;
        }
        if (factor && data.compared[k]) {
            const QPointF cp(x(i), y(*data.compared[k] * *factor));
            if (firstCmp) cmp.moveTo(cp);
            else cmp.lineTo(cp);
            firstCmp = false;
        }
    }
    // Brings the area down to the baseline under the last day; filling closes the path back to its
    // start.
    area.lineTo(x(scale.zoom.upper), c.bottom());
    const QColor accent = Palette::accent(palette);
    // The line drawn over the area's top edge smooths it: the area itself needs no smoothing.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillPath(area, timelineOver(accent, 0.1, palette));
    p.setRenderHint(QPainter::Antialiasing, true);
    // The run's own line comes last, so it lies over the benchmark and the compared run where they
    // cross.
    p.strokePath(bench, QPen(Palette::benchmark(palette), 1));
    QPen dashed(Palette::secondary(palette), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths count in pen widths, so with a pen of 1 the line is 3 on and 2 off.
    dashed.setDashPattern({3, 2});
    p.strokePath(cmp, dashed);
    p.strokePath(line, QPen(accent, 1.5));
}

void drawDrawdownTrack(QPainter& p, const QRectF& c, const TimelineData& data, const TimelineScale& scale,
                       const QPalette& palette) {
    const double floor = TimelineDraw::drawdownFloor(data, scale);
    const double w = c.width(), h = c.height();
    // Zero stands 2 points below the top and the floor 2 above the bottom: in a track 64 high with
    // a floor of -0.2, a drawdown of 0 lies at 2, -0.1 at 32 and -0.2 at 62. The floor must not be
    // zero.
    auto y = [&](double v) { return c.top() + (h - 4) * v / floor + 2; };
    auto x = [&](int64_t i) { return c.left() + scale.x(i, w); };
    QPainterPath area, bench, cmp;
    // The area hangs from the zero line, so it starts and ends at y(0) and not at the canvas's
    // bottom.
    area.moveTo(c.left(), y(0));
    bool firstBench = true, firstCmp = true;
    for (int64_t i : scale.indices(w)) {
        const auto k = size_t(i);
        area.lineTo(x(i), y(data.drawdown[k]));
        if (data.benchmarkDrawdown[k]) {
            const QPointF bp(x(i), y(*data.benchmarkDrawdown[k]));
            if (firstBench) bench.moveTo(bp);
            else bench.lineTo(bp);
            firstBench = false;
        }
        // The compared drawdowns may be an empty list, so that is tested before a day is looked up
        // in it.
        if (!data.comparedDrawdown.empty() && data.comparedDrawdown[k]) {
            const QPointF cp(x(i), y(*data.comparedDrawdown[k]));
            if (firstCmp) cmp.moveTo(cp);
            else cmp.lineTo(cp);
            firstCmp = false;
        }
    }
    area.lineTo(x(scale.zoom.upper), y(0));
    p.fillPath(area, timelineOver(Palette::loss(palette), 0.45, palette));
    p.strokePath(bench, QPen(Palette::benchmark(palette), 1));
    QPen dashed(Palette::secondary(palette), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    dashed.setDashPattern({3, 2});
    p.strokePath(cmp, dashed);
}

void drawInvestedTrack(QPainter& p, const QRectF& c, const TimelineData& data, const TimelineScale& scale,
                       const QPalette& palette) {
    const double top = TimelineDraw::investedTop(data, scale);
    const double w = c.width(), h = c.height();
    QPainterPath area;
    area.moveTo(c.left(), c.bottom());
    // The top value ends 4 points below the track's upper edge: in a track 44 high, half of the
    // top value stands at 44 - 20 = 24. The top must not be zero.
    for (int64_t i : scale.indices(w))
        area.lineTo(c.left() + scale.x(i, w), c.top() + h - (h - 4) * data.invested[size_t(i)] / top);
    area.lineTo(c.left() + scale.x(scale.zoom.upper, w), c.bottom());
    p.fillPath(area, timelineOver(Palette::series(2, palette), 0.45, palette));
}

void drawTrendTrack(QPainter& p, const QRectF& c, const TimelineData& data, const TimelineScale& scale,
                    const QPalette& palette) {
    const QColor fill = timelineOver(Palette::gain(palette), 0.55, palette);
    for (const DayWindow& s : kit::TimelineRows::trendStretches(data, scale.zoom)) {
        const double x0 = c.left() + scale.x(s.lower, c.width());
        const double x1 = c.left() + scale.x(s.upper, c.width());
        QPainterPath r;
        // At least one point wide, so a stretch that starts and ends on the same day still shows.
        r.addRoundedRect(QRectF(x0, c.top() + 9, std::max(x1 - x0, 1.0), c.height() - 18), 3, 3);
        p.fillPath(r, fill);
    }
}

void drawEntriesTrack(QPainter& p, const QRectF& c, const std::vector<int64_t>& entries, const TimelineScale& scale,
                      const QPalette& palette) {
    const auto bins = TimelineDraw::entryBins(entries, scale, c.width());
    // At least 1, so a window without entries doesn't divide by zero below. max_element() is
    // dereferenced at once, so entryBins() has to give at least one bin.
    const int64_t top = std::max<int64_t>(1, *std::max_element(bins.begin(), bins.end()));
    const double bw = c.width() / double(bins.size()), h = c.height();
    const QColor fill = timelineOver(Palette::series(1, palette), 0.6, palette);
    for (size_t j = 0; j < bins.size(); ++j) {
        if (bins[j] <= 0) continue;
        // Bars are measured against the fullest bin in view, so their heights can change with the
        // zoom: in a track 40 high with a fullest bin of 4, a bin of 2 is 17 high.
        const double v = (h - 6) * double(bins[j]) / double(top);
        // One point is left free on both sides to part neighbouring bars, but a bar keeps a width
        // of at least 1 where the bins are very narrow.
        p.fillRect(QRectF(c.left() + bw * double(j) + 1, c.top() + h - 3 - v, std::max(bw - 2, 1.0), v), fill);
    }
}

// One track of the view: the texts of its label column, its height and the function that paints
// its canvas. The size hint, the label measuring, the accessible parts and the paint each get
// their list from timelineTracks(), so they agree on order and heights. An empty top or bottom
// means that no scale value stands there.
struct TimelineTrack {
    QString title;
    QString icon;
    QColor color;
    QString value;
    int height;
    QString top;
    QString bottom;
    // Paints into the rectangle it is given; the caller sets the clip and restores the painter
    // afterwards.
    std::function<void(QPainter&, const QRectF&, const TimelineData&, const TimelineScale&, const QPalette&)> draw;
};

// `entries`: the trades' sorted first days (`TimelineRows::entryDays` of `data`).
std::vector<TimelineTrack> timelineTracks(const TimelineData& data, const TimelineScale& scale, const QPalette& pal,
                                          const core::Currency& currency, const std::vector<int64_t>& entries) {
    // The values beside the titles are those of the last day in view, so they change as the window
    // moves and aren't the run's final figures.
    const auto k = size_t(scale.zoom.upper);
    auto money = [&](double v) { return QString::fromStdString(kit::Format::dollars(v, currency, false)); };
    std::vector<TimelineTrack> out;
    const auto extent = TimelineDraw::equityExtent(data, scale);
    out.push_back({"Equity", "chart.line.uptrend.xyaxis", Palette::accent(pal), money(data.equity[k]), 96,
                   extent ? money(extent->hi) : QString(), extent ? money(extent->lo) : QString(), drawEquityTrack});
    out.push_back({"Drawdown", "arrow.down.right", Palette::loss(pal),
                   QString::fromStdString(kit::Format::percent(data.drawdown[k], 1)), 64, {},
                   QString::fromStdString(kit::Format::percent(TimelineDraw::drawdownFloor(data, scale), 1)),
                   drawDrawdownTrack});
    out.push_back({"Invested", "chart.bar.fill", Palette::series(2, pal),
                   QString::fromStdString(kit::Format::percent(data.invested[k], 1)), 44, {}, {}, drawInvestedTrack});
    // This track exists only where the table has a trend, so the number of tracks, and with it the
    // view's height, differs from run to run.
    if (kit::TimelineRows::hasTrend(data))
        out.push_back({"Benchmark trend", "flag.fill", Palette::gain(pal), "above its 200-day", 40, {}, {}, drawTrendTrack});
    // The draw function keeps a reference to the entries, so the returned tracks may be painted
    // only while the vector passed in is alive and unchanged. The tracks view passes its cached
    // one.
    out.push_back({"Trades", "arrow.left.arrow.right", Palette::series(1, pal),
                   QString::fromStdString(kit::TimelineRows::enteredText(entries, scale.zoom)), 40, {}, {},
                   [&entries](QPainter& p, const QRectF& c, const TimelineData&, const TimelineScale& sc, const QPalette& pl) {
                       drawEntriesTrack(p, c, entries, sc, pl);
                   }});
    return out;
}

// The height of one symbol's lane. Painting, size hint and accessible rows all use it, which keeps
// them aligned.
constexpr int timelineLaneHeight = 17;

}  // namespace

// Feeds the table under the tracks with the trades of the picked range, one to a row. The rows are
// replaced whole on each refresh and carry their trade's id, by which the tab finds the selected
// trade again in the new rows.
class TimelineRangeModel : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;
    void setRows(std::vector<kit::TimelineRows::RangeTrade> rows) {
        // Views must be told before and after the swap, because their indexes into the old rows
        // mean nothing afterwards.
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    // A flat table: an item has no rows of its own, so a valid parent gives 0.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 6; }
    // Gives 0 for a row outside the list, so a caller with an old row number gets no stray read.
    int64_t idAt(int row) const { return row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].id : 0; }
    // Gives -1 when the trade is no longer listed, which refresh() tests before it selects.
    int rowOf(int64_t id) const {
        for (size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i].id == id) return int(i);
        return -1;
    }
    QVariant headerData(int section, Qt::Orientation o, int role) const override {
        static const char* names[] = {"Symbol", "Bought", "Sold", "Days", "Return", "P&L"};
        if (o == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < 6) return QString(names[section]);
        return {};
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || size_t(index.row()) >= rows_.size()) return {};
        const auto& r = rows_[size_t(index.row())];
        const int c = index.column();
        if (role == Qt::DisplayRole) {
            // The order must match the names in headerData(), as the column number picks from both
            // lists.
            const std::string* texts[] = {&r.symbol, &r.bought, &r.sold, &r.days, &r.ret, &r.pnl};
            return QString::fromStdString(*texts[c]);
        }
        // Days, Return and P&L, the columns 3 to 5, are figures and stand at the right so that
        // their digits line up.
        if (role == Qt::TextAlignmentRole && c >= 3) return int(Qt::AlignRight | Qt::AlignVCenter);
        // Just Return and P&L are coloured, each by its own tone.
        if (role == Qt::ForegroundRole && (c == 4 || c == 5)) {
            return toneInk(c == 4 ? r.retTone : r.pnlTone, QApplication::palette());
        }
        if (role == Qt::FontRole && c == 0) return Fonts::figures(Fonts::style(TextStyle::callout));
        return {};
    }

private:
    std::vector<kit::TimelineRows::RangeTrade> rows_;
};

// MARK: tab

TimelineTab::TimelineTab(QWidget* parent) : QWidget(parent) {
    // Focus comes by click as well as by Tab, and the arrow keys need it to reach keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Timeline"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pages_ = new QStackedWidget(this);
    layout->addWidget(pages_);
    // The order in which the pages are added fixes their numbers: 0 is loading, 1 is empty and 2
    // is the content. showData() and the key handling use these numbers, so a page added in
    // between would break them.
    loading_ = busyView(QString());
    pages_->addWidget(loading_);
    empty_ = new Unavailable("chart.xyaxis.line", "Nothing to Lay Out", "This run has fewer than two days.");
    pages_->addWidget(empty_);
    pages_->addWidget(buildContent());
    // The bar's keys work whenever the tab is shown, wherever the focus is in the window: Ctrl+−
    // and Ctrl+= (or Ctrl++) zoom as the buttons' tooltips say, Escape clears a picked range.
    auto windowKey = [this](const QList<QKeySequence>& keys, auto act) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, act);
        addAction(action);
        return action;
    };
    windowKey({QKeySequence(Qt::CTRL | Qt::Key_Minus)}, [this] {
        // The shortcut itself stays enabled throughout the window, so the page and the button's
        // state are tested here.
        if (pages_->currentIndex() == 2 && zoomOut_->isEnabled()) zoomOut();
    });
    windowKey({QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)}, [this] {
        if (pages_->currentIndex() == 2 && zoomIn_->isEnabled()) zoomIn();
    });
    clearKey_ = windowKey({QKeySequence(Qt::Key_Escape)}, [this] {
        if (pages_->currentIndex() == 2 && span().range) clearRange();
    });
    // Off until refresh() finds a range; otherwise the tab would claim Escape in the whole window
    // with nothing to clear.
    clearKey_->setEnabled(false);

    connect(&watcher_, &QFutureWatcherBase::finished, this, [this] {
        // Runs in the tab's own thread. Setting a new future makes the watcher drop the earlier
        // one, so a finish reported here belongs to the build started last.
        auto result = watcher_.result();
        // Only the newest key's table is kept.
        if (building_ && inputs_.runPath == building_->run) {
            data_ = std::move(result);
            // Remembering the key lets setInputs() tell that the table for the same run and
            // comparison is already there.
            key_ = building_;
            building_.reset();
            showData();
        }
    });
}

// Waits for the build started last, so closing the tab can take as long as that build still needs.
TimelineTab::~TimelineTab() { watcher_.waitForFinished(); }

// Builds the bar, the overview, the ruler, the tracks and the table of the range's trades from top
// to bottom. The constructor calls it before any inputs exist, so it sets looks and connections
// only; refresh() fills in texts and states.
QWidget* TimelineTab::buildContent() {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* bar = new PaneBar;
    bar_ = bar;
    auto tool = [&](const QString& icon, const QString& text) {
        auto* b = new QToolButton;
        b->setAutoRaise(true);
        if (!icon.isEmpty()) b->setIcon(Symbols::icon(icon, Palette::primary(palette())));
        else b->setText(text);
        bar->addWidget(b);
        return b;
    };
    zoomOut_ = tool("minus.magnifyingglass", {});
    zoomOut_->setToolTip(QString::fromUtf8("Zoom out (Ctrl+\u2212)"));
    zoomOut_->setAccessibleName("Zoom out");
    zoomIn_ = tool("plus.magnifyingglass", {});
    zoomIn_->setToolTip("Zoom in (Ctrl++)");
    zoomIn_->setAccessibleName("Zoom in");
    wholeRun_ = tool({}, "Whole Run");
    spanLabel_ = new QLabel;
    spanLabel_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    secondaryInk(spanLabel_);
    bar->addWidget(spanLabel_);
    // At least 8 points between the span and what follows; the rest of the bar's room goes here,
    // so the hint or the picked range and the compared run's toggle stand at the bar's end.
    auto* gap = new QWidget;
    gap->setFixedWidth(8);
    bar->addWidget(gap);
    bar->addStretch();
    hint_ = new QLabel(kit::TimelineRows::hint);
    hint_->setFont(Fonts::style(TextStyle::callout));
    secondaryInk(hint_);
    bar->addWidget(hint_);
    // Pin, text and Clear button share one widget, so refresh() can show and hide them together,
    // taking turns with the hint.
    rangeBox_ = new QWidget;
    auto* rangeRow = new QHBoxLayout(rangeBox_);
    rangeRow->setContentsMargins(0, 0, 0, 0);
    rangeRow->setSpacing(6);
    auto* pin = new QLabel;
    pin->setPixmap(Symbols::pixmap("selection.pin.in.out", timelineAccent(this), 14));
    rangeRow->addWidget(pin);
    rangeLabel_ = new QLabel;
    rangeLabel_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    rangeRow->addWidget(rangeLabel_);
    clear_ = new QToolButton;
    clear_->setAutoRaise(true);
    clear_->setText("Clear");
    rangeRow->addWidget(clear_);
    bar->addWidget(rangeBox_);
    compared_ = new QCheckBox;
    compared_->setVisible(false);
    bar->addWidget(compared_);
    // The stored setting is written first, then the tab's own inputs. If the notice of the stored
    // change has already brought the inputs up to date, the second call returns at once.
    connect(compared_, &QCheckBox::toggled, this, [this](bool on) {
        if (inputs_.setComparesOnTabs) inputs_.setComparesOnTabs(on);
        setComparesOnTabs(on);
    });
    col->addWidget(bar);

    connect(zoomOut_, &QToolButton::clicked, this, &TimelineTab::zoomOut);
    connect(zoomIn_, &QToolButton::clicked, this, &TimelineTab::zoomIn);
    connect(wholeRun_, &QToolButton::clicked, this, [this] { zoomTo(std::nullopt); });
    connect(clear_, &QToolButton::clicked, this, &TimelineTab::clearRange);
    overview_ = new TimelineOverviewView(this);
    overview_->setFixedHeight(44);
    col->addWidget(overview_);
    col->addWidget(timelineLine(QFrame::HLine));

    auto* rulerRow = new QWidget;
    rulerRow->setFixedHeight(24);
    auto* rr = new QHBoxLayout(rulerRow);
    rr->setContentsMargins(0, 0, 0, 0);
    rr->setSpacing(0);
    rulerLabel_ = new QLabel;
    rulerLabel_->setFont(Fonts::style(TextStyle::caption));
    {
        QPalette lp = rulerLabel_->palette();
        lp.setColor(QPalette::WindowText, Palette::secondary(palette()));
        rulerLabel_->setPalette(lp);
    }
    rulerLabel_->setContentsMargins(10, 0, 10, 0);
    rulerLabel_->setFixedWidth(labelWidth());
    rr->addWidget(rulerLabel_);
    // One pixel, as the tracks' divider below it, so the ruler's days stand over the tracks' own.
    auto* rulerDivider = timelineLine(QFrame::VLine);
    rulerDivider->setFixedWidth(1);
    rr->addWidget(rulerDivider);
    ruler_ = new TimelineRulerView(this);
    rr->addWidget(ruler_, 1);
    col->addWidget(rulerRow);
    col->addWidget(timelineLine(QFrame::HLine));

    scroll_ = new QScrollArea;
    scroll_->setAccessibleName(QStringLiteral("Tracks"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    tracks_ = new TimelineTracksView(this);
    scroll_->setWidget(tracks_);
    col->addWidget(scroll_, 1);
    // Pinching reads and writes the zoom through these two functions, so it takes the same way as
    // the buttons. It starts with 0 days; showData() gives it the count, and fitLabelColumn()
    // keeps its axis start in step with the label column.
    pinch_ = new PinchToZoom(
        scroll_->viewport(), 0, axisStart(), [this] { return span().zoom; },
        [this](std::optional<DayWindow> z) { zoomTo(z); });

    rangePane_ = new QWidget;
    auto* rp = new QVBoxLayout(rangePane_);
    rp->setContentsMargins(0, 0, 0, 0);
    rp->setSpacing(0);
    rp->addWidget(timelineLine(QFrame::HLine));
    rangeTable_ = new QTableView;
    rangeModel_ = new TimelineRangeModel(rangeTable_);
    rangeTable_->setModel(rangeModel_);
    TableStyle::apply(rangeTable_);
    rangeTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    rangeTable_->setFrameShape(QFrame::NoFrame);
    rangeTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {70, 96, 96, 44, 70, 96};
    for (int c = 0; c < 6; ++c) rangeTable_->setColumnWidth(c, widths[c]);
    // The choice is remembered by the trade's id and not by its row, since the rows change with
    // the range. While refresh() swaps the rows, changes of the current row aren't the user's and
    // are passed over.
    connect(rangeTable_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& row) {
        if (resettingRows_) return;
        rangeSelection_ = row.isValid() ? std::optional<int64_t>(rangeModel_->idAt(row.row())) : std::nullopt;
    });
    rp->addWidget(rangeTable_);
    rangePane_->setFixedHeight(190);
    col->addWidget(rangePane_);
    return content;
}

// Takes new inputs and decides whether the table must be built again. The key is the run's path
// and, while the comparison is shown here, the compared run's folder name. The same key only
// redraws, a key already being built is left to finish, and another one starts a build.
void TimelineTab::setInputs(kit::TimelineInputs inputs) {
    inputs_ = std::move(inputs);
    // Subscribed once, with the first inputs that offer it; subscribing on each call would handle
    // one change several times.
    if (inputs_.watch && !watching_) {
        watching_ = true;
        inputs_.watch(this, [this](const QString& member) { storedChanged(member); });
    }
    Key key{inputs_.runPath, std::nullopt};
    if (inputs_.comparesOnTabs && inputs_.compared) key.compared = inputs_.compared->folderName;
    // A redraw is still needed, because other inputs, such as the compared run's title, may have
    // changed. While another key is being built this doesn't apply: with A on screen and B under
    // way, asking for A again starts a build of A, so that B's table doesn't replace it.
    if (key_ == key && !building_) {
        refresh();
        return;
    }
    if (building_ == key) return;
    building_ = key;
    auto run = inputs_.run;
    auto analysis = inputs_.analysis;
    std::optional<kit::EquityCurve> curve;
    // The curve is copied and the other two are captured by value, so the worker touches no member
    // of the tab, which may get new inputs meanwhile.
    if (key.compared) curve = inputs_.compared->curve;
    // Without a run or its analysis there is nothing to build. An empty table takes its place, and
    // clearing building_ makes a result still on its way be dropped when it arrives.
    if (!run || !analysis) {
        data_ = std::make_shared<const TimelineData>();
        key_ = key;
        building_.reset();
        showData();
        return;
    }
    watcher_.setFuture(QtConcurrent::run([run, analysis, curve]() -> std::shared_ptr<const TimelineData> {
        return std::make_shared<const TimelineData>(*run, *analysis, curve ? &*curve : nullptr);
    }));
    // The previous table (if any) stays on screen, drawn with a span fitted to it.
    refresh();
}

// The choice is part of the table's key, so it goes through setInputs() with a changed copy and
// gets a table with or without the other curve. The test for an equal value ends the round from
// check box to stored setting and back.
void TimelineTab::setComparesOnTabs(bool on) {
    if (inputs_.comparesOnTabs == on) return;
    kit::TimelineInputs in = inputs_;
    in.comparesOnTabs = on;
    setInputs(std::move(in));
}

// Called with the name of the stored member that changed; names other than these three are
// ignored.
void TimelineTab::storedChanged(const QString& member) {
    if (member == QLatin1String("timelines")) {
        // Another view changed the span (the inspector cleared the range or moved the day).
        if (!writing_) refresh();
    } else if (member == QLatin1String("dayPicks")) {
        takeFocusOnNewPick();
    } else if (member == QLatin1String("comparesOnTabs")) {
        if (inputs_.readComparesOnTabs) setComparesOnTabs(inputs_.readComparesOnTabs());
    }
}

// Compares the number of picks with the last one seen, so the focus moves once for a new pick and
// not at each refresh. Before the content is shown nothing is noted, so a pick made while the
// table loads is caught up by showData(): 5 against 4 seen takes the focus then.
void TimelineTab::takeFocusOnNewPick() {
    if (!inputs_.dayPicks || pages_->currentIndex() != 2) return;
    const int64_t picks = inputs_.dayPicks();
    if (picks == seenPicks_) return;
    seenPicks_ = picks;
    setFocus();
}

void TimelineTab::waitForData() {
    // Waiting alone isn't enough: the watcher reports the finish through the event loop, and only
    // its handler puts the table on screen. So the waiting events are run right after.
    watcher_.waitForFinished();
    QCoreApplication::processEvents();
}

// The stored span may come from a table with another number of days, so it is fitted to the
// present count at each read. Code here should ask this and not the inputs directly.
kit::TimelineShownSpan TimelineTab::span() const {
    if (!data_ || !inputs_.span) return {};
    return inputs_.span().fitted(data_->count());
}

// Worked out from the span at each call and kept nowhere, so it can't lag behind a change made by
// another view.
DayWindow TimelineTab::window() const { return span().window(data_ ? data_->count() : 0); }

std::vector<size_t> TimelineTab::visibleLanes() const {
    if (!data_) return {};
    return kit::TimelineLanes::visible(*data_, window());
}

QString TimelineTab::rulerLabel() const {
    if (!data_) return {};
    return QString::fromStdString(kit::TimelineLanes::rulerLabel(visibleLanes().size(), data_->lanes.size()));
}

// Reads the fitted span, lets the caller change it and writes it back whole, which leaves the
// parts the caller doesn't touch as they were. Zooms and ranges go this way; picks and steps write
// on their own. Nothing happens before a table and both span functions are there.
void TimelineTab::setSpan(const std::function<void(kit::TimelineShownSpan&)>& change) {
    if (!inputs_.span || !inputs_.setSpan || !data_) return;
    kit::TimelineShownSpan s = span();
    change(s);
    // The setter can notify the tab while it runs. The flag makes storedChanged() pass over that
    // notice, and the single refresh follows below.
    writing_ = true;
    inputs_.setSpan(s);
    writing_ = false;
    refresh();
}

// An empty zoom stands for the whole run, which is what the Whole Run button asks for.
void TimelineTab::zoomTo(std::optional<DayWindow> zoom) {
    setSpan([&](kit::TimelineShownSpan& s) { s.zoom = zoom; });
}

void TimelineTab::zoomOut() {
    if (!data_) return;
    zoomTo(kit::TimelineRows::zoomedOut(window(), data_->count()));
}

void TimelineTab::zoomIn() {
    if (!data_) return;
    zoomTo(kit::TimelineRows::zoomedIn(window(), data_->count()));
}

// The host hears of it after the stored range is gone, so what it reads then is already without
// the range.
void TimelineTab::clearRange() {
    setSpan([](kit::TimelineShownSpan& s) { s.range.reset(); });
    if (inputs_.rangeCleared) inputs_.rangeCleared();
}

// Used by the overview, whose clicks and drags carry the window to another day.
void TimelineTab::moveTo(int64_t day) {
    if (!data_) return;
    const DayWindow w = kit::TimelineSpans::centred(window(), day, data_->count());
    zoomTo(w);
}

// The host stores the picked day itself, so this doesn't pass through setSpan() but guards the
// write in the same way.
void TimelineTab::pick(int64_t day) {
    if (!inputs_.pickDay || !data_) return;
    writing_ = true;
    inputs_.pickDay(day);
    writing_ = false;
    // The tab's own pick is noted as seen at once, so takeFocusOnNewPick() doesn't take it for one
    // made elsewhere.
    if (inputs_.dayPicks) seenPicks_ = inputs_.dayPicks();
    setFocus();
    refresh();
}

// During a drag this runs for the mouse moves that lie on another day than the first, so showRange
// is called repeatedly and has to bear that.
void TimelineTab::setRange(std::optional<DayWindow> range) {
    setSpan([&](kit::TimelineShownSpan& s) { s.range = range; });
    if (range && inputs_.showRange) inputs_.showRange();
}

// The result tells keyPressEvent() whether the arrow key was used. When there is no step to take
// it is false, and the key goes on to the base class.
bool TimelineTab::step(int64_t delta) {
    if (!data_ || data_->count() < 2) return false;
    auto next = kit::TimelineSpans::stepped(span(), delta, data_->count());
    if (!next || !inputs_.setSpan) return false;
    writing_ = true;
    inputs_.setSpan(*next);
    writing_ = false;
    refresh();
    return true;
}

void TimelineTab::keyPressEvent(QKeyEvent* event) {
    // Keys of the number pad carry a flag of their own; without dropping it, its arrows, plus and
    // minus would fail the comparisons below.
    const auto mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool laidOut = pages_->currentIndex() == 2;
    if (laidOut && mods == Qt::NoModifier) {
        if (event->key() == Qt::Key_Left && step(-1)) return;
        if (event->key() == Qt::Key_Right && step(1)) return;
        if (event->key() == Qt::Key_Escape && span().range) {
            clearRange();
            return;
        }
    }
    // The same zoom keys as the window's, for keys handed to the tab itself.
    if (laidOut && (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier))) {
        // Shift is allowed as well, because on many keyboards the plus sign is typed with Shift on
        // the equals key.
        if ((event->key() == Qt::Key_Equal || event->key() == Qt::Key_Plus) && zoomIn_->isEnabled()) {
            zoomIn();
            return;
        }
        if (event->key() == Qt::Key_Minus && zoomOut_->isEnabled()) {
            zoomOut();
            return;
        }
    }
    // The base class ignores a key it doesn't use, which lets it travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

void TimelineTab::fitBar() {
    // The bar's strip is laid out to its texts whole again now that they or the bar changed.
    const QString hint = QString::fromUtf8(kit::TimelineRows::hint);
    // The full texts are kept apart from the labels, which may hold a cut version, so a label
    // grows back once the bar is wide enough. The order in the list is the order in which they
    // give way.
    const std::pair<QLabel*, QString> texts[] = {{hint_, hint}, {spanLabel_, spanText_}, {rangeLabel_, rangeText_}};
    for (const auto& [label, full] : texts) {
        label->setText(full);
        label->setToolTip(QString());
    }
    QLayout* row = bar_->strip()->layout();
    // The range box has a layout of its own inside the strip's. Its remembered size has to be
    // dropped first, or the strip would be measured with the box's old width.
    auto relayout = [&] {
        rangeBox_->layout()->invalidate();
        rangeBox_->layout()->activate();
        row->invalidate();
        row->activate();
    };
    relayout();
    // Where the bar is narrower than its items, the texts give way in whole words (a date or a count
    // is never cut into a figure that reads as another), each down to nothing before the next gives
    // way, with the whole of it in its tooltip: first the hint, then the span of days in view, then
    // the picked range. The buttons ("Whole Run", "Clear") always stay whole and on the bar.
    for (const auto& [label, full] : texts) {
        const QFontMetrics metrics = label->fontMetrics();
        const auto width = [&metrics](const QString& t) { return metrics.horizontalAdvance(t); };
        // One cut may not be enough, so a label gets up to three tries, each asking for one point
        // more than the excess: if the strip is still 20 too wide on the second try, the label is
        // cut to its width less 21.
        for (int pass = 0; pass < 3; ++pass) {
            const int over = bar_->strip()->sizeHint().width() - bar_->width();
            // A hidden or empty label can give no more room. isVisibleTo() asks whether it would
            // show with the bar, which also works before the window itself is on screen.
            if (over <= 0 || !label->isVisibleTo(bar_) || label->text().isEmpty()) break;
            label->setText(kit::TextMarks::cutInWords(full, width(label->text()) - over - pass, width));
            label->setToolTip(full);
            relayout();
        }
    }
    // The strip fills the bar, but isn't squeezed below what its items need: a need of 500 becomes
    // 800 in a bar of 800 and stays 500 in one of 420.
    bar_->strip()->setGeometry(0, 0, std::max(bar_->strip()->sizeHint().width(), bar_->width()), PaneBar::barHeight);
}

void TimelineTab::fitRulerLabel() {
    // Elided to the label column, whole in its tooltip when cut.
    const QString full = rulerLabel();
    const QMargins m = rulerLabel_->contentsMargins();
    const QString shown = rulerLabel_->fontMetrics().elidedText(full, Qt::ElideRight, labelWidth() - m.left() - m.right());
    rulerLabel_->setText(shown);
    rulerLabel_->setToolTip(shown == full ? QString() : full);
}

// Sets what hangs on the width of the label column: the ruler's label, where the pinch's axis
// starts and how much of the label's text fits. They must change together, or a pinch would be
// reckoned from another place than the days are drawn at.
void TimelineTab::fitLabelColumn() {
    rulerLabel_->setFixedWidth(labelWidth());
    pinch_->setLeading(axisStart());
    fitRulerLabel();
}

void TimelineTab::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitLabelColumn();
    // Before a table is laid out the bar has no span or range text to fit.
    if (data_ && data_->count() >= 2) fitBar();
}

QString TimelineTab::stateText() const {
    if (pages_->currentWidget() == loading_) return "loading";
    if (pages_->currentWidget() == empty_) return "Nothing to Lay Out";
    return "laid out";
}

// No table means loading, fewer than two days the empty page, and anything else the content. Two
// days are the least that give the axis a length.
void TimelineTab::showData() {
    if (!data_) {
        pages_->setCurrentWidget(loading_);
        return;
    }
    if (data_->count() < 2) {
        pages_->setCurrentIndex(1);
        return;
    }
    pages_->setCurrentIndex(2);
    pinch_->setCount(data_->count());
    // Comes after the page is switched, because the focus is taken only while the content page is
    // the current one.
    takeFocusOnNewPick();
    refresh();
}

// Brings the controls, the range table and the views in line with the inputs and the span. It
// writes nothing back to the stored state, so it can answer any change without setting off
// another.
void TimelineTab::refresh() {
    if (!data_ || data_->count() < 2) return;
    const int64_t n = data_->count();
    const DayWindow w = window();
    const kit::TimelineShownSpan s = span();
    zoomOut_->setEnabled(kit::TimelineRows::canZoomOut(w, n));
    wholeRun_->setEnabled(kit::TimelineRows::canZoomOut(w, n));
    zoomIn_->setEnabled(kit::TimelineRows::canZoomIn(w));
    spanText_ = QString::fromStdString(kit::TimelineRows::spanText(*data_, w));
    spanLabel_->setText(spanText_);
    hint_->setVisible(!s.range);
    rangeBox_->setVisible(s.range.has_value());
    // Escape is the window's only while there is a range to clear.
    clearKey_->setEnabled(s.range.has_value());
    rangeText_ = s.range ? QString::fromStdString(kit::TimelineRows::rangeText(*data_, *s.range)) : QString();
    rangeLabel_->setText(rangeText_);
    compared_->setVisible(inputs_.compared.has_value());
    if (inputs_.compared) {
        // Setting the box from code must not count as a press, which would write the setting again
        // and could start another build.
        const QSignalBlocker block(compared_);
        compared_->setText(QString::fromStdString("Beside " + inputs_.compared->title));
        compared_->setToolTip(QString::fromStdString(
            "Show " + inputs_.compared->title + ", the run set beside this one on the Summary, here too"));
        compared_->setChecked(inputs_.comparesOnTabs);
    }
    // Measured anew because the values in the label column belong to the last day in view and
    // change width with it. The column is then set before the views repaint.
    labelsNeed_ = tracks_->labelsNeed();
    fitLabelColumn();
    fitBar();
    rangePane_->setVisible(s.range.has_value());
    // From here until the flag is cleared, changes of the current row come from swapping the rows,
    // and the remembered trade must survive them.
    resettingRows_ = true;
    if (s.range && inputs_.run) {
        rangeModel_->setRows(kit::TimelineRows::rangeTrades(*data_, *inputs_.run, *s.range));
        // No title or figure cut where a column's usual width is too narrow for it.
        TableStyle::widenToContents(rangeTable_);
    } else {
        rangeModel_->setRows({});
        rangeSelection_.reset();  // the selection goes with the range
    }
    // The selected trade stays selected while it is still listed.
    if (rangeSelection_) {
        // The trade may stand in another row now, or in none. If it isn't listed nothing is
        // selected, but its id is kept, so it is selected again should the range take it in once
        // more.
        const int row = rangeModel_->rowOf(*rangeSelection_);
        if (row >= 0) rangeTable_->selectRow(row);
    }
    resettingRows_ = false;
    // The height comes first, as the number of lanes in view may have changed with the window.
    tracks_->relayout();
    tracks_->update();
    overview_->update();
    ruler_->update();
}

// MARK: tracks

TimelineTracksView::TimelineTracksView(TimelineTab* tab) : QWidget(tab), tab_(tab), parts_(this) {
    // Without tracking, moves are reported only while a button is held, which is all that dragging
    // a range needs.
    setMouseTracking(false);
    AccessibleRole::name(this, QAccessible::Grouping, QStringLiteral("Timeline tracks"));
    // Every paint fills the whole view with the window colour first.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
}

// The titles in the order in which the rows are painted: the tracks first, then the lanes in view.
QStringList TimelineTracksView::rowTitles() const {
    QStringList out;
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return out;
    for (const auto& t : timelineTracks(*d, TimelineScale{tab_->window()}, palette(), tab_->currency(), entryDays())) out << t.title;
    for (size_t l : tab_->visibleLanes()) out << QString::fromStdString(d->lanes[l].ticker);
    return out;
}

QSize TimelineTracksView::sizeHint() const {
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return {400, 100};
    // A track takes one point more than its height for the divider under it, a lane takes none:
    // tracks of 96, 64, 44 and 40 with three lanes make 244 + 4 + 51 = 299. paintEvent() and
    // describe() advance by the same steps.
    int h = 0;
    for (const auto& t : timelineTracks(*d, TimelineScale{tab_->window()}, palette(), tab_->currency(), entryDays()))
        h += t.height + 1;
    h += int(tab_->visibleLanes().size()) * timelineLaneHeight;
    return {600, h};
}

int TimelineTracksView::labelsNeed() const {
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return 0;
    const QFontMetrics title(Fonts::style(TextStyle::callout), this);
    const QFontMetrics value(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption))), this);
    const QFontMetrics scale(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))), this);
    // As laid out by the paint: the texts start 34 in (past the icon) and keep 10 clear of the
    // divider; the scale's values keep 6 either side; the top one shares the title's line.
    int need = 0;
    for (const TimelineTrack& t : timelineTracks(*d, TimelineScale{tab_->window()}, palette(), tab_->currency(), entryDays())) {
        const int top = t.top.isEmpty() ? 0 : scale.horizontalAdvance(t.top) + 6;
        // The widest of the track's three lines counts. The 44 are 34 before the text and 10 after
        // it, so of the scale value only what goes beyond those 10 is added: a title 60 wide
        // beside a scale value 50 wide needs 44 + 60 + 46 + 1 = 151.
        need = std::max({need, 44 + title.horizontalAdvance(t.title) + std::max(0, top - 10) + 1,
                         44 + value.horizontalAdvance(t.value) + 1, 12 + scale.horizontalAdvance(t.bottom) + 1});
    }
    follow();
    // Below zero means not measured for this table, which follow() sets when the table changes.
    // Measuring all lanes at once per table also spares doing it at each refresh.
    if (lanesNeed_ < 0) {
        // Every lane of the table, so the column keeps its width while zooming brings others in.
        lanesNeed_ = 0;
        for (const auto& lane : d->lanes)
            lanesNeed_ = std::max(lanesNeed_, 44 + value.horizontalAdvance(QString::fromStdString(lane.ticker)) + 8 +
                                                  value.horizontalAdvance(QString::number(qlonglong(lane.trades.size()))) + 1);
    }
    return std::max(need, lanesNeed_);
}

// The minimum height makes the resizable scroll area scroll when the rows need more than its
// viewport. The accessible parts are renewed here too, as their places depend on the rows.
void TimelineTracksView::relayout() {
    setMinimumHeight(sizeHint().height());
    updateGeometry();
    describe();
}

void TimelineTracksView::describe() {
    // Each track and each lane one element, read as its label column shows it.
    std::vector<AccessibleParts::Part> parts;
    const TimelineData* d = tab_->data();
    if (d && d->count() >= 2) {
        // Runs down the rows as paintEvent() does, so each part's rectangle covers what is painted
        // there.
        int y = 0;
        for (const TimelineTrack& t : timelineTracks(*d, TimelineScale{tab_->window()}, palette(), tab_->currency(), entryDays())) {
            QString value = t.value;
            // The scale is read out only where both of its ends are shown. The drawdown track has
            // just a lower one and reads its value alone.
            if (!t.top.isEmpty() && !t.bottom.isEmpty())
                value += (value.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral("scale ") + t.bottom +
                         QStringLiteral(" to ") + t.top;
            parts.push_back({QRect(0, y, width(), t.height), t.title, value});
            y += t.height + 1;
        }
        for (size_t l : tab_->visibleLanes()) {
            const auto& lane = d->lanes[l];
            const auto n = qlonglong(lane.trades.size());
            parts.push_back({QRect(0, y, width(), timelineLaneHeight), QString::fromStdString(lane.ticker),
                             QString::number(n) + (n == 1 ? QStringLiteral(" trade") : QStringLiteral(" trades")),
                             AccessibleElement::Role::row});
            y += timelineLaneHeight;
        }
    }
    parts_.set(parts);
}

// Empties the caches when the tab has another table than the one they were made from. Code that
// reads a cache has to come through here first; it is const because it is called while painting
// and measuring.
void TimelineTracksView::follow() const {
    const TimelineData* d = tab_->data();
    // The table is remembered by a weak reference, which goes empty along with it, so a new table
    // at the same address isn't taken for the old one. Having no table also gives a null pointer,
    // and cachedEmpty_ tells whether that case has been handled already.
    if (cachedFor_.lock().get() == d && (d || cachedEmpty_)) return;
    // A new table: its lanes' bars and its trades' first days are sorted once, then every frame
    // finds its window's share by searching them.
    bars_.clear();
    lanesNeed_ = -1;
    entries_ = d ? kit::TimelineRows::entryDays(*d) : std::vector<int64_t>{};
    cachedFor_ = tab_->dataRef();
    cachedEmpty_ = d == nullptr;
}

// The reference stays good until the tab gets another table, which is long enough for the tracks
// made and painted within one call.
const std::vector<int64_t>& TimelineTracksView::entryDays() const {
    follow();
    return entries_;
}

// A lane's bars are made when the lane is first painted and kept until the table changes, so lanes
// that don't come into view cost nothing. The lane must be an index into the present table.
const kit::TimelineRows::LaneBars& TimelineTracksView::laneBars(size_t lane) const {
    follow();
    const TimelineData* d = tab_->data();
    if (bars_.size() <= lane) bars_.resize(d ? d->lanes.size() : 0);
    auto& slot = bars_[lane];
    if (!slot) slot = kit::TimelineRows::laneBars(*d, lane);
    return *slot;
}

// Turns a place in the view into a day, with the same axis start and width as paintEvent(), so a
// press meets the day drawn under it. The width is at least 1 even when the label column fills the
// view.
int64_t TimelineTracksView::dayAt(double x) const {
    const double w = std::max(1.0, double(width() - tab_->axisStart()));
    return TimelineScale{tab_->window()}.index(x - tab_->axisStart(), w);
}

void TimelineTracksView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The parts span the view's width, so their rectangles are out of date after a resize.
    describe();
}

void TimelineTracksView::paintEvent(QPaintEvent*) {
    // What is drawn is what is read: the tracks' values follow the window shown, read again
    // once this paint is over.
    const auto window = tab_->window();
    const std::pair<double, double> shown{double(window.lower), double(window.upper)};
    if (shown != describedWindow_) {
        // Noted before the queued call, so several paints of the same window ask for it once.
        describedWindow_ = shown;
        QMetaObject::invokeMethod(this, [this] { describe(); }, Qt::QueuedConnection);
    }
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Window));
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return;
    p.setRenderHint(QPainter::Antialiasing);
    const TimelineScale scale{tab_->window()};
    const kit::TimelineShownSpan span = tab_->span();
    const double canvasLeft = tab_->axisStart();
    // Kept at 1 or more, so a view no wider than its label column still gives the scale a width to
    // work with.
    const double canvasWidth = std::max(1.0, double(width()) - canvasLeft);
    const core::Currency currency = tab_->currency();
    const QColor divider = Palette::quaternary(pal);
    const QFont titleFont = Fonts::style(TextStyle::callout);
    const QFont valueFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
    const QFont scaleFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2)));
    double y = 0;
    const int labelWidth = tab_->labelWidth();
    // A text in the label column is elided to the room it has there.
    drawn_.clear();
    // Measures with the font the painter has at this moment, so setFont() must come before the
    // call. It also records the box, the shown text and the full text in drawn_, which is emptied
    // at the start of each full paint.
    const auto fitted = [&p, this](const QString& text, const QRectF& box) {
        const QString shown = p.fontMetrics().elidedText(text, Qt::ElideRight, int(std::max(0.0, box.width())));
        drawn_.push_back({box, shown, text});
        return shown;
    };
    for (const TimelineTrack& t : timelineTracks(*d, scale, pal, currency, entryDays())) {
        const QRectF label(0, y, labelWidth, t.height);
        Symbols::paint(p, t.icon, t.color, QRectF(10, y + 8, 14, 14));
        // The scale's top value shares the title's line at the right: the title stops short of it.
        p.setFont(scaleFont);
        // Needs the scale's font, set just above; the title's font would give another width.
        const double topWidth = t.top.isEmpty() ? 0.0 : p.fontMetrics().horizontalAdvance(t.top) + 6.0;
        p.setPen(Palette::primary(pal));
        p.setFont(titleFont);
        // The counterpart of the sum in labelsNeed(): in a column of 151 with a scale value taking
        // 56, the title gets 151 - 44 - 46 = 61, enough for its 60.
        const QRectF title(34, y + 6, labelWidth - 44 - std::max(0.0, topWidth - 10.0), 18);
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, fitted(t.title, title));
        if (!t.value.isEmpty()) {
            p.setFont(valueFont);
            p.setPen(Palette::secondary(pal));
            const QRectF value(34, y + 24, labelWidth - 44, 16);
            p.drawText(value, Qt::AlignLeft | Qt::AlignVCenter, fitted(t.value, value));
        }
        p.setFont(scaleFont);
        p.setPen(Palette::secondary(pal));
        if (!t.top.isEmpty())
            p.drawText(label.adjusted(6, 2, -6, -2), Qt::AlignRight | Qt::AlignTop, fitted(t.top, label.adjusted(6, 2, -6, -2)));
        if (!t.bottom.isEmpty())
            p.drawText(label.adjusted(6, 2, -6, -2), Qt::AlignRight | Qt::AlignBottom,
                       fitted(t.bottom, label.adjusted(6, 2, -6, -2)));
        p.fillRect(QRectF(labelWidth, y, 1, t.height), divider);
        const QRectF canvas(canvasLeft, y, canvasWidth, t.height);
        // Undoes the clip and whatever pens and hints the track's own painting sets; otherwise the
        // next label would be clipped to this canvas.
        p.save();
        p.setClipRect(canvas);
        t.draw(p, canvas, *d, scale, pal);
        p.restore();
        y += t.height;
        p.fillRect(QRectF(0, y, width(), 1), divider);
        y += 1;
    }
    const QFont laneFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
    // Loss closed, loss open, gain closed, gain open.
    const QColor barColours[4] = {timelineOver(Palette::loss(pal), 0.85, pal), timelineOver(Palette::loss(pal), 0.4, pal),
                                  timelineOver(Palette::gain(pal), 0.85, pal), timelineOver(Palette::gain(pal), 0.4, pal)};
    for (size_t l : tab_->visibleLanes()) {
        const auto& lane = d->lanes[l];
        p.setFont(laneFont);
        p.setPen(Palette::primary(pal));
        const QRectF label(34, y, labelWidth - 44, timelineLaneHeight);
        const QString trades = QString::number(qlonglong(lane.trades.size()));
        // The number of trades is drawn whole at the right, and the ticker gives way: it is elided
        // to what is left after the number and 8 points between them.
        const double tradesWidth = p.fontMetrics().horizontalAdvance(trades) + 8.0;
        p.drawText(label, Qt::AlignLeft | Qt::AlignVCenter,
                   fitted(QString::fromStdString(lane.ticker), label.adjusted(0, 0, -tradesWidth, 0)));
        p.setPen(Palette::secondary(pal));
        p.drawText(label, Qt::AlignRight | Qt::AlignVCenter, trades);
        p.fillRect(QRectF(labelWidth, y, 1, timelineLaneHeight), divider);
        const QRectF canvas(canvasLeft, y, canvasWidth, timelineLaneHeight);
        p.save();
        p.setClipRect(canvas);
        // Bars a few points wide are plain rectangles on whole pixels, drawn without smoothing (their
        // rounded corners would not show); wider ones keep their corners.
        for (const kit::TimelineRows::LaneBar& b : kit::TimelineRows::barsIn(laneBars(l), scale.zoom)) {
            const double x0 = canvasLeft + scale.x(b.lower, canvasWidth);
            // At least 2 points wide, so a short trade still shows when a whole run is in view.
            const double bw = std::max(canvasLeft + scale.x(b.upper, canvasWidth) - x0, 2.0);
            // A loss starts at 0 and a gain at 2, and an open trade adds 1: an open gain is 2 + 1
            // = 3, the last colour.
            const QColor& c = barColours[(b.loss ? 0 : 2) + (b.open ? 1 : 0)];
            if (bw < 6) {
                p.setRenderHint(QPainter::Antialiasing, false);
                p.fillRect(QRect(int(std::lround(x0)), int(y) + 3, std::max(2, int(std::lround(bw))), timelineLaneHeight - 6), c);
                p.setRenderHint(QPainter::Antialiasing, true);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(c);
                p.drawRoundedRect(QRectF(x0, y + 3, bw, timelineLaneHeight - 6), 1.5, 1.5);
            }
        }
        p.restore();
        y += timelineLaneHeight;
    }
    // The range and the picked day over every track and lane at once.
    timelineMarks(p, QRectF(canvasLeft, 0, canvasWidth, y), scale, span, pal);
}

// A press only notes its place. The movement until the release decides what it was: a day's pick
// if the mouse hardly moved, a range otherwise.
void TimelineTracksView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressAt_ = event->position();
    dragging_ = false;
    start_.reset();
}

void TimelineTracksView::mouseMoveEvent(QMouseEvent* event) {
    // A drag that began in the label column sets no range, wherever the mouse goes.
    if (!(event->buttons() & Qt::LeftButton) || pressAt_.x() < tab_->axisStart()) return;
    // Up to 4 points still count as a click: 3 across and 2 down make 3.6 and change nothing. Once
    // a drag has begun the distance is no longer tested, so the range can be drawn back to a short
    // one.
    if (!dragging_ && std::hypot(event->position().x() - pressAt_.x(), event->position().y() - pressAt_.y()) < 4) return;
    dragging_ = true;
    // The first day is taken once, from where the button went down and not from where the drag was
    // recognised, and stays fixed for the whole drag.
    if (!start_) start_ = dayAt(pressAt_.x());
    const int64_t c = dayAt(event->position().x());
    // The two days are put in order, so dragging left works too: from day 40 back to 25 gives 25
    // to 40. On the first day itself nothing is written, so a range set earlier in the drag stays
    // as it was.
    if (c != *start_) tab_->setRange(DayWindow{std::min(*start_, c), std::max(*start_, c)});
}

void TimelineTracksView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // Only a press that never became a drag picks a day, and only on the axis. A drag that stayed
    // on its first day leaves both the picked day and the range alone.
    if (!dragging_ && pressAt_.x() >= tab_->axisStart()) tab_->pick(dayAt(pressAt_.x()));
    dragging_ = false;
    start_.reset();
}

// MARK: overview

TimelineOverviewView::TimelineOverviewView(TimelineTab* tab) : QWidget(tab), tab_(tab) {
    setToolTip("The whole run. Click or drag to move the days in view.");
    setAutoFillBackground(false);
}

void TimelineOverviewView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::AlternateBase));
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return;
    p.setRenderHint(QPainter::Antialiasing);
    const double W = std::max(1.0, double(width()) - 16), H = height();
    const int64_t n = d->count();
    // 8 points stay free at either side: in a view 616 wide the first day stands at 8 and the last
    // at 608. follow() turns a place back into a day with the same margins.
    auto x = [&](int64_t i) { return 8 + W * double(i) / double(std::max<int64_t>(n - 1, 1)); };
    // The whole run's line changes only with the table and the view's size: it is made once for them
    // and kept, while the window and range drawn over it follow every zoom and drag.
    if (lineFor_.lock().get() != d || lineSize_ != size()) {
        line_ = QPainterPath();
        lineFor_ = tab_->dataRef();
        lineSize_ = size();
        double lo = INFINITY, hi = -INFINITY;
        // Values of zero or less are left out of the extent, as they have no logarithm.
        for (double v : d->equity)
            if (v > 0) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        // A flat equity, or one without a positive value, gives no height to divide by, so the
        // line stays empty.
        if (lo < hi) {
            const double logLo = std::log(lo), logSpan = std::log(hi) - logLo;
            // A logarithmic scale, so equal percentage moves have equal heights: between 100 and
            // 400, a value of 200 stands halfway. Values under the lowest positive one are drawn
            // at its height.
            auto y = [&](double v) { return H - 5 - (H - 10) * (std::log(std::max(v, lo)) - logLo) / logSpan; };
            const TimelineScale whole{{0, n - 1}};
            bool first = true;
            for (int64_t i : whole.indices(W)) {
                const QPointF pt(x(i), y(d->equity[size_t(i)]));
                if (first) line_.moveTo(pt);
                else line_.lineTo(pt);
                first = false;
            }
        }
    }
    // Without a line the range and the frame are left out as well.
    if (line_.isEmpty()) return;
    p.strokePath(line_, QPen(Palette::accent(pal), 1));
    const kit::TimelineShownSpan s = tab_->span();
    if (s.range) {
        const double x0 = x(s.range->lower);
        p.fillRect(QRectF(x0, 0, std::max(x(s.range->upper) - x0, 1.0), H), Palette::withAlpha(Palette::accent(pal), 0.18));
    }
    const DayWindow z = tab_->window();
    // Both ends of the window are in view, hence the 1: days 0 to 9 are ten days, and a run of ten
    // gets no frame because all of it is shown.
    if (z.upper - z.lower + 1 < n) {
        QPainterPath outline;
        // At least 4 points wide, so the frame of a few days in a long run can still be seen.
        outline.addRoundedRect(QRectF(x(z.lower), 1.5, std::max(x(z.upper) - x(z.lower), 4.0), H - 3), 4, 4);
        p.strokePath(outline, QPen(Palette::withAlpha(Palette::primary(pal), 0.6), 1.5));
    }
}

// Turns the place into a day of the whole run, not of the window in view, and moves the window
// there. Clicks and drags both end here.
void TimelineOverviewView::follow(double px) {
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return;
    const TimelineScale whole{{0, d->count() - 1}};
    tab_->moveTo(whole.index(px - 8, std::max(1.0, double(width()) - 16)));
}

void TimelineOverviewView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) follow(event->position().x());
}

void TimelineOverviewView::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) follow(event->position().x());
}

// MARK: ruler

TimelineRulerView::TimelineRulerView(TimelineTab* tab) : QWidget(tab), tab_(tab) {}

namespace {

// Used for measuring in labels() and for drawing in paintEvent(), so a label takes just the room
// reckoned for it.
QFont timelineRulerFont(bool strong) {
    QFont f = Fonts::style(TextStyle::caption2);
    f.setPointSizeF(10);
    if (strong) f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

std::vector<TimelineRulerView::Label> TimelineRulerView::labels() const {
    std::vector<Label> out;
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return out;
    const DayWindow z = tab_->window();
    const double W = width();
    // The first day in view stands at 0 and the last at the full width. The divisor is at least 1,
    // so a window of a single day doesn't divide by zero.
    auto x = [&](int64_t i) { return W * double(i - z.lower) / double(std::max<int64_t>(z.upper - z.lower, 1)); };
    std::vector<Label> wanted;
    for (const auto& m : kit::TimelineRows::rulerMarks(*d, z)) {
        if (!m.label) continue;
        const QString text = QString::fromStdString(*m.label);
        const QFontMetricsF fm(timelineRulerFont(m.strong));
        // The text starts 3 points to the right of its day, clear of the tick.
        wanted.push_back({QRectF(x(m.day) + 3, 3, fm.horizontalAdvance(text), fm.height()), text, m.strong});
    }
    // Years first, then months, each kept only where it clears the labels already placed by a gap
    // and ends inside the ruler: a narrow ruler shows every other year rather than years drawn
    // over each other.
    constexpr double gap = 6;
    for (bool strong : {true, false})
        for (const auto& l : wanted) {
            // A label that would run past the right end is left out, not cut, since half a year's
            // number would read as another one.
            if (l.strong != strong || l.rect.right() > W) continue;
            const bool clear = std::none_of(out.begin(), out.end(), [&](const Label& o) {
                // Two labels clash if they overlap once the gap is added: beside one that ends at
                // 40, a label starting at 45 is dropped and one starting at 46 stays.
                return l.rect.left() < o.rect.right() + gap && o.rect.left() < l.rect.right() + gap;
            });
            if (clear) out.push_back(l);
        }
    // They were placed by weight, so they are put back in order from left to right.
    std::sort(out.begin(), out.end(), [](const Label& a, const Label& b) { return a.rect.left() < b.rect.left(); });
    return out;
}

void TimelineRulerView::paintEvent(QPaintEvent*) {
    const TimelineData* d = tab_->data();
    if (!d || d->count() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    const DayWindow z = tab_->window();
    const double W = width(), H = height();
    auto x = [&](int64_t i) { return W * double(i - z.lower) / double(std::max<int64_t>(z.upper - z.lower, 1)); };
    const QColor secondary = Palette::secondary(pal);
    for (const auto& m : kit::TimelineRows::rulerMarks(*d, z)) {
        const double mx = x(m.day);
        // A mark that is both gets the taller year tick alone.
        if (m.yearTick) p.fillRect(QRectF(mx, H - 9, 1, 9), Palette::withAlpha(secondary, 0.8));
        else if (m.monthTick) p.fillRect(QRectF(mx, H - 4, 1, 4), Palette::withAlpha(secondary, 0.4));
    }
    for (const auto& l : labels()) {
        p.setFont(timelineRulerFont(l.strong));
        p.setPen(l.strong ? Palette::primary(pal) : secondary);
        // Drawing at a point sets the text's baseline there, so the font's ascent is added to the
        // top of the label's box.
        p.drawText(QPointF(l.rect.left(), l.rect.top() + QFontMetricsF(p.font()).ascent()), l.text);
    }
    const kit::TimelineShownSpan s = tab_->span();
    if (s.range) {
        const double x0 = x(s.range->lower);
        QPainterPath r;
        // At least one point wide, so a range whose days fall on one pixel can still be seen.
        r.addRoundedRect(QRectF(x0, 2, std::max(x(s.range->upper) - x0, 1.0), H - 4), 4, 4);
        p.fillPath(r, Palette::withAlpha(Palette::accent(pal), 0.16));
    }
}

}  // namespace qm::app

namespace qm::app {
// US dollars serve until a run is set, so money can be formatted without one.
core::Currency TimelineTab::currency() const { return inputs_.run ? inputs_.run->currency() : core::Currency::usd(); }
}  // namespace qm::app
