#pragma once
// Each listed closed trade twice: its worst move (MAE) against its return, and its best move (MFE)
// against its return. The points follow the list's search and filters; a click on either panel
// selects the nearest trade, which both panels then draw large.
#include <QPointF>
#include <QWidget>
#include <memory>
#include <vector>

#include "kit/Trades/TradeItem.h"
#include "kit/Trades/TradesModel.h"

class QBoxLayout;
class QLabel;
class QStackedLayout;

namespace qm::app {

class TradeExcursions : public QWidget {
    Q_OBJECT
public:
    explicit TradeExcursions(std::shared_ptr<kit::TradesModel> model, QWidget* parent = nullptr);

    const std::vector<kit::TradeExcursion>& points() const { return points_; }
    // The placeholder's text ("" while the panels show).
    QString placeholderText() const;
    // The two panels, worst move first.
    QWidget* panel(int index) const { return panels_[index]; }
    bool panelsBeside() const;
    // A panel's readout for a point in its coordinates (empty unless a trade lies within reach),
    // the one it shows now, and where it draws a trade.
    QStringList readoutAt(int panel, QPointF at) const;
    QStringList hoverReadout(int panel) const;
    QPointF pointAt(int panel, int64_t trade) const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void arrange();

    std::shared_ptr<kit::TradesModel> model_;
    std::vector<kit::TradeExcursion> points_;
    QStackedLayout* stack_ = nullptr;
    QLabel* placeholder_ = nullptr;
    QBoxLayout* row_ = nullptr;
    QWidget* panels_[2] = {nullptr, nullptr};
};

}  // namespace qm::app
