#pragma once
// A live account's Tracking tab: the account, as replayed from the broker's fills, beside the
// backtest of the same strategy from the account's first session with the same cash: a headline
// sentence, the two equity curves on one chart (the backtest dashed), the two sides' figures, how
// the daily returns relate, how the executions compared with the strategy's orders, and the
// replay's warnings.
#include <QWidget>

#include "kit/Results/LiveLoaded.h"

namespace qm::kit {
class ChartHover;
}

namespace qm::app {

class EquityPanel;

class LiveTrackingTab : public QWidget {
    Q_OBJECT
public:
    explicit LiveTrackingTab(const kit::LiveLoaded& loaded, QWidget* parent = nullptr);

    // The titles of the sections shown, in order (the headline and the warnings are not sections).
    QStringList sectionTitles() const { return titles_; }
    // The chart of the two curves; null when either run folder is missing.
    EquityPanel* chart() const { return chart_; }

private:
    kit::ChartHover* hover_;
    EquityPanel* chart_ = nullptr;
    QStringList titles_;
};

}  // namespace qm::app
