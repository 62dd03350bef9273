/*
 * Paints a search as a dot on a map, with the probability of backtest overfitting across and the
 * Deflated Sharpe up. The constructor passes the numbers to LuckMapLayout, which settles the
 * marks, the dot and the places of names in coordinates from 0 to 1; the code here turns those
 * into pixels through toWidget and adds fonts and colours. The plot's margins depend on measured
 * text, so plotArea is worked out afresh at each call. Painting runs from back to front: fills,
 * grid, names, guides, dot, arrow.
 */
#include "app/Search/LuckMapView.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Search/VerdictPieces.h"

namespace qm::app {

namespace {

// "Probably not luck" reads on two lines: "Probably" above "not luck".
QString luckRegionName(core::LuckVerdict v) {
    QString t = QString::fromUtf8(core::luckVerdictTitle(v).data(), qsizetype(core::luckVerdictTitle(v).size()));
    // A title without this word and its space passes through unchanged, on one line.
    t.replace("Probably ", "Probably\n");
    return t;
}

QString luckMapFindings(const std::vector<std::string>& findings) {
    QStringList parts;
    for (const auto& f : findings) parts << QString::fromStdString(f);
    return parts.join(' ');
}

constexpr double kLeft = 44, kRight = 14, kBottom = 34;
// The search's dot: an area of about 110 square points (symbol size 110).
constexpr double kDotRadius = 5.9;

// Used both to measure the title's box and to draw the title; a different font in either place
// would make the box wrong.
QFont luckMapTitleFont() { return Fonts::style(TextStyle::caption); }

// Shared by the margin measurements and the painting, for the same reason.
QFont luckMapMarkFont() { return Fonts::figures(Fonts::style(TextStyle::caption2)); }

// The room left of the plot: the widest mark up the axis (the dot's in bold) and its 4-point gap, and
// never less than the chart's own margin.
double luckMapLeft(const kit::LuckMapLayout& m) {
    const QFont small = luckMapMarkFont();
    QFont bold = small;
    bold.setBold(true);
    double widest = 0;
    for (const auto& mark : m.up)
        widest = std::max(widest, QFontMetricsF(mark.isDot ? bold : small).horizontalAdvance(QString::fromStdString(mark.label)));
    // Rounded up to whole pixels: a widest mark of 45.3 gives 49.3 and so 50, while one of 30.2
    // would give 35 and the margin stays at 44.
    return std::max(kLeft, std::ceil(widest + 4));
}

}  // namespace

LuckMapView::LuckMapView(double dsr, double pbo, core::LuckVerdict verdict, std::vector<std::string> findings, QWidget* parent)
    : QWidget(parent), layout_(kit::LuckMapLayout::make(dsr, pbo, verdict)) {
    setFixedHeight(240);
    setMinimumWidth(240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const QString joined = luckMapFindings(findings);
    setToolTip(joined);
    const auto title = core::luckVerdictTitle(verdict);
    // The map is only painted, so a screen reader gets the verdict from this name and the findings
    // from the description, which is the same text as the tooltip.
    setAccessibleName("Luck map: " + QString::fromUtf8(title.data(), qsizetype(title.size())));
    setAccessibleDescription(joined);
}

// The title "Deflated Sharpe" stands over the left marks; the plot starts below it by as much as
// the dot or a mark at the plot's top reaches above it, so neither is drawn over the title.
QRectF LuckMapView::titleBox() const {
    const QFontMetricsF title(luckMapTitleFont());
    return QRectF(0, 0, title.horizontalAdvance(QStringLiteral("Deflated Sharpe")), title.height());
}

QRectF LuckMapView::plotArea() const {
    // Half a mark's height or the dot's radius, whichever is larger, plus 1. With marks 14 high
    // that is 7 + 1 = 8, and under a title 15 high the plot starts at 15 + 2 + 8 = 25.
    const double reach = std::max(kDotRadius, QFontMetricsF(luckMapMarkFont()).height() / 2) + 1;
    const double top = std::ceil(titleBox().bottom() + 2 + reach);
    const double left = luckMapLeft(layout_);
    return QRectF(left, top, std::max(1.0, width() - left - kRight), std::max(1.0, height() - top - kBottom));
}

QPointF LuckMapView::toWidget(QPointF c) const {
    const QRectF a = plotArea();
    // Map coordinates have (0, 0) at the bottom left and (1, 1) at the top right, so y is turned
    // over here.
    return QPointF(a.left() + c.x() * a.width(), a.bottom() - c.y() * a.height());
}

void LuckMapView::paintEvent(QPaintEvent*) {
    using T = core::LuckThresholds;
    using V = core::LuckVerdict;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette& pal = palette();
    const QRectF area = plotArea();
    const auto& m = layout_;
    // Takes the lower left and upper right corners in map coordinates. The y values swap places
    // because QRectF wants the top left first; otherwise its height would be negative.
    auto rect = [&](double x0, double y0, double x1, double y1) { return QRectF(toWidget({x0, y1}), toWidget({x1, y0})); };

    p.fillRect(area, Palette::withAlpha(Palette::primary(pal), 0.035));

    // Regions.
    const QRectF notLuck = rect(0, kit::LuckMapLayout::height(0.95), T::lowPBO, 1);
    const QRectF luckRight = rect(T::highPBO, 0, 1, 1);
    // Stops where the right-hand region begins: both fills are translucent, and an overlap would
    // show darker. The Sharpe threshold goes through height() to find its place on the axis, while
    // the overfitting thresholds are used as they are.
    const QRectF luckBottom = rect(0, 0, T::highPBO, kit::LuckMapLayout::height(0.5));
    p.fillRect(notLuck, Palette::withAlpha(Palette::gain(pal), 0.24));
    p.fillRect(luckRight, Palette::withAlpha(Palette::loss(pal), 0.16));
    p.fillRect(luckBottom, Palette::withAlpha(Palette::loss(pal), 0.16));

    // Grid lines and marks.
    QFont small = luckMapMarkFont();
    QFont bold = small;
    bold.setBold(true);
    const QColor grid = Palette::withAlpha(Palette::secondary(pal), 0.25);
    // The colour comes from the verdict held in the layout; it isn't worked out again from the
    // dot's place.
    const QColor ink = verdictInk(m.verdict, pal);
    const QFontMetricsF fm(small);
    for (const auto& mark : m.across) {
        const double x = toWidget({mark.at, 0}).x();
        p.setPen(QPen(grid, 0.5));
        p.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
        p.setFont(mark.isDot ? bold : small);
        p.setPen(mark.isDot ? ink : Palette::secondary(pal));
        const QString label = QString::fromStdString(mark.label);
        const double w = QFontMetricsF(p.font()).horizontalAdvance(label);
        // Centred under its grid line, except that a mark at the right end finishes on the line
        // and no label starts more than 4 pixels left of the plot. With the plot at 48, a label 20
        // wide for x = 50 starts at 44, not 40.
        const double left = mark.at >= 1 ? x - w : std::max(area.left() - 4, x - w / 2);
        p.drawText(QRectF(left, area.bottom() + 2, w + 2, fm.height()), Qt::AlignLeft | Qt::AlignTop, label);
    }
    for (const auto& mark : m.up) {
        const double y = toWidget({0, mark.at}).y();
        p.setPen(QPen(grid, 0.5));
        p.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
        p.setFont(mark.isDot ? bold : small);
        p.setPen(mark.isDot ? ink : Palette::secondary(pal));
        // Ends 4 pixels short of the plot, the same gap that luckMapLeft adds to the widest mark;
        // change the two together.
        p.drawText(QRectF(0, y - fm.height() / 2, area.left() - 4, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(mark.label));
    }
    p.setFont(Fonts::style(TextStyle::caption));
    p.setPen(Palette::secondary(pal));
    // Sits one line below the marks, within the bottom margin: with marks 14 high it starts 16
    // below the plot and is 18 tall, which uses exactly the 34 of kBottom.
    p.drawText(QRectF(area.left(), area.bottom() + fm.height() + 2, area.width(), fm.height() + 4), Qt::AlignHCenter | Qt::AlignTop,
               "PBO");
    p.setFont(luckMapTitleFont());
    p.drawText(titleBox(), Qt::AlignLeft | Qt::AlignTop, "Deflated Sharpe");

    // Region names.
    QFont names = Fonts::style(TextStyle::caption2);
    names.setWeight(QFont::DemiBold);
    p.setFont(names);
    const QRectF notLuckText = notLuck.adjusted(4, 4, -4, -4);
    p.setPen(verdictInk(V::probablyNotLuck, pal));
    // The layout chooses which end of the region holds the name; the box is the same either way.
    p.drawText(notLuckText, Qt::AlignLeft | (m.notLuckNameAtBottom ? Qt::AlignBottom : Qt::AlignTop), luckRegionName(V::probablyNotLuck));
    p.setPen(verdictInk(V::probablyLuck, pal));
    p.drawText(luckRight.adjusted(4, 4, -4, -4), Qt::AlignHCenter | Qt::AlignTop, luckRegionName(V::probablyLuck));
    p.setPen(verdictInk(V::cantTell, pal));
    const QPointF spot = toWidget(m.cantTellSpot);
    // A box of 120 by 20 centred on the spot, so the text is centred there whatever its width.
    p.drawText(QRectF(spot.x() - 60, spot.y() - 10, 120, 20), Qt::AlignCenter, luckRegionName(V::cantTell));

    // The search's dot with its guides.
    const QColor colour = verdictTint(m.verdict, pal);
    const QPointF dot = toWidget(m.dot);
    QPen guide(Palette::withAlpha(colour, 0.6), 1, Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths are in units of the pen's width; at width 1 this is 2 pixels drawn and 3 left
    // out.
    guide.setDashPattern({2, 3});
    p.setPen(guide);
    // Both guides run from an axis to the dot's centre, so they're drawn first and the dot covers
    // their ends.
    p.drawLine(QPointF(dot.x(), area.bottom()), dot);
    p.drawLine(QPointF(area.left(), dot.y()), dot);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(dot, kDotRadius, kDotRadius);

    // The arrow toward "Probably not luck".
    if (m.arrowTarget) {
        QPen pen(Palette::accentInk(pal), 1.4, Qt::CustomDashLine, Qt::RoundCap);
        // Divided by the pen's width of 1.4, so that dashes and gaps are each nominally 3 pixels
        // long.
        pen.setDashPattern({3 / 1.4, 3 / 1.4});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Both ends are turned into widget coordinates first, so arrow() works in pixels and its
        // segments are drawn as they come.
        for (const auto& s : kit::LuckMapLayout::arrow(dot, toWidget(*m.arrowTarget))) p.drawLine(s.a, s.b);
    }
}

}  // namespace qm::app
