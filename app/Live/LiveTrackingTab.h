#pragma once
// A live account's Tracking tab: the account, as replayed from the broker's fills, beside the
// backtest of the same strategy from the account's first session with the same cash: a headline
// sentence, the two equity curves on one chart (the backtest dashed), the two sides' figures, how
// the daily returns relate, how the executions compared with the strategy's orders, and the
// replay's warnings. A reload of the page updates the tab in place; the chart is rebuilt only when
// its curves' key changes, so a reload that brings the same replay and backtest keeps it.
#include <QWidget>
#include <optional>

#include "kit/Results/LiveLoaded.h"

class QLabel;
class QVBoxLayout;

namespace qm::kit {
class ChartHover;
}

namespace qm::app {

class EquityPanel;

class LiveTrackingTab : public QWidget {
    Q_OBJECT
public:
    explicit LiveTrackingTab(const kit::LiveLoaded& loaded, QWidget* parent = nullptr);

    // Shows a newer load of the same account.
    void setLoaded(const kit::LiveLoaded& loaded);

    // The titles of the sections shown, in order (the headline and the warnings are not sections).
    QStringList sectionTitles() const { return titles_; }
    // The chart of the two curves; null until both run folders have been loaded.
    EquityPanel* chart() const { return chart_; }
    // How many times the chart has been built, and the key of its curves.
    int chartBuilds() const { return chartBuilds_; }
    const std::optional<kit::CurveKey>& curveKey() const { return curveKey_; }

private:
    void buildChart(const kit::LiveLoaded& loaded);

    kit::ChartHover* hover_;
    QWidget* empty_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* column_ = nullptr;
    QLabel* headline_ = nullptr;
    QWidget* chartSection_ = nullptr;
    QWidget* details_ = nullptr;
    EquityPanel* chart_ = nullptr;
    std::optional<kit::CurveKey> curveKey_;
    int chartBuilds_ = 0;
    QStringList titles_;
};

}  // namespace qm::app
