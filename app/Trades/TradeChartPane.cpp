/*
 * Draws the selected trade's chart and puts a message or a busy bar in its place when there is no
 * chart to draw. The model's signals and setContext lead to refresh, which picks one of three
 * stacked pages and hands the data to the trade view; the view passes it on to the title line, the
 * candle chart and the fill chips. One shared hover object joins these parts: the candle chart
 * writes the index of the candle under the pointer, and the chart, the chips and the facts line
 * redraw from it.
 */
#include "app/Trades/TradeChartPane.h"

#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/Design/Callout.h"
#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/SignedValue.h"
#include "app/Design/Symbols.h"
#include "app/Design/Tag.h"
#include "app/Design/Unavailable.h"
#include "kit/Design/DateText.h"
#include "kit/Design/Format.h"
#include "kit/Design/IcuText.h"
#include "kit/Results/ChartScale.h"
#include "kit/Trades/TradeChartText.h"
#include "kit/Trades/TradeFormat.h"
#include "kit/Trades/TradeText.h"

namespace qm::app {

namespace {

QString chartQ(const std::string& s) { return QString::fromStdString(s); }

// The colour of the trade's result: gain above zero, loss below, secondary at zero.
QColor chartTone(const core::TradeRow& trade, const QPalette& p) {
    if (trade.pnl.micros > 0) return Palette::gain(p);
    if (trade.pnl.micros < 0) return Palette::loss(p);
    return Palette::secondary(p);
}

// Splits by sign exactly as chartTone does, but yields a tone for widgets that are handed no
// palette colour. The two must agree, or the chips and the P&L would differ in colour from the
// chart.
kit::Tone chartToneOf(const core::TradeRow& trade) {
    return trade.pnl.micros > 0 ? kit::Tone::gain : (trade.pnl.micros < 0 ? kit::Tone::loss : kit::Tone::neutral);
}

// The round marker of a fill: filled or hollow in `color`, on a disc of the background so that it
// stands clear of the candles behind it.
void paintFillMarker(QPainter& p, QPointF at, const QColor& color, bool filled, double size, const QColor& background) {
    // Small markers get a thinner margin and stroke. At size 10 the disc has radius 5 + 2 = 7 and
    // the stroke runs from radius 3 to 5; at size 6 the disc has radius 3 + 1 = 4 and the stroke
    // is 1.5 wide.
    const double margin = size > 8 ? 2 : 1;
    const double border = size > 8 ? 2 : 1.5;
    p.setPen(Qt::NoPen);
    p.setBrush(background);
    p.drawEllipse(at, size / 2 + margin, size / 2 + margin);
    p.setBrush(filled ? color : background);
    p.setPen(QPen(color, border));
    const double r = size / 2 - border / 2;  // the stroke lies inside the circle
    p.drawEllipse(at, r, r);
}

// A text on a rounded plate of the background at 0.85 opacity.
void paintPlate(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& ink, const QColor& background) {
    QPainterPath path;
    path.addRoundedRect(r, 4, 4);
    p.fillPath(path, Palette::withAlpha(background, 0.85));
    p.setFont(font);
    p.setPen(ink);
    p.drawText(r, Qt::AlignCenter, text);
}

QFont chartCaption2(bool semibold) {
    QFont f = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2)));
    if (semibold) f.setWeight(QFont::DemiBold);
    return f;
}

}  // namespace

// ---- Candle chart ----

// The candles of one trade with its holding band, corporate actions, entry-to-exit line, fills and
// labelled entry and exit markers; the pointer sets the shared hovered candle. The marks are
// painted once into a picture; a hover change repaints only the hover line over it.
class TradeCandleChart : public QWidget {
public:
    TradeCandleChart(kit::ChartHover* hover, QWidget* parent) : QWidget(parent), hover_(hover) {
        // Without tracking, Qt sends move events only while a button is held, and plain hovering
        // would pick no candle.
        setMouseTracking(true);
        setMinimumHeight(120);
        setAccessibleName(QStringLiteral("Price chart"));
        // qOverload picks the update() without arguments from its several overloads; paintEvent
        // then reads the index from hover_ itself.
        connect(hover_, &kit::ChartHover::indexChanged, this, qOverload<>(&QWidget::update));
    }

    // Keeps copies of both and drops the picture, which makes the next paintEvent draw the marks
    // again. The hovered index is left as it is and may come from the former trade, so its readers
    // check it against the new candles.
    void setTrade(const kit::TradeChartData& data, const core::TradeRow& trade) {
        data_ = data;
        trade_ = trade;
        picture_ = QPixmap();
        update();
    }

