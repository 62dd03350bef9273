/*
 * Shows, next to each script line that has one, a figure from the last run or a slider for a
 * parameter. The list view takes its rows from the column model, keeps their widgets by line
 * number and reuses a widget as long as its row is unchanged. A figure cell draws a small picture
 * with a short text, and for value and exit figures a click opens a larger chart built from the
 * same run. A slider cell holds the dragged value to itself until release and then hands it to the
 * model to save. Widgets that drop out are deleted later, never on the spot.
 */
#include "app/Editor/LineResultsView.h"

#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SparkGraphics.h"
#include "app/Design/Symbols.h"
#include "kit/Design/Format.h"
#include "kit/Editor/LineFigureText.h"
#include "kit/Editor/ScriptEditor.h"
#include "kit/Model/CalendarDay.h"
#include "kit/Model/ProjectContents.h"

namespace qm::app {

namespace {

using Span = SparkGraphic::Span;
namespace F = kit::LineFigures;

// A run without line results gives no spans, and LineCellView::series then finds no series to draw
// either.
std::vector<Span> runSpans(const core::RunFolder& run) {
    std::vector<Span> spans;
    if (run.lines)
        for (const auto& [a, b] : run.lines->spans()) spans.push_back({a, b});
    return spans;
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// The spark of a line's figure, or none.
SparkGraphic* lineSpark(const kit::LineCell& cell, const core::RunFolder& run,
                        const std::optional<kit::ResolvedThreshold>& threshold, const QPalette& pal) {
    // Empty when the cell has no series that fits the run's spans. Most figures below then fall
    // back to a plain bar of one overall number.
    const auto series = LineCellView::series(cell, run);
    const QColor accent = Palette::accent(pal);
    const QColor warning = Palette::warning(pal);
    auto bar = [](double fraction, QColor tint) { return SparkGraphic::share(clamp01(fraction), tint); };
    // The picture is made without a parent. The LineCellView constructor adopts it, so another
    // caller would have to take ownership too.
    return std::visit(
        [&](const auto& f) -> SparkGraphic* {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, F::Members>) {
                if (series) return SparkGraphic::area(*series, runSpans(run), double(f.securities), std::nullopt, accent);
                // The mean as a part of all securities: a mean of 120 out of 400 fills 0.3 of the
                // bar. The lower bound of 1 keeps a count of zero from dividing by zero.
                return bar(f.members.mean / double(std::max<int64_t>(f.securities, 1)), accent);
            } else if constexpr (std::is_same_v<T, F::Share>) {
                if (series) return SparkGraphic::strip(*series, runSpans(run), accent);
                return bar(f.share, accent);
            } else if constexpr (std::is_same_v<T, F::Values>) {
                const auto& v = f.values;
                // The same test as in hasSpark, so a figure without bins is shown as text alone.
                if (v.bins.empty()) return nullptr;
                std::vector<double> marks;
                if (auto m = LineCellView::medianMark(v)) marks.push_back(*m);
                std::optional<Span> highlight;
                if (auto shade = LineCellView::shaded(v, threshold)) highlight = Span{shade->first, shade->second};
                return SparkGraphic::histogram(v.bins, highlight, marks);
            } else if constexpr (std::is_same_v<T, F::Signals>) {
                if (series) return SparkGraphic::area(*series, runSpans(run), std::nullopt, std::nullopt, accent);
                return nullptr;
            } else if constexpr (std::is_same_v<T, F::Crowded>) {
                if (series) return SparkGraphic::strip(*series, runSpans(run), warning);
                const double days = run.lines ? double(std::max<int64_t>(run.lines->days, 1)) : 1.0;
                // The crowded days as a part of the run's days: 5 of 250 fill 0.02 of the bar.
                // Without line results the divisor is 1, and the bar's clamp keeps the result
                // within its width.
                return bar(double(f.days) / days, warning);
            } else if constexpr (std::is_same_v<T, F::Positions>) {
                const double max = double(f.positions.max);
                if (series) return SparkGraphic::area(*series, runSpans(run), max, max, accent);
                // The mean against the highest count: 6 with a maximum of 10 fills 0.6. A maximum
                // below 1 counts as 1 here.
                return bar(f.positions.mean / std::max(max, 1.0), accent);
            } else if constexpr (std::is_same_v<T, F::Exits>) {
                const auto& t = f.tally;
                if (t.count <= 0) return nullptr;
                // With no returns to spread over bins, the bar shows this exit's part of all
                // trades: 30 of 120 fill a quarter.
                if (t.returns.empty())
                    return bar(double(t.count) / double(std::max<size_t>(run.trades.size(), 1)), accent);
                const auto r = kit::Histogram::symmetric(t.returns, 0.01);
                std::vector<double> marks;
                // The average is placed within the histogram's range, so the range must have a
                // width. From -0.1 to 0.1, an average of 0.05 falls at 0.75.
                if (t.averageReturn && r.second > r.first)
                    marks.push_back(clamp01((*t.averageReturn - r.first) / (r.second - r.first)));
                const QColor loss = Palette::loss(pal);
                // The lower 12 of the 24 bins take the loss colour, so the colours change at the
                // middle of the range. The 12 in the lambda has to stay half of the bin count.
                return SparkGraphic::histogram(kit::Histogram::bins(t.returns, r, 24), std::nullopt, marks,
                                               [loss, accent](int i) { return i < 12 ? loss : accent; });
            } else {
                return nullptr;
            }
        },
        cell.figure);
}

// The spark of a fill line: where the median gap between the signal's price and the fill falls.
class GapDot : public QWidget {
public:
    GapDot(std::optional<double> gap, QWidget* parent = nullptr) : QWidget(parent), gap_(gap) {}
    std::optional<double> gap_;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double W = width(), H = height();
        p.setPen(QPen(Palette::quaternary(palette()), 2));
        p.drawLine(QPointF(0, H / 2), QPointF(W, H / 2));
        p.setPen(QPen(Palette::secondary(palette()), 1));
        p.drawLine(QPointF(W / 2, 1), QPointF(W / 2, H - 1));
        // Without a median gap the line and its centre tick still show, just with no dot.
        if (!gap_) return;
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::accent(palette()));
        p.drawEllipse(QPointF(LineCellView::gapDotX(*gap_, W), H / 2), 4, 4);
    }
};

}  // namespace

