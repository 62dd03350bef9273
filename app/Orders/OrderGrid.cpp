/*
 * Draws a list of orders as one custom-painted table, with selection, copying and tooltips of its
 * own. The constructor turns the orders into cells of styled lines; measure() derives fonts and
 * natural column widths from them, and arrange() wraps the reasons and places the rows for a given
 * width. Painting, hit testing, tooltips and the accessible rows all read that one cached
 * arrangement, so they agree on where a row is. A change of font has to start again at measure(),
 * a change of width at layOut(), while a change of colours needs only a repaint. Row numbers index
 * the orders, the cells and the selection alike, so the three must stay the same length and order.
 */
#include "app/Orders/OrderGrid.h"

#include "app/Design/EditCommands.h"

#include "app/Design/ChoiceButtons.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>
#include <QHelpEvent>
#include <algorithm>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Results/OrderWords.h"

namespace qm::app {

namespace {

QString gridText(const std::string& s) { return QString::fromStdString(s); }

// Indexes into fonts_, which measure() fills; fontCount stays last, as it gives the number of
// entries.
enum GridFont { bodyFont, tickerFont, captionFont, headerFont, figuresFont, actionFont, fontCount };

constexpr int kColumnGap = 16;
// Short of room, after the names and the reasons gave way, the gaps narrow down to this.
constexpr int kLeastColumnGap = 8;
// Half of this gap belongs to the row above and half to the row below, for clicks and for the
// highlight.
constexpr int kRowGap = 8;
constexpr int kLineGap = 1;

// A date that can't be read is shown as it came, so the warning isn't lost.
QString lateLine(const std::string& dueSince) {
    auto day = core::Day::fromIso(dueSince);
    return QStringLiteral("Late: due since ") + (day ? gridText(kit::DateText::day(*day)) : gridText(dueSince));
}

}  // namespace

// GCC 12 sees a push_back onto a vector made from a one-element list as reading past that list.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#endif
// The selection is sized from orders_, as the parameter has been moved from by then; orders_ must
// therefore be declared before selected_ in the class.
OrderGrid::OrderGrid(std::vector<core::NextOrders::Order> orders, bool showsStrategy, QWidget* parent)
    : QWidget(parent), orders_(std::move(orders)), showsStrategy_(showsStrategy), selected_(orders_.size(), false), parts_(this) {
    AccessibleRole::name(this, QAccessible::List, QStringLiteral("Orders"));
    // Tab reaches the orders as any list; the arrows then move the chosen row.
    setFocusPolicy(Qt::StrongFocus);
    // The second function of each command tells whether it is available: copying needs a row, and
    // Select All is off once every row is selected.
    EditCommands::of(this)
        .take(EditCommand::copy, [this] { copy(); }, [this] { return rowCount() > 0; })
        .take(EditCommand::selectAll, [this] { selectAll(); }, [this] { return int(selectedRows().size()) < rowCount(); });
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    headers_ = {QStringLiteral("Ticker"), QStringLiteral("Action"), gridText(kit::OrderWords::quantityHeading(orders_)),
                QStringLiteral("Order"), QStringLiteral("Est. value")};
    // The optional column stands just before the reason, here and in the rows below. The reason
    // must stay last: the width, wrapping and late-warning code takes the last column to be it.
    if (showsStrategy_) headers_ << QStringLiteral("Strategy");
    headers_ << QStringLiteral("Reason");

    cells_.reserve(orders_.size());
    for (const auto& o : orders_) {
        std::vector<Cell> row;
        // The ticker is the first line of its cell, and measure() and rowLine() count on that. The
        // contract or currency pair and the name follow as smaller lines.
        Cell ticker{{{gridText(o.ticker), tickerFont, Ink::primary}}};
        std::string under;
        if (o.contract) under = kit::OrderWords::contract(o);
        else if (o.isForex()) under = "Forex pair, in " + o.priceCurrency().rawValue();
        if (!under.empty()) ticker.lines.push_back({gridText(under), captionFont, Ink::secondary});
        if (o.name) ticker.lines.push_back({gridText(*o.name), captionFont, Ink::secondary});
        row.push_back(std::move(ticker));
        // Buying and covering share one colour, the other actions the other.
        const bool gain = o.action == core::Side::buy || o.action == core::Side::cover;
        row.push_back({{{gridText(kit::OrderWords::action(o.action)), actionFont, gain ? Ink::gain : Ink::loss}}});
        row.push_back({{{gridText(kit::Format::quantity(o.quantity().decimal())), figuresFont, Ink::primary}}});
        row.push_back({{{gridText(kit::OrderWords::order(o)), bodyFont, Ink::primary}}});
        row.push_back({{{gridText(kit::Format::money(o.value, o.priceCurrency(), false)), figuresFont, Ink::primary}}});
        if (showsStrategy_) row.push_back({{{gridText(o.strategy), bodyFont, Ink::primary}}});
        Cell reason{{{gridText(o.reason), bodyFont, Ink::secondary}}};
        // The warning is a second line of the reason cell, so it wraps in that column as the
        // reason does.
        if (o.dueSince) reason.lines.push_back({lateLine(*o.dueSince), captionFont, Ink::warning});
        row.push_back(std::move(reason));
        cells_.push_back(std::move(row));
    }
    measure();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Must run before anything is laid out or painted, since the other methods index fonts_ and
// widths_. It ends in layOut(), because new fonts make the old arrangement wrong even at the same
// width.
void OrderGrid::measure() {
    fonts_.assign(fontCount, QFont());
    fonts_[bodyFont] = Fonts::style(TextStyle::body);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed font takes the body's size so that tickers match the rest of the row.
    mono.setPointSizeF(fonts_[bodyFont].pointSizeF());
    mono.setWeight(QFont::Medium);
    fonts_[tickerFont] = mono;
    fonts_[captionFont] = Fonts::style(TextStyle::caption);
    fonts_[headerFont] = fonts_[captionFont];
    fonts_[headerFont].setWeight(QFont::DemiBold);
    fonts_[figuresFont] = Fonts::figures(fonts_[bodyFont]);
    fonts_[actionFont] = Fonts::style(TextStyle::callout);
    // Whole-pixel metrics serve for the header's height, fractional ones for the text widths.
    std::vector<QFontMetrics> metrics;
    std::vector<QFontMetricsF> exact;
    for (const QFont& f : fonts_) {
        metrics.emplace_back(f);
        exact.emplace_back(f);
    }
    // Whole pixels enough for the text's fractional advance: a width rounded down would have the
    // widest line of a column cut with an ellipsis in a column made for it.
    const auto advance = [&](size_t font, const QString& text) { return int(std::ceil(exact[font].horizontalAdvance(text))); };

    // Natural widths: the widest of the heading and of every line in the column, with nothing
    // wrapped or cut.
    widths_.assign(size_t(columnCount()), 0);
    for (int c = 0; c < columnCount(); ++c)
        widths_[size_t(c)] = advance(headerFont, headers_[c]);
    headerHeight_ = metrics[headerFont].height();
    for (const auto& row : cells_)
        for (size_t c = 0; c < row.size(); ++c)
            for (const Line& line : row[c].lines) widths_[c] = std::max(widths_[c], advance(size_t(line.font), line.text));
    // The ticker column gives way down to its tickers (and a few letters of the names under them).
    tickerLeast_ = std::min(widths_.empty() ? 0 : widths_[0], 56);
    // With names 180 wide, a heading of 40 and a longest ticker of 62, the least starts at 56,
    // stays 56 after the heading and ends at 62. It can't exceed the natural width, which covers
    // the heading and the tickers too.
    if (!widths_.empty()) tickerLeast_ = std::max(tickerLeast_, advance(headerFont, headers_[0]));
    for (const auto& row : cells_)
        if (!row.empty() && !row[0].lines.empty())
            tickerLeast_ = std::max(tickerLeast_, advance(size_t(row[0].lines.front().font), row[0].lines.front().text));
    arrangedWidth_ = -1;
    layOut();
}

// The width at which nothing wraps or is cut. Six columns have five gaps, which add 80 pixels to
// the columns' own widths.
int OrderGrid::fullWidth() const {
    int width = 0;
    for (int w : widths_) width += w;
    return width + kColumnGap * std::max(0, columnCount() - 1);
}

// How much narrower than natural the ticker column is at this width. If the other columns and gaps
// need 800 and 700 is there, the shortfall is 100; a column of 180 that may shrink to 62 can give
// 118, so it gives the 100 and the reasons still fit on one line.
int OrderGrid::tickerGive(int width) const {
    if (widths_.empty()) return 0;
    int natural = 0;
    for (int c = 0; c + 1 < columnCount(); ++c) natural += widths_[size_t(c)] + kColumnGap;
    // Short of the room the reasons take on one line, the names give first.
    const int shortfall = std::max(0, natural + widths_.back() - width);
    // Beyond what the names can give, the rest of the shortfall falls on the reasons.
    return std::min(shortfall, std::max(0, widths_[0] - tickerLeast_));
}

int OrderGrid::columnWidth(int column, int width) const {
    if (column < 0 || column >= columnCount() || widths_.empty()) return 0;
    // A grid narrower than its columns side by side first cuts the names under the tickers, then
    // wraps the reasons down to their least column; the other columns stay whole.
    if (column == 0) return widths_[0] - tickerGive(width);
    if (column + 1 < columnCount()) return widths_[size_t(column)];
    // The reason column takes whatever is left of the width, more than its natural width in a wide
    // grid. In a narrow one it stops at its least, and the grid then runs past the widget's edge.
    return std::max({width - reasonLeft(width), std::min(widths_.back(), leastReasonWidth), 0});
}

// Adds up the columns before the last only. columnWidth() calls this for the last column, so
// including it here would recurse without end.
int OrderGrid::reasonLeft(int width) const {
    int x = 0;
    const int gap = columnGap(width);
    for (int c = 0; c + 1 < columnCount(); ++c) x += columnWidth(c, width) + gap;
    return x;
}

// Works from the least widths and not from columnWidth(), so the two don't depend on each other.
// The gap is one value for the whole grid, and the header, the cells and the hit testing must all
// use it to line up.
int OrderGrid::columnGap(int width) const {
    const int gaps = columnCount() - 1;
    if (gaps <= 0 || widths_.empty()) return kColumnGap;
    // The columns at their least: the names cut to the tickers, the reasons at their least column.
    int least = tickerLeast_ + std::min(widths_.back(), leastReasonWidth);
    // Adds the middle columns, which don't shrink; the first and the last are already counted at
    // their least.
    for (int c = 1; c < gaps; ++c) least += widths_[size_t(c)];
    // With five gaps and least widths of 500, a grid of 600 has 20 to spare for each gap and uses
    // 16, one of 560 uses 12, and one of 520 has 4 and uses 8. Gaps start to narrow just where the
    // names and reasons have nothing more to give.
    return std::clamp((width - least) / gaps, kLeastColumnGap, kColumnGap);
}

// Works out tops, heights, baselines and wrapped reasons for a width without touching the cache,
// so that a layout can ask about widths the grid doesn't have.
OrderGrid::Arrangement OrderGrid::arrange(int width) const {
    Arrangement out;
    // Adds a gap after every line and takes the last one back: lines of 16, 13 and 13 make 44.
    // With no lines the sum would be -1, hence the floor of 0.
    const auto heightOf = [this](const auto& lines) {
        int h = 0;
        for (const auto& line : lines) h += QFontMetrics(fonts_[size_t(line.font)]).height() + kLineGap;
        return std::max(0, h - kLineGap);
    };
    const auto ascentOf = [this](const Cell& cell) {
        return cell.lines.empty() ? 0 : QFontMetrics(fonts_[size_t(cell.lines.front().font)]).ascent();
    };
    const int room = columnWidth(columnCount() - 1, width);
    // The header, a gap, the divider, a gap, then the rows a gap apart.
    int y = headerHeight_ + kRowGap + 1 + kRowGap;
    for (const auto& row : cells_) {
        out.tops.push_back(y);
        // The cells' first lines stand on one baseline, that of the tallest.
        int ascent = 0;
        for (const Cell& cell : row) ascent = std::max(ascent, ascentOf(cell));
        out.ascents.push_back(ascent);
        // The reason wraps at its words within its column.
        std::vector<Shown> reason;
        if (!row.empty())
            for (const Line& line : row.back().lines) {
                const QFontMetricsF metrics(fonts_[size_t(line.font)]);
                // A line that fits is kept whole, which spares the text layout for the common
                // short reason.
                if (metrics.horizontalAdvance(line.text) <= room) {
                    reason.push_back({line.text, line.font, line.ink, false});
                    continue;
                }
                QTextLayout layout(line.text, fonts_[size_t(line.font)]);
                QTextOption option;
                option.setWrapMode(QTextOption::WordWrap);
                layout.setTextOption(option);
                layout.beginLayout();
                // createLine() gives an invalid line once the text is used up, which ends the
                // loop.
                for (QTextLine l = layout.createLine(); l.isValid(); l = layout.createLine()) {
                    l.setLineWidth(room);
                    const QString part = line.text.mid(l.textStart(), l.textLength()).trimmed();
                    if (part.isEmpty()) continue;
                    // Wrapping happens between words, so a single word wider than the column still
                    // sticks out; it is cut with an ellipsis and marked, so that the tooltip
                    // offers it whole.
                    const bool cut = metrics.horizontalAdvance(part) > room;
                    reason.push_back({cut ? metrics.elidedText(part, Qt::ElideRight, room) : part, line.font, line.ink, cut});
                }
                layout.endLayout();
            }
        int height = 0;
        // A cell needs its lines plus the distance its first line is lowered to reach the common
        // baseline. The reason is left out here, since its height depends on the wrapped lines.
        for (size_t c = 0; c + 1 < row.size(); ++c)
            height = std::max(height, ascent - ascentOf(row[c]) + heightOf(row[c].lines));
        if (!row.empty()) height = std::max(height, ascent - ascentOf(row.back()) + heightOf(reason));
        out.reasons.push_back(std::move(reason));
        out.heights.push_back(height);
        y += height + kRowGap;
    }
    // y has passed the gap after the last row, which isn't part of the height. Under a header of
    // 15, rows of 30 and 44 start at 32 and 70 and end at 114. An empty grid keeps the header, the
    // divider and the gap between them.
    out.height = cells_.empty() ? headerHeight_ + kRowGap + 1 : y - kRowGap;
    return out;
}

// The cache is keyed by width alone. Whatever else changes the arrangement, such as the fonts,
// must reset arrangedWidth_ to -1 as layOut() does. The reference shows the new arrangement after
// the next change of width.
const OrderGrid::Arrangement& OrderGrid::arranged() const {
    if (arrangedWidth_ != width()) {
        arranged_ = arrange(width());
        arrangedWidth_ = width();
    }
    return arranged_;
}

// The order matters: the cache is dropped first, so that the accessible rows and the size hints
// that follow are made from the new arrangement.
void OrderGrid::layOut() {
    arrangedWidth_ = -1;
    arranged();
    describe();
    updateGeometry();
    update();
}

// A question about another width is worked out afresh and not cached, so it doesn't disturb what
// is painted.
int OrderGrid::heightForWidth(int width) const { return width == this->width() ? arranged().height : arrange(width).height; }

void OrderGrid::describe() {
    // One row element per order: its ticker as the name, every other column's heading and text
    // as the value.
    std::vector<AccessibleParts::Part> parts;
    for (int r = 0; r < rowCount(); ++r) {
        const QStringList texts = cellTexts(r);
        QStringList said;
        for (int c = 1; c < texts.size() && c < headers_.size(); ++c)
            if (!texts[c].isEmpty()) said << headers_[c] + QStringLiteral(" ") + QString(texts[c]).replace(QLatin1Char('\n'), QStringLiteral(", "));
        // The rectangle spans the whole row, in the widget's coordinates, so it has to be set
        // again whenever the rows move.
        parts.push_back({QRect(0, arranged().tops[size_t(r)], width(), arranged().heights[size_t(r)]), texts.value(0),
                         said.join(QStringLiteral("; ")),
                         AccessibleElement::Role::row});
    }
    parts_.set(parts);
}

void OrderGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The reasons wrap again to the width their column has now.
    if (width() != arrangedWidth_) return layOut();
    // The width may have been arranged already, by a height asked for before this event, yet the
    // accessible rows still hold their old rectangles.
    describe();
}

int OrderGrid::dividerTop() const { return headerHeight_ + kRowGap; }

int OrderGrid::lineHeight(const Line& line) const { return QFontMetrics(fonts_[size_t(line.font)]).height(); }

// How far a cell's first line is lowered to stand on the row's baseline: 2 pixels for a font with
// an ascent of 12 in a row whose tallest is 14. The row and column must be valid.
int OrderGrid::drop(int row, int column) const {
    const auto& lines = cells_[size_t(row)][size_t(column)].lines;
    if (lines.empty() || size_t(row) >= arranged().ascents.size()) return 0;
    return arranged().ascents[size_t(row)] - QFontMetrics(fonts_[size_t(lines.front().font)]).ascent();
}

// The 8 pixels over the full width go to the reason column, which takes what is left.
QSize OrderGrid::sizeHint() const { return QSize(fullWidth() + 8, heightForWidth(fullWidth() + 8)); }

// Asking the width methods about a width of 0 makes everything give way as far as it can: names
// cut to the tickers, gaps at 8 and the reasons at their least.
QSize OrderGrid::minimumSizeHint() const {
    // Every column but the tickers' and the reasons' whole, the names cut and the reasons at their
    // least: narrower, the page scrolls the grid sideways.
    const int least = widths_.empty() ? 0 : reasonLeft(0) + columnWidth(columnCount() - 1, 0);
    return QSize(std::min(sizeHint().width(), least), heightForWidth(std::min(sizeHint().width(), least)));
}

// Gives an empty rectangle for a row or column outside the grid. The left edge is summed just as
// the header's is in paintEvent(), which keeps headings over their cells.
QRect OrderGrid::cellRect(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount() || size_t(row) >= arranged().tops.size()) return {};
    int x = 0;
    for (int c = 0; c < column; ++c) x += columnWidth(c, this->width()) + columnGap(this->width());
    return QRect(x, arranged().tops[size_t(row)], columnWidth(column, this->width()), arranged().heights[size_t(row)]);
}

