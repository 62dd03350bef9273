// Painting the security chart's panes, hover layer and overview strip.
#include "app/Chart/ChartPlot.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimeZone>
#include <algorithm>
#include <cmath>
#include <optional>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/DateText.h"
#include "kit/Design/TimeAxis.h"
#include "kit/Results/ChartScale.h"

namespace qm::app {

namespace {

using kit::SecurityChart;

// Turns day indices into x positions for one paint. Both ends of the zoom are inclusive, hence the
// added one, and a day's x is the middle of its slot. With 100 pixels right of the gutter and a
// zoom of 10 to 19, a slot is 10 wide, day 10 stands at gutter + 5 and day 19 at gutter + 95.
struct PlotGeometry {
    double width = 0;  // of the whole plot widget
    kit::DayWindow zoom;
    double n() const { return double(zoom.upper - zoom.lower + 1); }
    double slot() const { return (width - ChartPanes::gutter) / n(); }
    double x(int64_t d) const { return ChartPanes::gutter + (width - ChartPanes::gutter) * ((double(d - zoom.lower) + 0.5) / n()); }
};

// Turns values into y positions, greater values higher up, with `margin` kept free above and
// below. For top 0, height 100, margin 6 and a domain of 10 to 20, the value 20 gives 6, 15 gives
// 50 and 10 gives 94. A domain without span puts its values at mid-height instead of dividing by
// zero.
struct ValueMap {
    double top, height, margin;
    kit::ClosedRange domain;
    double y(double v) const {
        const double span = domain.upper - domain.lower;
        const double f = span > 0 ? (v - domain.lower) / span : 0.5;
        return top + (height - margin) - (height - 2 * margin) * f;
    }
};

// `k` is the line's index among all the chart's lines, not among the visible ones, so a line keeps
// its colour when others are hidden and matches its dot in the readout. The colours repeat after
// eight: k = 0 and k = 8 both take series 1, and k = 7 takes series 0.
QColor lineColour(size_t k, const QPalette& p) { return Palette::series(int((k + 1) % 8), p); }

// Writes six decimals and strips what says nothing: 0.250000 becomes 0.25 and 12.000000 becomes
// 12. The zeros are cut only when a decimal point is present, and the cutting stops at the point,
// so the zeros of 100 stay.
QString axisLabel(double v) {
    QString s = QLocale().toString(v, 'f', 6);
    const QChar point = QLocale().decimalPoint().at(0);
    if (s.contains(point)) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(point)) s.chop(1);
    }
    return s;
}

// The value labels of a pane and their grid lines: as many ticks as the pane's height holds apart
// (at most `wanted`), and a label that would still touch the one above it is left out.
void axisLabels(QPainter& p, const QRectF& pane, int wanted, const ValueMap& map, const QPalette& pal) {
    const QColor secondary = Palette::secondary(pal);
    QFont small = p.font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small = Fonts::legible(small);
    // The painter still has this font when the function returns. The price and lower panes build
    // their captions from p.font() after this call, so their sizes follow from this one.
    p.setFont(small);
    const double line = QFontMetricsF(small).height();
    // With a line height of 15, a label takes 27 pixels: a pane 200 high has room for 7, cut to
    // `wanted`, and one 40 high has room for 1, raised to 2. `wanted` must be at least 2 for the
    // clamp to be valid.
    const int room = int(pane.height() / (line * 1.8));
    // Two at the least: a single tick is not rounded to a plain number.
    const int count = std::clamp(room, 2, wanted);
    std::optional<double> last;
    for (double t : kit::ChartScale::linearTicks(map.domain, count)) {
        const double y = map.y(t);
        if (y < pane.top() - 1 || y > pane.bottom() + 1) continue;
        // The distance is measured from the last label drawn, not the last tick tried, so one
        // skipped label does not cause the next to be skipped too.
        if (last && std::abs(y - *last) < line + 2) continue;
        last = y;
        p.setPen(QPen(Palette::withAlpha(secondary, 0.15), 0.5));
        p.drawLine(QPointF(ChartPanes::gutter, y), QPointF(pane.right(), y));
        p.setPen(secondary);
        p.drawText(QRectF(0, y - line / 2, 122, line), Qt::AlignRight | Qt::AlignVCenter, axisLabel(t));
    }
}