// ---- LineCellView ----

std::optional<std::pair<double, double>> LineCellView::shaded(const core::LineResults::Values& v,
                                                              const std::optional<kit::ResolvedThreshold>& threshold) {
    // The result is a stretch of the histogram's width from 0 to 1. With values from 10 to 50 and
    // a threshold of 20, t is 0.25: the side below shades 0 to 0.25, the other side 0.25 to 1. A
    // threshold outside the range is clamped, so the shade covers everything or has no width.
    // Without two distinct ends there is no scale, hence no shade.
    if (!threshold || !v.lo || !v.hi || !(*v.lo < *v.hi)) return std::nullopt;
    const double t = clamp01((threshold->second - *v.lo) / (*v.hi - *v.lo));
    return threshold->first == kit::Threshold::Side::below ? std::pair{0.0, t} : std::pair{t, 1.0};
}

// Uses the same 0 to 1 scale as shaded, so mark and shade line up: a median of 30 between 10 and
// 50 gives 0.5.
std::optional<double> LineCellView::medianMark(const core::LineResults::Values& v) {
    if (!v.lo || !v.hi || !(*v.lo < *v.hi) || !v.p50) return std::nullopt;
    return clamp01((*v.p50 - *v.lo) / (*v.hi - *v.lo));
}

// The centre stands for no gap, and 0.005 either way reaches the end. The 4 taken off is the dot's
// radius, which keeps the dot whole at the edge. At a width of 112, a gap of 0.0025 gives 56 + 52
// × 0.5 = 82, and anything from 0.005 up gives 108.
double LineCellView::gapDotX(double gap, double width) {
    const double g = std::clamp(gap / 0.005, -1.0, 1.0);
    return width / 2 + (width / 2 - 4) * g;
}

std::optional<std::vector<std::optional<double>>> LineCellView::series(const kit::LineCell& cell,
                                                                       const core::RunFolder& run) {
    if (!cell.series || cell.series->empty()) return std::nullopt;
    const size_t spans = run.lines ? run.lines->spans().size() : 0;
    // Value i belongs to span i, so a series of another length can't be placed on the run's days
    // and is treated as absent.
    if (cell.series->size() != spans) return std::nullopt;
    return cell.series;
}