    // The area of the candles. It leaves 60 points at the right for the prices and the label
    // height plus 8 below for the dates: a widget of 400 by 200 with labels 14 high gives 340 by
    // 174, starting at y = 4. The max calls keep a tiny widget from giving a negative size.
    QRectF plot() const {
        const QFontMetricsF fm(Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2))));
        return QRectF(0, 4, std::max(0.0, width() - 60.0), std::max(0.0, height() - 4 - fm.height() - 8));
    }
    // The centre of a candle's slot. With 10 candles over 340 points a slot is 34 wide, so index 0
    // lies at 17 and index 9 at 323. Fractions are allowed: 3 - 0.5 and 3 + 0.5 are the edges of
    // slot 3, which is how the holding band covers whole slots. With no candles n is taken as 1,
    // to avoid dividing by zero.
    double xOf(double index) const {
        const QRectF r = plot();
        const int n = std::max<int>(1, int(data_.candles.size()));
        return r.left() + (index + 0.5) / n * r.width();
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        picture_ = QPixmap();
        QWidget::resizeEvent(e);
    }
    void changeEvent(QEvent* e) override {
        // The picture holds colours already taken from the palette, so a change of theme has to
        // discard it. The hover line is drawn with the current palette each time.
        if (e->type() == QEvent::PaletteChange || e->type() == QEvent::ApplicationPaletteChange) picture_ = QPixmap();
        QWidget::changeEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const QRectF r = plot();
        const int n = int(data_.candles.size());
        if (n == 0 || r.width() <= 0) return;
        // The inverse of xOf. With 10 candles over 340 points a pointer at 51 gives 51 / 340 * 10
        // - 0.5 = 1.0, the centre of candle 1; nearestCandle turns the fraction into an index.
        const double x = (e->position().x() - r.left()) / r.width() * n - 0.5;
        hover_->setIndex(kit::TradeChartText::nearestCandle(x, n));
    }
    // Clearing the index removes the hover line, puts out the lit chips and brings the trade's
    // facts back in place of the candle's prices.
    void leaveEvent(QEvent*) override { hover_->setIndex(std::nullopt); }

    void paintEvent(QPaintEvent*) override {
        const qreal dpr = devicePixelRatioF();
        // The picture is held in device pixels, so a move to a screen of another scale changes the
        // expected size and forces a new one, just as a resize does. A null picture marks a new
        // trade or palette.
        if (picture_.isNull() || picture_.size() != size() * dpr) {
            picture_ = QPixmap(size() * dpr);
            // With the ratio set, a painter on the picture works in widget coordinates, so
            // paintMarks can use plot() and xOf() unscaled.
            picture_.setDevicePixelRatio(dpr);
            // A new pixmap starts with undefined contents; clearing it also lets the widget's
            // background show between the marks.
            picture_.fill(Qt::transparent);
            QPainter pp(&picture_);
            paintMarks(pp);
        }
        QPainter p(this);
        p.drawPixmap(0, 0, picture_);
        const auto i = hover_->index();
        if (i && *i >= 0 && size_t(*i) < data_.candles.size()) {
            const QRectF r = plot();
            // Puts the line on the centre of a pixel column at scale 1: 100.3 becomes 100.5. The
            // line then stays one column wide instead of straddling two.
            const double x = std::round(xOf(double(*i))) + 0.5;
            p.setPen(QPen(Palette::withAlpha(Palette::secondary(palette()), 0.8), 1));
            p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        }
    }

