// The Chart tab's state: what is charted, moving between securities and trades, and bringing day
// ranges into view.
#include "kit/Results/ChartModel.h"

#include <QUuid>
#include <algorithm>

#include "kit/Results/ChoiceWords.h"

namespace qm::kit {

namespace {

// Ordered from least to most recently used, and shared by the whole process.
std::vector<std::shared_ptr<ChartModel>>& recentChartModels() {
    static std::vector<std::shared_ptr<ChartModel>> models;
    return models;
}

}  // namespace

ChartModel::ChartModel(const core::RunFolder& run)
    : run_(std::make_shared<const core::RunFolder>(run)), traded_(SecurityChart::traded(run.trades, std::nullopt)) {
    // A portfolio run opens on its first strategy, index 0; other runs leave the strategy empty.
    if (run.portfolio) strategy_ = 0;
    security_ = SecurityChart::defaultSecurity(run.trades, strategy_);
    // A run without a default from its trades opens on its first symbol. If it has none, security_
    // stays empty and load searches for one.
    if (!security_ && !run.symbols.empty()) security_ = run.symbols.front().id;
}

std::shared_ptr<ChartModel> ChartModel::model(const core::RunFolder& run) {
    auto& models = recentChartModels();
    for (auto it = models.begin(); it != models.end(); ++it) {
        // Models are matched by the run's folder alone, so a hit keeps the run data it was built
        // with, not the one passed in.
        if ((*it)->run().url != run.url) continue;
        auto found = *it;
        models.erase(it);
        // Moving the hit to the back marks it as most recent, which puts off its removal.
        models.push_back(found);
        return found;
    }
    std::shared_ptr<ChartModel> made(new ChartModel(run));
    // Added at the back while the loop below removes from the front, so the oldest goes first. A
    // removed model lives on while someone else holds it.
    models.push_back(made);
    while (models.size() > recentCount) models.erase(models.begin());
    return made;
}

std::shared_ptr<ChartModel> ChartModel::existing(const std::filesystem::path& url) {
    // A plain lookup: unlike model, it neither creates an entry nor changes the order.
    for (const auto& m : recentChartModels())
        if (m->run().url == url) return m;
    return nullptr;
}

const std::vector<std::shared_ptr<ChartModel>>& ChartModel::recent() { return recentChartModels(); }

// ---- Fields the views write ----

void ChartModel::setStrategy(std::optional<int64_t> strategy) {
    if (strategy_ == strategy) return;
    strategy_ = strategy;
    // shownTrade_ is an index into the trades filtered by strategy, so it would point at another
    // trade after the change.
    shownTrade_.reset();
    emit changed();
}

void ChartModel::setZoom(std::optional<DayWindow> zoom) { assign(zoom_, zoom); }
void ChartModel::setLowerLine(std::optional<std::string> name) { assign(lowerLine_, std::move(name)); }
void ChartModel::setHidden(std::set<std::string> hidden) { assign(hidden_, std::move(hidden)); }
void ChartModel::setHover(std::optional<int64_t> day) {
    if (hover_ == day) return;
    hover_ = day;
    // Hovering has its own signal, so moving the pointer does not make observers of changed do
    // their work.
    emit hoverChanged();
}

// ---- Derived ----

std::vector<ChartModel::Traded> ChartModel::flipOrder() const {
    if (!strategy_ || !run_->portfolio) return traded_;
    // Only the last strategy's order is kept. It needs no other refresh, as the run's trades are
    // constant.
    if (!flipCache_ || flipCache_->first != *strategy_)
        flipCache_ = std::make_pair(*strategy_, SecurityChart::traded(run_->trades, strategy_));
    return flipCache_->second;
}

std::optional<ChartModel::Place> ChartModel::tradedPlace() const {
    if (!security_) return std::nullopt;
    const auto order = flipOrder();
    // A charted security that has no trades in this order has no place, which stepping treats as a
    // case of its own.
    for (size_t i = 0; i < order.size(); ++i)
        if (order[i].security == *security_) return Place{i, order.size()};
    return std::nullopt;
}

std::vector<core::TradeRow> ChartModel::securityTrades() const {
    std::vector<core::TradeRow> out;
    if (!security_) return out;
    for (const auto& t : run_->trades) {
        if (t.security != *security_) continue;
        if (strategy_ && t.strategy != strategy_) continue;
        out.push_back(t);
    }
    // A stable sort keeps trades with equal entries in the run's order, so that an index in
    // shownTrade_ means the same trade on every call.
    std::stable_sort(out.begin(), out.end(),
                     [](const core::TradeRow& a, const core::TradeRow& b) { return a.entry < b.entry; });
    return out;
}

std::optional<SecurityChart::Line> ChartModel::lower() const {
    if (!chart_) return std::nullopt;
    const auto lines = chart_->lowerLines();
    if (lines.empty()) return std::nullopt;
    // The chosen name is kept even if this chart lacks such a line. The first line stands in, and
    // the choice applies again on a chart that has it.
    if (lowerLine_)
        for (const auto& l : lines)
            if (l.name == *lowerLine_) return l;
    return lines.front();
}

DayWindow ChartModel::window() const {
    if (zoom_) return *zoom_;
    const int64_t n = chart_ ? static_cast<int64_t>(chart_->days.size()) : 0;
    // Without a zoom the window spans all days; with no days it is {0, 0}, so callers must still
    // check for an empty chart.
    return {0, std::max<int64_t>(n - 1, 0)};
}

std::optional<DayWindow> ChartModel::indices(const Days& range, const std::vector<core::Day>& days) {
    // Ends that are not trading days move inward. With days 3, 4 and 7, the range 4 to 10 gives
    // indices 1 to 2, while 5 to 6 covers no day and gives nullopt.
    auto first = std::lower_bound(days.begin(), days.end(), range.lower);
    auto last = std::upper_bound(days.begin(), days.end(), range.upper);
    if (first == days.end() || last == days.begin()) return std::nullopt;
    const int64_t lo = first - days.begin();
    const int64_t hi = (last - days.begin()) - 1;
    // Fewer than two days make no usable window; callers that store the nullopt show the whole
    // chart.
    if (hi - lo + 1 < 2) return std::nullopt;
    return DayWindow{lo, hi};
}

std::string ChartModel::sentence(std::string text) {
    if (text.empty()) return text;
    // Only a leading a to z is raised, so other text keeps its first character: "no data" becomes
    // "No data."
    if (text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    if (text.back() != '.') text += '.';
    return text;
}

// ---- Moving the chart ----

void ChartModel::show(core::SecurityID security, std::optional<int64_t> strategy, std::optional<Days> days) {
    point(security, strategy, days);
    emit changed();
}

// What show does, without telling observers: the callers tell them once every field is set, so
// a load the change starts sees the whole state.
void ChartModel::point(core::SecurityID security, std::optional<int64_t> strategy, std::optional<Days> days) {
    if (!security_ || *security_ != security) label_.reset();
    shownTrade_.reset();
    security_ = security;
    // An empty strategy means keep the current one, so this method cannot clear it; restore does
    // that itself.
    if (strategy && strategy_ != strategy) strategy_ = strategy;
    zoom_.reset();
    hover_.reset();
    focus_ = days;
    keep_.reset();
    restoreZoom_.reset();
    // Applied at once only if the loaded chart is already of this security. Otherwise focus_ waits
    // until the load has set the new chart.
    if (days && chart_ && chart_->security.id == security) applyFocus();
}

void ChartModel::carry(core::SecurityID security, std::optional<int64_t> strategy, std::optional<Days> days) {
    const bool same = chart_ && chart_->security.id == security && security_ == security;
    if (same) {
        const auto old = strategy_;
        // The days are withheld here because point would treat them as a focus and add a margin,
        // while carry keeps exactly the same days in view.
        point(security, strategy, std::nullopt);
        if (strategy && old && strategy != old) {
            keep_ = days;  // another strategy: the chart reloads
        } else if (days) {
            // The chart stays, so the days can become indices now.
            zoom_ = indices(*days, chart_->days);
        }
        emit changed();
        return;
    }
    point(security, strategy, std::nullopt);
    // The days wait in keep_ until the other security's chart is there, as its indices may differ.
    keep_ = days;
    emit changed();
}

bool ChartModel::canStepSecurity(int step) const {
    const auto order = flipOrder();
    const auto place = tradedPlace();
    // Without a place, stepping enters the list from its ends: among 5 securities, step 1 goes to
    // index 0 and step -1 to index 4.
    int64_t target = place ? static_cast<int64_t>(place->index) + step
                           : (step <= 0 ? static_cast<int64_t>(order.size()) + step : step - 1);
    return target >= 0 && target < static_cast<int64_t>(order.size());
}

void ChartModel::stepSecurity(int step) {
    if (!canStepSecurity(step)) return;
    const auto order = flipOrder();
    const auto place = tradedPlace();
    const int64_t target = place ? static_cast<int64_t>(place->index) + step
                                 : (step <= 0 ? static_cast<int64_t>(order.size()) + step : step - 1);
    // The zoom is carried as days, not indices, since the same index can be a different day on
    // another security.
    std::optional<Days> days;
    if (zoom_ && chart_) {
        const auto n = static_cast<int64_t>(chart_->days.size());
        if (zoom_->lower >= 0 && zoom_->upper < n && zoom_->lower <= zoom_->upper)
            days = Days{chart_->days[static_cast<size_t>(zoom_->lower)], chart_->days[static_cast<size_t>(zoom_->upper)]};
    }
    carry(order[static_cast<size_t>(target)].security, std::nullopt, days);
}

std::optional<int64_t> ChartModel::tradeIndex(int step) const {
    // While another security is still loading, the chart and the trades do not belong together, so
    // there is no step.
    if (!chart_ || !security_ || chart_->security.id != *security_ || chart_->days.empty()) return std::nullopt;
    const auto trades = securityTrades();
    if (trades.empty()) return std::nullopt;
    std::optional<int64_t> candidate;
    if (shownTrade_) {
        candidate = *shownTrade_ + step;
    } else {
        const int64_t n = static_cast<int64_t>(chart_->days.size());
        const DayWindow w = window();
        // With no trade shown yet, stepping starts from the middle of the window: for 0 to 99 that
        // is index 49. The limit to n - 1 covers a zoom that reaches past the chart.
        const int64_t mid = std::min((w.lower + w.upper) / 2, n - 1);
        const core::Day middle = chart_->days[static_cast<size_t>(std::max<int64_t>(mid, 0))];
        // Forward takes the first entry after the middle day, backward the last one before it. An
        // entry on that very day is passed over in both directions.
        if (step >= 1) {
            for (size_t i = 0; i < trades.size() && !candidate; ++i)
                if (middle < trades[i].entryDay()) candidate = static_cast<int64_t>(i);
        } else {
            for (size_t i = trades.size(); i-- > 0 && !candidate;)
                if (trades[i].entryDay() < middle) candidate = static_cast<int64_t>(i);
        }
    }
    if (!candidate || *candidate < 0 || *candidate >= static_cast<int64_t>(trades.size())) return std::nullopt;
    return candidate;
}

bool ChartModel::stepTrade(int step) {
    const auto index = tradeIndex(step);
    if (!index || !chart_) return false;
    const auto trades = securityTrades();
    const auto& trade = trades[static_cast<size_t>(*index)];
    shownTrade_ = index;
    const core::Day last = chart_->days.back();
    // An open trade has no exit day and is shown up to the chart's last day.
    core::Day end = trade.exitDay().value_or(last);
    core::Day start = trade.entryDay();
    // An open trade entered after the chart's last day would make a backwards range.
    if (end < start) start = end;
    focus_ = Days{start, end};
    applyFocus();
    emit changed();
    return true;
}

void ChartModel::restore(core::SecurityID security, std::optional<int64_t> strategy, std::optional<DayWindow> zoom) {
    point(security, strategy, std::nullopt);
    // Here an empty strategy is a value to bring back, whereas point ignores it.
    if (strategy != strategy_) {
        strategy_ = strategy;
        shownTrade_.reset();
    }
    // Set after point, which clears it.
    restoreZoom_ = zoom;
    if (zoom && chart_ && chart_->security.id == security) applyFocus();
    emit changed();
}

void ChartModel::applyFocus() {
    // Three kinds of pending range are tried in order: an exact restored zoom, days carried over,
    // then a focus with margins. The first two end the call, so they win over a focus.
    if (restoreZoom_ && chart_) {
        const auto n = static_cast<int64_t>(chart_->days.size());
        // A saved zoom that no longer fits the days is dropped rather than clipped.
        if (restoreZoom_->lower >= 0 && restoreZoom_->upper < n && restoreZoom_->lower < restoreZoom_->upper)
            zoom_ = restoreZoom_;
        restoreZoom_.reset();
        return;
    }
    if (keep_ && chart_) {
        zoom_ = indices(*keep_, chart_->days);
        keep_.reset();
        return;
    }
    if (!focus_ || !chart_ || chart_->days.empty()) return;
    const auto& days = chart_->days;
    const int64_t n = static_cast<int64_t>(days.size());
    auto first = std::lower_bound(days.begin(), days.end(), focus_->lower);
    // The focus starts after the last day; it stays pending for a later chart.
    if (first == days.end()) return;
    const int64_t i = first - days.begin();
    auto after = std::upper_bound(days.begin(), days.end(), focus_->upper);
    const int64_t j = after == days.begin() ? i : (after - days.begin()) - 1;
    // Shows 60 days before the range and 20 after it. With 250 days and a range of 100 to 110, the
    // window is 40 to 130. Near the start the second term of hi widens it: a range of only day 5
    // gives 0 to 40 instead of 0 to 25.
    const int64_t lo = std::max<int64_t>(i - 60, 0);
    const int64_t hi = std::max(std::min(n - 1, std::max(i, j) + 20), std::min(n - 1, std::max<int64_t>(i, 60) - 20));
    zoom_ = DayWindow{lo, std::max(lo, hi)};
    focus_.reset();
}

std::map<std::string, std::string> ChartModel::choices(int64_t day) const {
    std::map<std::string, std::string> out;
    if (!chart_ || day < 0 || day >= static_cast<int64_t>(chart_->moments.size())) return out;
    // Choices are keyed by moment, so the day index is translated through the chart first. A day
    // out of range or without an answer gives an empty map.
    auto it = choices_.find(chart_->moments[static_cast<size_t>(day)]);
    if (it == choices_.end()) return out;
    // The ids double as the keys of the result, and a side without a candidate for this security
    // is left out.
    const std::pair<const char*, core::Direction> sides[] = {{"possible_long", core::Direction::long_},
                                                             {"possible_short", core::Direction::short_}};
    for (const auto& [id, side] : sides)
        if (const auto* c = it->second.candidate(chart_->security.id, side))
            out[id] = ChoiceWords::sentence(it->second, *c, strategies_);
    return out;
}

}  // namespace qm::kit
