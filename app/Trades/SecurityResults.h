#pragma once
// The By Security view of the Trades tab: where the run's money came from, one row per security
// (or summed by sector or industry) in a sortable table, and under it the sentence that reconciles
// the account from its start to its end. A double-click or "Show on Chart" on a security opens
// the chart over the days it was traded.
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "core/results/RunBreakdown.h"
#include "kit/Trades/SecurityGroups.h"
#include "kit/Trades/TradesModel.h"

class QLabel;
class QStackedLayout;
class QTableWidget;

namespace qm::app {

class SecurityResults : public QWidget {
    Q_OBJECT
public:
    // Opens the chart on a security for a strategy (none for all) over an inclusive day range.
    using ShowSecurity = std::function<void(core::SecurityID, std::optional<int64_t>, core::Day, core::Day)>;

    SecurityResults(std::shared_ptr<kit::TradesModel> model, ShowSecurity show, QWidget* parent = nullptr);

    QTableWidget* table() const { return table_; }
    // The text in place of the table while there is nothing to show ("" while the table shows).
    QString waitingText() const;
    bool waiting() const;
    QString footerText() const;
    QString placeholderText() const;  // "No Trades" over an empty security table, else ""
    // Shows the security of a table row on the chart (what a double-click does).
    void showRow(int row);
    // The columns stepped aside because the pane is too narrow for them beside the others.
    const std::set<int>& steppedAside() const { return steppedAside_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    // Measures what each column needs to show its title and every cell whole (measure), then keeps
    // the table in its pane (fitColumns): see the definitions.
    void measure();
    void fitColumns();
    void fillSecurities(const std::vector<core::RunBreakdown::SecurityResult>& rows);
    void fillGroups(const std::vector<kit::GroupRow>& rows);

    std::shared_ptr<kit::TradesModel> model_;
    ShowSecurity show_;
    std::vector<core::RunBreakdown::SecurityResult> securities_;
    QStackedLayout* stack_ = nullptr;
    QLabel* waiting_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* empty_ = nullptr;
    QLabel* footer_ = nullptr;
    int nameColumn_ = -1;
    int nameIdeal_ = 0;
    int nameLeast_ = 0;
    std::vector<int> needs_;                 // per column: its title and widest cell whole
    std::vector<std::optional<int>> order_;  // per column: its place among those that step aside
    std::set<int> steppedAside_;
    bool fitting_ = false;
};

}  // namespace qm::app
