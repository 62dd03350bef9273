/*
 * Draws a grid of fitness values as coloured cells, in a full form that stretches with the page
 * and a compact one of fixed size. Size hints, painting, tooltips and accessible parts all derive
 * from the same small geometry functions, with cellRect() at the centre, so what is pointed at is
 * what was drawn. Painting prepares texts, widths and colours on first need and keeps them for
 * later paints, then visits only the rows in the exposed area. The grid is taken over at
 * construction and not changed afterwards, which is what lets those values be kept.
 */
#include "app/Search/StabilityHeatmap.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Search/SearchStyle.h"
#include "kit/Search/StabilityText.h"

namespace qm::app {

namespace {

// Full form: label column, header row, gap, cell height and footer, in logical pixels.
constexpr double kHeatLabel = 52, kHeatHeader = 16, kHeatGap = 2, kHeatCell = 30, kHeatFooter = 18;
// The compact cell's 16 is the step from one column to the next; the gap comes off it, so a cell
// is drawn 14 wide.
constexpr double kCompactLabel = 22, kCompactCell = 16;

QString heatText(const std::string& s) { return QString::fromStdString(s); }

// Draws `text` into `box`, shrinking the font down to `minScale` of its size before eliding.
void heatDrawFitted(QPainter& p, const QRectF& box, const QString& text, QFont font, int align, double minScale) {
    // Tries the font in steps of a tenth and keeps the first size that fits. With a least scale of
    // 0.6, a 10 point font is tried at 10, 9, 8, 7 and 6 points; with 1.0 there is one try and no
    // shrinking.
    const double full = font.pointSizeF();
    // The tiny tolerance keeps the last step: repeated subtraction of 0.1 can land just under the
    // least scale, which would otherwise be skipped.
    for (double scale = 1.0; scale >= minScale - 1e-9; scale -= 0.1) {
        font.setPointSizeF(full * scale);
        if (QFontMetricsF(font).horizontalAdvance(text) <= box.width()) break;
    }
    p.setFont(font);
    // Text that fits comes back from elidedText() unchanged; text too wide even at the last size
    // loses its middle, keeping both ends.
    p.drawText(box, align, QFontMetricsF(font).elidedText(text, Qt::ElideMiddle, box.width()));
}

}  // namespace

StabilityHeatmap::StabilityHeatmap(kit::StabilityGrid grid, const core::SearchFolder& folder, bool compact, QWidget* parent)
    : QWidget(parent), grid_(std::move(grid)), fitness_(folder.spec.fitness), compact_(compact) {
    // The labels must be set before the size is asked for, since the compact size depends on how
    // wide the across axis's name is.
    xLabel_ = folder.label(grid_.x);
    if (grid_.y) yLabel_ = folder.label(*grid_.y);
    title_ = heatText(kit::StabilityText::title(grid_, folder));
    setAccessibleName(title_);
    setMouseTracking(true);
    setSizePolicy(compact ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The height follows from the number of rows and not from the width, so it can be fixed once;
    // only the full form stretches, and only sideways.
    setFixedHeight(sizeHint().height());
    if (compact) setFixedWidth(sizeHint().width());
}

// Compact rows share about 170 in height, kept between 5 and 13: 10 rows give 15, cut to 13; 17
// rows give 8; 40 rows give 2.25, raised to 5. Counting at least one row avoids a division by
// zero.
double StabilityHeatmap::cellHeight() const {
    if (!compact_) return kHeatCell;
    const double rows = double(std::max<size_t>(1, grid_.yValues.size()));
    return std::max(std::min(170.0 / rows - 2, 13.0), 5.0);
}

double StabilityHeatmap::labelWidth() const { return compact_ ? kCompactLabel : kHeatLabel; }

// Room above the cells: 18 for the down axis's name if there is one, and 18 more for the column
// values in the full form, so 36 at most and 0 for a compact map with one axis.
double StabilityHeatmap::gridTop() const {
    const double axisTitle = grid_.y ? 16 + kHeatGap : 0;
    return axisTitle + (compact_ ? 0 : kHeatHeader + kHeatGap);
}

// The compact width comes from the column count, the full one from the widget's present width: at
// 480 it is 480 − 52 − 2 = 426.
double StabilityHeatmap::gridWidth() const {
    const double columns = double(std::max<size_t>(1, grid_.xValues.size()));
    if (compact_) return columns * kCompactCell;
    return std::max(1.0, width() - labelWidth() - kHeatGap);
}

// A full map with two axes and 4 rows asks for 36 + 4 × 32 + 18 + 4 = 186 in height and prefers a
// width of 480. A compact one with 5 columns asks for 5 × 18 + 24 = 114 in width, a little more
// than its cells take.
QSize StabilityHeatmap::sizeHint() const {
    const double rows = double(grid_.yValues.size());
    double h = gridTop() + rows * (cellHeight() + kHeatGap) + kHeatFooter + 4;
    double w = compact_ ? double(grid_.xValues.size()) * 18 + 22 + 2 : 480;
    // A long name gets a line of its own, so the map grows by one footer and, if needed, to the
    // name's right edge.
    if (compact_ && nameBelowValues()) {
        h += kHeatFooter;
        w = std::max(w, axisNameBox().right() + 1);
    }
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

// Used both to measure the axis name and to draw it; the two must agree, or the name could be cut
// in the box made for it.
QFont StabilityHeatmap::axisNameFont() const {
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPointSizeF(Fonts::style(compact_ ? TextStyle::caption2 : TextStyle::caption).pointSizeF());
    return mono;
}

double StabilityHeatmap::footerTop() const {
    return gridTop() + double(grid_.yValues.size()) * (cellHeight() + kHeatGap) + (compact_ ? 2 : 0);
}

// Starts where the cells start, 22 + 2 = 24, and ends with the last column's step: 5 columns give
// a strip 80 wide.
QRectF StabilityHeatmap::compactFooter() const {
    const double left = 24, right = labelWidth() + kHeatGap + double(grid_.xValues.size()) * kCompactCell;
    return QRectF(left, footerTop(), std::max(1.0, right - left), kHeatFooter);
}

bool StabilityHeatmap::nameBelowValues() const {
    if (!compact_) return false;
    // With 5 columns the strip is 80 wide, so a name wider than 40 moves below the values; with 10
    // columns the limit is 120.
    const double name = QFontMetricsF(axisNameFont()).horizontalAdvance(heatText(xLabel_));
    // Between the values: 20 points kept clear at each end for the first and last value.
    return name > compactFooter().width() - 40;
}

QRectF StabilityHeatmap::axisNameBox() const {
    if (!compact_) return QRectF(labelWidth() + kHeatGap, footerTop(), gridWidth(), kHeatFooter);
    const QRectF footer = compactFooter();
    // The same 20 at each end that nameBelowValues() subtracts, so a name judged to fit does fit.
    if (!nameBelowValues()) return footer.adjusted(20, 0, -20, 0);
    // Rounded up with 2 to spare, so that drawing does not elide the name. The box may be wider
    // than the cells, and sizeHint() makes room for it.
    const double name = std::ceil(QFontMetricsF(axisNameFont()).horizontalAdvance(heatText(xLabel_))) + 2;
    return QRectF(footer.left(), footer.bottom(), std::max(footer.width(), name), kHeatFooter);
}

// The one place that says where a cell lies. In the full form 10 columns in 426 give a step of
// 42.6 and a cell of 40.6, and column 3 starts at 54 + 127.8 = 181.8. The width does not go below
// 1, so a very narrow widget still gets valid rectangles.
QRectF StabilityHeatmap::cellRect(size_t row, size_t column) const {
    const double columns = double(std::max<size_t>(1, grid_.xValues.size()));
    const double step = gridWidth() / columns;
    const double w = compact_ ? std::min(kCompactCell, step) - kHeatGap : step - kHeatGap;
    const double left = labelWidth() + kHeatGap + double(column) * step;
    const double top = gridTop() + double(row) * (cellHeight() + kHeatGap);
    return QRectF(left, top, std::max(1.0, w), cellHeight());
}

// Asks the drawn rectangles themselves, so a point in the gap between two cells, in a label or in
// the footer gives no cell.
std::optional<kit::StabilityGrid::Cell> StabilityHeatmap::cellAt(QPointF point) const {
    for (size_t r = 0; r < grid_.yValues.size(); ++r)
        for (size_t c = 0; c < grid_.xValues.size(); ++c)
            if (cellRect(r, c).contains(point)) return kit::StabilityGrid::Cell{r, c};
    return std::nullopt;
}

QString StabilityHeatmap::cellHelp(size_t row, size_t column) const {
    return heatText(kit::StabilityText::cellHelp(grid_, xLabel_, yLabel_, fitness_, row, column));
}

// Gives assistive technology one part per cell, row by row, with the tooltip's text on one line.
// The rectangles are copies, so they have to be made again whenever the cells move.
void StabilityHeatmap::describe() {
    std::vector<AccessibleParts::Part> parts;
    for (size_t r = 0; r < grid_.yValues.size(); ++r)
        for (size_t c = 0; c < grid_.xValues.size(); ++c)
            parts.push_back({cellRect(r, c).toAlignedRect(), cellHelp(r, c).replace(QLatin1Char('\n'), QStringLiteral(", ")), {},
                             AccessibleElement::Role::group});
    parts_.set(parts);
}

bool StabilityHeatmap::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (auto cell = cellAt(help->pos()))
            QToolTip::showText(help->globalPos(), cellHelp(cell->row, cell->column), this);
        else
            QToolTip::hideText();
        // Handled here in both cases: between cells the tooltip is hidden and the base class is
        // not asked.
        return true;
    }
    // In the full form the cells' places depend on the width, so the accessible parts are replaced
    // on each resize.
    if (e->type() == QEvent::Resize) describe();
    return QWidget::event(e);
}

void StabilityHeatmap::paintEvent(QPaintEvent* event) {
    // Only the rows the exposed area reaches are drawn: a scrolled map paints the strip that came
    // into view, and nothing is kept between paints.
    QPainter p(this);
    paintMap(p, event->rect());
}

// Goes in layers: axis name and column values, then the kept texts and colours, then each exposed
// row with fill, text and outline per cell, and last the footer.
void StabilityHeatmap::paintMap(QPainter& p, const QRect& exposed) {
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const bool dark = Palette::isDark(pal);
    const double scale = kit::StabilityText::colourScale(grid_);
    const QColor secondary = Palette::secondary(pal);
    // Never below the least legible size: a value that doesn't fit at it is left out.
    QFont caption2 = Fonts::legible(Fonts::figures(Fonts::style(TextStyle::caption2)));
    const QFont mono = axisNameFont();

    if (grid_.y) {
        p.setPen(secondary);
        // The down axis's name runs across the whole width above the grid and is elided rather
        // than shrunk.
        heatDrawFitted(p, QRectF(0, 0, width(), 16), heatText(yLabel_), mono, Qt::AlignLeft | Qt::AlignVCenter, 1.0);
    }
    if (!compact_) {
        p.setPen(secondary);
        const double top = gridTop() - kHeatHeader - kHeatGap;
        for (size_t c = 0; c < grid_.xValues.size(); ++c) {
            // Only the left edge and width are used, so row 0 serves even for a grid without rows.
            const QRectF cell = cellRect(0, c);
            heatDrawFitted(p, QRectF(cell.left(), top, cell.width(), kHeatHeader), heatText(kit::Format::paramValue(grid_.xValues[c])),
                       caption2, Qt::AlignCenter, 0.6);
        }
    }

    // A compact cell 13 high gets corners of 3, one 5 high about 1.7, so that small cells keep
    // straight sides.
    const double radius = compact_ ? std::min(cellHeight() / 3, 3.0) : 4.0;
    // One size for every value: the largest, down to the least legible size, at which the widest
    // value fits its cell; a value that fits at none is left out rather than cut. Widths are measured
    // once at the full size and scale with it.
    QFont valueFont = caption2;
    QFont bestFont = caption2;
    double scaleText = 1.0;
    // The least scale keeps values at the least legible size.
    const double least = std::min(1.0, Fonts::minimumPoints / std::max(caption2.pointSizeF(), 1.0));
    if (!compact_ && !grid_.xValues.empty()) {
        // Measured in bold because the best cell is drawn bold: a width that holds for bold is
        // used for the regular cells as well.
        QFont bold = caption2;
        bold.setBold(true);
        const QFontMetricsF metrics(bold);
        // No value is shorter than "0.00" at half size: narrower cells show none, and need no texts.
        const bool roomForText = cellRect(0, 0).width() - 4 >= metrics.horizontalAdvance("0.00") * least;
        // The texts are made once, the first time the cells are wide enough, and kept from then on
        // even if the widget becomes narrow again.
        if (roomForText && values_.empty()) {
            values_.resize(grid_.yValues.size());
            for (size_t r = 0; r < grid_.yValues.size(); ++r)
                for (size_t c = 0; c < grid_.xValues.size(); ++c) {
                    const auto& v = grid_.cells[r][c];
                    // A cell without a value keeps an empty text, so that rows and columns stay
                    // aligned with the grid.
                    values_[r].push_back(v ? heatText(kit::SearchStyle::fitness(v, fitness_)) : QString());
                }
        }
        if (!values_.empty() && widths_.empty()) {
            widths_.resize(values_.size());
            for (size_t r = 0; r < values_.size(); ++r)
                for (const auto& text : values_[r]) {
                    widths_[r].push_back(metrics.horizontalAdvance(text));
                    widest_ = std::max(widest_, widths_[r].back());
                }
        }
        const double room = cellRect(0, 0).width() - 4;
        // If the widest text is 45 and a cell has room for 36.6, all values shrink to about 0.81.
        // If that would fall below the least factor, the factor is used instead, and the test at
        // each cell leaves out the texts that are still too wide.
        scaleText = widest_ <= room ? 1.0 : std::max(least, room / std::max(widest_, 1.0));
        valueFont.setPointSizeF(caption2.pointSizeF() * scaleText);
        bestFont = valueFont;
        bestFont.setBold(true);
    }
    // The fills depend on the grid and on light or dark, so they are made again only when that
    // state differs from the one they were made for.
    if (fillsDark_ != int(dark)) {
        // The scale in 1,024 steps from −1 to 1: finer than 8-bit colour can show, and far fewer
        // colour conversions than cells.
        constexpr int steps = 512;
        // 2 × 512 + 1 = 1,025 entries, with the middle one for zero; an entry is computed when a
        // cell first needs it.
        std::vector<std::optional<std::pair<QColor, QColor>>> table(2 * steps + 1);
        fills_.assign(grid_.yValues.size(), std::vector<std::pair<QColor, QColor>>(grid_.xValues.size()));
        for (size_t r = 0; r < grid_.yValues.size(); ++r)
            for (size_t c = 0; c < grid_.xValues.size(); ++c)
                if (const auto& v = grid_.cells[r][c]) {
                    // A value of 0.3 on a scale of 1.2 gives 0.25, entry (0.25 + 1) × 512 = 640,
                    // which turns back into (640 − 512) / 512 = 0.25. Values beyond the scale take
                    // the colour at its end.
                    const double t = std::clamp(*v / scale, -1.0, 1.0);
                    const auto i = size_t(std::lround((t + 1) * steps));
                    // Made signed before subtracting: for entries in the negative half an unsigned
                    // difference would wrap to a huge number.
                    if (!table[i]) table[i] = Palette::diverging(double(long(i) - steps) / steps, dark);
                    fills_[r][c] = *table[i];
                }
        fillsDark_ = int(dark);
    }
    QFont rowFont = Fonts::figures(compact_ ? Fonts::style(TextStyle::caption2) : Fonts::style(TextStyle::caption));
    if (!compact_) rowFont.setWeight(QFont::Medium);
    const QColor blank = Palette::withAlpha(secondary, 0.08);
    // Slightly wider than the exposed area, so that a row whose smoothed edge only touches it is
    // painted too.
    const QRectF dirty = QRectF(exposed).adjusted(-2, -2, 2, 2);
    for (size_t r = 0; r < grid_.yValues.size(); ++r) {
        const QRectF first = cellRect(r, 0);
        // Only the vertical position is tested; a row that is reached is painted across its whole
        // width.
        if (first.bottom() < dirty.top() || first.top() > dirty.bottom()) continue;
        // Compact rows can be as low as 5, too little for a label each, so only the first and the
        // last are named. With one axis there is nothing to name.
        const bool showLabel = grid_.y && (!compact_ || r == 0 || r + 1 == grid_.yValues.size());
        if (showLabel) {
            p.setPen(secondary);
            const QRectF box(0, first.top(), labelWidth() - (compact_ ? 2 : 0), first.height());
            heatDrawFitted(p, box, heatText(kit::Format::paramValue(grid_.yValues[r])), rowFont,
                       (compact_ ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, 0.6);
        }
        for (size_t c = 0; c < grid_.xValues.size(); ++c) {
            const QRectF box = cellRect(r, c);
            const auto& value = grid_.cells[r][c];
            const bool isBest = grid_.best && grid_.best->row == r && grid_.best->column == c;
            p.setPen(Qt::NoPen);
            // Cells too small for their corners to show are plain rectangles, far quicker to fill.
            const bool square = box.width() < 12 && !compact_;
            // A cell without a value has only a default entry in fills_, so it takes the faint
            // blank colour and skips the ink below.
            const QColor& fillColour = value ? fills_[r][c].first : blank;
            if (square) {
                // Snapped to whole pixels and filled without smoothing: the quickest fill there is,
                // and crisp edges with even gaps.
                const QRect pixels(QPoint(int(std::lround(box.left())), int(std::lround(box.top()))),
                                   QPoint(int(std::lround(box.right())) - 1, int(std::lround(box.bottom())) - 1));
                // Smoothing is switched back on right after the fill, because the outline of the
                // best cell and the other shapes need it.
                p.setRenderHint(QPainter::Antialiasing, false);
                p.fillRect(pixels, fillColour);
                p.setRenderHint(QPainter::Antialiasing, true);
            } else {
                p.setBrush(fillColour);
                p.drawRoundedRect(box, radius, radius);
            }
            if (value) {
                const QColor& ink = fills_[r][c].second;
                // widths_ holds full-size widths, so they are scaled before comparing. The 4 is
                // the margin of 2 on each side that the text is drawn within.
                if (!compact_ && !values_.empty() && widths_[r][c] * scaleText <= box.width() - 4) {
                    const QString& text = values_[r][c];
                    p.setFont(isBest ? bestFont : valueFont);
                    p.setPen(ink);
                    p.drawText(box.adjusted(2, 0, -2, 0), Qt::AlignCenter, text);
                }
            }
            if (grid_.best) {
                // Counts steps along rows and columns: with the best at row 2, column 3, the cell
                // at 1, 3 is one step away and the diagonal one at 1, 4 is two, so it gets no
                // outline. The indices are made signed so that the difference can go below zero.
                const auto d = std::abs(long(r) - long(grid_.best->row)) + std::abs(long(c) - long(grid_.best->column));
                const double width = compact_ ? 1.5 : 2.5;
                // The full map outlines the best cell alone; the compact one also marks its direct
                // neighbours, at half strength.
                if (isBest || (compact_ && d == 1)) {
                    QColor outline = Palette::primary(pal);
                    if (!isBest) outline = Palette::withAlpha(outline, 0.5);
                    p.setPen(QPen(outline, width));
                    p.setBrush(Qt::NoBrush);
                    // Drawn half a pen inside the cell, so the line stays off the gap and the
                    // neighbouring cells. The corner shrinks by the same amount to stay parallel:
                    // 4 − 1.25 = 2.75.
                    const double in = width / 2;
                    p.drawRoundedRect(box.adjusted(in, in, -in, -in), std::max(0.0, radius - in), std::max(0.0, radius - in));
                }
            }
        }
    }

    // The footer: the across axis's name, and in the compact form its first and last values.
    p.setPen(secondary);
    if (compact_ && !grid_.xValues.empty()) {
        const QRectF footer = compactFooter();
        p.setFont(caption2);
        p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter, heatText(kit::Format::paramValue(grid_.xValues.front())));
        // A single value is written once, at the left, instead of at both ends.
        if (grid_.xValues.size() >= 2)
            p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, heatText(kit::Format::paramValue(grid_.xValues.back())));
    }
    // Not shrunk, only elided if too wide; a compact name that was moved below has a box made to
    // its own width.
    heatDrawFitted(p, axisNameBox(), heatText(xLabel_), mono, Qt::AlignCenter, 1.0);
}

}  // namespace qm::app