// Has to agree with lineSpark on when there is a picture, because the constructor picks the short
// wording on this answer alone. A figure type added to one needs its case in the other. The fill
// gap counts here too, although the constructor draws it with GapDot and not through lineSpark.
bool LineCellView::hasSpark(const kit::LineCell& cell, const core::RunFolder& run) {
    return std::visit(
        [&](const auto& f) -> bool {
            using T = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<T, F::Members> || std::is_same_v<T, F::Share> ||
                          std::is_same_v<T, F::Crowded> || std::is_same_v<T, F::Positions> ||
                          std::is_same_v<T, F::FillGap>)
                return true;
            else if constexpr (std::is_same_v<T, F::Values>)
                return !f.values.bins.empty();
            else if constexpr (std::is_same_v<T, F::Signals>)
                return series(cell, run).has_value();
            else if constexpr (std::is_same_v<T, F::Exits>)
                return f.tally.count > 0;
            else
                return false;
        },
        cell.figure);
}

QString LineCellView::tooltip(const kit::LineCell& cell, const core::RunFolder& run,
                              const std::optional<kit::ResolvedThreshold>& threshold) {
    QString text = kit::LineFigureText::help(cell.figure);
    // The threshold is tested along with the figure type, so the sentence about shading appears
    // for value figures only.
    if (const auto* values = std::get_if<F::Values>(&cell.figure); threshold && values && values->values.lo) {
        text += QStringLiteral(" Shaded: the values ") +
                (threshold->first == kit::Threshold::Side::above ? QStringLiteral("over") : QStringLiteral("under")) +
                QStringLiteral(" ") + kit::valueText(threshold->second) +
                QStringLiteral(", where the script\u2019s comparison passes.");
    }
    // The dates are given only when the picture is drawn from a series, since a plain bar has no
    // days to run along.
    if (auto s = series(cell, run); s && run.lines) {
        const QLocale locale;
        const bool missing = std::any_of(s->begin(), s->end(), [](const auto& v) { return !v.has_value(); });
        text += QStringLiteral(" The picture runs from ") +
                kit::abbreviatedDate(run.lines->first, locale) + QStringLiteral(" to ") +
                kit::abbreviatedDate(run.lines->last, locale) +
                (missing ? QStringLiteral(", hatched where it had no value yet.") : QStringLiteral("."));
    }
    // Put in front, so that the reader learns the figure is out of date before reading what it
    // means.
    if (cell.changed) text = QStringLiteral("This line changed after the run. Run again to update it.\n") + text;
    return text;
}

