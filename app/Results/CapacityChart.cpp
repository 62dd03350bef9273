#include "app/Results/CapacityChart.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "app/Design/ViewCommands.h"
#include "kit/Design/Format.h"
#include "kit/Results/CapacityResult.h"

namespace qm::app {

namespace {

QString capacityQ(const std::string& s) { return QString::fromStdString(s); }

void capacityText(QPainter& p, QPointF centre, const QString& text, const QColor& color) {
    const QFontMetricsF fm(p.font());
    const double w = fm.horizontalAdvance(text) + 2, h = fm.height();
    p.setPen(color);
    p.drawText(QRectF(centre.x() - w / 2, centre.y() - h / 2, w, h), Qt::AlignCenter, text);
}

}  // namespace

CapacityChart::CapacityChart(core::CapacityTest result, core::Currency currency, QWidget* parent)
    : QWidget(parent), result_(std::move(result)), currency_(std::move(currency)) {
    setFixedHeight(int(kit::CapacityResult::Geometry::height));
    setMinimumWidth(captionWidth + 120);
    setMaximumWidth(720);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Capacity chart"));
    copyCommand(this, [this] { return copyText(); });
}

QString CapacityChart::copyText() const { return capacityQ(kit::CapacityResult::copyText(result_, currency_)); }

QString CapacityChart::helpAt(QPoint point) const {
    const double x = point.x() - captionWidth;
    const auto g = kit::CapacityResult::Geometry::of(result_, width() - captionWidth);
    if (x < 0 || result_.scales.empty() || g.slot <= 0) return {};
    const size_t column = size_t(x / g.slot);
    if (column >= result_.scales.size()) return {};
    return capacityQ(kit::CapacityResult::help(result_.scales[column], currency_));
}

bool CapacityChart::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = helpAt(help->pos());
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(e);
}

void CapacityChart::contextMenuEvent(QContextMenuEvent* e) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("Copy"), this, [this] { QApplication::clipboard()->setText(copyText()); });
    menu.exec(e->globalPos());
}

void CapacityChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    using kit::CapacityResult::Geometry;

    // The caption column names the two bands.
    p.setFont(Fonts::style(TextStyle::caption));
    p.setPen(Palette::secondary(pal));
    p.drawText(QRectF(0, 0, captionWidth, 110), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("CAGR"));
    p.drawText(QRectF(0, 110, captionWidth, 56), Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Cut by\nthe cap"));

    p.translate(captionWidth, 0);
    const double width = this->width() - captionWidth;
    const auto g = Geometry::of(result_, width);

    p.setPen(QPen(Palette::quaternary(pal), 1));
    p.drawLine(QPointF(0, g.y(0)), QPointF(width, g.y(0)));

    QFont caption2 = Fonts::figures(Fonts::style(TextStyle::caption2));
    if (g.baseline) {
        QPen dashed(Palette::benchmark(pal), 1.2, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        dashed.setDashPattern({4 / 1.2, 3 / 1.2});
        p.setPen(dashed);
        p.drawLine(QPointF(0, g.y(*g.baseline)), QPointF(width, g.y(*g.baseline)));
        p.setFont(caption2);
        // At the right end, unless a dot's label there sits on it; then at the left end.
        const double labelY = g.y(*g.baseline) + 9;
        auto crowded = [&](size_t column) {
            const auto& c = result_.scales[column].run.cagr;
            return c && std::fabs(g.x(column) - (width - 40)) < 60 &&
                   (std::fabs(g.y(*c) - 12 - labelY) < 14 || std::fabs(g.y(*c) - labelY) < 10);
        };
        const bool left = !result_.scales.empty() && crowded(result_.scales.size() - 1);
        capacityText(p, QPointF(left ? 40 : width - 40, labelY),
                     "no cap " + capacityQ(kit::Format::signedPercent(*g.baseline, 1)), Palette::secondary(pal));
    }

    QPainterPath line;
    bool started = false;
    for (size_t i = 0; i < result_.scales.size(); ++i) {
        const auto& c = result_.scales[i].run.cagr;
        if (!c) continue;
        const QPointF at(g.x(i), g.y(*c));
        if (started) line.lineTo(at);
        else line.moveTo(at);
        started = true;
    }
    p.setPen(QPen(Palette::accent(pal), 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(line);

    const QString zero = capacityQ(kit::Format::signedPercent(0.0, 1));
    const double barWidth = g.barWidth();
    for (size_t i = 0; i < result_.scales.size(); ++i) {
        const auto& s = result_.scales[i];
        const double x = g.x(i);
        if (s.run.cagr) {
            const double c = *s.run.cagr, y = g.y(c);
            p.setPen(QPen(pal.color(QPalette::Window), 2));
            p.setBrush(Palette::accent(pal));
            p.drawEllipse(QPointF(x, y), 4, 4);
            const QString label = capacityQ(kit::Format::signedPercent(c, 1));
            const QColor ink = label == zero ? Palette::secondary(pal) : c > 0 ? Palette::gainInk(pal) : Palette::lossInk(pal);
            p.setFont(caption2);
            capacityText(p, QPointF(x, y - 12), label, ink);
        }
        const double h = g.barHeight(s.cut);
        if (h > 0) {
            QPainterPath bar;
            bar.addRoundedRect(QRectF(x - barWidth / 2, Geometry::floor - h, barWidth, h), 2, 2);
            p.fillPath(bar, Palette::warning(pal));
        }
        p.setFont(caption2);
        capacityText(p, QPointF(x, Geometry::floor - h - 8), capacityQ(kit::Format::percent(s.cut, 1)),
                     Palette::warningInk(pal));
        p.setFont(Fonts::figures(Fonts::style(TextStyle::caption)));
        capacityText(p, QPointF(x, Geometry::cashY), capacityQ(kit::CapacityResult::compactCash(s.initialCash, currency_)),
                     Palette::secondary(pal));
    }
    p.fillRect(QRectF(0, Geometry::floor - 0.5, width, 1), Palette::quaternary(pal));
}

}  // namespace qm::app