// A line through the days of the window with a value, broken where one is missing. Where several
// days share a pixel column only each column's first, lowest, highest and last values are kept
// (the picture is the same).
template <class ValueOf>
void strokeSeries(QPainter& p, const PlotGeometry& g, const ValueMap& map, ValueOf&& valueOf) {
    // The points of the current unbroken run. A run of a single point yields no segment, so a lone
    // value between two gaps leaves no mark.
    std::vector<QPointF> piece;
    std::vector<QLineF> segments;
    auto flush = [&] {
        // Segment by segment: a polyline's outline crossing itself is what makes a long one slow.
        segments.clear();
        for (size_t i = 1; i < piece.size(); ++i) segments.emplace_back(piece[i - 1], piece[i]);
        if (!segments.empty()) p.drawLines(segments.data(), int(segments.size()));
        piece.clear();
    };
    // True when a day gets less than one pixel of width; only then are days gathered into columns.
    const bool dense = g.slot() < 1.0;
    // Several days to a pixel: antialiasing adds nothing a reader sees, and costs most of the time.
    const bool smooth = p.testRenderHint(QPainter::Antialiasing);
    if (dense) p.setRenderHint(QPainter::Antialiasing, false);
    int64_t column = INT64_MIN;
    double first = 0, low = 0, high = 0, last = 0, columnX = 0;
    // Ends the open column by adding its points at one x, leaving out a value equal to the point
    // before it. Values 5, 3, 9, 6 give the points 5, 3, 9, 6; values 9, 3, 6 give 9, 3, 9, 6;
    // equal values give a single point. INT64_MIN stands for no open column, so a second call adds
    // nothing.
    auto closeColumn = [&] {
        if (column == INT64_MIN) return;
        piece.emplace_back(columnX, map.y(first));
        if (low != first) piece.emplace_back(columnX, map.y(low));
        if (high != low) piece.emplace_back(columnX, map.y(high));
        if (last != high) piece.emplace_back(columnX, map.y(last));
        column = INT64_MIN;
    };
    for (int64_t d = g.zoom.lower; d <= g.zoom.upper; ++d) {
        const std::optional<double> v = valueOf(size_t(d));
        // NaN and infinities break the line just as a missing value does. The column is closed
        // before the flush so that its points end the piece before the gap rather than begin the
        // one after.
        if (!v || !std::isfinite(*v)) {
            closeColumn();
            flush();
            continue;
        }
        const double x = g.x(d);
        if (!dense) {
            piece.emplace_back(x, map.y(*v));
            continue;
        }
        const auto c = int64_t(std::floor(x));
        // Days whose x has the same whole part belong to one column, which is drawn at the x of
        // its first day.
        if (c != column) {
            closeColumn();
            column = c;
            columnX = x;
            first = low = high = last = *v;
        } else {
            low = std::min(low, *v);
            high = std::max(high, *v);
            last = *v;
        }
    }
    // The last column and the last piece have no following day to end them, so they are finished
    // here, in the same order as at a gap.
    closeColumn();
    flush();
    p.setRenderHint(QPainter::Antialiasing, smooth);
}

// Midnight of the day in the zone the date axis marks (the system's): only the axis's ends are
// made so, once a paint; days are compared with the ticks as days.
QDateTime dayStart(const core::Day& d, const QTimeZone& zone) {
    return QDateTime(QDate(d.year, d.month, d.day), QTime(0, 0), zone);
}

// Takes the date as the tick's own time zone shows it, so ticks and chart days compare without any
// time of day.
core::Day dayOf(const QDateTime& t) {
    const QDate d = t.date();
    return core::Day{d.year(), d.month(), d.day()};
}

QFont dateAxisFont() { return Fonts::style(TextStyle::caption); }