// The run is read straight away, so it must not be null. The cell also keeps a share in it, since
// the chart and its link need the trades and the run after the constructor is done.
LineCellView::LineCellView(const kit::LineCell& cell, std::shared_ptr<const core::RunFolder> run,
                           std::optional<kit::ResolvedThreshold> threshold, ShowOnChart showOnChart, QWidget* parent)
    : QWidget(parent), cell_(cell), run_(run), showOnChart_(std::move(showOnChart)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (std::holds_alternative<F::LateTicker>(cell.figure)) {
        auto* mark = new QLabel(this);
        mark->setObjectName(QStringLiteral("lateTicker"));
        mark->setFixedSize(12, 12);
        mark->setPixmap(Symbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"), Palette::warning(palette()), 12,
                                        devicePixelRatioF()));
        row->addWidget(mark);
    }
    // Decided before the picture is made, and used again below to choose between the short and the
    // full wording.
    const bool sparked = hasSpark(cell, *run);
    if (sparked) {
        if (const auto* gap = std::get_if<F::FillGap>(&cell.figure))
            spark_ = new GapDot(gap->gap.median, this);
        else
            spark_ = lineSpark(cell, *run, threshold, palette());
    }
    if (spark_) {
        spark_->setParent(this);
        spark_->setFixedSize(112, 12);
        // The picture takes no mouse events, so a click on it reaches the button underneath.
        spark_->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (cell.changed) {  // dimmed: what the run knew of a line edited since
            auto* dim = new QGraphicsOpacityEffect(spark_);
            dim->setOpacity(0.4);
            spark_->setGraphicsEffect(dim);
        }
        const auto* values = std::get_if<F::Values>(&cell.figure);
        const auto* exits = std::get_if<F::Exits>(&cell.figure);
        // Exactly the two figures for which openChart has a chart. The other pictures go into the
        // row without a button.
        if ((values && !values->values.bins.empty()) || (exits && exits->tally.count >= 1)) {
            auto* button = new QToolButton(this);
            button->setAutoRaise(true);
            button->setFixedSize(112, 12);
            button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
            button->setAccessibleName(QStringLiteral("Chart"));
            button->setCursor(Qt::PointingHandCursor);
            // Made a child of the button and moved to its corner, the picture covers the button's
            // whole face, as both are 112 by 12.
            spark_->setParent(button);
            spark_->move(0, 0);
            connect(button, &QToolButton::clicked, this, &LineCellView::toggleChart);
            chartButton_ = button;
            row->addWidget(button);
        } else {
            row->addWidget(spark_);
        }
    }
    const QString words = sparked ? kit::LineFigureText::shortText(cell.figure)
                                  : kit::LineFigureText::text(cell.figure, cell.statement);
    label_ = new QLabel(this);
    label_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, cell.changed ? Palette::tertiary(palette()) : Palette::secondary(palette()));
    label_->setPalette(p);
    // A picture takes 120 of the width: its own 112 and the row's spacing of 8. That leaves 108
    // for the words, which end in an ellipsis if they are longer.
    label_->setText(label_->fontMetrics().elidedText(words, Qt::ElideRight, 228 - (spark_ ? 120 : 0)));
    // The label's own text may be cut short, so the whole wording is kept beside it for text() to
    // return.
    label_->setProperty("fullText", words);
    row->addWidget(label_);
    row->addStretch(1);
    setToolTip(tooltip(cell, *run, threshold));
    setAccessibleName(kit::LineFigureText::text(cell.figure, cell.statement));
}

QString LineCellView::text() const { return label_->property("fullText").toString(); }

// The popover is a window of its own with no parent, so Qt does not delete it along with the cell.
LineCellView::~LineCellView() { delete popover_; }

// A popover that was closed still exists, so a non-null pointer alone does not mean that a chart
// is showing.
bool LineCellView::showsChart() const { return popover_ && popover_->isVisible(); }

void LineCellView::toggleChart() {
    if (showsChart()) {
        popover_->hide();
        return;
    }
    openChart();
}

void LineCellView::openChart() {
    // The chart is built afresh at each opening, and the previous one goes here. This relies on
    // the frame not deleting itself when it closes, which is why WA_DeleteOnClose is turned off
    // below.
    delete popover_;
    auto* frame = new QFrame(nullptr, Qt::Popup);
    frame->setAttribute(Qt::WA_DeleteOnClose, false);
    frame->setFrameShape(QFrame::StyledPanel);
    frame->setAutoFillBackground(true);
    popover_ = frame;
    auto* column = new QVBoxLayout(frame);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    // The split covers all trades of the run, not just the exits of this line, so the line's own
    // share can be compared with the others.
    if (std::holds_alternative<F::Exits>(cell_.figure))
        column->addWidget(new ExitSplit(kit::ExitTally::all(run_->trades), frame));
    else if (const auto* values = std::get_if<F::Values>(&cell_.figure))
        column->addWidget(new ValuesChart(values->values, frame));
    // Only a binding with a name can be followed on the chart, because the callback finds the line
    // by that name.
    if (cell_.statement == core::LineResults::Statement::binding && cell_.name) {
        const std::string name = *cell_.name;
        auto* link = new QPushButton(QStringLiteral("Show on Chart"), frame);
        link->setFlat(true);
        link->setCursor(Qt::PointingHandCursor);
        link->setStyleSheet(QStringLiteral("QPushButton { border: none; text-align: left; padding: 0; color: %1; }")
                                .arg(Palette::accentInk(palette()).name()));
        link->setToolTip(QStringLiteral("See ") + QString::fromStdString(name) +
                         QStringLiteral(" day by day on a security, with its prices"));
        connect(link, &QPushButton::clicked, this, [this, name] {
            // The popover is hidden first, so it does not stay on top of whatever the callback
            // brings up.
            popover_->hide();
            if (showOnChart_) showOnChart_(run_, name);
        });
        column->addWidget(link, 0, Qt::AlignLeft);
    }
    frame->adjustSize();
    // Beside the spark, its trailing edge at the spark's leading edge, centred on it.
    const QWidget* anchor = chartButton_ ? static_cast<QWidget*>(chartButton_) : this;
    const QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() / 2));
    // Centred on the spark's height and 4 pixels to its left: with the spark's edge at 800 and a
    // frame 304 wide, the frame runs from 492 to 796.
    frame->move(at.x() - frame->width() - 4, at.y() - frame->height() / 2);
    frame->show();
}