// The lines as painted, cut to the width there is now; cellTexts() gives the full ones. The
// reasons come ready wrapped from the arrangement, so one cell line may be several here.
std::vector<OrderGrid::Shown> OrderGrid::shown(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    if (column == columnCount() - 1 && size_t(row) < arranged().reasons.size()) return arranged().reasons[size_t(row)];
    std::vector<Shown> out;
    const int room = columnWidth(column, width());
    for (const Line& l : cells_[size_t(row)][size_t(column)].lines) {
        // A name under its ticker cut to a column that gave way, whole in its tooltip.
        const QFontMetricsF metrics(fonts_[size_t(l.font)]);
        const bool cut = column == 0 && metrics.horizontalAdvance(l.text) > room;
        out.push_back({cut ? metrics.elidedText(l.text, Qt::ElideRight, room) : l.text, l.font, l.ink, cut});
    }
    return out;
}

QStringList OrderGrid::shownLines(int row, int column) const {
    QStringList out;
    for (const Shown& line : shown(row, column)) out << line.text;
    return out;
}

bool OrderGrid::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        // A cut line shows whole in its tooltip.
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = rowAt(help->pos());
        // A point outside the rows gives row -1, and the loop doesn't run.
        for (int c = 0; row >= 0 && c < columnCount(); ++c) {
            if (!cellRect(row, c).contains(help->pos())) continue;
            for (const Shown& line : shown(row, c))
                if (line.cut) {
                    // Shows the cell's full text and not just the cut line, so a shortened name
                    // appears with its ticker above it.
                    QToolTip::showText(help->globalPos(), cellTexts(row).value(c), this);
                    return true;
                }
        }
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    return QWidget::event(event);
}

