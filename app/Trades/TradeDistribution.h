#pragma once
// How a run's closed trades spread, from the engine's trade shape: a histogram of their returns
// with the open tails as one more bin each side, a histogram of their holding times in bars, and
// the exit reasons with their counts, win shares and average returns. Always every trade of the
// run, whatever the list's search and filters say. While the shape is missing it says it is
// loading, or why the engine's analysis failed.
#include <QPointF>
#include <QWidget>
#include <memory>

#include "kit/Trades/TradeShapeBins.h"
#include "kit/Trades/TradesModel.h"

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace qm::app {

class TradeDistribution : public QWidget {
    Q_OBJECT
public:
    explicit TradeDistribution(std::shared_ptr<kit::TradesModel> model, QWidget* parent = nullptr);

    bool waiting() const;
    QString waitingText() const;  // "" once the shape shows
    const std::vector<kit::ReturnSpan>& spans() const { return spans_; }
    const std::vector<kit::HoldingBar>& bars() const { return bars_; }
    // The exit list as shown: title, subtitle and one "label\tvalue" line a group (or the empty text).
    QStringList exitText() const;
    // The return chart (0) and the holding-time chart (1): each one accessible element whose value
    // is the count of trades it holds.
    QWidget* chart(int index) const { return index == 0 ? returnsChart_ : holdingChart_; }
    // The readout a chart shows for a point in its coordinates, and the one it shows now: the bin's
    // title and its count of trades; empty off the bars.
    QStringList readoutAt(int chart, QPointF at) const;
    QStringList hoverReadout(int chart) const;

private:
    void rebuild();

    std::shared_ptr<kit::TradesModel> model_;
    QStackedLayout* stack_ = nullptr;
    QLabel* waiting_ = nullptr;
    QWidget* returnsChart_ = nullptr;
    QWidget* holdingChart_ = nullptr;
    QLabel* exitSubtitle_ = nullptr;
    QWidget* exitRows_ = nullptr;
    std::vector<kit::ReturnSpan> spans_;
    std::vector<kit::HoldingBar> bars_;
    QStringList exitText_;
};

}  // namespace qm::app
