#include "app/Trades/TradeChartPane.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/Design/Fonts.h"
#include "app/Design/Palette.h"
#include "kit/Design/Format.h"
#include "kit/Results/ChartScale.h"
#include "kit/Trades/TradeFormat.h"
#include "kit/Trades/TradeText.h"

namespace qm::app {

TradeChartPane::TradeChartPane(std::shared_ptr<kit::TradesModel> model, QWidget* parent)
    : QWidget(parent), model_(std::move(model)) {
    setMinimumSize(240, 200);
    connect(model_.get(), &kit::TradesModel::chartChanged, this, qOverload<>(&QWidget::update));
    connect(model_.get(), &kit::TradesModel::selectionChanged, this, qOverload<>(&QWidget::update));
}

QString TradeChartPane::titleText() const {
    const kit::TradeItem* item = model_->item(model_->selection());
    if (!item) return {};
    return QString::fromStdString(item->ticker + " \u00B7 " + kit::TradeText::side(item->trade) + " \u00B7 " +
                                  kit::TradeFormat::held(item->trade));
}

QString TradeChartPane::stateText() const {
    const kit::TradeItem* item = model_->item(model_->selection());
    if (!item) return QStringLiteral("No Trade Selected");
    if (const auto& problem = model_->chartProblem()) {
        switch (problem->kind) {
            case kit::TradesModel::ChartProblem::Kind::noData: return QStringLiteral("No Data Open");
            case kit::TradesModel::ChartProblem::Kind::noBars:
                return QStringLiteral("No Prices for %1").arg(QString::fromStdString(item->ticker));
            case kit::TradesModel::ChartProblem::Kind::failed: return QString::fromStdString(problem->message);
        }
    }
    if (model_->loading() && (!model_->chart() || model_->chart()->tradeID != item->id())) return QStringLiteral("Loading prices\u2026");
    if (!model_->chart()) return QStringLiteral("Loading prices\u2026");
    return {};
}

void TradeChartPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    p.fillRect(rect(), pal.color(QPalette::Base));
    const QRectF area = QRectF(rect()).adjusted(12, 8, -12, -8);
    p.setPen(Palette::primary(pal));
    p.setFont(Fonts::sectionTitle());
    const QString title = titleText();
    const QFontMetrics tm(p.font());
    p.drawText(QRectF(area.left(), area.top(), area.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title, Qt::ElideRight, int(area.width())));
    const QString state = stateText();
    const auto& chart = model_->chart();
    const kit::TradeItem* item = model_->item(model_->selection());
    if (!state.isEmpty() || !chart || !item || chart->tradeID != item->id()) {
        p.setPen(Palette::secondary(pal));
        p.setFont(Fonts::note());
        p.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, state.isEmpty() ? QStringLiteral("Loading prices\u2026") : state);
        return;
    }
    const QRectF plot = QRectF(area.left(), area.top() + tm.height() + 8, area.width() - 56, area.height() - tm.height() - 30);
    if (plot.width() < 10 || plot.height() < 10) return;
    std::vector<double> values;
    values.reserve(chart->candles.size() * 2 + 2);
    for (const auto& c : chart->candles) {
        values.push_back(c.low);
        values.push_back(c.high);
    }
    values.push_back(chart->entryPrice);
    if (chart->exitPrice) values.push_back(*chart->exitPrice);
    const kit::ClosedRange domain = kit::ChartScale::linearDomain(values, 0.05, false);
    const double lo = domain.lower, hi = domain.upper;
    const int n = int(chart->candles.size());
    const double slot = plot.width() / std::max(1, n);
    auto x = [&](int i) { return plot.left() + slot * (i + 0.5); };
    auto y = [&](double v) { return plot.bottom() - (v - lo) / (hi - lo) * plot.height(); };

    // Holding band.
    const QColor accent = Palette::accent(pal);
    p.fillRect(QRectF(x(chart->entryIndex) - slot / 2, plot.top(), slot * (chart->holdingEnd - chart->entryIndex + 1), plot.height()),
               Palette::withAlpha(accent, 0.10));
    // Price grid and labels.
    p.setFont(Fonts::figures(Fonts::note()));
    for (double t : kit::ChartScale::linearTicks(domain, 5)) {
        p.setPen(QPen(Palette::withAlpha(Palette::secondary(pal), 0.25), 1));
        p.drawLine(QPointF(plot.left(), y(t)), QPointF(plot.right(), y(t)));
        p.setPen(Palette::secondary(pal));
        p.drawText(QRectF(plot.right() + 4, y(t) - 8, 52, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::fromStdString(kit::Format::price(core::Money{int64_t(std::llround(t * 1e6))}, item->trade.currency)));
    }
    // Candles.
    const QColor up = Palette::gain(pal), down = Palette::loss(pal);
    const double body = std::max(1.0, slot * 0.6);
    for (const auto& c : chart->candles) {
        const QColor col = c.rises() ? up : down;
        p.setPen(QPen(col, 1));
        p.drawLine(QPointF(x(c.index), y(c.high)), QPointF(x(c.index), y(c.low)));
        const double top = y(std::max(c.open, c.close)), bottom = y(std::min(c.open, c.close));
        p.fillRect(QRectF(x(c.index) - body / 2, top, body, std::max(1.0, bottom - top)), col);
    }
    // Entry and exit marks with their labels.
    const bool isLong = item->trade.direction == core::Direction::long_;
    auto mark = [&](int index, double price, const QString& label) {
        const QPointF at(x(index), y(price));
        p.setPen(QPen(Palette::primary(pal), 1.5));
        p.setBrush(pal.color(QPalette::Base));
        p.drawEllipse(at, 4, 4);
        p.setFont(Fonts::note());
        p.setPen(Palette::primary(pal));
        p.drawText(QRectF(at.x() - 40, at.y() + 6, 80, 16), Qt::AlignHCenter | Qt::AlignTop, label);
    };
    mark(chart->entryIndex, chart->entryPrice, isLong ? QStringLiteral("Buy") : QStringLiteral("Short"));
    if (chart->exitIndex && chart->exitPrice) mark(*chart->exitIndex, *chart->exitPrice, isLong ? QStringLiteral("Sell") : QStringLiteral("Cover"));
    // Month ticks.
    p.setPen(Palette::secondary(pal));
    for (int k : chart->monthTicks(6)) {
        const auto& d = chart->candles[size_t(k)].day();
        p.drawText(QRectF(x(k) - 40, plot.bottom() + 4, 80, 16), Qt::AlignHCenter | Qt::AlignTop,
                   QLocale().monthName(d.month, QLocale::ShortFormat) + " " + QString::number(d.year));
    }
}

}  // namespace qm::app