// Cells store a role and not a colour; it is looked up at each painting, so a new palette takes
// effect with a plain repaint.
QColor OrderGrid::color(Ink ink) const {
    const QPalette& p = palette();
    switch (ink) {
        case Ink::primary: return p.color(QPalette::WindowText);
        case Ink::secondary: return Palette::secondary(p);
        case Ink::gain: return Palette::gainInk(p);
        case Ink::loss: return Palette::lossInk(p);
        case Ink::warning: return Palette::warningInk(p);
    }
    return p.color(QPalette::WindowText);
}

// `line` counts the cell's own lines, before wrapping: in the reason column 0 is the reason and 1
// the late warning.
OrderGrid::Ink OrderGrid::ink(int row, int column, int line) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return Ink::primary;
    const auto& lines = cells_[size_t(row)][size_t(column)].lines;
    return line >= 0 && line < int(lines.size()) ? lines[size_t(line)].ink : Ink::primary;
}

QStringList OrderGrid::cellTexts(int row) const {
    QStringList out;
    if (row < 0 || row >= rowCount()) return out;
    for (const Cell& cell : cells_[size_t(row)]) {
        QStringList lines;
        for (const Line& l : cell.lines) lines << l.text;
        out << lines.join(QLatin1Char('\n'));
    }
    return out;
}

