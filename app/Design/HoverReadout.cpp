/*
 * Measures and paints a small card: a title, a grid of rows with a swatch, a name and values under
 * optional column headers, then an optional footnote and action. size() and paint() both take
 * their fonts from ReadoutFonts and their columns from readoutGrid(), so with the same base font
 * the widths measured are the widths drawn. The two add up heights separately, and a change to a
 * gap or a part belongs in both.
 */
#include "app/Design/HoverReadout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/Symbols.h"

namespace qm::app {

namespace {

constexpr double readoutPadX = 10, readoutPadY = 8, readoutPartGap = 4, readoutColGap = 8, readoutRowGap = 3;
constexpr double readoutSwatchW = 10, readoutSwatchH = 2.5;

// Text is set at 10/13 of the base size, then raised to the least legible size before the other
// fonts copy it, so all five share one size. A 13 point base gives 10; a 10 point base would give
// 7.7 and gets 8.
struct ReadoutFonts {
    QFont title, text, value, small, action;
    explicit ReadoutFonts(const QFont& base) {
        const double scale = (base.pointSizeF() > 0 ? base.pointSizeF() : 10) / 13.0;
        text = base;
        text.setPointSizeF(10 * scale);
        text = Fonts::legible(text);
        title = text;
        title.setWeight(QFont::DemiBold);
        value = Fonts::figures(text);
        value.setWeight(QFont::DemiBold);
        small = Fonts::figures(text);
        small.setPointSizeF(text.pointSizeF());
        action = text;
        action.setWeight(QFont::Medium);
    }
};

struct ReadoutGrid {
    std::vector<double> widths;  // name, then each value column
    double rowHeight = 0;
    double headerHeight = 0;
    double width = 0, height = 0;
};

ReadoutGrid readoutGrid(const HoverReadout& r, const ReadoutFonts& f) {
    ReadoutGrid g;
    const QFontMetricsF text(f.text), value(f.value), small(f.small);
    // Rows may hold differing numbers of values, and there may be fewer or more headers than
    // values: the longest decides the column count, so the indexing below stays in range.
    size_t n = size_t(r.columns.size());
    for (const auto& row : r.rows) n = std::max(n, size_t(row.values.size()));
    g.widths.assign(n + 1, 0);
    for (const auto& row : r.rows) {
        g.widths[0] = std::max(g.widths[0], text.horizontalAdvance(row.name));
        for (int i = 0; i < row.values.size(); ++i)
            g.widths[size_t(i) + 1] = std::max(g.widths[size_t(i) + 1], value.horizontalAdvance(row.values[i]));
    }
    for (int i = 0; i < r.columns.size(); ++i)
        g.widths[size_t(i) + 1] = std::max(g.widths[size_t(i) + 1], small.horizontalAdvance(r.columns[i]));
    g.rowHeight = std::max(text.height(), value.height());
    g.headerHeight = r.columns.isEmpty() ? 0 : small.height();
    // Every column, the name's included, is preceded by a gap: a name of 40 and values of 30 and
    // 25 make 10 + 8 + 40 + 8 + 30 + 8 + 25 = 129.
    g.width = readoutSwatchW;
    for (double w : g.widths) g.width += readoutColGap + w;
    // Gaps lie only between lines, the header counting as one: a header and three rows have three
    // gaps.
    const size_t lines = r.rows.size() + (r.columns.isEmpty() ? 0 : 1);
    g.height = r.rows.size() * g.rowHeight + g.headerHeight + (lines > 1 ? readoutRowGap * double(lines - 1) : 0);
    return g;
}

}  // namespace

QSizeF HoverReadout::size(const QFont& base) const {
    const ReadoutFonts f(base);
    const ReadoutGrid g = readoutGrid(*this, f);
    double w = std::max(QFontMetricsF(f.title).horizontalAdvance(title), g.width);
    double h = QFontMetricsF(f.title).height();
    if (!rows.empty() || !columns.isEmpty()) h += readoutPartGap + g.height;
    if (footnote) {
        w = std::max(w, QFontMetricsF(f.small).horizontalAdvance(*footnote));
        h += readoutPartGap + QFontMetricsF(f.small).height();
    }
    if (action) {
        const QFontMetricsF m(f.action);
        w = std::max(w, m.height() + 4 + m.horizontalAdvance(action->title));
        h += readoutPartGap + m.height();
    }
    return QSizeF(std::ceil(w + 2 * readoutPadX), std::ceil(h + 2 * readoutPadY));
}

// Measured up from the bottom edge, as the action is the last part; without an action the
// rectangle is null.
QRectF HoverReadout::actionRect(const QRectF& rect, const QFont& base) const {
    if (!action) return {};
    const ReadoutFonts f(base);
    const QFontMetricsF m(f.action);
    return QRectF(rect.left() + readoutPadX, rect.bottom() - readoutPadY - m.height(), m.height() + 4 + m.horizontalAdvance(action->title),
                  m.height());
}

// The strings follow the order of painting, headers before rows and each row's name before its
// values.
QStringList HoverReadout::texts() const {
    QStringList out{title};
    out << columns;
    for (const auto& r : rows) out << r.name << r.values;
    if (footnote) out << *footnote;
    if (action) out << action->title;
    return out;
}

void HoverReadout::paint(QPainter& p, const QRectF& rect, const QFont& base, const QPalette& pal) const {
    const ReadoutFonts f(base);
    const ReadoutGrid g = readoutGrid(*this, f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Palette::isDark(pal) ? Palette::cardEdge(pal) : Palette::quaternary(pal), Palette::isDark(pal) ? 1.0 : 0.5));
    p.setBrush(Palette::cardFill(pal));
    p.drawRoundedRect(rect, 8, 8);

