#pragma once
// The Chart tab of a run: the header (security button with its picker, the security and trade
// flippers, the strategy picker, a busy mark, the zoom buttons) over the chart area, which shows
// the chart body (line chips, overview, panes with hover, footnote) or why there is none. The
// arrow keys step securities (↑ ↓) and trades (← →) while the tab has focus; each step is noted
// for Go Back. The tab reloads when the security, the strategy or the open data changes.
#include <QFrame>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "core/run/RunFolder.h"
#include "kit/Results/ChartModel.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QStackedWidget;
class QTimer;
class QToolButton;
class QHBoxLayout;

namespace qm::kit {
class BarHistoryCache;
class EngineClient;
class ProjectData;
class ProjectNavigation;
struct ChartSpot;
}

namespace qm::app {

class ChartPlot;
class PinchToZoom;
class ChartOverview;

// The popover of the security button: the run's traded securities, and a search of the open data.
class SecurityPicker : public QFrame {
    Q_OBJECT
public:
    using Find = std::function<QFuture<core::FoundSecurities>(const std::string& query, int64_t limit)>;
    SecurityPicker(std::shared_ptr<kit::ChartModel> model, Find find, QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QListWidget* list() const { return list_; }
    // The rows as shown: section titles and "TICKER<tab>detail" rows.
    QStringList rows() const;
    // Chooses the row of this security (nothing when none is listed).
    bool choose(core::SecurityID security);
    // The ticker shown for a traded security: on the run's last day, else "#" and its id.
    static QString ticker(const core::RunFolder& run, core::SecurityID security);

signals:
    void done();

private:
    void search();
    void fill();

    std::shared_ptr<kit::ChartModel> model_;
    Find find_;
    QLineEdit* field_ = nullptr;
    QListWidget* list_ = nullptr;
    QTimer* pause_ = nullptr;
    std::vector<core::FoundSecurity> found_;
    uint64_t asked_ = 0;
};

class ChartTab : public QWidget {
    Q_OBJECT
public:
    struct Project {
        std::function<std::optional<std::string>()> openFingerprint;  // nothing while no data is open
        // The last day the open data's sealed lockbox lets through; nothing for none or when unset.
        std::function<std::optional<core::Day>()> lockboxCutoff;
        kit::ChartModel::Source source;
        std::function<void(const kit::ChartSpot&)> noteChartStep;
        std::filesystem::path traces;               // where trace files are written for a moment
        kit::BarHistoryCache* cache = nullptr;      // the application's when none
    };
    // The project window's parts a chart reads: the open data, the navigation (its history, and
    // the chart a Go Back brings back) and the engine.
    struct Models {
        kit::ProjectData& data;
        kit::ProjectNavigation& navigation;
        kit::EngineClient& engine;
    };
    static Project projectOf(const Models& models);

    ChartTab(const core::RunFolder& run, Project project, QWidget* parent = nullptr);
    // Reloads when the window's open data changes and returns to the chart a Go Back brings back.
    ChartTab(const core::RunFolder& run, const Models& models, QWidget* parent = nullptr);

    std::shared_ptr<kit::ChartModel> model() const { return model_; }
    // Loads again when the security, strategy or open data differ from the last load.
    void refresh();
    enum class Flip { security, trade };
    bool flip(Flip kind, int step);
    void zoomBy(double factor);
    // Opens the security picker below the security button.
    SecurityPicker* openPicker();

    // What the chart area shows: "chart", "spinner" or the placeholder's title.
    QString areaState() const;
    QString securityTitle() const;
    QString securityPlace() const;  // "3 of 12 traded", empty when none
    QString tradePlace() const;     // "trade 3 of 7", "7 trades", empty when hidden
    QStringList chipTexts() const;  // "name (on prices|below)[ off]" or the note shown instead
    QString footnote() const;
    ChartPlot* plot() const { return plot_; }
    ChartOverview* overview() const { return overview_; }
    QToolButton* zoomInButton() const { return zoomIn_; }
    QToolButton* zoomOutButton() const { return zoomOut_; }
    QToolButton* allButton() const { return all_; }
    QWidget* chipsRow() const { return chipsHost_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void updateView();
    void updateChips();
    void setPlaceholder(const QString& symbol, const QString& title, const QString& text);

    std::shared_ptr<kit::ChartModel> model_;
    Project project_;
    struct LoadKey {
        std::optional<core::SecurityID> security;
        std::optional<int64_t> strategy;
        std::optional<std::string> data;
        std::optional<core::Day> cutoff;
        friend bool operator==(const LoadKey&, const LoadKey&) = default;
    };
    std::optional<LoadKey> loaded_;
    QToolButton* securityButton_ = nullptr;
    QLabel* securityName_ = nullptr;
    QWidget* securityFlipper_ = nullptr;
    QToolButton* securityPrev_ = nullptr;
    QToolButton* securityNext_ = nullptr;
    QLabel* securityPlace_ = nullptr;
    QWidget* tradeFlipper_ = nullptr;
    QToolButton* tradePrev_ = nullptr;
    QToolButton* tradeNext_ = nullptr;
    QLabel* tradePlace_ = nullptr;
    QComboBox* strategy_ = nullptr;
    QWidget* busy_ = nullptr;
    QToolButton* zoomOut_ = nullptr;
    QToolButton* zoomIn_ = nullptr;
    QToolButton* all_ = nullptr;
    QStackedWidget* area_ = nullptr;
    QWidget* placeholder_ = nullptr;
    QLabel* placeholderIcon_ = nullptr;
    QLabel* placeholderTitle_ = nullptr;
    QLabel* placeholderText_ = nullptr;
    QWidget* spinner_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* chipsHost_ = nullptr;
    QHBoxLayout* chips_ = nullptr;
    QLabel* noChips_ = nullptr;
    ChartOverview* overview_ = nullptr;
    ChartPlot* plot_ = nullptr;
    PinchToZoom* pinch_ = nullptr;
    QLabel* footIcon_ = nullptr;
    QLabel* footText_ = nullptr;
    QStringList chipsShown_;
};

}  // namespace qm::app
