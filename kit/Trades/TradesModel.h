#pragma once
// The state of the Trades tab of one run: the trade items, the side/result and strategy filters,
// the query, the sort, the rows those give with their figures, the selection, the view, the money
// grouping, the engine's breakdown of the run and its doubtful trades. Lives on the GUI thread;
// the four most recently shown runs keep their models, found by the run folder's path.
#include <QFuture>
#include <QObject>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/messages/OpenInfo.h"
#include "core/results/RunBreakdown.h"
#include "core/run/RunFolder.h"
#include "kit/Trades/BarHistoryCache.h"
#include "kit/Trades/TradeChartData.h"
#include "kit/Trades/TradeItem.h"
#include "kit/Trades/TradeQuery.h"
#include "kit/Trades/TradesView.h"

namespace qm::kit {

class EngineClient;

// One key of the table's sort.
struct TradeSort {
    enum class Column {
        tradeID, strategy, strategyName, ticker, side, entry, entryPrice, qty, exit, exitPrice, pnl, returnOnEntry, barsHeld,
        mae, mfe, exitReason, flags
    };
    Column column = Column::tradeID;
    bool ascending = true;
    friend bool operator==(const TradeSort&, const TradeSort&) = default;

    // <0, 0, >0 as a's key stands to b's for this column (ascending).
    static int compare(Column column, const TradeItem& a, const TradeItem& b);
};

class TradesModel : public QObject {
    Q_OBJECT
public:
    // The model of this run (by its folder path) from the recent list, or a new one; the list keeps
    // the four most recently asked for.
    static std::shared_ptr<TradesModel> model(const core::RunFolder& run);
    // The same for a run folder already held in memory, which a new model shares rather than copies.
    static std::shared_ptr<TradesModel> model(std::shared_ptr<const core::RunFolder> run);
    static size_t recentCount();

    // What a new model is made of: the run's trade items with their keys and the summary of all its
    // trades. Reads only the run, so it can be worked out on any thread (a long run takes a while).
    struct Parts {
        std::shared_ptr<const core::RunFolder> run;
        TradeItems items;
        std::unordered_map<int64_t, size_t> byID;  // key -> first item with it
        TradeSummary summary;
    };
    static Parts parts(std::shared_ptr<const core::RunFolder> run);
    // The model of this run folder from the recent list, made the most recent; nothing when none is held.
    static std::shared_ptr<TradesModel> held(const std::filesystem::path& runFolder);
    // The model of the parts' run: the one held for that run when there is one (the parts are then
    // dropped), else a new one made from them and added to the recent list.
    static std::shared_ptr<TradesModel> model(Parts parts);

    const core::RunFolder& run() const { return run_; }
    const TradeItems& items() const { return items_; }
    // The filtered, sorted rows: pointers into items(), which never change.
    const std::vector<const TradeItem*>& rows() const { return rows_; }
    const TradeSummary& summary() const { return summary_; }
    // The figures the header shows for the current view.
    TradeSummary headerSummary() const;

    // The item with this key (the first row with it when a file repeats a key); nothing for none.
    const TradeItem* item(std::optional<int64_t> key) const;

    TradeFilter filter() const { return filter_; }
    void setFilter(TradeFilter f);  // always refreshes
    std::optional<int64_t> strategyFilter() const { return strategyFilter_; }
    void setStrategyFilter(std::optional<int64_t> s);  // always refreshes
    const std::string& query() const { return query_; }
    void setQuery(const std::string& q);  // refreshes when the text changes
    const std::vector<TradeSort>& sortOrder() const { return sortOrder_; }
    void setSortOrder(std::vector<TradeSort> order);  // always refreshes

    std::optional<int64_t> selection() const { return selection_; }
    void setSelection(std::optional<int64_t> key);
    TradesView view() const { return view_; }
    void setView(TradesView v);
    MoneyGroup moneyGroup() const { return moneyGroup_; }
    void setMoneyGroup(MoneyGroup g);

    const std::optional<core::RunBreakdown>& breakdown() const { return breakdown_; }
    void setBreakdown(std::optional<core::RunBreakdown> b);
    // Why the breakdown could not be had, as a sentence; cleared by a new load.
    const std::optional<std::string>& breakdownProblem() const { return breakdownProblem_; }
    bool breakdownLoading() const { return breakdownLoading_; }

    const std::map<int64_t, std::vector<core::RunBreakdown::Finding>>& doubtful() const { return doubtful_; }