private:
    // Paints from back to front: axes, holding band, corporate actions, candles, the entry-to-exit
    // line, fills, and last the two labelled markers. Later marks cover earlier ones, so moving a
    // step changes what stays readable.
    void paintMarks(QPainter& p) {
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        const QColor background = pal.color(QPalette::Base);
        const QColor primary = Palette::primary(pal), secondary = Palette::secondary(pal);
        const QColor tone = chartTone(trade_, pal);
        const QRectF r = plot();
        const int n = int(data_.candles.size());
        // Zero candles would divide by zero when the slot width is worked out, and a plot under 10
        // points either way has no room for marks. The picture then stays transparent.
        if (n == 0 || r.width() < 10 || r.height() < 10) return;

        std::vector<double> values;
        values.reserve(size_t(n) * 2 + 2 + data_.fills.size());
        for (const auto& c : data_.candles) {
            values.push_back(c.low);
            values.push_back(c.high);
        }
        // The range must take in the entry and exit prices as well as the candles' lows and highs,
        // or a price outside the bars would put its marker off the plot.
        values.push_back(data_.entryPrice);
        if (data_.exitPrice) values.push_back(*data_.exitPrice);
        // Fills without a candle index are not drawn, so they don't stretch the range either.
        // Amounts are held in millionths: 12,500,000 micros is 12.5 on the axis.
        for (const auto& f : data_.fills)
            if (f.index) values.push_back(double(f.row.price.micros) / 1e6);
        const kit::ClosedRange domain = kit::ChartScale::linearDomain(values, 0.05, false);
        // A domain of no height would divide by zero in y below; with a span of 1 a price equal to
        // its lower end lands on the bottom edge.
        const double span = domain.upper - domain.lower == 0 ? 1 : domain.upper - domain.lower;
        auto x = [&](double i) { return xOf(i); };
        // Screen y grows downwards, so prices are measured up from the bottom. For a domain of 90
        // to 110 on a plot 174 high that ends at 178, a price of 100 lies at 178 - 0.5 * 174 = 91.
        auto y = [&](double v) { return r.bottom() - (v - domain.lower) / span * r.height(); };
        const double slot = r.width() / n;
        const QPen hairline(Palette::withAlpha(secondary, 0.35), 0.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        const QFont axisFont = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption2)));
        const QFontMetricsF afm(axisFont);

        // Price axis on the trailing edge: grid lines and amounts with 0 to 2 fraction digits.
        kit::IcuText::NumberSpec money;
        money.style = kit::IcuText::NumberStyle::currency;
        // Axis amounts are in the trade's own currency, like the marker labels; the P&L in the
        // title line is in the account's.
        money.currency = trade_.currency.rawValue();
        money.maxFraction = 2;
        p.setFont(axisFont);
        for (double t : kit::ChartScale::linearTicks(domain, 5)) {
            p.setPen(hairline);
            p.drawLine(QPointF(r.left(), y(t)), QPointF(r.right(), y(t)));
            p.setPen(secondary);
            // The gap of 6 and the width of 54 use up the 60 points that plot() keeps free at the
            // right, so the three numbers have to change together.
            p.drawText(QRectF(r.right() + 6, y(t) - afm.height() / 2, 54, afm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       chartQ(kit::IcuText::number(t, money, QLocale())));
        }
        // Date axis: about one tick per 70 points, labels that would overlap dropped in order.
        const auto ticks = data_.intraday() ? data_.intradayTicks(kit::TradeChartText::tickCount(width()))
                                            : data_.monthTicks(kit::TradeChartText::tickCount(width()));
        // The right end of the last label drawn. It starts far to the left so that the first label
        // passes the overlap test wherever it lies.
        double lastRight = -1e9;
        for (int k : ticks) {
            const double tx = x(k);
            p.setPen(hairline);
            p.drawLine(QPointF(tx, r.top()), QPointF(tx, r.bottom() + 4));
            const QString label = chartQ(kit::TradeChartText::axisLabel(data_, k));
            // A tick without a label keeps its grid line, drawn just above, and takes no room from
            // the labels after it.
            if (label.isEmpty()) continue;
            const double w = afm.horizontalAdvance(label);
            // The label is centred on its tick but held inside the widget: one 40 wide at a tick
            // of 10 starts at 0, not at -10. The inner max keeps the upper bound of clamp from
            // falling below the lower when the label is wider than the widget, as clamp requires.
            const double left = std::clamp(tx - w / 2, 0.0, std::max(0.0, double(width()) - w));
            // Asks for a gap of 4 points. After a label that ended at 40, one starting at 43 is
            // dropped and one starting at 44 is drawn.
            if (left < lastRight + 4) continue;
            p.setPen(secondary);
            p.drawText(QPointF(left, r.bottom() + 6 + afm.ascent()), label);
            lastRight = left + w;
        }

        p.save();
        // The extra point on each side keeps strokes that run along the very edge of the plot from
        // being cut in half.
        p.setClipRect(r.adjusted(-1, -1, 1, 1));
        // Holding band.
        p.fillRect(QRectF(x(data_.entryIndex - 0.5), r.top(), x(data_.holdingEnd + 0.5) - x(data_.entryIndex - 0.5), r.height()),
                   Palette::withAlpha(tone, 0.10));
        // Corporate actions: a rule and its label at the top.
        const QColor actionTick = Palette::withAlpha(Palette::series(6, pal), 0.7);
        for (const auto& a : data_.actions) {
            p.setPen(QPen(actionTick, 1));
            p.drawLine(QPointF(x(a.index), r.top()), QPointF(x(a.index), r.bottom()));
            const QString text = chartQ(a.label(trade_.currency));
            const QFont f = Fonts::legible(Fonts::style(TextStyle::caption2));
            const QSizeF s(QFontMetricsF(f).horizontalAdvance(text) + 6, QFontMetricsF(f).height() + 2);
            double left = x(a.index) + 3;
            // A label that would pass the right edge flips to the other side of its rule. With the
            // edge at 340, a label 60 wide for a rule at 300 would end at 363, so it starts at 300
            // - 3 - 60 = 237. The max after it stops the flipped label from leaving the plot at
            // the left.
            if (left + s.width() > r.right()) left = x(a.index) - 3 - s.width();
            left = std::max(r.left(), left);
            paintPlate(p, QRectF(QPointF(left, r.top() + 2), s), text, f, secondary, background);
        }
        // Candles: rising at 0.45 and falling at 0.68 of the primary colour.
        const QColor rising = Palette::withAlpha(primary, 0.45), falling = Palette::withAlpha(primary, 0.68);
        // A body takes 72% of its slot, which leaves a gap to the next candle, but at least one
        // point: 2,000 candles on 340 points have slots of 0.17, and bodies that thin would all
        // but vanish.
        const double body = std::max(1.0, slot * 0.72);
        // Wicks, bodies and doji ticks are gathered per colour and drawn in one call each: a trade
        // held thousands of bars draws as fast as a short one. They are all straight and upright,
        // so they need no antialiasing.
        QVector<QLineF> lines[2];
        QVector<QRectF> bodies[2];
        // A candle adds at most two lines, its wick and a doji tick. Both colours reserve for the
        // full count, as the split between rising and falling isn't known yet.
        for (auto& v : lines) v.reserve(qsizetype(n) * 2);
        for (auto& v : bodies) v.reserve(qsizetype(n));
        for (const auto& c : data_.candles) {
            // Slot 0 gathers rising candles and slot 1 falling ones; a candle that closes where it
            // opened counts as rising.
            const int k = c.open <= c.close ? 0 : 1;
            const double cx = x(c.index);
            lines[k].append(QLineF(cx, y(c.high), cx, y(c.low)));
            // With open and close equal the body would be a rectangle of no height, drawn without
            // an outline and so invisible. Such a candle gets a level line as wide as a body
            // instead.
            if (c.open != c.close) {
                // The higher price has the smaller y, so the top edge comes from the larger of the
                // two prices; the other way round the rectangle would have a negative height.
                const double top = y(std::max(c.open, c.close)), bottom = y(std::min(c.open, c.close));
                bodies[k].append(QRectF(cx - body / 2, top, body, bottom - top));
            } else {
                lines[k].append(QLineF(cx - body / 2, y(c.close), cx + body / 2, y(c.close)));
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int k = 0; k < 2; ++k) {
            const QColor col = k == 0 ? rising : falling;
            p.setPen(QPen(col, 1, Qt::SolidLine, Qt::FlatCap));
            p.drawLines(lines[k]);
            // Bodies are filled without an outline, because the colours are translucent and a
            // stroke laid over the fill would show as a darker rim.
            p.setPen(Qt::NoPen);
            p.setBrush(col);
            p.drawRects(bodies[k]);
        }
        // The slanted entry-to-exit line and the round markers need antialiasing again, and the
        // brush left over from the bodies must not carry into what follows.
        p.setBrush(Qt::NoBrush);
        p.setRenderHint(QPainter::Antialiasing, true);
        // Entry to exit.
        if (data_.exitIndex && data_.exitPrice) {
            p.setPen(QPen(tone, 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(x(data_.entryIndex), y(data_.entryPrice)), QPointF(x(*data_.exitIndex), y(*data_.exitPrice)));
        }
        // The fills of a trade of several.
        for (const auto& f : data_.fills)
            if (f.index) paintFillMarker(p, {x(*f.index), y(double(f.row.price.micros) / 1e6)}, tone, f.opens(), 6, background);
        // Ends the clip to the plot, so that the entry and exit markers and their labels, which
        // may reach past its edge, are drawn whole.
        p.restore();
        // Exit, then entry, each with its word and price above or below.
        auto marker = [&](int index, double price, core::Money labelPrice, bool entry) {
            // The marker is placed by price, from the chart data, while its text prints
            // labelPrice, from the trade itself; the two arguments are not interchangeable.
            const QPointF at(x(index), y(price));
            paintFillMarker(p, at, tone, entry, 10, background);
            const QString text = chartQ(kit::TradeChartText::markerWord(data_, trade_, entry) + " " +
                                        kit::Format::price(labelPrice, trade_.currency));
            const QFont f = chartCaption2(true);
            const QFontMetricsF fm(f);
            const QSizeF s(fm.horizontalAdvance(text) + 8, fm.height() + 2);
            const bool below = kit::TradeChartText::labelBelow(data_, trade_, entry);
            // Centres the label on its marker but keeps it within the plot, so an entry on the
            // first candle has its label pushed to the right. If the label is wider than the plot
            // it starts at the left edge.
            double left = std::clamp(at.x() - s.width() / 2, r.left(), std::max(r.left(), r.right() - s.width()));
            // The 9 points clear the marker's disc, whose radius at size 10 is 5 + 2 = 7, and
            // leave a gap of 2 on either side.
            const double top = below ? at.y() + 9 : at.y() - 9 - s.height();
            paintPlate(p, QRectF(QPointF(left, top), s), text, f, primary, background);
        };
        // The exit is marked only when it has a candle, a chart price and a price in the trade. It
        // goes before the entry, so where the two overlap the entry lies on top.
        if (data_.exitIndex && data_.exitPrice && trade_.exitPrice) marker(*data_.exitIndex, *data_.exitPrice, *trade_.exitPrice, false);
        marker(data_.entryIndex, data_.entryPrice, trade_.entryPrice, true);
    }

    // Shared and not owned: the pane creates it as its own child and passes the same pointer to
    // the view, the chart and the chips.
    kit::ChartHover* hover_;
    kit::TradeChartData data_;
    core::TradeRow trade_;
    // Everything but the hover line, in device pixels. Null means out of date: whatever changes
    // the marks must reset it, or the old picture stays on screen.
    QPixmap picture_;
};

// ---- Fill strip ----

// The fills of a trade of several as chips in a row; the chips of fills on the hovered candle
// light up.
class TradeFillChips : public QWidget {
public:
    TradeFillChips(kit::ChartHover* hover, QWidget* parent) : QWidget(parent), hover_(hover) {
        setAccessibleName(QStringLiteral("Fills"));
        connect(hover_, &kit::ChartHover::indexChanged, this, qOverload<>(&QWidget::update));
    }

    // The scroll area around the chips doesn't resize its widget, so the chips have to take their
    // own size: adjustSize applies the sizeHint of the new fills. Without it the widget would keep
    // the width of the former trade, and chips would be cut off or followed by empty space.
    void setFills(std::vector<kit::TradeChartData::Fill> fills, core::Currency currency, kit::Tone tone) {
        fills_ = std::move(fills);
        currency_ = std::move(currency);
        tone_ = tone;
        updateGeometry();
        adjustSize();
        update();
    }
    // One string per chip, built by the same two functions that paintEvent draws from, so the list
    // matches what is on screen.
    QStringList texts() const {
        QStringList out;
        for (const auto& f : fills_) out << top(f) + QStringLiteral(" / ") + bottom(f);
        return out;
    }
    QSize sizeHint() const override {
        int w = 0;
        for (const auto& f : fills_) w += chipWidth(f) + 4;
        // Takes off the gap counted after the last chip: widths of 100 and 80 give 104 + 84 - 4 =
        // 184. With no fills the sum is -4, which is held at zero.
        return {std::max(0, w - 4), chipHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPalette pal = palette();
        const QColor toneColor = tone_ == kit::Tone::gain ? Palette::gain(pal)
                                 : tone_ == kit::Tone::loss ? Palette::loss(pal)
                                                            : Palette::secondary(pal);
        double left = 0;
        const auto hovered = hover_->index();
        for (const auto& f : fills_) {
            const QRectF chip(left, 0, chipWidth(f), chipHeight());
            // Several chips light together when their fills share a candle. A fill without an
            // index stays unlit, as does the whole row while no candle is hovered.
            const bool lit = f.index && hovered && *f.index == *hovered;
            QPainterPath path;
            path.addRoundedRect(chip, 8, 8);
            p.fillPath(path, lit ? Palette::withAlpha(Palette::accent(pal), 0.16) : Palette::withAlpha(Palette::primary(pal), 0.05));
            paintFillMarker(p, QPointF(chip.left() + 8 + 3.5, chip.center().y()), toneColor, f.opens(), 7, pal.color(QPalette::Base));
            // Padding 8, marker 7 and gap 8 put the text 23 points into the chip. chipWidth adds
            // up the same numbers, and both also have to use the same fonts, or the text would no
            // longer fit its chip.
            const double textLeft = chip.left() + 8 + 7 + 8;
            const QFont first = Fonts::legible(Fonts::style(TextStyle::caption2));
            QFont second = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
            second.setWeight(QFont::Medium);
            const QFontMetricsF f1(first), f2(second);
            p.setFont(first);
            p.setPen(Palette::secondary(pal));
            // drawText at a point sets the baseline, hence the added ascent. The 4 points above
            // are half of the 8 that chipHeight adds to the two lines.
            p.drawText(QPointF(textLeft, chip.top() + 4 + f1.ascent()), top(f));
            p.setFont(second);
            p.setPen(Palette::primary(pal));
            p.drawText(QPointF(textLeft, chip.top() + 4 + f1.height() + f2.ascent()), bottom(f));
            left += chip.width() + 4;
        }
    }

private:
    QString top(const kit::TradeChartData::Fill& f) const {
        return chartQ(kit::DateText::formatted(f.row.moment) + " \u00b7 " + std::string(kit::exitWords(f.row.reason)));
    }
    // The sign follows opens() alone; the trade's side isn't consulted. The price is in the
    // currency given to setFills, which the view takes from the trade and not from the account.
    QString bottom(const kit::TradeChartData::Fill& f) const {
        const QLocale l;
        return chartQ((f.opens() ? std::string("+") : std::string("\u2212")) +
                      f.row.qty.formatted(l.groupSeparator().toStdString(), l.decimalPoint().toStdString()) + " at " +
                      kit::Format::price(f.row.price, currency_));
    }
    // The longer of the two lines sets the width, rounded up so that a fraction of a point doesn't
    // cut the text: lines of 90.2 and 110.4 give 8 + 7 + 8 + 110.4 + 8 = 141.4, so 142.
    int chipWidth(const kit::TradeChartData::Fill& f) const {
        QFont second = Fonts::figures(Fonts::legible(Fonts::style(TextStyle::caption)));
        second.setWeight(QFont::Medium);
        const double w = std::max(QFontMetricsF(Fonts::legible(Fonts::style(TextStyle::caption2))).horizontalAdvance(top(f)),
                                  QFontMetricsF(second).horizontalAdvance(bottom(f)));
        return int(std::ceil(8 + 7 + 8 + w + 8));
    }
    int chipHeight() const {
        return int(std::ceil(QFontMetricsF(Fonts::legible(Fonts::style(TextStyle::caption2))).height() +
                             QFontMetricsF(Fonts::legible(Fonts::style(TextStyle::caption))).height() + 8));
    }

    kit::ChartHover* hover_;
    std::vector<kit::TradeChartData::Fill> fills_;
    core::Currency currency_ = core::Currency::usd();
    kit::Tone tone_ = kit::Tone::neutral;
};

// ---- Title line ----

// The ticker, side, open and flag badges, held dates and the P&L with the return; a narrow line
// drops the dates first, then the return.
class TradeTitleLine : public QWidget {
public:
    explicit TradeTitleLine(QWidget* parent) : QWidget(parent) {
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(8);
        // An ignored width, with size hints of zero width, lets the layout make the line narrower
        // than its contents. That is what gives fit() something to do; otherwise the labels would
        // force the pane wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }

    // Builds the row anew for each trade instead of updating its labels, since the number of
    // badges differs from trade to trade.
    void setTrade(const kit::TradeItem& item) {
        // takeAt gives up the layout item but leaves its widget alive, so both are deleted here.
        // Until held_ and return_ are set again below they point at deleted labels, which is why
        // fit() may run only at the end.
        while (QLayoutItem* it = row_->takeAt(0)) {
            if (it->widget()) delete it->widget();
            delete it;
        }
        const core::TradeRow& t = item.trade;
        auto* ticker = new QLabel(chartQ(item.ticker), this);
        QFont tf = Fonts::figures(Fonts::style(TextStyle::title3));
        tf.setWeight(QFont::DemiBold);
        ticker->setFont(tf);
        ticker->setToolTip(chartQ(item.name.value_or(std::string())));
        row_->addWidget(ticker, 0, Qt::AlignBaseline);
        row_->addWidget(new Tag(t.direction == core::Direction::long_ ? QStringLiteral("Long") : QStringLiteral("Short"), {},
                                Tag::Style::neutral, false, this));
        if (t.isOpen()) {
            auto* open = new Tag(chartQ(kit::TradeText::exit(item)), {}, Tag::Style::accent, false, this);
            open->setToolTip(chartQ(kit::TradeText::exitHelp(item)));
            row_->addWidget(open);
        }
        for (auto f : item.flags) {
            auto* badge = new QLabel(this);
            badge->setFixedSize(18, 16);
            badge->setAlignment(Qt::AlignCenter);
            badge->setPixmap(Symbols::pixmap(chartQ(std::string(flagSymbol(f))), Palette::warning(palette()), 11, devicePixelRatioF()));
            // The style sheet needs the colour with its alpha, and name() without HexArgb would
            // drop it and paint the badge in the full warning colour.
            badge->setStyleSheet(QStringLiteral("background:%1;border-radius:4px;")
                                     .arg(Palette::withAlpha(Palette::warning(palette()), 0.14).name(QColor::HexArgb)));
            badge->setToolTip(chartQ(std::string(kit::TradeFlagInfo::title(f)) + ": " + std::string(kit::TradeFlagInfo::explanation(f))));
            badge->setAccessibleName(chartQ(std::string(kit::TradeFlagInfo::title(f))));
            row_->addWidget(badge);
        }
        held_ = new QLabel(chartQ(kit::TradeFormat::held(t)), this);
        held_->setForegroundRole(QPalette::PlaceholderText);
        held_->setFont(Fonts::figures(held_->font()));
        row_->addWidget(held_, 0, Qt::AlignBaseline);
        // This fixed gap remains when the stretch after it has shrunk to nothing, so the P&L never
        // touches the dates.
        row_->addSpacing(12);
        row_->addStretch(1);
        auto* pnl = new SignedValue(chartQ(kit::Format::signedMoney(t.pnl, currency_)), chartToneOf(t), this);
        pnl->setFont(tf);
        row_->addWidget(pnl, 0, Qt::AlignBaseline);
        return_ = new QLabel(chartQ(kit::Format::signedPercent(item.returnOnEntry, 2)), this);
        return_->setForegroundRole(QPalette::PlaceholderText);
        return_->setFont(Fonts::figures(return_->font()));
        row_->addWidget(return_, 0, Qt::AlignBaseline);
        // Kept apart from the labels, so text() still gives the held dates when fit() has hidden
        // them.
        text_ = chartQ(item.ticker + " \u00b7 " + (t.direction == core::Direction::long_ ? "Long" : "Short") + " \u00b7 " +
                       kit::TradeFormat::held(t));
        // Children added to a shown line show only when told; the line's height then comes from them.
        for (int i = 0; i < row_->count(); ++i)
            if (QWidget* w = row_->itemAt(i)->widget()) w->show();
        // The layout may have kept the size of the deleted labels; it is dropped before the size
        // hints are read again.
        row_->invalidate();
        updateGeometry();
        fit();
    }
    void setCurrency(core::Currency c) { currency_ = std::move(c); }
    QString text() const { return text_; }
    QSize sizeHint() const override { return {0, row_->sizeHint().height()}; }
    QSize minimumSizeHint() const override { return {0, row_->sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        fit();
    }

private:
    static std::string_view flagSymbol(kit::TradeFlag f) {
        switch (f) {
            case kit::TradeFlag::corporateAction: return "arrow.triangle.branch";
            case kit::TradeFlag::delistingHaircut: return "scissors";
            case kit::TradeFlag::approximateFill: return "plusminus";
            case kit::TradeFlag::assumedBorrow: return "percent";
            case kit::TradeFlag::rolled: return "arrow.triangle.2.circlepath";
            case kit::TradeFlag::rateAssumed: return "questionmark.circle";
        }
        // Reached for a value that has no case above; without it the function would run off its
        // end with no result.
        return "questionmark.circle";
    }
    // The first arrangement that fits: with dates and return, without dates, without either.
    void fit() {
        // A resize can arrive before the first trade is set, when there are no labels to arrange
        // yet.
        if (!held_ || !return_) return;
        const int w = width();
        // Both labels are brought back before measuring, so a line that has grown wider regains
        // what it dropped when it was narrow.
        held_->setVisible(true);
        return_->setVisible(true);
        auto ideal = [this] {
            int sum = 0, n = 0;
            for (int i = 0; i < row_->count(); ++i) {
                QLayoutItem* it = row_->itemAt(i);
                // isHidden tells what fit() itself has hidden. A test of isVisible would fail for
                // all children while the window isn't on screen, and the line would measure as
                // empty.
                if (it->widget() && it->widget()->isHidden()) continue;
                // Leaves out the stretch, which can shrink to nothing, but counts the fixed gap of
                // 12, which can't.
                if (it->spacerItem() && it->expandingDirections()) continue;
                sum += it->sizeHint().width();
                ++n;
            }
            return sum + std::max(0, n - 1) * row_->spacing();
        };
        if (ideal() <= w) return;
        held_->setVisible(false);
        if (ideal() <= w) return;
        return_->setVisible(false);
    }

    QHBoxLayout* row_;
    QLabel* held_ = nullptr;
    QLabel* return_ = nullptr;
    QString text_;
    core::Currency currency_ = core::Currency::usd();
};

// ---- The chart of one trade ----

class TradeChartView : public QWidget {
public:
    TradeChartView(kit::ChartHover* hover, QWidget* parent) : QWidget(parent), hover_(hover) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 12, 16, 8);
        column->setSpacing(8);
        auto* head = new QVBoxLayout;
        head->setSpacing(2);
        auto* titleRow = new QHBoxLayout;
        titleRow->setSpacing(8);
        title_ = new TradeTitleLine(this);
        titleRow->addWidget(title_, 1);
        button_ = new QToolButton(this);
        button_->setAutoRaise(true);
        button_->setIcon(Symbols::icon(QStringLiteral("chart.xyaxis.line"), Palette::accent(palette()), 16));
        button_->setAccessibleName(QStringLiteral("Show on Chart"));
        button_->setToolTip(QStringLiteral("Show on Chart: this security with the script\u2019s lines (Ctrl+5)"));
        titleRow->addWidget(button_, 0, Qt::AlignVCenter);
        head->addLayout(titleRow);
        facts_ = new QLabel(this);
        facts_->setFont(Fonts::figures(Fonts::style(TextStyle::callout)));
        facts_->setForegroundRole(QPalette::PlaceholderText);
        facts_->setWordWrap(true);
        // An ignored width keeps long facts from setting a least width for the pane; they wrap
        // instead, and showFacts limits the height.
        facts_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        head->addWidget(facts_);
        column->addLayout(head);
        // An empty layout that holds the place between the facts and the chart, so the mismatch
        // note can come and go without the column being rebuilt.
        mismatchHolder_ = new QVBoxLayout;
        mismatchHolder_->setContentsMargins(0, 0, 0, 0);
        column->addLayout(mismatchHolder_);
        candles_ = new TradeCandleChart(hover_, this);
        column->addWidget(candles_, 1);
        chips_ = new TradeFillChips(hover_, this);
        strip_ = new QScrollArea(this);
        strip_->setAccessibleName(QStringLiteral("Fills"));
        strip_->setWidget(chips_);
        strip_->setWidgetResizable(false);
        strip_->setFrameShape(QFrame::NoFrame);
        strip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        strip_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        column->addWidget(strip_);
        connect(hover_, &kit::ChartHover::indexChanged, this, [this] { showFacts(); });
    }

    void setTrade(const kit::TradeChartData& data, const kit::TradeItem& item, const core::Currency& account,
                  const std::optional<kit::TradeChartText::Mismatch>& mismatch) {
        data_ = data;
        item_ = item;
        // The currency has to come first, because the title's setTrade formats the P&L at once and
        // a later change of currency doesn't redo it.
        title_->setCurrency(account);
        title_->setTrade(item);
        candles_->setTrade(data, item.trade);
        factsText_ = chartQ(kit::TradeChartText::facts(item, account));
        chips_->setFills(data.fills, item.trade.currency, chartToneOf(item.trade));
        strip_->setVisible(!data.fills.empty());
        // Leaves 14 points for the horizontal scroll bar when the chips are wider than the view
        // less its two margins of 16. In a view 480 wide there are 448 points free, so chips of
        // 500 get the extra height and chips of 400 don't.
        strip_->setFixedHeight(chips_->sizeHint().height() + (chips_->sizeHint().width() > width() - 32 ? 14 : 0));
        // The same mismatch sent again leaves the note in place, so refreshes don't rebuild it.
        // The second test makes the note when there is a mismatch but no widget for it.
        if (mismatch != mismatch_ || (mismatch && !mismatchNote_)) {
            // Deleting a widget also takes it out of its layout, and deleting null does nothing,
            // so the first mismatch needs no special case.
            delete mismatchNote_;
            mismatchNote_ = nullptr;
            mismatch_ = mismatch;
            if (mismatch) {
                mismatchNote_ = new Callout(Callout::Severity::warning, QString(), chartQ(mismatch->text()), this);
                mismatchNote_->setToolTip(chartQ(mismatch->tooltip()));
                mismatchHolder_->addWidget(mismatchNote_);
            }
        }
        showFacts();
    }

    // While a candle is hovered this is the rich text with its markup, not the trade's plain
    // facts.
    QString factsShown() const { return facts_->text(); }
    QString mismatchText() const { return mismatch_ ? chartQ(mismatch_->text()) : QString(); }
    QString titleText() const { return title_->text(); }
    QStringList chips() const { return data_.fills.empty() ? QStringList() : chips_->texts(); }
    TradeCandleChart* candles() const { return candles_; }
    QToolButton* button() const { return button_; }
    const kit::TradeItem& item() const { return item_; }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QWidget::resizeEvent(e);
        // The facts wrap differently at another width, so the height of their line is worked out
        // again.
        showFacts();
    }

private:
    // The hovered candle's prices in one line, else the trade's facts in up to two.
    void showFacts() {
        // Runs for each hover change, new trade and resize. An index left from a longer trade
        // fails the bounds test and falls back to the facts.
        const auto i = hover_->index();
        if (i && *i >= 0 && size_t(*i) < data_.candles.size()) {
            const auto bar = kit::TradeChartText::hovered(data_.candles[size_t(*i)]);
            const QPalette pal = palette();
            QString html = QStringLiteral("<span style=\"color:%1\">%2</span>")
                               .arg(Palette::primary(pal).name(), chartQ(bar.moment).toHtmlEscaped());
            for (const auto& [letter, value] : bar.prices)
                html += QStringLiteral("&nbsp;&nbsp;&nbsp;<span style=\"color:%1\">%2</span>&nbsp;<span style=\"color:%3\">%4</span>")
                            .arg(Palette::secondary(pal).name(), chartQ(letter), Palette::primary(pal).name(), chartQ(value));
            facts_->setTextFormat(Qt::RichText);
            facts_->setText(html);
        } else {
            // The format is switched together with the text: as plain text, a character such as &
            // or < in the facts shows as written and isn't read as markup.
            facts_->setTextFormat(Qt::PlainText);
            facts_->setText(factsText_);
        }
        // The line keeps the height of the facts (at most two lines) so hovering never moves the chart.
        const QFontMetrics fm(facts_->font());
        // Measures factsText_ even while prices are shown, because the height must not depend on
        // the hover. 32 is the two side margins, and 1000 is only a height tall enough to wrap in.
        // With lines of 16 points, facts that need 48 are held to 32 and a single line gets 16.
        const int wrapped = fm.boundingRect(QRect(0, 0, std::max(1, width() - 32), 1000), Qt::TextWordWrap, factsText_).height();
        facts_->setFixedHeight(std::clamp(wrapped, fm.lineSpacing(), fm.lineSpacing() * 2));
    }

    kit::ChartHover* hover_;
    TradeTitleLine* title_;
    QToolButton* button_;
    QLabel* facts_;
    QVBoxLayout* mismatchHolder_;
    Callout* mismatchNote_ = nullptr;
    TradeCandleChart* candles_;
    TradeFillChips* chips_;
    QScrollArea* strip_;
    kit::TradeChartData data_;
    kit::TradeItem item_;
    QString factsText_;
    std::optional<kit::TradeChartText::Mismatch> mismatch_;
};

// ---- The pane ----

TradeChartPane::TradeChartPane(std::shared_ptr<kit::TradesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)), hover_(new kit::ChartHover(this)) {
    setMinimumSize(240, 200);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    stack_ = new QStackedLayout(this);
    unavailableHolder_ = new QWidget(this);
    auto* holder = new QVBoxLayout(unavailableHolder_);
    holder->setContentsMargins(12, 12, 12, 12);
    stack_->addWidget(unavailableHolder_);
    spinner_ = new QWidget(this);
    auto* spin = new QVBoxLayout(spinner_);
    auto* bar = new QProgressBar(spinner_);
    // A range from 0 to 0 makes the bar a busy indicator, as there is no share of the work to
    // report.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(64, 6);
    bar->setAccessibleName(QStringLiteral("Loading prices\u2026"));
    spin->addStretch();
    spin->addWidget(bar, 0, Qt::AlignCenter);
    spin->addStretch();
    stack_->addWidget(spinner_);
    view_ = new TradeChartView(hover_, this);
    auto* effect = new QGraphicsOpacityEffect(view_);
    effect->setOpacity(1.0);
    // The view owns the effect from here on. refresh casts it back to an opacity effect without a
    // check, so no other kind of effect may take its place.
    view_->setGraphicsEffect(effect);
    stack_->addWidget(view_);
    connect(view_->button(), &QToolButton::clicked, this, [this] {
        // Until setContext supplies a handler, a click does nothing.
        if (!context_.showOnChart) return;
        const kit::TradeItem& item = view_->item();
        const core::Day from = item.trade.entry.day;
        // A trade without an exit opens the chart on its entry day alone. The max keeps the range
        // from ending before it starts.
        const core::Day to = item.trade.exit ? std::max(from, item.trade.exit->day) : from;
        context_.showOnChart(item, from, to);
    });
    connect(model_.get(), &kit::TradesModel::chartChanged, this, &TradeChartPane::refresh);
    connect(model_.get(), &kit::TradesModel::selectionChanged, this, &TradeChartPane::refresh);
    // Picks the first page at once, so the pane has a state before any signal arrives.
    refresh();
}

