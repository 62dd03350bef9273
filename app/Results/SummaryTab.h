#pragma once
// The first view of a finished run: banners, the headline figures against the compared run and
// the benchmark, the trust strip, the equity and drawdown panel, a portfolio's strategies, the
// metric lists, the best trades, the costs and the exposure.
#include <QWidget>
#include <functional>
#include <optional>

#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Design/ChartHover.h"
#include "kit/Model/RunTab.h"
#include "kit/Results/DataMismatch.h"
#include "kit/Results/RunAnalysis.h"
#include "kit/Results/TrustCells.h"

class QScrollArea;
class QVBoxLayout;

namespace qm::kit {
struct DataLibrary;
class ObservedModel;
}

namespace qm::app {

class EquityPanel;
class ExposurePanel;
class MetricTable;
class NoTradesNotice;

// The run set beside the shown one.
struct SummaryComparison {
    core::RunFolder folder;
    kit::EquityCurve curve;
    QString title;  // "Run 3"
};

// What the tab asks of the window around it; every member may be left empty.
struct SummaryHost {
    using Check = kit::TrustCells::MissingCheck::Check;
    // The project knows the run by its folder name, it is no preview, and it came from a script or
    // a portfolio: the compare menu, the checks menu and "Inspect on Timeline" are offered.
    bool knowsRun = false;
    // The engine's headline of why the run made no trades (or why it couldn't tell); nothing while
    // it loads or when it isn't asked. `findingWhy`: it is being asked.
    std::optional<QString> noTradesHeadline;
    bool findingWhy = false;
    // The run's trades on days the open data doubts, asked by the window with the open data's
    // store; nothing while it loads or without open data.
    std::optional<core::RunBreakdown::Doubtful> doubtful;
    // Whether the editor's column of what each line did should be offered for a run without trades
    // (a script is selected and the column isn't in view), and bringing it into view.
    std::function<bool()> offersLineResults;
    std::function<void()> showLineResults;
    std::function<void(kit::IndexSpan)> inspect;
    // Shows another of the run's tabs (Assumptions or Robustness).
    std::function<void(kit::RunTab)> showTab;
    std::function<void(Check)> startCheck;
    std::function<std::optional<QString>(Check)> checkBlocker;
    // The start of the project's run period, and moving it (the late-start callout's action).
    std::function<std::optional<core::Day>()> settingsStart;
    std::function<void(core::Day)> startOn;
    // The model that announces the project's file ("file"), which the late-start callout follows;
    // none: it redraws on its own press.
    kit::ObservedModel* projectFile = nullptr;
    // The data library, whose names the trust strip gives the run's data; none: it names none.
    const kit::DataLibrary* library = nullptr;
    // Made for the title row of the figures column (the compare menu), owned by the tab.
    std::function<QWidget*()> compareMenu;
    // Made under that row while a run is compared (what changed from it), owned by the tab.
    std::function<QWidget*()> changesLine;
    // The title of the figures' own column: what the figures are of.
    QString figuresTitle = QStringLiteral("This run");
};

class SummaryTab : public QWidget {
    Q_OBJECT
public:
    // The widest the page's content grows (the figures, the growth chart beside them, and the
    // sections under them): a full-HD screen's width less the page's margins, so a page with the
    // window to itself (the live account's) leaves no empty band beside its content at 1920.
    static constexpr int maximumContentWidth = 1872;

    SummaryTab(core::RunFolder run, kit::RunAnalysis analysis, std::optional<core::RunBreakdown> breakdown,
               std::optional<kit::DataMismatch> mismatch, std::optional<SummaryComparison> compared,
               SummaryHost host = {}, QWidget* parent = nullptr);

    // The engine's breakdown arrived (or was replaced): the sections that read it are rebuilt.
    void setBreakdown(std::optional<core::RunBreakdown> breakdown);
    // Why the run made no trades; `finding` while the engine is still asked.
    void setNoTradesHeadline(std::optional<QString> headline, bool finding = false);
    // The doubtful trades arrived, or were dropped for other open data.
    void setDoubtful(std::optional<core::RunBreakdown::Doubtful> doubtful);
    // The notice of a run without trades; null for a run with trades.
    NoTradesNotice* noTradesNotice() const { return notice_; }

    kit::ChartHover* hover() const { return hover_; }
    EquityPanel* equityPanel() const { return equity_; }
    ExposurePanel* exposurePanel() const { return exposurePanel_; }
    MetricTable* headlineTable() const { return table_; }
    QScrollArea* scrollArea() const { return scroll_; }
    // Every section title shown, in order (for tests and accessibility).
    QStringList sectionTitles() const { return titles_; }

private:
    void rebuild();
    void showReason();
    void fillBestTrades();
    QWidget* buildContent(const core::Metrics& metrics);
    QWidget* equityColumn(const core::Metrics& metrics, const std::optional<std::string>& benchmarkName, bool logAllowed);
    QWidget* trustStrip();
    QWidget* section(const QString& title, const std::optional<QString>& subtitle, QWidget* content,
                     QWidget* accessory = nullptr);

    core::RunFolder run_;
    kit::RunAnalysis analysis_;
    std::optional<core::RunBreakdown> breakdown_;
    std::optional<kit::DataMismatch> mismatch_;
    std::optional<SummaryComparison> compared_;
    SummaryHost host_;
    kit::ChartHover* hover_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* body_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    EquityPanel* equity_ = nullptr;
    ExposurePanel* exposurePanel_ = nullptr;
    MetricTable* table_ = nullptr;
    NoTradesNotice* notice_ = nullptr;
    QWidget* bestSlot_ = nullptr;     // holds the best trades section, replaced on its own
    QWidget* bestSection_ = nullptr;
    int bestTitleAt_ = 0;             // where "Best trades" stands among the section titles
    QStringList titles_;
};

}  // namespace qm::app
