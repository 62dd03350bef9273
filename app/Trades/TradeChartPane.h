#pragma once
// The selected trade's chart: its security's candles around it, the holding band, Buy and Sell
// labels at the entry and exit, the title line with the ticker and the holding period, and the
// loading, no-data and no-prices states of the trades model.
#include <QWidget>
#include <memory>

#include "kit/Trades/TradesModel.h"

namespace qm::app {

class TradeChartPane : public QWidget {
    Q_OBJECT
public:
    explicit TradeChartPane(std::shared_ptr<kit::TradesModel> model, QWidget* parent = nullptr);

    // The line above the chart ("AA · Long · Mar 1 – 5, 2021"), or the state shown instead of a chart.
    QString titleText() const;
    QString stateText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<kit::TradesModel> model_;
};

}  // namespace qm::app