void TradeChartPane::setContext(Context context) {
    context_ = std::move(context);
    // The context's openData decides whether the mismatch note shows, so the page is worked out
    // again with the new one.
    refresh();
}

// Tests in a fixed order: a problem comes before a chart, a chart before loading, and loading
// before the empty state. Prices already there therefore stay on show, dimmed, while others load,
// and the busy bar appears only when there is no chart to keep. The chart and loading branches
// return early; the rest fall through to the message page.
void TradeChartPane::refresh() {
    QString title, description, symbol;
    const auto& problem = model_->chartProblem();
    const auto& chart = model_->chart();
    // A chart whose trade the model can't find counts as no chart, since the view needs the trade
    // for its title, facts and markers.
    const kit::TradeItem* charted = chart ? model_->item(chart->tradeID) : nullptr;
    if (problem) {
        switch (problem->kind) {
            case kit::TradesModel::ChartProblem::Kind::noBars: {
                const kit::TradeItem* item = model_->item(problem->trade);
                // When the trade named by the problem isn't found, the selected one supplies the
                // ticker and the description.
                if (!item) item = model_->item(model_->selection());
                title = QStringLiteral("No Prices for ") + (item ? chartQ(item->ticker) : QString());
                description = item ? chartQ(kit::TradeChartText::noBars(item->trade)) : QString();
                symbol = QStringLiteral("chart.xyaxis.line");
                break;
            }
            case kit::TradesModel::ChartProblem::Kind::failed:
                title = QStringLiteral("Can\u2019t Load Prices");
                description = chartQ(problem->message);
                symbol = QStringLiteral("exclamationmark.triangle");
                break;
            case kit::TradesModel::ChartProblem::Kind::noData:
                title = QStringLiteral("No Data Open");
                description = QStringLiteral("Open the project\u2019s data to chart this trade\u2019s prices.");
                symbol = QStringLiteral("cylinder.split.1x2");
                break;
        }
    } else if (chart && charted) {
        // Asked for again at each refresh, so data opened or closed in the meantime is seen the
        // next time this runs.
        const auto open = context_.openData ? context_.openData() : std::nullopt;
        view_->setTrade(*chart, *charted, model_->run().currency(),
                        kit::TradeChartText::mismatch(open, model_->run().manifest.dataFingerprint));
        stack_->setCurrentWidget(view_);
        auto* effect = static_cast<QGraphicsOpacityEffect*>(view_->graphicsEffect());
        const double target = model_->loading() ? 0.45 : 1.0;
        if (effect->opacity() != target) {
            // With no start value the fade begins at the current opacity. A new animation of the
            // same property stops one still running, so a load that ends halfway through a fade
            // turns back smoothly; the stopped one deletes itself.
            auto* fade = new QPropertyAnimation(effect, "opacity", effect);
            fade->setDuration(150);
            fade->setEasingCurve(QEasingCurve::OutCubic);
            fade->setEndValue(target);
            fade->start(QAbstractAnimation::DeleteWhenStopped);
        }
        // An empty title stands for a chart on show. It also makes the next message differ from
        // the stored one, so that it is built anew.
        stateTitle_.clear();
        stateDescription_.clear();
        return;
    } else if (!model_->loading()) {
        title = QStringLiteral("No Trade Selected");
        description = QStringLiteral("Select a trade to see its prices. \u2191\u00a0and\u00a0\u2193 step through the list.");
        symbol = QStringLiteral("chart.xyaxis.line");
    } else {
        stateTitle_ = QStringLiteral("Loading prices\u2026");
        stateDescription_.clear();
        stack_->setCurrentWidget(spinner_);
        return;
    }
    // Repeated signals with the same message leave the widget alone. The symbol needs no
    // comparison, because each title here goes with one symbol.
    if (title != stateTitle_ || description != stateDescription_ || stack_->currentWidget() != unavailableHolder_) {
        stateTitle_ = title;
        stateDescription_ = description;
        auto* holder = static_cast<QVBoxLayout*>(unavailableHolder_->layout());
        while (QLayoutItem* it = holder->takeAt(0)) {
            delete it->widget();
            delete it;
        }
        holder->addWidget(new Unavailable(symbol, title, description, unavailableHolder_));
    }
    stack_->setCurrentWidget(unavailableHolder_);
}

