#pragma once
// The Trades tab of one run: "No Trades" for a run without any, else the header (view, figures,
// strategy, side/result filter or grouping, search) over the trade table and the selected trade's chart, beside it from
// 1080 points of width and below it under that. What the pane needs of the project window comes
// through `Project`. A run's trade items are made off the GUI thread; the tab says "Loading trades…"
// meanwhile.
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/messages/OpenInfo.h"
#include "core/run/RunFolder.h"
#include "kit/Trades/TradesModel.h"

class QBoxLayout;
class QVBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QSettings;

class QStackedLayout;

namespace qm::app {

class SecurityResults;
class TradeDistribution;
class TradeExcursions;
class TradeChartPane;
class TradeTable;
class TradesHeader;

class TradesPane : public QWidget {
    Q_OBJECT
public:
    struct Project {
        std::function<std::optional<core::OpenInfo>()> openData;  // nothing while no data is open
        kit::TradesModel::BarSource bars;
        kit::TradesModel::Analyze analyze;
        std::function<void(const kit::TradeItem&, core::Day, core::Day)> showOnChart;
        // The window's stored table columns ("trades.columns"), read once and written on change.
        std::function<QByteArray()> loadColumns;
        std::function<void(const QByteArray&)> saveColumns;
        // Opens the Chart tab on a security for a strategy (none for all) over a day range.
        std::function<void(core::SecurityID, std::optional<int64_t>, core::Day, core::Day)> showSecurity;
    };

    // A project without its own column store keeps the choices in the application's settings
    // under the folder of the project that holds the run (see columnStore).
    TradesPane(const core::RunFolder& run, Project project, QWidget* parent = nullptr);
    // The same for a run folder held in memory, which the trades model shares rather than copies.
    TradesPane(std::shared_ptr<const core::RunFolder> run, Project project, QWidget* parent = nullptr);

    // The table's column choices of one project kept in `settings` (the application's settings when
    // none) under "trades.columns" and the project folder's path, apart for tables with a Strategy
    // column: the load and save functions of a `Project`.
    struct ColumnStore {
        std::function<QByteArray()> load;
        std::function<void(const QByteArray&)> save;
    };
    static QString columnsKey(const std::filesystem::path& projectFolder, bool strategyColumn);
    static ColumnStore columnStore(const std::filesystem::path& projectFolder, bool strategyColumn,
                                   std::shared_ptr<QSettings> settings = nullptr);
    // The project folder of a run: the folder holding its "runs" folder, else the folder holding it.
    static std::filesystem::path projectFolderOf(const std::filesystem::path& runFolder);

    // The run's model: at once when one is held for the run, else once its items are made on a
    // worker thread (the tab shows "Loading trades…" till then); nothing for a run without trades.
    std::shared_ptr<kit::TradesModel> model() const { return model_; }
    bool isLoading() const;
    // Runs the event loop until the trades show or the time is up; true when they show.
    bool waitForTrades(int timeoutMs = 10000);
    TradeTable* table() const { return table_; }
    TradeChartPane* chartPane() const { return chart_; }
    TradesHeader* header() const { return header_; }
    QLineEdit* searchField() const;
    QComboBox* filterPicker() const;
    QComboBox* viewPicker() const;
    QComboBox* groupPicker() const;
    // The By Security view, made when first chosen.
    SecurityResults* securityResults() const { return bySecurity_; }
    TradeDistribution* distribution() const { return distribution_; }
    TradeExcursions* excursions() const { return excursions_; }
    // The figures as shown: "12 trades  1 open  58.3% win rate  +$1,234.00".
    QString figuresText() const;
    bool chartBeside() const;
    // Loads the selected trade's chart and the doubtful trades of the open data again.
    void reload();

signals:
    // The model is made and the review shows.
    void tradesShown();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TradesPane(const core::RunFolder& run, std::shared_ptr<const core::RunFolder> shared, Project project, QWidget* parent);
    void arrange();
    void showView();
    void showReview(std::shared_ptr<kit::TradesModel> model);
    QWidget* loadingView();

    Project project_;
    QVBoxLayout* outer_ = nullptr;
    QWidget* loadingView_ = nullptr;
    std::shared_ptr<kit::TradesModel> model_;
    TradeTable* table_ = nullptr;
    TradeChartPane* chart_ = nullptr;
    QBoxLayout* split_ = nullptr;
    TradesHeader* header_ = nullptr;
    QStackedLayout* views_ = nullptr;
    QWidget* listBody_ = nullptr;
    SecurityResults* bySecurity_ = nullptr;
    TradeDistribution* distribution_ = nullptr;
    TradeExcursions* excursions_ = nullptr;
};

}  // namespace qm::app
