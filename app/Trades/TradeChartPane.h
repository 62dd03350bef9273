#pragma once
// The selected trade's chart beside or below the trade list. In order of precedence it shows why
// no chart can be drawn ("No Prices for …", "Can’t Load Prices", "No Data Open"), the chart of the
// selected trade (dimmed while the next one loads), a spinner while a chart loads and none is held,
// or "No Trade Selected". The chart is a title line with the Show on Chart button, the trade's facts
// (or the hovered bar's prices), a note when the open data is not the run's, the candle chart and,
// for a trade of several fills, the strip of its fills.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "core/messages/OpenInfo.h"
#include "kit/Design/ChartHover.h"
#include "kit/Trades/TradesModel.h"

class QAbstractButton;
class QStackedLayout;

namespace qm::app {

class TradeChartView;

class TradeChartPane : public QWidget {
    Q_OBJECT
public:
    // What the pane asks of the window: the project's open data (none while closed), and opening a
    // trade's security on the Chart tab over its days.
    struct Context {
        std::function<std::optional<core::OpenInfo>()> openData;
        std::function<void(const kit::TradeItem&, core::Day, core::Day)> showOnChart;
    };

    explicit TradeChartPane(std::shared_ptr<kit::TradesModel> model, QWidget* parent = nullptr);

    void setContext(Context context);

    // The title line as text ("AA · Long · Mar 1 – 5, 2021"), empty without a selected trade.
    QString titleText() const;
    // The title of what shows instead of a chart ("No Trade Selected", "Loading prices…"), empty
    // while the chart shows; and that state's sentence.
    QString stateText() const;
    QString stateDescription() const;
    // While the chart shows: the facts line as shown now, the mismatch note ("" without one),
    // whether it is dimmed for a load under way, and the fill chips' texts.
    QString factsText() const;
    QString mismatchText() const;
    bool dimmed() const;
    QStringList fillChips() const;
    kit::ChartHover* hover() const { return hover_; }
    // The candle chart, and the x of a candle in its coordinates.
    QWidget* candleChart() const;
    double candleX(int index) const;
    QAbstractButton* showOnChartButton() const;
    // Shows the model's chart state again, with the mismatch note of the data open now (a chart
    // taken from the cache may equal the one shown, so the model tells nothing new).
    void refresh();

private:

    std::shared_ptr<kit::TradesModel> model_;
    Context context_;
    kit::ChartHover* hover_;
    QStackedLayout* stack_ = nullptr;
    QWidget* unavailableHolder_ = nullptr;
    QWidget* spinner_ = nullptr;
    TradeChartView* view_ = nullptr;
    QString stateTitle_, stateDescription_;
};

}  // namespace qm::app
