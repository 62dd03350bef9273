/*
 * Keeps one run's trades ready for display: a list of items built once, and a filtered, sorted
 * list of pointers into it. Changes to filter, strategy, query or sort order go through refresh(),
 * which rebuilds the rows and summary and then repairs the selection. A short shared list hands
 * out the same model again for the same run folder. Doubtful marks, the breakdown and the chart
 * arrive later through futures; doubtful and chart loads are numbered, so an answer overtaken by a
 * newer load is dropped. Signals follow the state they announce.
 */
#include "kit/Trades/TradesModel.h"

#include <QPointer>
#include <QString>
#include <QTimer>
#include <algorithm>
#include <compare>
#include <deque>

#include "kit/Engine/EngineClient.h"
#include "kit/Engine/EngineError.h"

namespace qm::kit {
namespace {

// Needs only `<`, and avoids the overflow that subtracting two large integers could cause.
template <class T>
int tradesModelOrder(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Ordered from least to most recently used. The shared pointers here keep a model and its loaded
// results alive while nobody else holds it.
std::deque<std::shared_ptr<TradesModel>>& tradesModelRecent() {
    static std::deque<std::shared_ptr<TradesModel>> recent;
    return recent;
}

}  // namespace

// Always compares in ascending sense; refresh() applies the direction, so no column should reverse
// itself here.
int TradeSort::compare(Column column, const TradeItem& a, const TradeItem& b) {
    switch (column) {
        case Column::tradeID: return tradesModelOrder(a.tradeID(), b.tradeID());
        case Column::strategy: return tradesModelOrder(a.strategy(), b.strategy());
        case Column::strategyName: return tradesModelOrder(a.strategyName, b.strategyName);
        case Column::ticker: return tradesModelOrder(a.ticker, b.ticker);
        case Column::side: return tradesModelOrder(a.side(), b.side());
        case Column::entry: {
            const auto& x = a.entry();
            const auto& y = b.entry();
            if (int c = tradesModelOrder(x.day, y.day)) return c;
            // A moment without a minute counts as −1 and so comes before minute 0 of the same day.
            return tradesModelOrder(x.minute.value_or(-1), y.minute.value_or(-1));
        }
        case Column::entryPrice: return tradesModelOrder(a.trade.entryPrice.micros, b.trade.entryPrice.micros);
        case Column::qty: return core::Quantity::compare(a.trade.qty, b.trade.qty);
        case Column::exit: {
            const auto x = a.exitSortKey();
            const auto y = b.exitSortKey();
            if (int c = tradesModelOrder(x.day, y.day)) return c;
            return tradesModelOrder(x.minute.value_or(-1), y.minute.value_or(-1));
        }
        case Column::exitPrice: return tradesModelOrder(a.exitPriceSortKey(), b.exitPriceSortKey());
        case Column::pnl: return tradesModelOrder(a.trade.pnl.micros, b.trade.pnl.micros);
        case Column::returnOnEntry: return tradesModelOrder(a.returnSortKey(), b.returnSortKey());
        case Column::barsHeld: return tradesModelOrder(a.trade.barsHeld, b.trade.barsHeld);
        case Column::mae: return tradesModelOrder(a.trade.mae.micros, b.trade.mae.micros);
        case Column::mfe: return tradesModelOrder(a.trade.mfe.micros, b.trade.mfe.micros);
        case Column::exitReason: return tradesModelOrder(a.exitReasonSortKey(), b.exitReasonSortKey());
        case Column::flags: return tradesModelOrder(a.flagsSortKey(), b.flagsSortKey());
    }
    return 0;
}

std::shared_ptr<TradesModel> TradesModel::model(const core::RunFolder& run) {
    // A hit reuses the run the model already shares instead of copying the folder. It must return
    // at once, because the call reorders the list this loop is walking.
    for (const auto& held : tradesModelRecent())
        if (held->run().url == run.url) return model(held->shared_);
    return model(std::make_shared<const core::RunFolder>(run));
}

std::shared_ptr<TradesModel> TradesModel::model(std::shared_ptr<const core::RunFolder> run) {
    // Looked up before parts() is called, since that walks every trade of the run.
    if (auto found = held(run->url)) return found;
    return model(parts(std::move(run)));
}

std::shared_ptr<TradesModel> TradesModel::held(const std::filesystem::path& runFolder) {
    auto& recent = tradesModelRecent();
    for (auto it = recent.begin(); it != recent.end(); ++it) {
        if ((*it)->run().url == runFolder) {
            // This copy keeps the model alive across the erase; putting it at the back marks it as
            // the most recent.
            auto found = *it;
            recent.erase(it);
            recent.push_back(found);
            return found;
        }
    }
    return nullptr;
}

TradesModel::Parts TradesModel::parts(std::shared_ptr<const core::RunFolder> run) {
    Parts out;
    out.items = TradeItem::all(*run);
    out.byID.reserve(out.items.size());
    for (size_t i = 0; i < out.items.size(); ++i) out.byID.try_emplace(out.items[i].id(), i);  // a repeated key finds its first row
    out.summary = TradeSummary::of(run->trades);
    // Moved last, because the items and the summary above are still read from the run.
    out.run = std::move(run);
    return out;
}

std::shared_ptr<TradesModel> TradesModel::model(Parts parts) {
    // Parts can be prepared ahead of this call, so the folder may have gained a model meanwhile.
    // That model is returned and these parts are dropped, which keeps one model per folder in the
    // list.
    if (auto found = held(parts.run->url)) return found;
    auto& recent = tradesModelRecent();
    std::shared_ptr<TradesModel> made(new TradesModel(std::move(parts)));
    // A fifth model pushes out the one at the front; whoever still holds a pointer to it can go on
    // using it.
    recent.push_back(made);
    while (recent.size() > 4) recent.pop_front();
    return made;
}

size_t TradesModel::recentCount() { return tradesModelRecent().size(); }

TradesModel::TradesModel(Parts parts)
    : shared_(std::move(parts.run)), run_(*shared_), items_(std::move(parts.items)), byID_(std::move(parts.byID)),
      summary_(parts.summary) {
    // The rows point into items_, so items_ must not grow, shrink or be reordered after this.
    rows_.reserve(items_.size());
    for (const auto& item : items_) rows_.push_back(&item);
    if (!items_.empty()) selection_ = items_.front().id();
}

// Searches all items and not just the shown rows, so a trade hidden by a filter is still found.
const TradeItem* TradesModel::item(std::optional<int64_t> key) const {
    if (!key) return nullptr;
    auto it = byID_.find(*key);
    return it == byID_.end() ? nullptr : &items_[it->second];
}

TradeSummary TradesModel::headerSummary() const {
    switch (view_) {
        case TradesView::list:
        case TradesView::excursions: return summary_;
        // The distribution is summed over the whole run, whatever filter, strategy or query is
        // set.
        case TradesView::distribution: return TradeSummary::of(run_.trades);
        case TradesView::bySecurity: {
            std::vector<const core::TradeRow*> kept;
            // Only the strategy narrows this view's total; the filter and the query do not count.
            for (const auto& item : items_)
                if (!strategyFilter_ || item.trade.strategy == strategyFilter_) kept.push_back(&item.trade);
            return TradeSummary::of(kept);
        }
    }
    return summary_;
}

void TradesModel::setFilter(TradeFilter f) {
    filter_ = f;
    refresh();
}

void TradesModel::setStrategyFilter(std::optional<int64_t> s) {
    strategyFilter_ = s;
    // The rows are rebuilt before the signal, so its listeners already see the new strategy's
    // trades.
    refresh();
    emit strategyFilterChanged();
}

void TradesModel::setQuery(const std::string& q) {
    if (q == query_) return;
    query_ = q;
    refresh();
}

void TradesModel::setSortOrder(std::vector<TradeSort> order) {
    sortOrder_ = std::move(order);
    refresh();
}

void TradesModel::setSelection(std::optional<int64_t> key) {
    if (key == selection_) return;
    selection_ = key;
    emit selectionChanged();
}

void TradesModel::setView(TradesView v) {
    if (v == view_) return;
    view_ = v;
    emit viewChanged();
}

void TradesModel::setMoneyGroup(MoneyGroup g) {
    if (g == moneyGroup_) return;
    moneyGroup_ = g;
    emit moneyGroupChanged();
}

void TradesModel::setBreakdown(std::optional<core::RunBreakdown> b) {
    if (b == breakdown_) return;
    breakdown_ = std::move(b);
    emit breakdownChanged();
}

// Starts from all items each time, so loosening a filter brings trades back. Calling it again with
// nothing changed sends no signal.
void TradesModel::refresh() {
    const TradeQuery query(query_);
    std::vector<const TradeItem*> kept;
    kept.reserve(items_.size());
    for (const auto& item : items_) {
        if (!TradeFilterInfo::includes(filter_, item.trade)) continue;
        if (strategyFilter_ && item.trade.strategy != strategyFilter_) continue;
        // The doubtful mark is not part of the item, so it is looked up here and handed to the
        // query.
        if (!query.isEmpty() && !query.matches(item, doubtful_.count(item.id()) > 0)) continue;
        kept.push_back(&item);
    }
    const auto order = sortOrder_;
    // Being stable, the sort leaves trades equal on all keys in item order, and an empty sort
    // order changes nothing.
    std::stable_sort(kept.begin(), kept.end(), [&order](const TradeItem* a, const TradeItem* b) {
        for (const auto& key : order) {
            const int c = TradeSort::compare(key.column, *a, *b);
            // The first key that differs decides. With c = −1, ascending puts a first and
            // descending puts b first.
            if (c != 0) return key.ascending ? c < 0 : c > 0;
        }
        return false;
    });
    // Comparing pointers is enough, as each item has a fixed address; a different order counts as
    // a change too.
    const bool changed = kept != rows_;
    rows_ = std::move(kept);
    std::vector<const core::TradeRow*> shownTrades;
    shownTrades.reserve(rows_.size());
    for (const TradeItem* i : rows_) shownTrades.push_back(&i->trade);
    // Computed before rowsChanged goes out, so listeners that read the header get the total of the
    // new rows.
    summary_ = TradeSummary::of(shownTrades);
    if (changed) emit rowsChanged();
    // A selected trade that is no longer shown gives way to the first row, or to none when no rows
    // are left. An empty selection stays empty.
    if (selection_) {
        const int64_t key = *selection_;
        const bool present = std::any_of(rows_.begin(), rows_.end(), [key](const TradeItem* i) { return i->id() == key; });
        if (!present) setSelection(rows_.empty() ? std::nullopt : std::optional<int64_t>(rows_.front()->id()));
    }
}

TradesModel::Analyze TradesModel::engineAnalyze(EngineClient& engine, const std::string& runPath) {
    // The guarded pointer turns null when the engine is destroyed, so a stored function can
    // outlive it and throws instead of reaching a dead object.
    QPointer<EngineClient> client(&engine);
    const QString path = QString::fromStdString(runPath);
    return [client, path](const std::optional<std::string>& store) -> QFuture<core::RunBreakdown> {
        if (!client) throw std::runtime_error("The engine is not running.");
        return client->analyze(path, std::nullopt, store);
    };
}

void TradesModel::loadDoubtful(const Analyze& analyze, const std::optional<std::string>& store,
                               const std::optional<std::string>& fingerprint) {
    if (doubtfulData_ == fingerprint) return;
    // A load for other data supersedes one still under way: its answer is of data no longer open.
    const uint64_t load = ++doubtfulLoad_;
    if (!doubtful_.empty()) {
        doubtful_.clear();
        emit doubtfulChanged();
    }
    // Stays empty until takeDoubtful() records the new fingerprint, so data counts as loaded only
    // once its answer was taken.
    doubtfulData_.reset();
    if (!store || !fingerprint) return;
    QFuture<core::RunBreakdown> pending;
    try {
        // The function may throw before there is a future, as engineAnalyze's does without an
        // engine.
        pending = analyze(store);
    } catch (...) {
        return;
    }
    QPointer<TradesModel> self(this);
    pending.then(this, [self, fingerprint, load](QFuture<core::RunBreakdown> done) {
        // With load 1 under way, a second call raises the number to 2, and the answer to load 1
        // ends here.
        if (!self || load != self->doubtfulLoad_) return;
        try {
            self->takeDoubtful(fingerprint, done.result());
        } catch (...) {
            // Left empty; the next call asks again.
        }
    });
}

void TradesModel::takeDoubtful(const std::optional<std::string>& fingerprint, const core::RunBreakdown& analysis) {
    // Points into `analysis`, so the map must not outlive this call; matching findings are copied
    // below. Pairing strategy and trade keeps equal trade ids of two strategies apart: trade 7 of
    // strategy 2 is {2, 7}, and without a strategy {0, 7}.
    std::map<std::pair<int64_t, int64_t>, const std::vector<core::RunBreakdown::Finding>*> findings;
    if (analysis.doubtful)
        for (const auto& t : analysis.doubtful->trades) findings.try_emplace({t.strategy.value_or(0), t.tradeID}, &t.findings);
    std::map<int64_t, std::vector<core::RunBreakdown::Finding>> found;
    for (const auto& item : items_) {
        auto it = findings.find({item.trade.strategy.value_or(0), item.trade.tradeID});
        if (it != findings.end()) found.try_emplace(item.id(), *it->second);
    }
    doubtfulData_ = fingerprint;
    if (found != doubtful_) {
        doubtful_ = std::move(found);
        emit doubtfulChanged();
    }
    // The marks affect which rows are shown only when the query asks for doubtful trades, so other
    // queries skip the rebuild.
    if (TradeQuery(query_).hasKeyword(TradeQuery::Kind::doubtful)) refresh();
}

void TradesModel::loadBreakdown(const Analyze& analyze, const std::optional<std::string>& store) {
    // One answer is kept for the model's life unless setBreakdown() replaces it, and calls during
    // a load are ignored. A failure leaves both conditions false, so a later call tries again.
    if (breakdown_ || breakdownLoading_) return;
    breakdownLoading_ = true;
    breakdownProblem_.reset();
    // Announces the loading state and the cleared problem before the engine is asked.
    emit breakdownChanged();
    QFuture<core::RunBreakdown> pending;
    // Holds a plain `this`, so the continuation may call it only after checking that the model
    // still exists.
    auto fail = [this](const std::string& text) {
        breakdownLoading_ = false;
        breakdownProblem_ = sentence(text);
        emit breakdownChanged();
    };
    try {
        pending = analyze(store);
    } catch (const std::exception& e) {
        fail(e.what());
        return;
    }
    QPointer<TradesModel> self(this);
    pending.then(this, [self, fail](QFuture<core::RunBreakdown> done) {
        if (!self) return;
        try {
            // result() rethrows a failed load's exception, which goes to the handlers below before
            // any state has changed.
            core::RunBreakdown b = done.result();
            self->breakdownLoading_ = false;
            self->breakdown_ = std::move(b);
            emit self->breakdownChanged();
        } catch (const std::exception& e) {
            fail(e.what());
        } catch (...) {
            fail("the analysis stopped");
        }
    });
}

// Makes an error text fit to show: "no data" and a line break become "No data.", and blank text
// becomes "The analysis failed." Only the letters a to z are capitalised, so other first
// characters stay as they are.
std::string TradesModel::sentence(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    if (text.empty()) text = "the analysis failed";
    if (text.front() >= 'a' && text.front() <= 'z') text.front() = char(text.front() - 'a' + 'A');
    if (text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
    return text;
}

}  // namespace qm::kit

namespace qm::kit {
namespace {

// Carries the model's message through the future as an ordinary exception; loadChart() then shows
// it as a failed load.
struct TradesModelDataChanged : std::runtime_error {
    TradesModelDataChanged() : std::runtime_error(TradesModel::dataChangedMessage) {}
};

}  // namespace

TradesModel::BarSource TradesModel::engineBars(EngineClient& engine) {
    QPointer<EngineClient> client(&engine);
    BarSource source;
    // Without an engine this reports no open store, while `bars` below throws: the first is a
    // state to handle, the second a failed request.
    source.openStore = [client]() -> std::optional<core::OpenInfo> {
        if (!client) return std::nullopt;
        return client->openStore();
    };
    source.bars = [client](core::SecurityID security, std::optional<core::Day> from, std::optional<core::Day> to) {
        if (!client) throw std::runtime_error("The engine is not running.");
        return client->bars(security, from, to);
    };
    return source;
}

// Sets up to three fields and sends one signal at most, so listeners don't see a half-updated
// chart. With keepChart the `chart` argument is ignored and the present chart stays.
void TradesModel::setChartState(std::optional<TradeChartData> chart, std::optional<int64_t> loading,
                                std::optional<ChartProblem> problem, bool keepChart) {
    bool changed = false;
    if (!keepChart && chart != chart_) {
        chart_ = std::move(chart);
        changed = true;
    }
    if (loading != loading_) {
        loading_ = loading;
        changed = true;
    }
    if (problem != chartProblem_) {
        chartProblem_ = std::move(problem);
        changed = true;
    }
    if (changed) emit chartChanged();
}

void TradesModel::makeChart(const TradeItem& item, const core::Bars& bars) {
    // Yields nothing when the bars can't make a chart for this trade. The previous chart is then
    // kept, and the problem names the trade it belongs to.
    auto made = TradeChartData::make(bars, item.trade, run_.fillsOf(item.trade));
    if (made) setChartState(std::move(made), std::nullopt, std::nullopt, false);
    else setChartState(std::nullopt, std::nullopt, ChartProblem{ChartProblem::Kind::noBars, item.id(), {}}, true);
}

void TradesModel::loadChart(const BarSource& source, const std::optional<std::string>& fingerprint, BarHistoryCache& cache,
                            int pauseMs) {
    // Raised before the early returns, so clearing the selection or closing the data also cancels
    // a load under way.
    const uint64_t load = ++chartLoad_;
    const TradeItem* item = this->item(selection_);
    if (!item) {
        setChartState(std::nullopt, std::nullopt, std::nullopt, false);
        return;
    }
    if (!fingerprint) {
        setChartState(std::nullopt, std::nullopt, ChartProblem{ChartProblem::Kind::noData, 0, {}}, true);
        return;
    }
    const std::optional<core::OpenInfo> open = source.openStore ? source.openStore() : std::nullopt;
    std::optional<std::pair<core::Day, core::Day>> window;
    // Without an open store or a bar length there is no window, and the bars are later asked for
    // without day bounds.
    if (open && open->barMinutes) window = TradeChartData::window(item->trade, *open->barMinutes, open->lastDate);
    // Fingerprint, security, window and cutoff together identify the bars; a difference in one of
    // them makes a separate cache entry.
    const BarHistoryCache::Key key{*fingerprint, item->trade.security, window,
                                   open ? BarHistoryCache::Key::cutoffOf(*open) : std::nullopt};
    if (auto bars = cache.cached(key)) {
        // Ends a loading state left by an earlier selection; chart and problem are passed through
        // unchanged until makeChart() settles them.
        setChartState(std::nullopt, std::nullopt, chartProblem_, true);
        makeChart(*item, *bars);
        return;
    }
    // The old chart stays up while the new one loads, and the loading id tells which trade is
    // awaited.
    setChartState(std::nullopt, item->id(), std::nullopt, true);
    const int64_t itemKey = item->id();
    QPointer<TradesModel> self(this);
    QPointer<BarHistoryCache> store(&cache);
    // The pause spares requests while the selection moves quickly. With 100 ms and selections at 0
    // and 60 ms, the first timer fires at 100, finds a newer load number and stops; only the
    // second fetches, at 160.
    QTimer::singleShot(std::max(0, pauseMs), this, [self, store, source, key, itemKey, load] {
        if (!self || !store || self->chartLoad_ != load) return;  // a newer selection took over
        // Captures copies, as it runs after loadChart() has returned and its arguments may be
        // gone.
        BarHistoryCache::Fetch fetch = [source, key]() -> QFuture<core::Bars> {
            std::optional<core::Day> from, to;
            if (key.window) {
                from = key.window->first;
                to = key.window->second;
            }
            const auto openStore = source.openStore;
            return source.bars(key.security, from, to).then([openStore, key](core::Bars bars) {
                // The open data can change while bars are on their way. Checking fingerprint and
                // cutoff on arrival keeps bars of other data from being returned under this key;
                // no open store counts as changed too.
                const auto now = openStore ? openStore() : std::nullopt;
                if (!now || now->fingerprint != key.fingerprint || BarHistoryCache::Key::cutoffOf(*now) != key.lockboxCutoff)
                    throw TradesModelDataChanged();
                return bars;
            });
        };
        store->history(key, fetch).then(self.data(), [self, itemKey, load](QFuture<core::Bars> done) {
            // Checked a second time, because the selection may have moved on during the fetch.
            if (!self || self->chartLoad_ != load) return;
            // Looked up again by key, so no item pointer has to be carried across the wait.
            const TradeItem* item = self->item(itemKey);
            try {
                core::Bars bars = done.result();
                self->setChartState(std::nullopt, std::nullopt, self->chartProblem_, true);
                if (item) self->makeChart(*item, bars);
            } catch (const std::exception& e) {
                // The engine answers NOT_FOUND for a security the open data does not hold: that
                // data has no prices for it, which is no failure.
                auto* engineError = dynamic_cast<const EngineError*>(&e);
                if (engineError && engineError->code() == core::EngineErrorCode::notFound)
                    self->setChartState(std::nullopt, std::nullopt, ChartProblem{ChartProblem::Kind::noBars, itemKey, {}}, true);
                else
                    self->setChartState(std::nullopt, std::nullopt, ChartProblem{ChartProblem::Kind::failed, 0, e.what()}, true);
            } catch (...) {
                // Exceptions outside std::exception have no text to show, so a fixed sentence
                // stands in; loading ends here as well.
                self->setChartState(std::nullopt, std::nullopt,
                                    ChartProblem{ChartProblem::Kind::failed, 0, "The prices could not be loaded."}, true);
            }
        });
    });
}

}  // namespace qm::kit