// ---- ValuesChart ----

namespace {

QLabel* tinted(const QString& text, TextStyle style, QColor color, QWidget* parent, bool figures = false) {
    auto* label = new QLabel(text, parent);
    label->setFont(figures ? Fonts::figures(Fonts::style(style)) : Fonts::style(style));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

class ValuesBars : public QWidget {
public:
    ValuesBars(std::vector<int64_t> bins, QWidget* parent) : QWidget(parent), bins_(std::move(bins)) { setFixedSize(280, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        if (bins_.empty()) return;
        QPainter p(this);
        const double W = width(), H = height(), n = double(bins_.size());
        // The fullest bin takes the whole height and the others are scaled to it. The lower bound
        // of 1 avoids dividing by zero when all bins are empty.
        const double m = double(std::max<int64_t>(*std::max_element(bins_.begin(), bins_.end()), 1));
        const QColor fill = Palette::withAlpha(Palette::accent(palette()), 0.8);
        for (size_t i = 0; i < bins_.size(); ++i) {
            if (bins_[i] <= 0) continue;
            const double h = H * double(bins_[i]) / m;
            // Each bin has an equal slot, less one pixel as a gap: 20 bins on 280 pixels give
            // slots of 14 and bars of 13. With many bins a bar still keeps a width of 1.
            p.fillRect(QRectF(double(i) * W / n + 0.5, H - h, std::max(W / n - 1, 1.0), h), fill);
        }
    }

private:
    std::vector<int64_t> bins_;
};

class SplitBar : public QWidget {
public:
    SplitBar(std::vector<int64_t> counts, QWidget* parent) : QWidget(parent), counts_(std::move(counts)) { setFixedSize(280, 10); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The segments are plain rectangles, so the clip is what rounds the outer corners of the
        // bar.
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 2, 2);
        p.setClipPath(clip);
        int64_t total = 0;
        for (int64_t c : counts_) total += c;
        const double N = double(std::max<int64_t>(total, 1)), W = width();
        double x = 0;
        for (size_t i = 0; i < counts_.size(); ++i) {
            // One pixel of each segment's share is the gap after it: counts of 30 and 10 on 280
            // pixels give 209 and 69, the second starting at 210. A count too small to see, or
            // zero, still gets one pixel.
            const double w = std::max(W * double(counts_[i]) / N - 1, 1.0);
            p.fillRect(QRectF(x, 0, w, height()), ExitSplit::color(int(i), palette()));
            x += w + 1;
        }
    }

private:
    std::vector<int64_t> counts_;
};

}  // namespace

ValuesChart::ValuesChart(const core::LineResults::Values& values, QWidget* parent) : QWidget(parent) {
    setFixedWidth(280);
    const QColor secondary = Palette::secondary(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* count = tinted(QLocale().toString(qlonglong(values.known)) +
                             QStringLiteral(" values, each a security on a day it was in the universe"),
                         TextStyle::caption, secondary, this);
    count->setWordWrap(true);
    column->addWidget(count);
    column->addWidget(new ValuesBars(values.bins, this));
    auto* ends = new QHBoxLayout;
    ends->addWidget(tinted(kit::valueText(values.lo), TextStyle::caption2, secondary, this, true));
    ends->addStretch(1);
    ends->addWidget(tinted(kit::valueText(values.hi), TextStyle::caption2, secondary, this, true));
    column->addLayout(ends);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    const std::pair<const char*, std::optional<double>> rows[] = {
        {"10th percentile", values.p10}, {"Median", values.p50}, {"90th percentile", values.p90}};
    int r = 0;
    for (const auto& [label, value] : rows) {
        grid->addWidget(tinted(QString::fromUtf8(label), TextStyle::callout, secondary, this), r, 0);
        grid->addWidget(tinted(kit::valueText(value), TextStyle::callout, Palette::primary(palette()), this, true), r, 1);
        ++r;
    }
    // The empty third column takes the spare width, which keeps the labels and their values
    // together on the left.
    grid->setColumnStretch(2, 1);
    column->addLayout(grid);
}

// ---- ExitSplit ----

QColor ExitSplit::color(int index, const QPalette& palette) {
    // Fixed colours for the indexes after the first, which follows the accent colour of the
    // palette.
    static const QColor named[] = {QColor(255, 149, 0), QColor(175, 82, 222), QColor(0, 122, 255),
                                   QColor(255, 45, 85), QColor(142, 142, 147)};
    // The colours repeat after six: index 1 takes named[0], index 5 named[4], and index 6 the
    // accent again. A negative index would reach outside the array.
    const int i = index % 6;
    return i == 0 ? Palette::accent(palette) : named[i - 1];
}

ExitSplit::ExitSplit(std::vector<kit::ExitTally> tallies, QWidget* parent) : QWidget(parent), tallies_(std::move(tallies)) {
    setFixedWidth(280);
    const QColor secondary = Palette::secondary(palette());
    int64_t total = 0;
    std::vector<int64_t> counts;
    for (const auto& t : tallies_) {
        total += t.count;
        counts.push_back(t.count);
    }
    const int64_t N = std::max<int64_t>(total, 1);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(tinted(QStringLiteral("What closed the ") + QLocale().toString(qlonglong(N)) +
                                 QStringLiteral(" trades"),
                             TextStyle::caption, secondary, this));
    // The bar and the rows below use the same order of tallies. Both take their colour from the
    // index, so a row's dot matches its segment.
    column->addWidget(new SplitBar(counts, this));
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(2);
    for (size_t i = 0; i < tallies_.size(); ++i) {
        const auto& t = tallies_[i];
        QStringList reasons;
        for (auto reason : t.reasons) reasons << kit::reasonName(reason);
        auto* name = new QHBoxLayout;
        name->setSpacing(4);
        auto* dot = new QLabel(this);
        dot->setFixedSize(7, 7);
        dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(color(int(i), palette()).name()));
        name->addWidget(dot);
        name->addWidget(tinted(reasons.join(QStringLiteral(", ")), TextStyle::callout, Palette::primary(palette()), this));
        grid->addLayout(name, int(i), 0);
        // The share is taken of all tallied trades, so 30 of 120 shows as 25 percent.
        auto* share = tinted(QString::fromStdString(kit::Format::percent(double(t.count) / double(N), 0)),
                             TextStyle::callout, Palette::primary(palette()), this, true);
        share->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(share, int(i), 1);
        grid->addWidget(tinted(QStringLiteral("avg ") + QString::fromStdString(kit::Format::signedPercent(t.averageReturn, 1)),
                               TextStyle::callout, secondary, this, true),
                        int(i), 2);
    }
    grid->setColumnStretch(3, 1);
    column->addLayout(grid);
}

// ---- ParamSliderCell ----

namespace {
QString paramText(double v) { return QString::fromStdString(kit::Format::paramValue(v)); }
QLabel* smallLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(Fonts::figures(Fonts::style(TextStyle::caption2)));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, Palette::secondary(label->palette()));
    label->setPalette(p);
    return label;
}
}  // namespace