// Draws ticks already placed by dateTicks, which measured the labels in dateAxisFont; the caller
// has to set that font on the painter first, or the spacing worked out there no longer fits.
void paintDateAxis(QPainter& p, const QRectF& strip, const std::vector<ChartPanes::DateTick>& ticks, const QPalette& pal) {
    const QColor secondary = Palette::secondary(pal);
    for (const auto& t : ticks) {
        p.setPen(QPen(Palette::withAlpha(secondary, 0.5), 1));
        p.drawLine(QPointF(t.x, strip.top()), QPointF(t.x, strip.top() + 4));
        p.setPen(secondary);
        p.drawText(QRectF(t.left, strip.top() + 2, strip.right() - t.left, strip.height() - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   t.label);
    }
}

// Later steps lie on top of earlier ones: grid and labels, ticker, candles or closing line, the
// chart's lines, rolls, then fills. All of them use one ValueMap, so it has to be ready before the
// first is drawn.
void paintPricePane(QPainter& p, const QRectF& pane, const PlotGeometry& g, const SecurityChart& chart,
                    const std::set<std::string>& hidden, const QPalette& pal) {
    // Indices rather than the lines themselves, because lineColour needs the position in the full
    // list.
    std::vector<size_t> visible;
    for (size_t k = 0; k < chart.lines.size(); ++k)
        if (chart.lines[k].pane == SecurityChart::Pane::price && !hidden.count(chart.lines[k].name)) visible.push_back(k);
    std::vector<double> values;
    values.reserve(size_t(g.n()) * 2);
    // The window's days index candles and line values directly, so the window must lie within the
    // chart. Hidden lines are left out of the values, so hiding one can change the scale; fill
    // prices are not among the values either.
    for (int64_t d = g.zoom.lower; d <= g.zoom.upper; ++d) {
        if (const auto& c = chart.candles[size_t(d)]) {
            values.push_back(c->low);
            values.push_back(c->high);
        }
        for (size_t k : visible)
            if (const auto& v = chart.lines[k].values[size_t(d)]) values.push_back(*v);
    }
    const ValueMap map{pane.top(), pane.height(), 6, kit::ChartScale::linearDomain(values, 0.05, false)};
    axisLabels(p, pane, 5, map, pal);

    const QColor secondary = Palette::secondary(pal);
    QFont caption = p.font();
    caption.setBold(true);
    p.setFont(caption);
    p.setPen(secondary);
    p.drawText(QPointF(4, pane.top() + 2 + QFontMetricsF(caption).ascent()), QString::fromStdString(chart.security.ticker));

    const QColor gain = Palette::gain(pal), loss = Palette::loss(pal);
    // From closeLineFrom days upwards a single line through the closes takes the place of the
    // candles; a day without a candle breaks it.
    if (g.n() >= double(ChartPanes::closeLineFrom)) {
        p.setPen(QPen(Palette::withAlpha(Palette::primary(pal), 0.8), 1.2));
        strokeSeries(p, g, map, [&](size_t d) -> std::optional<double> {
            if (const auto& c = chart.candles[d]) return c->close;
            return std::nullopt;
        });
    } else {
        // A slot of 10 pixels gives a body of 6.5. The floor of one pixel keeps bodies visible
        // when slots get narrower.
        const double body = std::max(g.slot() * 0.65, 1.0);
        p.setRenderHint(QPainter::Antialiasing, false);  // crisp bodies, and the fast fill
        for (int64_t d = g.zoom.lower; d <= g.zoom.upper; ++d) {
            const auto& c = chart.candles[size_t(d)];
            if (!c) continue;
            // A day that closes where it opened counts as a gain.
            const QColor colour = c->open <= c->close ? gain : loss;
            const double x = g.x(d);
            p.setPen(QPen(colour, 1));
            p.drawLine(QPointF(x, map.y(c->high)), QPointF(x, map.y(c->low)));
            // y grows downwards, so the greater of open and close is the top edge. When the two
            // are equal the height would be 0, and the fill below makes it at least one pixel.
            const double top = map.y(std::max(c->open, c->close));
            const double bottom = map.y(std::min(c->open, c->close));
            p.fillRect(QRectF(x - body / 2, top, body, std::max(bottom - top, 1.0)).toAlignedRect(),
                       Palette::withAlpha(colour, c->open <= c->close ? 0.55 : 0.85));
        }
        p.setRenderHint(QPainter::Antialiasing, true);
    }

    for (size_t k : visible) {
        p.setPen(QPen(lineColour(k, pal), 1.5));
        const auto& values = chart.lines[k].values;
        strokeSeries(p, g, map, [&](size_t d) { return values[d]; });
    }

    // Taken from the bold caption font still set on the painter, so bold is switched off and the
    // size is reduced once more.
    QFont small = p.font();
    small.setBold(false);
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small = Fonts::legible(small);
    p.setFont(small);
    for (const auto& r : chart.rolls) {
        if (r.index < g.zoom.lower || r.index > g.zoom.upper) continue;
        // Half a slot to the left of the day's middle: the line stands on the border between the
        // roll's day and the day before. With slots of 10, a day centred at 55 has its line at 50.
        const double x = g.x(r.index) - g.slot() / 2;
        QPen dash(Palette::withAlpha(secondary, 0.7), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dash.setDashPattern({3, 3});
        p.setPen(dash);
        p.drawLine(QPointF(x, pane.top()), QPointF(x, pane.bottom()));
        p.setPen(secondary);
        p.drawText(QPointF(x + 3, pane.bottom() - 2), QString::fromStdString(r.roll.contract));
    }

    // Each fill is a triangle stamped from one of two small pictures drawn once per paint: a run
    // can have thousands of fills, and stamping costs far less than drawing each shape.
    const QColor outline = Palette::withAlpha(Palette::primary(pal), 0.6);
    auto stamp = [&](bool opens) {
        // The picture has 14 by 14 logical units at the screen's own pixel density, 28 by 28
        // pixels at a ratio of 2, so the stamps stay sharp and the coordinates below need no
        // scaling.
        const qreal dpr = p.device()->devicePixelRatioF();
        QImage image(QSize(14, 14) * dpr, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter s(&image);
        s.setRenderHint(QPainter::Antialiasing);
        s.setPen(QPen(outline, 0.5));
        s.setBrush(opens ? Palette::accent(pal) : Palette::warning(pal));
        QPolygonF tri;
        if (opens)
            tri << QPointF(7, 2) << QPointF(2, 10) << QPointF(12, 10);  // tip 2 below the price at (7, 0)
        else
            tri << QPointF(7, 12) << QPointF(2, 4) << QPointF(12, 4);  // tip 2 above the price at (7, 14)
        s.drawPolygon(tri);
        return image;
    };
    const QImage up = stamp(true), down = stamp(false);
    for (const auto& m : chart.marks) {
        if (m.index < g.zoom.lower || m.index > g.zoom.upper) continue;
        // The offsets put the picture's reference point on the price. For y = 50, an opening fill
        // is stamped from 50 down with its tip at 52, and a closing one from 36 with its tip at
        // 48, so neither covers the price itself.
        const double x = g.x(m.index), y = map.y(m.price);
        if (m.opens())
            p.drawImage(QPointF(x - 7, y), up);
        else
            p.drawImage(QPointF(x - 7, y - 14), down);
    }
}

// Draws one line on a scale of its own, made from that line's values in the window, while the days
// share their x positions with the price pane. The colour comes from the caller, which knows the
// line's index in the chart.
void paintLowerPane(QPainter& p, const QRectF& pane, const PlotGeometry& g, const SecurityChart::Line& line,
                    const QColor& colour, const QPalette& pal) {
    QPainterPath back;
    back.addRoundedRect(pane, 4, 4);
    p.fillPath(back, Palette::withAlpha(Palette::quaternary(pal), 0.2));
    std::vector<double> values;
    for (int64_t d = g.zoom.lower; d <= g.zoom.upper; ++d)
        if (const auto& v = line.values[size_t(d)]) values.push_back(*v);
    const ValueMap map{pane.top(), pane.height(), 4, kit::ChartScale::linearDomain(values, 0.05, false)};
    axisLabels(p, pane, 3, map, pal);
    p.setPen(QPen(colour, 1.5));
    strokeSeries(p, g, map, [&](size_t d) { return line.values[d]; });
    QPainterPath swatch;
    swatch.addRoundedRect(QRectF(4, pane.top() + 7, 10, 2.5), 1.25, 1.25);
    p.fillPath(swatch, colour);
    QFont mono = p.font();
    // The hint lets Qt pick another fixed-width font where no family has the name asked for.
    mono.setStyleHint(QFont::Monospace);
    mono.setFamily(QStringLiteral("monospace"));
    p.setFont(mono);
    p.setPen(Palette::secondary(pal));
    p.drawText(QPointF(18, pane.top() + 2 + QFontMetricsF(mono).ascent()), QString::fromStdString(line.name));
}

// Each lane is a row of bars over the days. A state has three cases: true draws a coloured bar, no
// value a faint grey one, and false leaves the row's background showing.
void paintLanes(QPainter& p, const QRectF& pane, const PlotGeometry& g, const SecurityChart& chart, const QPalette& pal) {
    const QColor secondary = Palette::secondary(pal), accent = Palette::accent(pal), gain = Palette::gain(pal);
    QFont small = p.font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    small = Fonts::legible(small);
    p.setFont(small);
    p.setRenderHint(QPainter::Antialiasing, false);
    for (size_t r = 0; r < chart.lanes.size(); ++r) {
        const auto& lane = chart.lanes[r];
        const double top = pane.top() + ChartPanes::laneHeight * double(r);
        if (r % 2 == 0)
            p.fillRect(QRectF(ChartPanes::gutter, top, pane.right() - ChartPanes::gutter, ChartPanes::laneHeight),
                       Palette::withAlpha(secondary, 0.05));
        // rfind with position 0 tests whether the id begins with "possible"; such lanes take the
        // gain colour and the others the accent.
        const QColor on = Palette::withAlpha(lane.id.rfind("possible", 0) == 0 ? gain : accent, 0.7);
        const QColor unknown = Palette::withAlpha(secondary, 0.18);
        // Equal neighbouring days are joined into one bar from `d` to `e`. States true, true,
        // false, unknown give a coloured bar over the first two days, nothing over the third and a
        // grey bar over the fourth. Starting again at e + 1 visits each day once.
        int64_t d = g.zoom.lower;
        while (d <= g.zoom.upper) {
            const auto state = lane.values[size_t(d)];
            int64_t e = d;
            while (e + 1 <= g.zoom.upper && lane.values[size_t(e + 1)] == state) ++e;
            if (!state || *state) {
                // From the left edge of the first slot to the right edge of the last, so
                // neighbouring bars meet without a gap: three days with slots of 10 make a bar 30
                // wide. A bar narrower than a pixel is widened to one.
                const double x0 = g.x(d) - g.slot() / 2, x1 = g.x(e) + g.slot() / 2;
                p.fillRect(QRectF(x0, top + 3, std::max(x1 - x0, 1.0), 10).toAlignedRect(), state ? on : unknown);
            }
            d = e + 1;
        }
        p.setPen(secondary);
        p.drawText(QRectF(4, top + 1, 118, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(small).elidedText(QString::fromStdString(lane.title), Qt::ElideRight, 118));
    }
}

QString capitalisedSide(core::Side side) {
    switch (side) {
        case core::Side::buy: return QStringLiteral("Buy");
        case core::Side::sell: return QStringLiteral("Sell");
        case core::Side::short_: return QStringLiteral("Short");
        case core::Side::cover: return QStringLiteral("Cover");
    }
    return {};
}

// One row of the hover card. The rows are filled by position, as in {text, dot, strong, faint}, so
// a new field belongs at the end, or each initialiser has to change with it.
struct ReadoutLine {
    QString text;
    QColor dot;        // invalid: none
    bool strong = false;
    bool faint = false;
    QString sentence{};  // beside a lane's state
};

// Builds the rows for one day, used both for the painted card and for readoutRows, so the two
// agree. `i` indexes moments, candles and values unchecked: it must be at least 0 and below the
// number of days, which paintEvent tests before it calls.
std::vector<ReadoutLine> readoutLines(const SecurityChart& chart, int64_t i, const std::map<std::string, std::string>& choices,
                                      const QPalette& pal) {
    std::vector<ReadoutLine> out;
    const size_t d = size_t(i);
    out.push_back({QString::fromStdString(kit::DateText::formatted(chart.moments[d])), {}, true});
    if (const auto& c = chart.candles[d])
        out.push_back({QStringLiteral("O %1  H %2  L %3  C %4")
                           .arg(ChartPanes::price(c->open), ChartPanes::price(c->high), ChartPanes::price(c->low),
                                ChartPanes::price(c->close)),
                       {}});
    // Hidden lines are listed too, as are those of the lower pane; the visibility choice affects
    // the drawing and not the readout.
    for (size_t k = 0; k < chart.lines.size(); ++k)
        out.push_back({QString::fromStdString(chart.lines[k].name) + QLatin1Char(' ') +
                           ChartPanes::lineValue(chart.lines[k].values[d]),
                       lineColour(k, pal)});
    for (const auto& lane : chart.lanes) {
        const auto& v = lane.values[d];
        ReadoutLine row{QString::fromStdString(lane.title) + QStringLiteral(": ") +
                            (v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("unknown")),
                        {}, false, true};
        // The sentences are looked up by lane id; a lane without an entry keeps an empty one, and
        // the row then shows its state alone.
        if (auto it = choices.find(lane.id); it != choices.end()) row.sentence = QString::fromStdString(it->second);
        out.push_back(row);
    }
    for (const auto& r : chart.rolls)
        if (r.index == i)
            out.push_back({QStringLiteral("Rolled to %1 at %2, the old contract at %3")
                               .arg(QString::fromStdString(r.roll.contract), ChartPanes::price(r.roll.to),
                                    ChartPanes::price(r.roll.from)),
                           {}, true});
    // A day can hold several fills, and each gets a row of its own in the order of the marks.
    for (const auto& m : chart.marks)
        if (m.index == i)
            out.push_back({capitalisedSide(m.side) + QLatin1Char(' ') + QString::fromStdString(m.qty.formatted()) +
                               QStringLiteral(" at ") + ChartPanes::price(m.price),
                           {}, true});
    return out;
}

}  // namespace

// The reverse of PlotGeometry::x when `inset` is the gutter. With inset 100, width 300 and a zoom
// of 10 to 19, x = 155 gives 55 / 200 * 10 = 2.75, so day 12. x = 300 would give day 20 and is
// held at 19; left of the inset there is no day.
std::optional<int64_t> DayScale::index(double x, double width) const {
    if (x < inset) return std::nullopt;
    double p = width - inset;
    // Keeps the division below valid when the widget is no wider than its inset.
    if (p <= 1) p = 1;
    const double n = double(zoom.upper - zoom.lower + 1);
    const auto i = int64_t(std::floor((x - inset) / p * n));
    return std::clamp(zoom.lower + i, zoom.lower, zoom.upper);
}

// Adds up the same parts that layout hands out, so the two must change together. If leastPrice
// were 120, the shared room would be 200 plus the gap: layout then gives the lower pane at most 80
// and leaves the price pane at least 120.
double ChartPanes::leastHeight(size_t laneCount, bool hasLower) {
    // With a lower pane the price pane keeps three fifths of the room the two share.
    const double shared = hasLower ? leastPrice / 0.6 + paneGap : leastPrice;
    return dateAxisHeight + paneGap + (laneCount > 0 ? laneHeight * double(laneCount) + paneGap : 0.0) + shared;
}

QSize ChartPlot::minimumSizeHint() const {
    const auto& chart = model_->chart();
    const size_t lanes = chart ? chart->lanes.size() : 0;
    // Rounded up, since cutting the fraction off would leave the panes short of their least
    // height. Without a chart the hint allows for no lanes and no lower pane.
    return {400, int(std::ceil(ChartPanes::leastHeight(lanes, chart && model_->lower().has_value())))};
}

// Hands out the height from the bottom up: dates, lanes, lower pane, and the rest to the prices.
// Dates and lanes keep their full height in a widget that is too short; the lower and price panes
// shrink, down to zero. Panes that are absent keep an empty rectangle.
ChartPanes::Rects ChartPanes::layout(QSizeF size, size_t laneCount, bool hasLower) {
    Rects r;
    const double w = size.width();
    r.dates = QRectF(0, size.height() - dateAxisHeight, w, dateAxisHeight);
    double bottom = r.dates.top() - paneGap;
    if (laneCount > 0) {
        const double lanesH = laneHeight * double(laneCount);
        r.lanes = QRectF(0, bottom - lanesH, w, lanesH);
        bottom -= lanesH + paneGap;
    }
    bottom = std::max(bottom, 0.0);
    if (hasLower) {
        // With `bottom` at 210 and a gap of 10, the lower pane may take 0.4 * 200 = 80, or
        // lowerHeight if that is less. At 80 it covers 130 to 210, and the price pane ends at 120.
        const double lowerH = std::min(lowerHeight, std::max(0.0, bottom - paneGap) * 0.4);
        r.lower = QRectF(0, bottom - lowerH, w, lowerH);
        bottom = std::max(0.0, bottom - lowerH - paneGap);
    }
    r.price = QRectF(0, 0, w, bottom);
    return r;
}

namespace ChartPanes {

QString price(double value) { return QLocale().toString(value, 'f', 2); }

QString lineValue(std::optional<double> value) {
    if (!value) return QStringLiteral("unknown");
    const double a = std::fabs(*value);
    // Fewer decimals for larger sizes: 45.67 reads 45.7, 3.14159 reads 3.14 and 0.01234 reads
    // 0.012. The choice is made before rounding, so 9.999 still gets two decimals and reads 10.00.
    // The sign does not matter, as the absolute value decides.
    const int decimals = a >= 1000 ? 0 : a >= 10 ? 1 : a >= 1 ? 2 : 3;
    return QLocale().toString(*value, 'f', decimals).replace(QLatin1Char('-'), QChar(0x2212));
}

// The card's rows as plain text. The colours are dropped here, so a default palette will do.
QStringList readoutRows(const SecurityChart& chart, int64_t index, const std::map<std::string, std::string>& choices) {
    QStringList rows;
    for (const auto& l : readoutLines(chart, index, choices, QPalette()))
        rows << (l.sentence.isEmpty() ? l.text : l.text + QStringLiteral("  ") + l.sentence);
    return rows;
}

QString priceSummary(const SecurityChart& chart) {
    int64_t opening = 0, closing = 0;
    for (const auto& m : chart.marks) (m.opens() ? opening : closing) += 1;
    // The first moment decides the word for the whole chart: with a minute it is made of bars,
    // without one of days.
    const bool bars = !chart.moments.empty() && chart.moments.front().minute.has_value();
    QString s = QStringLiteral("%1 %2, %3 fills opening and %4 closing")
                    .arg(chart.days.size())
                    .arg(bars ? QStringLiteral("bars") : QStringLiteral("days"))
                    .arg(opening)
                    .arg(closing);
    if (!chart.rolls.empty()) s += QStringLiteral(", %1 rolls").arg(chart.rolls.size());
    QStringList names;
    for (const auto& l : chart.priceLines()) names << QString::fromStdString(l.name);
    if (!names.isEmpty()) s += QStringLiteral("; lines ") + names.join(QStringLiteral(", "));
    return s;
}

// Chooses and places the date labels, from left to right. Painting and dateLabels both go through
// here with the same window and width, so the reported labels are the drawn ones.
std::vector<DateTick> dateTicks(const SecurityChart& chart, kit::DayWindow zoom, double width) {
    std::vector<DateTick> out;
    if (chart.days.empty()) return out;
    const int64_t last = int64_t(chart.days.size()) - 1;
    // Holds the window to days the chart has, with `hi` not below `lo`, before either is used as
    // an index.
    const int64_t lo = std::clamp<int64_t>(zoom.lower, 0, last), hi = std::clamp<int64_t>(zoom.upper, lo, last);
    const QTimeZone zone = QTimeZone::systemTimeZone();
    const kit::TimeAxis axis = kit::TimeAxis::of(dayStart(chart.days[size_t(lo)], zone), dayStart(chart.days[size_t(hi)], zone), zone);
    // Uses the zoom as given, not the clamped ends, so that the ticks line up with the candles,
    // which use the same geometry.
    const PlotGeometry g{width, zoom};
    const QFontMetricsF fm(dateAxisFont());
    // The days that carry a label. Years and months: the first day of the chart on or after each
    // tick (a midnight in the axis's zone). Days: every k-th day of the chart, counted from its
    // first so that the labels stay on their days as the window moves, with k the least of 1, 2,
    // 5, 10, 20… that leaves each label its room; calendar steps would skip trading days unevenly
    // and land on weekends.
    std::vector<int64_t> carriers;
    if (axis.format == kit::DateText::Tick::day) {
        double widest = 0;
        for (int64_t d = lo; d <= hi; ++d)
            widest = std::max(widest, fm.horizontalAdvance(QString::fromStdString(kit::DateText::tick(chart.days[size_t(d)], axis.format))));
        int64_t step = 1;
        // For a widest label of 30 and slots of 6, the room needed is 54: steps 1, 2 and 5 give 6,
        // 12 and 30, and 10 gives 60, so every tenth day is labelled. If 100 is still too few, it
        // stays at 100 and the overlap test further down thins the labels.
        for (const int64_t k : {1, 2, 5, 10, 20, 50, 100}) {
            step = k;
            if (double(k) * g.slot() >= widest + 24) break;
        }
        // Rounds `lo` up to a multiple of the step: 23 with step 10 starts at 30, and 20 starts at
        // 20.
        for (int64_t d = (lo + step - 1) / step * step; d <= hi; d += step) carriers.push_back(d);
    } else {
        // `d` only moves forward, so one pass serves all the ticks; this relies on the ticks being
        // in ascending order.
        int64_t d = lo;
        for (const QDateTime& tick : axis.ticks) {
            while (d <= hi && chart.days[size_t(d)] < dayOf(tick)) ++d;
            if (d > hi) break;
            // Two ticks with no chart day between them land on the same day, which is to be
            // labelled once.
            if (carriers.empty() || carriers.back() != d) carriers.push_back(d);
        }
    }
    // Far enough left that the first label passes the overlap test.
    double taken = -1e9;
    for (const int64_t d : carriers) {
        // A label names the day whose candle it stands under.
        const QString label = QString::fromStdString(kit::DateText::tick(chart.days[size_t(d)], axis.format));
        const double x = std::round(g.x(d));
        const double w = fm.horizontalAdvance(label);
        // The label is centred under its day and pushed inwards at the edges, so its middle can
        // differ from the tick's x. The inner max keeps the upper bound from falling below the
        // lower one in a narrow plot, which std::clamp does not allow.
        const double left = std::round(std::clamp(x - w / 2, gutter + 2, std::max(gutter + 2, width - w - 2)));
        // A label needs 6 pixels after the previous one and must end within the width. One that
        // does not fit loses its tick mark as well, since both come from the same entry.
        if (left < taken + 6 || left + w > width) continue;
        out.push_back({x, left, label});
        taken = left + w;
    }
    return out;
}

}  // namespace ChartPanes

// ---- The plot ----

ChartPlot::ChartPlot(std::shared_ptr<kit::ChartModel> model, QWidget* parent) : QWidget(parent), model_(std::move(model)) {
    // Without this, Qt reports mouse moves only while a button is held, and hovering would show
    // nothing.
    setMouseTracking(true);
    connect(model_.get(), &kit::ChartModel::changed, this, [this] {
        // A chart with other lanes or without its lower line needs another least height.
        if (minimumSizeHint() != least_) {
            least_ = minimumSizeHint();
            updateGeometry();
        }
        describe();
        update();
    });
    // Hovering changes neither the panes nor their descriptions, so a repaint is enough.
    connect(model_.get(), &kit::ChartModel::hoverChanged, this, qOverload<>(&QWidget::update));
}

// Gives accessibility tools the panes as named rectangles. They come from the same layout call as
// the painting, and so have to be set again when the chart or the size changes. With fewer than
// two days nothing is painted, and the parts are cleared to match.
void ChartPlot::describe() {
    const auto& chart = model_->chart();
    if (!chart || chart->days.size() < 2) {
        parts_.set({});
        return;
    }
    const auto lower = model_->lower();
    const auto rects = ChartPanes::layout(QSizeF(size()), chart->lanes.size(), lower.has_value());
    std::vector<AccessibleParts::Part> parts{
        {rects.price.toAlignedRect(), QStringLiteral("Prices of ") + QString::fromStdString(chart->security.ticker),
         ChartPanes::priceSummary(*chart)}};
    if (lower) parts.push_back({rects.lower.toAlignedRect(), QString::fromStdString(lower->name) + QStringLiteral(" below the prices")});
    if (!chart->lanes.empty()) {
        QStringList titles;
        for (const auto& lane : chart->lanes) titles << QString::fromStdString(lane.title);
        parts.push_back({rects.lanes.toAlignedRect(), QStringLiteral("Conditions: ") + titles.join(QStringLiteral(", "))});
    }
    parts_.set(parts);
}

void ChartPlot::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    describe();
}

void ChartPlot::paintEvent(QPaintEvent*) {
    ++paints_;
    // Emptied before the early returns, so that no card from an earlier paint is still on record
    // when none is drawn.
    readout_ = {};
    const auto& chart = model_->chart();
    if (!chart || chart->days.size() < 2) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const PlotGeometry g{double(width()), model_->window()};
    const auto lower = model_->lower();
    // The dates under every pane, which share the one day axis.
    const auto rects = ChartPanes::layout(QSizeF(size()), chart->lanes.size(), lower.has_value());
    const QRectF &dates = rects.dates, &lanes = rects.lanes, &lowerPane = rects.lower, &pricePane = rects.price;
    // The pane functions leave their own fonts, pens and render hints on the painter; saving and
    // restoring around each keeps them from reaching the next.
    p.save();
    paintPricePane(p, pricePane, g, *chart, model_->hidden(), pal);
    p.restore();
    if (lower) {
        // The index in the full list, as in the readout, gives the line and its dot the same
        // colour.
        const auto k = chart->lineIndex(lower->name).value_or(0);
        p.save();
        paintLowerPane(p, lowerPane, g, *lower, lineColour(k, pal), pal);
        p.restore();
    }
    if (!chart->lanes.empty()) {
        p.save();
        paintLanes(p, lanes, g, *chart, pal);
        p.restore();
    }
    p.save();
    p.setFont(dateAxisFont());
    paintDateAxis(p, dates, ChartPanes::dateTicks(*chart, g.zoom, g.width), pal);
    p.restore();

    const auto hover = model_->hover();
    // The hovered day can fall outside the window after a zoom, or past the end of a shorter
    // chart, so it is tested again here before it is used as an index.
    if (!hover || *hover < g.zoom.lower || *hover > g.zoom.upper || *hover >= int64_t(chart->days.size())) return;
    const double xc = g.x(*hover);
    p.fillRect(QRectF(xc, 0, 1, height()), Palette::withAlpha(Palette::secondary(pal), 0.5));

    const auto lines = readoutLines(*chart, *hover, model_->choices(*hover), pal);
    QFont base = font();
    base.setPointSizeF(base.pointSizeF() * 0.9);
    base = Fonts::legible(base);
    QFont strong = base;
    strong.setWeight(QFont::DemiBold);
    const QFontMetricsF fm(base), fs(strong);
    // First pass: measures the rows, as the card behind them has to be painted before the text.
    // The 10 for a dot and the 8 before a sentence must match the steps of the drawing pass below.
    double w = 0, h = 0;
    for (const auto& l : lines) {
        double lw = (l.strong ? fs : fm).horizontalAdvance(l.text) + (l.dot.isValid() ? 10 : 0);
        if (!l.sentence.isEmpty()) lw += 8 + fs.horizontalAdvance(l.sentence);
        w = std::max(w, lw);
        h += fm.height() + 2;
    }
    // Eight pixels of padding on each side, less the spacing after the last row. Three rows of a
    // font 14 high add up to 48, which makes a card 62 high.
    const QSizeF size(w + 16, h - 2 + 16);
    // When the hover line is right of the plot's middle the card goes to the left end, otherwise
    // 12 pixels right of the line, so it keeps to the side with more room.
    const double xr = xc > (width() + ChartPanes::gutter) / 2 ? 136 : xc + 12;
    readout_ = QRectF(QPointF(xr, 8), size);
    QPainterPath card;
    // Half a pixel inwards, so that the one-pixel edge falls on whole pixels and stays inside the
    // card's rectangle.
    card.addRoundedRect(readout_.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(card, Palette::cardFill(pal));
    p.setPen(QPen(Palette::cardEdge(pal), 1));
    p.drawPath(card);
    double y = readout_.top() + 8;
    const QColor primary = Palette::primary(pal), secondary = Palette::secondary(pal);
    for (const auto& l : lines) {
        double x = readout_.left() + 8;
        if (l.dot.isValid()) {
            p.setPen(Qt::NoPen);
            p.setBrush(l.dot);
            p.drawEllipse(QRectF(x, y + (fm.height() - 6) / 2, 6, 6));
            p.setBrush(Qt::NoBrush);
            x += 10;
        }
        p.setFont(l.strong ? strong : base);
        p.setPen(l.faint ? secondary : primary);
        // drawText takes the baseline at this point, hence the ascent added to the row's top.
        p.drawText(QPointF(x, y + fm.ascent()), l.text);
        if (!l.sentence.isEmpty()) {
            p.setFont(strong);
            p.setPen(primary);
            p.drawText(QPointF(x + fm.horizontalAdvance(l.text) + 8, y + fm.ascent()), l.sentence);
        }
        y += fm.height() + 2;
    }
}

QStringList ChartPlot::dateLabels() const {
    QStringList out;
    const auto& chart = model_->chart();
    if (!chart || chart->days.size() < 2) return out;
    for (const auto& t : ChartPanes::dateTicks(*chart, model_->window(), double(width()))) out << t.label;
    return out;
}

void ChartPlot::mouseMoveEvent(QMouseEvent* event) {
    const auto& chart = model_->chart();
    if (!chart || chart->days.empty()) return;
    const DayScale scale{model_->window(), ChartPanes::gutter};
    // Left of the gutter the scale gives no day, so moving over the labels clears the hover just
    // as leaving the widget does.
    model_->setHover(scale.index(event->position().x(), width()));
}

void ChartPlot::leaveEvent(QEvent*) { model_->setHover(std::nullopt); }

// ---- The overview ----

ChartOverview::ChartOverview(std::shared_ptr<kit::ChartModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setFixedHeight(36);
    setAccessibleName(QStringLiteral("The whole run"));
    // Only the chart and its window matter to this strip, so hovering does not repaint it.
    connect(model_.get(), &kit::ChartModel::changed, this, qOverload<>(&QWidget::update));
}

void ChartOverview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    QPainterPath back;
    back.addRoundedRect(rect(), 4, 4);
    p.fillPath(back, Palette::withAlpha(Palette::quaternary(pal), 0.35));
    const auto& chart = model_->chart();
    if (!chart || chart->days.empty()) return;
    const double n = double(chart->days.size()), W = width(), H = height();
    // Spans the full width, without a gutter: four days in 200 pixels stand at 25, 75, 125 and
    // 175. dragTo uses an inset of 0 to match.
    auto x = [&](int64_t i) { return W * (double(i) + 0.5) / n; };
    // Closes of the whole run, not of the window, so the curve keeps its shape while the window is
    // dragged.
    std::vector<double> closes;
    for (const auto& c : chart->candles)
        if (c) closes.push_back(c->close);
    const auto domain = kit::ChartScale::linearDomain(closes, 0.05, false);
    const double span = domain.upper - domain.lower;
    QPainterPath path;
    // Whether the previous day had a candle. After a gap the path moves to the next point instead
    // of drawing a line across the missing days.
    bool open = false;
    for (size_t i = 0; i < chart->candles.size(); ++i) {
        const auto& c = chart->candles[i];
        if (!c) {
            open = false;
            continue;
        }
        // Three pixels stay free above and below: at a height of 36 the domain's top lies at 3,
        // its bottom at 33, and a domain without span at 18.
        const QPointF pt(x(int64_t(i)), H - 3 - (H - 6) * (span > 0 ? (c->close - domain.lower) / span : 0.5));
        if (open)
            path.lineTo(pt);
        else
            path.moveTo(pt);
        open = true;
    }
    p.setPen(QPen(Palette::secondary(pal), 1));
    p.drawPath(path);
    const auto w = model_->window();
    QPainterPath window;
    // Runs from the middle of the first day to the middle of the last, one pixel further on each
    // side, so a window of a single day still shows as a frame 2 pixels wide.
    window.addRoundedRect(QRectF(QPointF(x(w.lower) - 1, 0), QPointF(x(w.upper) + 1, H)), 3, 3);
    const QColor accent = Palette::accent(pal);
    p.fillPath(window, Palette::withAlpha(accent, 0.12));
    p.setPen(QPen(Palette::withAlpha(accent, 0.6), 1));
    p.drawPath(window);
}

// Centres the window on the day under the pointer and keeps its length. With 100 days and a window
// of 20, day 50 gives 40 to 59, day 3 gives 0 to 19 and day 98 gives 80 to 99.
void ChartOverview::dragTo(double x) {
    const auto& chart = model_->chart();
    const auto zoom = model_->zoom();
    // Without a zoom there is no window to move, and the drag does nothing.
    if (!chart || chart->days.empty() || !zoom) return;
    const int64_t n = int64_t(chart->days.size());
    const auto day = DayScale{{0, n - 1}, 0}.index(x, width());
    // No day is found left of the strip, so a drag that leaves on that side keeps the last window;
    // beyond the right end the last day is used.
    if (!day) return;
    const int64_t s = zoom->upper - zoom->lower + 1;
    // The inner max covers a window longer than the chart, where n - s is negative: the start is
    // then 0.
    const int64_t start = std::clamp<int64_t>(*day - s / 2, 0, std::max<int64_t>(n - s, 0));
    model_->setZoom(kit::DayWindow{start, start + s - 1});
}

// A press moves the window at once, whichever button it is; following the pointer afterwards needs
// the left button held.
void ChartOverview::mousePressEvent(QMouseEvent* event) { dragTo(event->position().x()); }
void ChartOverview::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) dragTo(event->position().x());
}

}  // namespace qm::app