    double y = rect.top() + readoutPadY;
    const double x0 = rect.left() + readoutPadX;
    p.setFont(f.title);
    p.setPen(Palette::primary(pal));
    const QFontMetricsF tm(f.title);
    p.drawText(QPointF(x0, y + tm.ascent()), title);
    y += tm.height();

    if (!rows.empty() || !columns.isEmpty()) {
        y += readoutPartGap;
        // Column right edges.
        std::vector<double> rights;
        // x starts at the right edge of the name column. With x0 = 10 and widths of 40, 30 and 25
        // it starts at 68, and the value columns end at 106 and 139. Headers and values are set
        // back from these edges by their own widths, which lines them up on the right.
        double x = x0 + readoutSwatchW + readoutColGap + g.widths[0];
        for (size_t i = 1; i < g.widths.size(); ++i) {
            x += readoutColGap + g.widths[i];
            rights.push_back(x);
        }
        if (!columns.isEmpty()) {
            p.setFont(f.small);
            p.setPen(Palette::secondary(pal));
            const QFontMetricsF sm(f.small);
            for (int i = 0; i < columns.size(); ++i)
                p.drawText(QPointF(rights[size_t(i)] - sm.horizontalAdvance(columns[i]), y + sm.ascent()), columns[i]);
            y += g.headerHeight + readoutRowGap;
        }
        const QFontMetricsF text(f.text), value(f.value);
        for (size_t r = 0; r < rows.size(); ++r) {
            const auto& row = rows[r];
            // Name and values share this baseline though their fonts may differ. Inside the loop
            // it hides the font parameter of the same name.
            const double base = y + std::max(text.ascent(), value.ascent());
            p.setPen(Qt::NoPen);
            p.setBrush(row.color);
            p.drawRoundedRect(QRectF(x0, base - text.ascent() / 2 - readoutSwatchH / 2 + 1, readoutSwatchW, readoutSwatchH), readoutSwatchH / 2,
                              readoutSwatchH / 2);
            p.setFont(f.text);
            p.setPen(Palette::primary(pal));
            p.drawText(QPointF(x0 + readoutSwatchW + readoutColGap, base), row.name);
            p.setFont(f.value);
            for (int i = 0; i < row.values.size() && size_t(i) < rights.size(); ++i)
                p.drawText(QPointF(rights[size_t(i)] - value.horizontalAdvance(row.values[i]), base), row.values[i]);
            y += g.rowHeight + (r + 1 < rows.size() ? readoutRowGap : 0);
        }
    }
    if (footnote) {
        y += readoutPartGap;
        p.setFont(f.small);
        p.setPen(Palette::secondary(pal));
        p.drawText(QPointF(x0, y + QFontMetricsF(f.small).ascent()), *footnote);
        y += QFontMetricsF(f.small).height();
    }
    if (action) {
        // The place comes from actionRect() and not from y, so a caller that asks for the
        // rectangle with the same arguments gets the one painted here.
        const QRectF a = actionRect(rect, base);
        const QColor link = Palette::accent(pal);
        Symbols::paint(p, QStringLiteral("arrow.right.circle.fill"), link,
                       QRectF(a.left(), a.top() + 1, a.height() - 2, a.height() - 2));
        p.setFont(f.action);
        p.setPen(link);
        p.drawText(QPointF(a.left() + a.height() + 4, a.top() + QFontMetricsF(f.action).ascent()), action->title);
    }
    p.restore();
}

}  // namespace qm::app