// Shows a parameter's value with a slider over its range. Moves of the handle change only the
// shown value; commit runs once, on release, and only if the value differs from the saved one.
ParamSliderCell::ParamSliderCell(const kit::ParamSheet::Row& row, std::function<void(double)> commit, QWidget* parent)
    : QWidget(parent), row_(row), commit_(std::move(commit)) {
    const auto& info = row_.info;
    // A slider position for each grid step (capped). A range that is empty or inverted, or a
    // param without a positive step, has nothing to slide along: its value shows alone.
    const bool slides = std::isfinite(info.lo) && std::isfinite(info.hi) && std::isfinite(info.step) &&
                        info.hi > info.lo && info.step > 0;
    if (slides) {
        // The small addition makes up for rounding in the division: 0.3 / 0.1 comes out just under
        // 3, and without it floor would lose the last step.
        const double steps = std::floor((info.hi - info.lo) / info.step + 1e-9);
        positions_ = int(std::clamp(steps, 1.0, 10000.0));
    } else {
        positions_ = 0;
    }
    auto* line = new QHBoxLayout(this);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QLabel* lo = smallLabel(paramText(info.lo), this);
    line->addWidget(lo);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, positions_);
    slider_->setAccessibleName(QString::fromStdString(info.name));
    slider_->setValue(positionOf(row_.value));
    slider_->setAttribute(Qt::WA_MacMiniSize);
    line->addWidget(slider_, 1);
    QLabel* hi = smallLabel(paramText(info.hi), this);
    line->addWidget(hi);
    if (!slides) {
        // The slider is hidden and not left out, since slider_ is used further down and in the
        // handlers whether or not the parameter can slide.
        for (QWidget* w : std::initializer_list<QWidget*>{lo, slider_, hi}) w->hide();
        line->addStretch(1);
    }
    value_ = new QLabel(this);
    QFont font = Fonts::figures(Fonts::style(TextStyle::callout));
    font.setWeight(QFont::DemiBold);
    value_->setFont(font);
    value_->setMinimumWidth(28);
    value_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(value_);
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        // Changes made by code pass through here too. Only those made with the handle held down
        // count as a drag.
        if (!slider_->isSliderDown()) return;
        // The value is put through the parameter's rules during the drag, so the number on show is
        // the one that release will commit.
        dragging_ = kit::ParamRules::coerced(row_.info, valueAt(position));
        showValue();
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        // The handle was pressed and let go without moving to another position, so there is
        // nothing to save.
        if (!dragging_) return;
        const double value = *dragging_;
        // Cleared before the commit, so that shownValue goes back to the row's value whatever the
        // commit does.
        dragging_.reset();
        // The commit can lead to a refresh that replaces this very cell. The list deletes it
        // later, so the lines below still run on a live object.
        if (value != row_.value && commit_) commit_(value);
        // Until the saved value comes back, the slider shows the value the next run uses.
        const QSignalBlocker quiet(slider_);
        slider_->setValue(positionOf(row_.value));
        showValue();
    });
    setToolTip(QString::fromStdString(info.name) + QStringLiteral(": ") + paramText(info.lo) + QStringLiteral("\u2026") +
               paramText(info.hi) + QStringLiteral(" step ") + paramText(info.step) + QStringLiteral(", default ") +
               paramText(info.defaultValue));
    showValue();
}