// With the chart in front this names the charted trade, which can still be the former one while
// another loads; otherwise it names the selection, or is empty without one. The wording repeats
// that of the title line, so the two have to be changed together.
QString TradeChartPane::titleText() const {
    if (stack_->currentWidget() == view_) return view_->titleText();
    const kit::TradeItem* item = model_->item(model_->selection());
    if (!item) return {};
    return chartQ(item->ticker + " \u00b7 " + (item->trade.direction == core::Direction::long_ ? "Long" : "Short") + " \u00b7 " +
                  kit::TradeFormat::held(item->trade));
}

QString TradeChartPane::stateText() const { return stateTitle_; }
QString TradeChartPane::stateDescription() const { return stateDescription_; }
QString TradeChartPane::factsText() const { return stack_->currentWidget() == view_ ? view_->factsShown() : QString(); }
QString TradeChartPane::mismatchText() const { return stack_->currentWidget() == view_ ? view_->mismatchText() : QString(); }
// Tells the state and not the opacity on screen, which takes 150 ms to follow.
bool TradeChartPane::dimmed() const { return stack_->currentWidget() == view_ && model_->loading().has_value(); }
// Reads the view whichever page is in front, so behind a message it still lists the chips of the
// last charted trade.
QStringList TradeChartPane::fillChips() const { return view_->chips(); }
QWidget* TradeChartPane::candleChart() const { return view_->candles(); }
// In the candle chart's own coordinates, not the pane's.
double TradeChartPane::candleX(int index) const { return view_->candles()->xOf(index); }
QAbstractButton* TradeChartPane::showOnChartButton() const { return view_->button(); }

}  // namespace qm::app