// One order as tab-separated text, from the first line of each cell; the lines under the ticker
// aren't copied. It relies on every cell having at least one line, as the constructor gives them.
QString OrderGrid::rowLine(int row) const {
    const auto& o = orders_[size_t(row)];
    QStringList cells;
    for (const Cell& cell : cells_[size_t(row)]) cells << cell.lines.front().text;
    // The late warning follows the reason on the same line.
    if (o.dueSince) cells.back() += QStringLiteral(" (") + lateLine(*o.dueSince) + QLatin1Char(')');
    // A tab or line break within a text would start a new column or row where the copy is pasted,
    // so each becomes a space.
    for (QString& c : cells) c.replace(QLatin1Char('\t'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return cells.join(QLatin1Char('\t'));
}

// The rows come in ascending order, which copying and the arrow keys rely on.
std::vector<int> OrderGrid::selectedRows() const {
    std::vector<int> rows;
    for (int i = 0; i < rowCount(); ++i)
        if (selected_[size_t(i)]) rows.push_back(i);
    return rows;
}

// The rules of a click: plain selects one row, Ctrl toggles it, and Shift selects the range from
// the anchor, which Shift leaves in place. With the anchor at 2, Shift on 5 selects 2 to 5, and
// Shift on 0 then selects 0 to 2. Ctrl with Shift adds the range to what is selected. A press
// outside the rows clears the selection unless one of the two keys is held.
void OrderGrid::press(int row, Qt::KeyboardModifiers modifiers) {
    if (row < 0 || row >= rowCount()) {
        if (!(modifiers & (Qt::ControlModifier | Qt::ShiftModifier))) clearSelection();
        return;
    }
    if (modifiers & Qt::ShiftModifier && anchor_ >= 0) {
        if (!(modifiers & Qt::ControlModifier)) std::fill(selected_.begin(), selected_.end(), false);
        for (int i = std::min(anchor_, row); i <= std::max(anchor_, row); ++i) selected_[size_t(i)] = true;
    } else if (modifiers & Qt::ControlModifier) {
        selected_[size_t(row)] = !selected_[size_t(row)];
        anchor_ = row;
    } else {
        std::fill(selected_.begin(), selected_.end(), false);
        selected_[size_t(row)] = true;
        anchor_ = row;
    }
    update();
    emit selectionChanged();
}

void OrderGrid::selectRow(int row, Qt::KeyboardModifiers modifiers) { press(row, modifiers); }

// The anchor stays as it was, so a later Shift-click still ranges from the row last clicked.
void OrderGrid::selectAll() {
    std::fill(selected_.begin(), selected_.end(), true);
    update();
    emit selectionChanged();
}

void OrderGrid::clearSelection() {
    // Returns without a signal when nothing was selected, so listeners don't hear of a change that
    // didn't happen.
    if (std::none_of(selected_.begin(), selected_.end(), [](bool b) { return b; })) return;
    std::fill(selected_.begin(), selected_.end(), false);
    anchor_ = -1;
    update();
    emit selectionChanged();
}

// With nothing selected the whole list is taken, so Copy works without a selection. The headings
// come first either way.
QString OrderGrid::copyText() const {
    QStringList lines{headers_.join(QLatin1Char('\t'))};
    auto rows = selectedRows();
    if (rows.empty())
        for (int i = 0; i < rowCount(); ++i) rows.push_back(i);
    for (int r : rows) lines << rowLine(r);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void OrderGrid::copy() const { QApplication::clipboard()->setText(copyText()); }

QMenu* OrderGrid::contextMenu(int row) {
    // Done before the rows are counted below: a right-click on an unselected row selects it alone,
    // while one within a selection keeps the whole of it.
    if (row >= 0 && row < rowCount() && !selected_[size_t(row)]) press(row, Qt::NoModifier);
    auto* menu = new QMenu(this);
    // The menu is shown without waiting for it, so it has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const size_t count = selectedRows().size();
    menu->addAction(count > 1 ? QStringLiteral("Copy %1 Orders").arg(gridText(kit::Format::count(int64_t(count)))) : QStringLiteral("Copy"), this, [this] { copy(); })
        ->setEnabled(count > 0);
    // Builds its text here because copyText() would narrow it to the selected rows.
    menu->addAction(QStringLiteral("Copy All Orders"), this, [this] {
        QStringList lines{headers_.join(QLatin1Char('\t'))};
        for (int i = 0; i < rowCount(); ++i) lines << rowLine(i);
        QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    })->setEnabled(rowCount() > 0);
    menu->addSeparator();
    menu->addAction(QStringLiteral("Select All"), this, [this] { selectAll(); })->setEnabled(rowCount() > 0);
    return menu;
}

int OrderGrid::rowAt(const QPoint& point) const {
    if (cells_.empty() || point.x() < 0 || point.x() >= width()) return -1;
    // The row whose band (its cells and half the gaps around them) holds the point.
    const auto& tops = arranged().tops;
    // With tops at 32 and 70, a point at y 66 gives 70 and so falls in the second row, while 65 is
    // still the first. Above 28 no top is reached and the row is -1.
    auto it = std::upper_bound(tops.begin(), tops.end(), point.y() + kRowGap / 2);
    const int row = int(it - tops.begin()) - 1;
    // Ends the last row's band half a gap below it, so that a point in the empty space further
    // down hits no row.
    if (row < 0 || point.y() >= tops[size_t(row)] + arranged().heights[size_t(row)] + kRowGap / 2) return -1;
    return row;
}

void OrderGrid::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    const QRect exposed = event->rect();
    // The header and the divider.
    p.setFont(fonts_[headerFont]);
    p.setPen(color(Ink::secondary));
    int x = 0;
    for (int c = 0; c < columnCount(); ++c) {
        const int w = columnWidth(c, width());
        p.drawText(QRect(x, 0, w, headerHeight_), (trailing(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignBottom, headers_[c]);
        x += w + columnGap(width());
    }
    // The rule under the header in the colour of every divider of the design, the candidates'
    // grid's below included.
    const int dividerY = dividerTop();
    p.setPen(palette().color(QPalette::Mid));
    p.drawLine(0, dividerY, width(), dividerY);
    if (cells_.empty()) return;

    // Only the rows in the exposed band are drawn.
    const auto& tops = arranged().tops;
    // Starts at the last row whose top is at or above the exposed area, as it may reach into it,
    // or at the first row when there is none.
    const int first = std::max(0, int(std::upper_bound(tops.begin(), tops.end(), exposed.top()) - tops.begin()) - 1);
    QColor highlight = palette().color(QPalette::Highlight);
    highlight.setAlphaF(hasFocus() ? 0.22 : 0.12);
    // Turned on after the divider is drawn, for the rounded corners of the highlight.
    p.setRenderHint(QPainter::Antialiasing);
    for (int r = first; r < rowCount() && size_t(r) < tops.size() && tops[size_t(r)] - kRowGap / 2 <= exposed.bottom(); ++r) {
        if (selected_[size_t(r)]) {
            p.setPen(Qt::NoPen);
            p.setBrush(highlight);
            // The highlight covers half the gap above and below, the same band that rowAt() takes
            // clicks in, so neighbouring selected rows join up.
            p.drawRoundedRect(QRectF(0, tops[size_t(r)] - kRowGap / 2.0, width(), arranged().heights[size_t(r)] + kRowGap), 4, 4);
        }
        for (int c = 0; c < columnCount(); ++c) {
            const QRect cell = cellRect(r, c);
            int y = cell.top() + drop(r, c);
            for (const Shown& line : shown(r, c)) {
                const int h = QFontMetrics(fonts_[size_t(line.font)]).height();
                p.setFont(fonts_[size_t(line.font)]);
                p.setPen(color(line.ink));
                p.drawText(QRect(cell.left(), y, cell.width(), h), (trailing(c) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                           line.text);
                y += h + kLineGap;
            }
        }
    }
}

// Down goes on from the last selected row and Up from the first: with rows 2 to 4 selected they
// lead to 5 and 1. Both stop at the ends of the list, and with nothing selected both start at row
// 0.
void OrderGrid::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy)) return copy();
    if (event->matches(QKeySequence::SelectAll)) return selectAll();
    // Escape is taken only while something is selected; otherwise it goes on to the base class, so
    // that a surrounding window can use it.
    if (event->key() == Qt::Key_Escape && !selectedRows().empty()) return clearSelection();
    if ((event->key() == Qt::Key_Down || event->key() == Qt::Key_Up) && rowCount() > 0 &&
        (event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)) == 0) {
        const auto chosen = selectedRows();
        const int from = chosen.empty() ? -1 : (event->key() == Qt::Key_Down ? chosen.back() : chosen.front());
        const int to = chosen.empty() ? 0 : std::clamp(from + (event->key() == Qt::Key_Down ? 1 : -1), 0, rowCount() - 1);
        // Only Shift is passed on, to extend the range from the anchor; the keypad flag is
        // dropped.
        return selectRow(to, event->modifiers() & Qt::ShiftModifier);
    }
    QWidget::keyPressEvent(event);
}

void OrderGrid::contextMenuEvent(QContextMenuEvent* event) { contextMenu(rowAt(event->pos()))->popup(event->globalPos()); }

void OrderGrid::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    // Other buttons leave the selection alone here; a right-click is handled by contextMenu().
    if (event->button() == Qt::LeftButton) press(rowAt(event->position().toPoint()), event->modifiers());
    QWidget::mousePressEvent(event);
}

void OrderGrid::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // New fonts change the widths and heights, so everything is measured again, which also
    // repaints.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) measure();
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) update();
}

}  // namespace qm::app