// Counts whole steps up from the low end while the steps fit in the range: from 0 to 10 by 3 the
// positions give 0, 3, 6 and 9. A step wider than the range leaves one position, and the range is
// then divided evenly: from 0 to 1 by 5 the two ends are 0 and 1.
double ParamSliderCell::valueAt(int position) const {
    const auto& info = row_.info;
    if (positions_ <= 0) return info.lo;
    if (info.step > 0 && double(positions_) * info.step <= info.hi - info.lo + 1e-9 * std::max(1.0, info.hi - info.lo))
        return info.lo + position * info.step;
    return info.lo + (info.hi - info.lo) * position / positions_;
}

// The inverse of valueAt, so its choice between step and even division has to stay the same as
// there. A value off the grid goes to the nearest position: from 0 by 0.5, a value of 1.3 gives
// 2.6 and so position 3. Values outside the range stop at the ends.
int ParamSliderCell::positionOf(double value) const {
    const auto& info = row_.info;
    if (positions_ <= 0) return 0;
    const double per = (info.step > 0 && double(positions_) * info.step <= info.hi - info.lo + 1e-9 * std::max(1.0, info.hi - info.lo))
                           ? info.step
                           : (info.hi - info.lo) / positions_;
    return int(std::clamp(std::lround((value - info.lo) / per), 0L, long(positions_)));
}

QString ParamSliderCell::shownValue() const { return paramText(dragging_ ? *dragging_ : row_.value); }

void ParamSliderCell::showValue() {
    value_->setText(shownValue());
    QPalette p = value_->palette();
    // The plain colour means the saved default. A drag shows in the accent colour even while it
    // passes over the default.
    const bool plain = !dragging_ && row_.value == row_.info.defaultValue;
    p.setColor(QPalette::WindowText, plain ? Palette::primary(palette()) : Palette::accentInk(palette()));
    value_->setPalette(p);
}