    // Analysis of the run through a function (the engine's "run.analyze" of the run with a store).
    using Analyze = std::function<QFuture<core::RunBreakdown>(const std::optional<std::string>& store)>;
    static Analyze engineAnalyze(EngineClient& engine, const std::string& runPath);

    // Loads the doubtful trades of the open data once per fingerprint; a failure leaves them empty
    // and is tried again on the next call.
    void loadDoubtful(const Analyze& analyze, const std::optional<std::string>& store,
                      const std::optional<std::string>& fingerprint);
    // Takes the doubtful trades of an analysis made from the data with `fingerprint`.
    void takeDoubtful(const std::optional<std::string>& fingerprint, const core::RunBreakdown& analysis);
    // Loads the breakdown (by security, sector, industry) unless it is there or loading; a failure
    // is kept as breakdownProblem and the next call tries again.
    void loadBreakdown(const Analyze& analyze, const std::optional<std::string>& store);

    // Why the trade chart cannot show.
    struct ChartProblem {
        enum class Kind { noBars, failed, noData };
        Kind kind = Kind::noData;
        int64_t trade = 0;    // noBars: the trade whose bars were fetched
        std::string message;  // failed: the user's sentence
        friend bool operator==(const ChartProblem&, const ChartProblem&) = default;
    };
    static constexpr const char* dataChangedMessage = "The project\u2019s data changed while its prices were loading.";

    const std::optional<TradeChartData>& chart() const { return chart_; }
    std::optional<int64_t> loading() const { return loading_; }
    const std::optional<ChartProblem>& chartProblem() const { return chartProblem_; }

    // What the chart's loading needs of the engine: the open data's description, and the bars of
    // a security over an optional day range.
    struct BarSource {
        std::function<std::optional<core::OpenInfo>()> openStore;
        std::function<QFuture<core::Bars>(core::SecurityID, std::optional<core::Day>, std::optional<core::Day>)> bars;
    };
    static BarSource engineBars(EngineClient& engine);
    // Loads the selected trade's chart: at once from the cache, else after a short pause (a newer
    // load started meanwhile ends this one with no change) through the cache from the engine.
    // Bars of data replaced during the fetch are neither kept nor shown.
    void loadChart(const BarSource& source, const std::optional<std::string>& fingerprint, BarHistoryCache& cache,
                   int pauseMs = 60);

    // An engine's failure as a sentence: first letter upper-cased, ending in a full stop.
    static std::string sentence(std::string text);

signals:
    void rowsChanged();
    void selectionChanged();
    void viewChanged();
    void moneyGroupChanged();
    void breakdownChanged();
    void doubtfulChanged();
    void chartChanged();
    void strategyFilterChanged();

private:
    explicit TradesModel(Parts parts);
    void refresh();

    std::shared_ptr<const core::RunFolder> shared_;
    const core::RunFolder& run_;
    TradeItems items_;
    std::unordered_map<int64_t, size_t> byID_;  // key -> first item with it
    TradeFilter filter_ = TradeFilter::all;
    std::optional<int64_t> strategyFilter_;
    std::string query_;
    std::vector<TradeSort> sortOrder_{{TradeSort::Column::tradeID, true}, {TradeSort::Column::strategy, true}};
    std::optional<int64_t> selection_;
    TradesView view_ = TradesView::list;
    MoneyGroup moneyGroup_ = MoneyGroup::security;
    std::optional<core::RunBreakdown> breakdown_;
    std::optional<std::string> breakdownProblem_;
    bool breakdownLoading_ = false;
    std::map<int64_t, std::vector<core::RunBreakdown::Finding>> doubtful_;
    std::optional<std::string> doubtfulData_;  // the data fingerprint the doubtful trades are of
    uint64_t doubtfulLoad_ = 0;  // the newest doubtful load; an answer to an older one is dropped
    std::optional<TradeChartData> chart_;
    std::optional<int64_t> loading_;
    std::optional<ChartProblem> chartProblem_;
    uint64_t chartLoad_ = 0;  // the newest chart load; an older one changes nothing
    void setChartState(std::optional<TradeChartData> chart, std::optional<int64_t> loading, std::optional<ChartProblem> problem,
                       bool keepChart);
    void makeChart(const TradeItem& item, const core::Bars& bars);
    std::vector<const TradeItem*> rows_;
    TradeSummary summary_;
};

}  // namespace qm::kit