// ---- LineResultsView ----

LineResultsView::LineResultsView(kit::ScriptEditor& editor, const kit::ProjectContents& contents, QWidget* parent)
    : QWidget(parent), column_(editor) {
    setFixedWidth(columnWidth);
    setFont(Fonts::style(TextStyle::callout));
    setAccessibleName(QStringLiteral("What each line did"));
    // Only these three members lead to new rows here; other changes of the editor are ignored.
    connect(&editor, &kit::ScriptEditor::changed, this, [this](const QString& member) {
        if (member == QLatin1String("text") || member == QLatin1String("check") ||
            member == QLatin1String("visibleLines"))
            refresh();
    });
    // Queued, so the refresh waits for the event loop and does not run in the middle of the
    // contents' own change signal.
    connect(&contents, &kit::ProjectContents::changed, this, [this](const QString& member) {
        if (member == QLatin1String("file")) refresh();
    }, Qt::QueuedConnection);
    refresh();
}

void LineResultsView::setRun(std::shared_ptr<const core::RunFolder> run) {
    column_.setRun(std::move(run));
    // Every widget is dropped, because refresh compares rows and not runs. A figure that is equal
    // in both runs would otherwise keep a cell whose chart and link still use the old run.
    for (auto& [line, shown] : shown_) {
        shown.widget->hide();
        shown.widget->deleteLater();
    }
    shown_.clear();
    refresh();
}

// Matches the new rows with the shown widgets by line number. An unchanged row keeps its widget
// and with it an open chart or a drag in progress; the others get a new one. Whatever is left in
// the old map at the end belongs to rows that are gone or replaced.
void LineResultsView::refresh() {
    const auto rows = column_.rows();
    std::map<int64_t, Shown> next;
    for (const auto& row : rows) {
        const int64_t number = row.line.number;
        QWidget* widget = nullptr;
        if (auto old = shown_.find(number); old != shown_.end() && old->second.row.param == row.param &&
                                            old->second.row.cell == row.cell &&
                                            old->second.row.threshold == row.threshold) {
            widget = old->second.widget;
            // Marks the widget as taken over, so the clean-up below passes it by.
            old->second.widget = nullptr;
        } else if (row.param) {
            const std::string name = row.param->info.name;
            // The name is copied into the lambda, since the row it comes from is gone by the time
            // the slider is released.
            widget = new ParamSliderCell(*row.param, [this, name](double v) { column_.save(name, v); }, this);
        } else {
            // A row without a parameter must have a cell, which is read here without a test.
            widget = new LineCellView(*row.cell, column_.run(), row.threshold,
                                      [this](std::shared_ptr<const core::RunFolder> run, const std::string& line) {
                                          // The callback is looked up at the click, so it can be
                                          // set or changed after the rows are made.
                                          if (showOnChart) showOnChart(std::move(run), line);
                                      },
                                      this);
        }
        // Done for reused widgets as well, since scrolling or editing moves a line without
        // changing its figure. Positions are rounded to whole pixels, 37.6 to 38, and a row keeps
        // a height of at least 1.
        widget->setGeometry(10, int(std::lround(row.line.top)), columnWidth - 20,
                            std::max(1, int(std::lround(row.line.height))));
        widget->show();
        next[number] = {row, widget};
    }
    // Removed later: a row may be going away from inside its own signal (a slider's release).
    for (auto& [line, shown] : shown_)
        if (shown.widget) {
            // Hidden at once, because a widget waiting for deleteLater would otherwise stay
            // visible over its replacement until the event loop runs.
            shown.widget->hide();
            shown.widget->deleteLater();
        }
    shown_ = std::move(next);
}

// Null for a line that has no row at present. The pointer holds only until a refresh replaces that
// row or a new run is set.
QWidget* LineResultsView::rowWidget(int64_t line) const {
    auto it = shown_.find(line);
    return it == shown_.end() ? nullptr : it->second.widget;
}

void LineResultsView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QColor base = palette().color(QPalette::Base);
    p.fillRect(rect(), base);
    // The tint is nearly transparent, so it needs the opaque base below it.
    p.fillRect(rect(), Palette::withAlpha(Palette::primary(palette()), 0.035));
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, 0, 0, height());
}

}  // namespace qm::app
