#include "engine/out/Orders.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <set>
#include <system_error>

#include "core/csv/RunFileError.h"
#include "core/io/Files.h"
#include "core/messages/LiveAccountInfo.h"
#include "core/records/MatchRow.h"
#include "core/run/RunFolder.h"
#include "engine/data/DataTypes.h"
#include "engine/lang/Checker.h"
#include "engine/lang/Plan.h"
#include "engine/out/OrderTemplates.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/Rebalance.h"
#include "engine/study/Choices.h"
#include "engine/study/RunLoad.h"

namespace qm::engine::out {

namespace {

namespace fs = std::filesystem;
using core::Day;
using core::EngineErrorCode;
using core::Money;
using core::NextOrders;
using core::OrderRow;
using core::RunFolder;

[[noreturn]] void ordNoOrders(const std::string& code, const std::string& message) {
    core::Json details = core::Json::object();
    details["code"] = code;
    throw ServeError(EngineErrorCode(code), message, details);
}

std::string ordReasonWords(core::FillReason r) {
    using R = core::FillReason;
    switch (r) {
        case R::entrySignal: return "entry signal";
        case R::exitSignal: return "exit signal";
        case R::stop: return "stop";
        case R::target: return "target";
        case R::trailingStop: return "trailing stop";
        case R::timeExit: return "time exit";
        case R::liquidation: return "margin liquidation";
        case R::delisting: return "delisting";
        case R::corporateAction: return "corporate action";
        case R::rebalance: return "rebalance";
        case R::add: return "add to the position";
        case R::scaleOut: return "scale out";
        case R::partialTarget: return "partial target";
        case R::trim: return "trim";
        case R::manual: return "manual";
        case R::roll: return "futures roll";
        case R::sessionClose: return "session close";
    }
    return "order";
}

// What the orders do about one security a live account holds otherwise than its strategy, as the
// end of a sentence that starts "The orders": "sell all 150 on a stop", "buy 40 at the open and
// sell 10 at the close"; empty when nothing is ordered for it. `account` is what the account
// holds (signed steps); a sale or buy-back of all of it says "all".
std::string orderedWords(const std::vector<NextOrders::Order>& orders, int64_t security, int64_t account) {
    std::vector<std::string> said;
    for (const auto& o : orders) {
        if (o.security != security) continue;
        std::string words;
        switch (o.action) {
            case core::Side::buy: words = "buy "; break;
            case core::Side::sell: words = "sell "; break;
            case core::Side::short_: words = "sell short "; break;
            case core::Side::cover: words = "buy back "; break;
        }
        const bool all = (o.action == core::Side::sell && account > 0 && o.steps == account) ||
                         (o.action == core::Side::cover && account < 0 && o.steps == -account);
        words += (all ? "all " : "") + o.quantity().formatted();
        switch (o.kind) {
            case core::OrderKind::marketOpen: words += " at the open"; break;
            case core::OrderKind::marketClose: words += " at the close"; break;
            case core::OrderKind::stop: words += " on a stop"; break;
            case core::OrderKind::limit: words += " with a limit"; break;
        }
        said.push_back(std::move(words));
    }
    std::string text;
    for (size_t i = 0; i < said.size(); ++i) text += (i == 0 ? "" : i + 1 == said.size() ? " and " : ", ") + said[i];
    return text;
}

// The strategy's text: its name in a portfolio, else the strategy's own name, else empty.
std::string ordStrategyText(const RunFolder& run, const std::optional<int64_t>& index) {
    if (run.portfolio && index && *index >= 0 && static_cast<size_t>(*index) < run.portfolio->strategies.size())
        return run.portfolio->strategies[static_cast<size_t>(*index)].name;
    const auto strategies = run.config.strategies();
    const size_t i = static_cast<size_t>(index.value_or(0));
    if (i < strategies.size()) {
        const core::Json& s = strategies[i].json();
        if (s.is_object()) {
            auto it = s.find("name");
            if (it != s.end() && it->is_string()) return it->get<std::string>();
        }
    }
    return index ? std::to_string(*index) : std::string();
}

// What the runs of this request know of a security.
struct OrdSymbols {
    std::vector<const RunFolder*> runs;
    const std::vector<core::SecurityInfo>* more = nullptr;  // those a rerun read
    const core::SecurityInfo* find(core::SecurityID id) const {
        for (const auto* r : runs)
            if (const auto* s = r->security(id)) return s;
        if (more)
            for (const auto& s : *more)
                if (s.id == id) return &s;
        return nullptr;
    }
};

int64_t ordPow10(int n) {
    int64_t p = 1;
    for (int i = 0; i < n; ++i) p *= 10;
    return p;
}

// Prices from the open data: the last close through `after`.
struct OrdPricer {
    std::shared_ptr<const data::OpenStore> open;
    data::DayNumber through = 0;
    bool prices = true;  // false when the open data doesn't reach `through`: no close of it is that day's
    std::optional<int64_t> close(core::SecurityID id) const {
        if (!open || !prices) return std::nullopt;
        auto index = open->store()->indexOf(id);
        if (!index) return std::nullopt;
        data::BarColumns bars = open->visibleBars(*index).through(through);
        if (bars.empty()) return std::nullopt;
        return bars.close[bars.size() - 1];
    }
};

// The smallest price step of a security at `price`: its own tick in the data, else the run's
// tick rule, else a cent for stocks and funds at a dollar or more and a hundredth of a cent below;
// none known for other kinds.
std::optional<int64_t> ordTick(const RunFolder& run, std::optional<int64_t> own, std::optional<core::SecurityKind> kind,
                               int64_t price) {
    if (own && *own > 0) return own;
    if (const auto& rule = run.config.run.tick) {
        std::optional<Money> t = rule->standard;
        if (price < Money::kScale && rule->subDollar) t = rule->subDollar;
        if (t && t->micros > 0) return t->micros;
    }
    if (kind == core::SecurityKind::stock || kind == core::SecurityKind::etf)
        return price < Money::kScale ? Money::kScale / 10'000 : Money::kScale / 100;
    return std::nullopt;
}

// A stop or limit level as a broker takes it, on the security's price grid. A stop is rounded the
// way the backtest's fill at it is (a sell's down, a buy's up); a limit so it never trades worse
// than its level (a sell's up, a buy's down).
Money ordOnTick(Money level, std::optional<int64_t> tick, bool buying, bool stop) {
    if (!tick || *tick <= 0 || level.micros <= 0) return level;
    const int64_t t = *tick;
    const bool up = stop ? buying : !buying;
    const int64_t down = level.micros / t * t;
    return Money{up && down != level.micros ? down + t : down};
}

// The order as the answer lists it, priced when a price is known.
NextOrders::Order ordMake(const RunFolder& run, const OrdSymbols& symbols, const OrdPricer& pricer, const Day& after,
                          const std::optional<int64_t>& strategy, core::SecurityID id, core::Side side, core::OrderKind kind,
                          core::Quantity qty, std::optional<Money> limit, std::optional<Money> stop, std::string reason) {
    NextOrders::Order o;
    o.strategy = ordStrategyText(run, strategy);
    o.security = id.rawValue;
    const core::SecurityInfo* info = symbols.find(id);
    o.ticker = info ? info->ticker(after).value_or(info->tickers.empty() ? id.description() : info->tickers.back().ticker)
                    : id.description();
    if (info && !info->name.empty()) o.name = info->name;
    // A security the run never traded is described by the open data.
    const data::SecurityInfo* stored = nullptr;
    if (!info && pricer.open)
        if (auto index = pricer.open->store()->indexOf(id)) stored = &pricer.open->store()->security(*index);
    if (stored) {
        if (const std::string& t = stored->tickerAsOf(pricer.through); !t.empty()) o.ticker = t;
        if (!stored->name.empty()) o.name = stored->name;
    }
    o.action = side;
    o.steps = qty.steps;
    if (qty.decimals > 0) o.decimals = qty.decimals;
    int64_t pointValue = core::Money::kScale;
    if (info) {
        if (info->kind == core::SecurityKind::crypto) o.coin = true;
        if (info->kind == core::SecurityKind::forex) o.forex = true;
        if (info->kind == core::SecurityKind::future) {
            o.contract = info->contract.value_or(o.ticker);
            o.pointValue = info->pointValue;
            if (info->pointValue) pointValue = info->pointValue->micros;
        }
        o.currency = info->currency;
    } else if (stored) {
        if (stored->kind == data::SecurityKind::crypto) o.coin = true;
        if (stored->kind == data::SecurityKind::forex) o.forex = true;
        if (stored->kind == data::SecurityKind::future) {
            o.contract = o.ticker;
            o.pointValue = Money{stored->pointValue};
            pointValue = stored->pointValue;
        }
        o.currency = core::Currency::fromRaw(stored->currency);
    }
    o.kind = kind;
    {
        std::optional<int64_t> ownTick;
        std::optional<core::SecurityKind> secKind;
        if (info) {
            if (info->tick) ownTick = info->tick->micros;
            secKind = info->kind;
        } else if (stored) {
            ownTick = stored->tick;
            switch (stored->kind) {
                case data::SecurityKind::stock: secKind = core::SecurityKind::stock; break;
                case data::SecurityKind::etf: secKind = core::SecurityKind::etf; break;
                default: break;
            }
        }
        const bool buying = side == core::Side::buy || side == core::Side::cover;
        if (limit) limit = ordOnTick(*limit, ordTick(run, ownTick, secKind, limit->micros), buying, false);
        if (stop) stop = ordOnTick(*stop, ordTick(run, ownTick, secKind, stop->micros), buying, true);
    }
    o.limit = limit;
    o.stop = stop;
    o.reason = std::move(reason);
    std::optional<int64_t> price;
    if (kind == core::OrderKind::limit && limit) price = limit->micros;
    else if (kind == core::OrderKind::stop && stop) price = stop->micros;
    else if (kind == core::OrderKind::marketOpen || kind == core::OrderKind::marketClose) price = pricer.close(id);
    if (price) {
        o.estimate = Money{*price};
        const __int128 v = static_cast<__int128>(*price) * qty.steps * pointValue /
                           (static_cast<__int128>(ordPow10(qty.decimals)) * core::Money::kScale);
        o.value = Money{static_cast<int64_t>(v)};
    }
    return o;
}

// The run's orders with the entries of its last close as well, from its own recipe (script,
// params, settings, or the signals folder the request gives with its configuration) run again
// over the data it was made on; a portfolio's strategies each with their own. Nothing when the run
// can't be run again: no data open, data that is not the run's nor extends it, a signals run given
// without its signals, a script that no longer compiles, or a rerun that ends on another day. Signals the request gives
// that can't stand in for the run's own are refused: the caller asked for them.
struct OrdRerun {
    std::vector<OrderRow> orders;
    std::vector<core::SecurityInfo> symbols;
    // The script's rebalance, when it has one (a run of one script or signals folder).
    std::optional<lang::StrategySettings::Rebalance> rebalance;
};
std::optional<OrdRerun> ordRerun(const RunFolder& run, const Day& after,
                                 const std::shared_ptr<const data::OpenStore>& open,
                                 const std::optional<study::SignalsGiven>& signals, const sim::SimControl& control,
                                 std::optional<int64_t> sizingEquity = std::nullopt, bool everyResize = false) {
    if (!open) return std::nullopt;
    std::error_code ec;
    const bool portfolio = run.portfolio || fs::exists(run.url / "portfolio.json", ec);
    if (!portfolio && !run.script && !signals) return std::nullopt;
    const bool fromSignals = !portfolio && !run.script;
    study::Replay replay;
    try {
        replay = study::prepareReplay(run, open, signals);
    } catch (const ServeError& e) {
        if (fromSignals || e.code() == EngineErrorCode::cancelled) throw;
        return std::nullopt;
    }
    sim::SimOptions options;
    options.entriesAtLastClose = true;
    options.lastCloseEquity = sizingEquity;
    options.lastCloseEveryResize = everyResize;
    sim::SimResult r;
    try {
        r = study::simulateReplay(replay, options, control);
    } catch (const ServeError& e) {
        if (fromSignals || e.code() == EngineErrorCode::cancelled) throw;
        return std::nullopt;
    }
    if (r.daily.empty() || !(r.daily.back().day == after)) {
        if (fromSignals)
            throw ServeError(EngineErrorCode::badRequest, "Simulating this run again from the signals given doesn’t end on its last day.");
        return std::nullopt;
    }
    // Orders of a rerun that isn't the run would be another run's: its equity on every day and
    // what it holds at the end must be the folder's.
    if (auto why = study::rerunDisagreement(run, r, data::dayNumber(after), "its next-session orders can’t be told")) {
        if (fromSignals)
            throw ServeError(EngineErrorCode::badRequest, *why + " They aren’t the signals it was made from.");
        throw ServeError(EngineErrorCode::badRequest, *why);
    }
    std::optional<lang::StrategySettings::Rebalance> rebalance;
    if (!replay.portfolio && replay.plan) rebalance = replay.plan->settings().rebalance;
    return OrdRerun{std::move(r.orders), std::move(r.symbols), std::move(rebalance)};
}

bool ordIsEntry(core::Side s) { return s == core::Side::buy || s == core::Side::short_; }

// The total value of the market orders on one side: absent when one of them has no value or they
// are in more than one currency.
std::optional<Money> ordMarketTotal(const std::vector<NextOrders::Order>& orders, bool buys) {
    int64_t sum = 0;
    std::optional<core::Currency> currency;
    for (const auto& o : orders) {
        if (!o.isMarket()) continue;
        const bool buying = o.action == core::Side::buy || o.action == core::Side::cover;
        if (buying != buys) continue;
        if (!o.value) return std::nullopt;
        if (currency && !(*currency == o.priceCurrency())) return std::nullopt;
        currency = o.priceCurrency();
        sum += o.value->micros;
    }
    return Money{sum};
}

}  // namespace

NextOrders nextOrders(const fs::path& folder, const std::shared_ptr<const data::OpenStore>& open,
                      const sim::SimControl& control) {
    return nextOrders(folder, open, std::nullopt, control);
}

NextOrders nextOrders(const fs::path& folder, const std::shared_ptr<const data::OpenStore>& open,
                      const std::optional<study::SignalsGiven>& signals, const sim::SimControl& control) {
    // The folder without a trailing separator, so that its name and its parent are the real ones.
    fs::path dir = folder.lexically_normal();
    if (dir.filename().empty() && dir.has_parent_path()) dir = dir.parent_path();
    const RunFolder run = study::loadRunFolder(dir.string());
    if (run.manifest.barMinutes)
        ordNoOrders("INTRADAY_NO_ORDERS",
                    "This run trades intraday bars, so it has no orders for the next session: its trades open and close "
                    "within the day");
    if (run.config.flatAtClose())
        ordNoOrders("FLAT_AT_CLOSE_NO_ORDERS",
                    "This run is flat at every close, so it holds nothing overnight and has no orders for the next session");
    if (run.daily.empty())
        throw ServeError(EngineErrorCode::badRequest, "The run in " + dir.string() + " has no days, so it has no last day to order after.");
    const Day after = run.daily.back().day;
    std::error_code ec;
    if (fs::exists(dir / "walkforward.json", ec))
        throw ServeError(EngineErrorCode::badRequest,
                         "A walk-forward’s joined run changes its settings from window to window, so it has no next-session "
                         "orders of its own. Run the script with the settings you chose to get its orders.");

    NextOrders n;
    n.run = run.name();
    n.after = after.iso();

    // A live account's replay: the orders come from the account's backtest.
    const bool live = fs::exists(dir / "live.json", ec);
    std::optional<RunFolder> backtest;
    if (live) {
        n.live = true;
        const fs::path account = dir.parent_path();
        try {
            auto info = core::readJson<core::LiveAccountInfo>(core::readRegularFile(dir / "live.json"));
            n.run = info.name;
        } catch (const std::exception&) {
            n.run = account.filename().string();
        }
        const fs::path bt = account / "backtest";
        if (!fs::exists(bt / "manifest.json", ec))
            throw ServeError(EngineErrorCode::badRequest, "The live account’s backtest is missing from " + bt.string() +
                                                              ": update the account to make it again.");
        backtest = study::loadRunFolder(bt.string());
        // An account follows one script: a portfolio's orders could not be sized from it.
        if (backtest->portfolio || fs::exists(bt / "portfolio.json", ec))
            throw ServeError(EngineErrorCode::badRequest,
                             "The live account’s backtest in " + bt.string() +
                                 " is a portfolio’s, and a live account trades one script: its orders can’t be made from the "
                                 "account. Make the account again from a run of a script.");
    }
    const RunFolder& source = backtest ? *backtest : run;
    // A sealed lockbox that hides the run's last day hides its next session too: what the strategy
    // would order then can't be worked out or priced from the data in view, so nothing is run
    // again or priced, and the orders are told to be behind the lockbox.
    bool behindLockbox = false;
    if (open && open->stamp() && open->stamp()->state == core::LockboxState::sealed) {
        const auto visible = open->tradingDays();
        behindLockbox = visible.empty() || data::dayOf(visible.back()) < after;
    }
    const std::shared_ptr<const data::OpenStore> inView = behindLockbox ? nullptr : open;
    // The folder's orders lack the entries of the last close; a rerun gives them.
    // A live account's entries are sized from the account's own equity at its last close.
    std::optional<int64_t> accountEquity;
    if (live) accountEquity = run.daily.back().equity.micros;
    // Its rebalances resize every holding at the last close, to weigh each change against the
    // account's own holding.
    const std::optional<OrdRerun> rerun = ordRerun(source, after, inView, signals, control, accountEquity, live);
    const std::vector<OrderRow>& sourceOrders = rerun ? rerun->orders : source.orders;

    OrdSymbols symbols;
    symbols.runs = {&run};
    if (backtest) symbols.runs.push_back(&*backtest);
    if (rerun) symbols.more = &rerun->symbols;
    OrdPricer pricer;
    pricer.open = open;
    pricer.through = data::dayNumber(after);
    pricer.prices = !behindLockbox;

    // The first session after `d` in the source run's days.
    std::vector<Day> days;
    for (const auto& r : source.daily) days.push_back(r.day);
    auto sessionAfter = [&](const Day& d) -> std::optional<Day> {
        auto it = std::upper_bound(days.begin(), days.end(), d);
        return it == days.end() ? std::nullopt : std::optional<Day>(*it);
    };

    // What the account holds, by security: steps, long positive.
    std::map<int64_t, int64_t> held;
    std::map<int64_t, int> heldDecimals;
    std::map<int64_t, Day> carried;  // security -> the first day a sell of it fell due
    std::map<int64_t, int64_t> carriedSteps;
    if (live) {
        for (const auto& t : run.trades) {
            if (!t.isOpen()) continue;
            held[t.security.rawValue] += t.direction == core::Direction::long_ ? t.qty.steps : -t.qty.steps;
            heldDecimals[t.security.rawValue] = t.qty.decimals;
        }
        if (fs::exists(dir / "matches.csv", ec)) {
            std::vector<core::MatchRow> rows;
            try {
                rows = core::MatchRow::read(dir);
            } catch (const core::RunFileError& e) {
                throw ServeError(EngineErrorCode::badRequest, "The replay in " + dir.string() + " can’t be read: " + e.description());
            }
            for (const auto& m : rows) {
                if (m.status != core::MatchRow::Status::carried || m.buySide) continue;
                const int64_t id = m.security.rawValue;
                auto [it, fresh] = carried.emplace(id, m.day);
                if (!fresh && m.day < it->second) it->second = m.day;
                carriedSteps[id] += m.modelQty.steps - m.matched.steps;
            }
        }
    }

    // What the strategy's backtest holds at its end, to tell where the account holds otherwise.
    std::map<int64_t, int64_t> model;
    std::map<int64_t, int> modelDecimals;
    if (live)
        for (const auto& t : source.trades) {
            if (!t.isOpen()) continue;
            model[t.security.rawValue] += t.direction == core::Direction::long_ ? t.qty.steps : -t.qty.steps;
            modelDecimals[t.security.rawValue] = t.qty.decimals;
        }

    // Sells still due on a live account come first: they are the oldest. Where the strategy has
    // sold all of it, all the account holds is due.
    for (const auto& [id, since] : carried) {
        auto h = held.find(id);
        if (h == held.end() || h->second <= 0) continue;
        const bool modelOut = !model.count(id) || model[id] <= 0;
        const int64_t steps = modelOut ? h->second : std::min(h->second, std::max<int64_t>(carriedSteps[id], 0));
        if (steps <= 0) continue;
        auto o = ordMake(run, symbols, pricer, after, std::nullopt, core::SecurityID{id}, core::Side::sell,
                         core::OrderKind::marketOpen, core::Quantity{steps, heldDecimals[id]}, std::nullopt, std::nullopt,
                         "exit still due");
        o.dueSince = since.iso();
        n.orders.push_back(std::move(o));
    }
    const size_t afterStillDue = n.orders.size();

    auto differs = [&](int64_t id) {
        const auto a = held.find(id);
        const auto m = model.find(id);
        return (a == held.end() ? 0 : a->second) != (m == model.end() ? 0 : m->second);
    };
    auto heldWords = [&](int64_t id, int64_t steps) {
        if (steps == 0) return std::string("none");
        const int decimals = heldDecimals.count(id) ? heldDecimals[id] : modelDecimals.count(id) ? modelDecimals[id] : 0;
        return core::Quantity{steps < 0 ? -steps : steps, decimals}.formatted() + (steps < 0 ? " short" : "");
    };
    auto differenceWords = [&](int64_t id) {
        const int64_t a = held.count(id) ? held[id] : 0;
        const int64_t m = model.count(id) ? model[id] : 0;
        return "the account holds " + heldWords(id, a) + ", the strategy " + heldWords(id, m);
    };

    // A live account's rebalance at the last close: each market order the strategy makes there (an
    // entry, a top-up, a trim, a sale of what falls out) sets a target for its security, sized from
    // the account's equity. The account's order is the change from what the account holds to that
    // target, within the script's band left alone; a holding the strategy keeps unchanged keeps
    // its own amount as target.
    std::map<int64_t, int64_t> targets;  // security -> signed steps
    std::map<int64_t, const OrderRow*> targetRows;
    std::optional<core::OrderKind> rebalanceKind;  // the script's market orders fill at the open or at the close
    auto rebalanceRow = [&](const OrderRow& row) {
        using R = core::FillReason;
        return row.status == core::OrderStatus::pending && row.createdAt.day == after &&
               (row.kind == core::OrderKind::marketOpen || row.kind == core::OrderKind::marketClose) &&
               (row.reason == R::entrySignal || row.reason == R::rebalance || row.reason == R::trim);
    };
    bool liveRebalance = false;
    if (live && rerun && rerun->rebalance) {
        std::vector<data::DayNumber> runDays;
        runDays.reserve(days.size());
        for (const Day& d : days) runDays.push_back(data::dayNumber(d));
        const auto due = sim::rebalanceDays(runDays, rerun->rebalance->every, rerun->rebalance->days);
        liveRebalance = !due.empty() && due.back() != 0;
    }
    if (liveRebalance) {
        std::set<int64_t> exiting;  // sold at the last close for a reason of their own (an exit signal)
        for (const OrderRow& row : sourceOrders) {
            if (row.status != core::OrderStatus::pending || !(row.createdAt.day == after)) continue;
            if (rebalanceRow(row)) {
                const int64_t id = row.security.rawValue;
                const bool buying = row.side == core::Side::buy || row.side == core::Side::cover;
                const int64_t change = buying ? row.qty.steps : -row.qty.steps;
                const int64_t m = model.count(id) ? model[id] : 0;
                const bool sellsAll = row.reason == core::FillReason::rebalance && !ordIsEntry(row.side);
                targets[id] = sellsAll ? 0 : (targets.count(id) ? targets[id] : m) + change;
                targetRows[id] = &row;
                if (!rebalanceKind) rebalanceKind = row.kind;
                if (!modelDecimals.count(id)) modelDecimals[id] = row.qty.decimals;
            } else if (row.kind == core::OrderKind::marketOpen || row.kind == core::OrderKind::marketClose) {
                exiting.insert(row.security.rawValue);
            }
        }
        for (const auto& [id, m] : model)
            if (!targets.count(id) && !exiting.count(id)) targets[id] = m;
        for (int64_t id : exiting) targets.erase(id);
    }
    for (const auto& entry : targets) {
        // A plain variable, not a structured binding: the order lambda below captures it.
        const int64_t id = entry.first;
        const auto& target = entry.second;
        const int64_t h = held.count(id) ? held[id] : 0;
        const int decimals = heldDecimals.count(id) ? heldDecimals[id] : modelDecimals.count(id) ? modelDecimals[id] : 0;
        const OrderRow* row = targetRows.count(id) ? targetRows[id] : nullptr;
        auto place = [&](core::Side side, int64_t steps, std::string reason) {
            if (steps <= 0) return;
            if (differs(id)) reason += " (" + differenceWords(id) + ")";
            const core::OrderKind kind = row ? row->kind : rebalanceKind.value_or(core::OrderKind::marketOpen);
            auto o = ordMake(source, symbols, pricer, after, row ? row->strategy : std::nullopt, core::SecurityID{id}, side, kind,
                             core::Quantity{steps, decimals}, std::nullopt, std::nullopt, std::move(reason));
            if (row) {
                const std::optional<Day> firstDue = row->forDay() ? row->forDay() : sessionAfter(row->createdAt.day);
                if (firstDue && !(after < *firstDue)) o.dueSince = firstDue->iso();
            }
            n.orders.push_back(std::move(o));
        };
        if (carried.count(id)) continue;  // sold at the open anyway
        if (h != 0 && (target == 0 || (h > 0) != (target > 0))) {
            // Nothing of it, or the other side, in the target: all the account holds goes.
            place(h > 0 ? core::Side::sell : core::Side::cover, h > 0 ? h : -h, "rebalance");
            if (target != 0) place(target > 0 ? core::Side::buy : core::Side::short_, target > 0 ? target : -target, "entry signal");
            continue;
        }
        if (target == 0) continue;
        const bool isLong = target > 0;
        const int64_t own = isLong ? h : -h;
        const int64_t want = isLong ? target : -target;
        switch (sim::resizeOf(own, want, rerun->rebalance->band)) {
            case sim::Resize::kept: break;
            case sim::Resize::up:
                place(isLong ? core::Side::buy : core::Side::short_, want - own, own == 0 ? "entry signal" : "rebalance");
                break;
            case sim::Resize::down: place(isLong ? core::Side::sell : core::Side::cover, own - want, "trim"); break;
        }
    }

    std::set<int64_t> entryHeld;  // the strategy enters it, and the account holds it already
    for (const OrderRow& row : sourceOrders) {
        if (liveRebalance && targets.count(row.security.rawValue) && rebalanceRow(row)) continue;  // placed above
        const bool filledAtLastClose = (row.status == core::OrderStatus::filled || row.status == core::OrderStatus::partiallyFilled) &&
                                       row.kind == core::OrderKind::marketClose && row.forDay() && *row.forDay() == after;
        if (filledAtLastClose) {
            n.excluded.push_back(ordMake(source, symbols, pricer, after, row.strategy, row.security, row.side, row.kind, row.qty,
                                         row.limitPrice, row.stopPrice, ordReasonWords(row.reason)));
            continue;
        }
        if (row.status != core::OrderStatus::pending) continue;
        core::Quantity qty = row.qty;
        std::string reason = ordReasonWords(row.reason);
        if (live) {
            const int64_t id = row.security.rawValue;
            const int64_t h = held.count(id) ? held[id] : 0;
            if (ordIsEntry(row.side)) {
                if (h != 0) {  // the account holds it already: the run would not enter again
                    entryHeld.insert(id);
                    continue;
                }
            } else {
                if (carried.count(id)) continue;  // sold at the open anyway
                const int64_t own = row.side == core::Side::sell ? h : -h;
                if (own <= 0) continue;  // nothing of it to sell or cover
                // An exit or a stop covers all the account holds, whatever the strategy holds.
                const int64_t modelOwn = model.count(id) ? (row.side == core::Side::sell ? model[id] : -model[id]) : 0;
                if (modelOwn > 0 && qty.steps < modelOwn) {
                    // A part of the position (a scale out): the same share of the account's.
                    qty.steps = static_cast<int64_t>(static_cast<__int128>(own) * qty.steps / modelOwn);
                    if (qty.steps <= 0) continue;
                } else {
                    qty.steps = own;
                }
                qty.decimals = heldDecimals.count(id) ? heldDecimals[id] : qty.decimals;
                if (differs(id)) reason += " (" + differenceWords(id) + ")";
            }
        }
        auto o = ordMake(source, symbols, pricer, after, row.strategy, row.security, row.side, row.kind, qty, row.limitPrice,
                         row.stopPrice, std::move(reason));
        const std::optional<Day> firstDue = row.forDay() ? row.forDay() : sessionAfter(row.createdAt.day);
        if (firstDue && !(after < *firstDue)) o.dueSince = firstDue->iso();
        n.orders.push_back(std::move(o));
    }

    // What the account holds and its strategy holds none of, where the strategy orders nothing of
    // it (it would enter it again) and it is not sold as an exit still due: all of it is sold, or a
    // short bought back, so the account follows its strategy. These come after the sells still due,
    // as market orders at the strategy's own fill timing. Without a rerun the last close's entries
    // are unknown, and such a sale could undo one: nothing is ordered then.
    std::set<int64_t> closedOut;
    if (live && rerun) {
        std::set<int64_t> planned;
        for (const OrderRow& row : sourceOrders)
            if (row.status == core::OrderStatus::pending) planned.insert(row.security.rawValue);
        const core::OrderKind kind =
            source.assumptions.fill == core::FillTiming::nextClose ? core::OrderKind::marketClose : core::OrderKind::marketOpen;
        std::vector<NextOrders::Order> closing;
        for (const auto& [id, h] : held) {
            if (h == 0 || (model.count(id) && model[id] != 0) || planned.count(id) || targets.count(id)) continue;
            if (h > 0 && carried.count(id)) continue;
            const int decimals = heldDecimals.count(id) ? heldDecimals[id] : 0;
            closing.push_back(ordMake(run, symbols, pricer, after, std::nullopt, core::SecurityID{id},
                                      h > 0 ? core::Side::sell : core::Side::cover, kind,
                                      core::Quantity{h > 0 ? h : -h, decimals}, std::nullopt, std::nullopt,
                                      "not held by the strategy"));
            closedOut.insert(id);
        }
        n.orders.insert(n.orders.begin() + static_cast<std::ptrdiff_t>(afterStillDue), std::make_move_iterator(closing.begin()),
                        std::make_move_iterator(closing.end()));
    }

    // Where the account and its strategy hold different amounts, the answer says so.
    if (live) {
        std::set<int64_t> ids;
        for (const auto& [id, steps] : held) ids.insert(id);
        for (const auto& [id, steps] : model) ids.insert(id);
        std::vector<NextOrders::Difference> list;
        for (int64_t id : ids) {
            if (!differs(id)) continue;
            NextOrders::Difference d;
            d.security = id;
            const auto named = ordMake(run, symbols, pricer, after, std::nullopt, core::SecurityID{id}, core::Side::buy,
                                       core::OrderKind::marketOpen, core::Quantity{}, std::nullopt, std::nullopt, "");
            d.ticker = named.ticker;
            d.account = held.count(id) ? held[id] : 0;
            d.strategy = model.count(id) ? model[id] : 0;
            const int decimals = heldDecimals.count(id) ? heldDecimals[id] : modelDecimals.count(id) ? modelDecimals[id] : 0;
            if (decimals > 0) d.decimals = decimals;
            std::string words = differenceWords(id);
            words[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(words[0])));
            d.sentence = d.ticker + ": " + words + ".";
            if (closedOut.count(id))
                d.sentence += d.account > 0 ? " All of it is ordered sold." : " All of it is ordered bought back.";
            else if (entryHeld.count(id) && d.strategy == 0)
                d.sentence += " The strategy enters it again; since the account holds it already, that entry isn’t "
                              "ordered and the account keeps its " + heldWords(id, d.account) + ".";
            else if (d.strategy == 0 && !rerun && !(d.account > 0 && carried.count(id)))
                d.sentence += " Nothing is ordered for it until the strategy’s entries at the last close are known: open the data it was run on.";
            else if (const std::string ordered = orderedWords(n.orders, id, d.account); !ordered.empty())
                d.sentence += " The orders " + ordered + ".";
            else if (d.account == 0)
                d.sentence += " Nothing of it is ordered to sell.";
            else if (liveRebalance && targets.count(id))
                d.sentence += " Nothing of it is ordered: what the account holds is within the strategy’s rebalance band.";
            else
                d.sentence += d.account > 0 ? " Nothing of it is ordered now; the strategy’s exits sell what the account holds."
                                            : " Nothing of it is ordered now; the strategy’s exits buy back what the account holds short.";
            list.push_back(std::move(d));
        }
        // Read by ticker, as a person looks a security up, not in the order of the data's ids.
        std::stable_sort(list.begin(), list.end(), [](const NextOrders::Difference& a, const NextOrders::Difference& b) {
            return a.ticker != b.ticker ? a.ticker < b.ticker : a.security < b.security;
        });
        if (!list.empty()) n.differences = std::move(list);
    }

    n.marketBuys = ordMarketTotal(n.orders, true);
    n.marketSells = ordMarketTotal(n.orders, false);

    // Whether the orders are still for the coming session.
    if (!open) {
        n.status = NextOrders::Status::unknown;
    } else {
        const auto visible = open->tradingDays();
        std::optional<Day> dataLast;
        if (!visible.empty()) dataLast = data::dayOf(visible.back());
        if (dataLast) n.dataLast = dataLast->iso();
        if (behindLockbox || (run.manifest.lockbox && run.manifest.lockbox->state == core::LockboxState::sealed))
            n.status = NextOrders::Status::sealed;
        else if (dataLast && after < *dataLast)
            n.status = NextOrders::Status::stale;
        else if (run.manifest.dataFingerprint != open->store()->fingerprint())
            n.status = NextOrders::Status::otherData;
        else
            n.status = NextOrders::Status::current;
    }
    return n;
}

NextOrders runOrders(const core::OrdersParams& params, const std::shared_ptr<const data::OpenStore>& open,
                     const sim::SimControl& control) {
    // The template is checked before anything is worked out, so a bad one fails fast.
    std::optional<core::OrderTemplate> tmpl = params.orderTemplate();
    if (!tmpl && params.out) tmpl = core::OrderTemplate::list();
    std::optional<UserOrderTemplate> user;
    if (tmpl && tmpl->kind == core::OrderTemplate::Kind::file) {
        std::error_code ec;
        const fs::path file(tmpl->file);
        if (tmpl->file.empty() || !fs::is_regular_file(file, ec))
            // A path to nothing is missing; a bare word is a template name the engine doesn't know.
            throw ServeError(tmpl->file.find('/') != std::string::npos && !fs::exists(file, ec) ? EngineErrorCode::notFound
                                                                                                : EngineErrorCode::badRequest,
                             "Unknown order template “" + tmpl->file +
                                 "”: it is neither “default”, “ibkr-basket” nor a template file.");
        const auto size = fs::file_size(file, ec);
        if (!ec && size > kOrderTemplateMaxBytes)
            throw ServeError(EngineErrorCode::badRequest, "The order template " + tmpl->file + " is larger than " +
                                                              std::to_string(kOrderTemplateMaxBytes) + " bytes.");
        std::string text;
        try {
            text = core::readRegularFile(file);
        } catch (const std::system_error& e) {
            throw ServeError(EngineErrorCode::badRequest, "The order template " + tmpl->file + " can’t be read: " + e.what());
        }
        try {
            user = UserOrderTemplate::parse(text);
        } catch (const OrderTemplateError& e) {
            throw ServeError(EngineErrorCode::badRequest, "The order template " + tmpl->file + " can’t be used: " + e.what() + ".");
        }
    }

    const std::optional<study::SignalsGiven> signals = study::signalsGiven(params.signalsFolder, params.config);
    NextOrders n = nextOrders(params.dir, open, signals, control);
    if (!tmpl) return n;
    // Orders behind the lockbox are long past and unpriced: none is written out for a broker.
    if (n.status == NextOrders::Status::sealed)
        throw ServeError(EngineErrorCode::badRequest,
                         "The orders of " + n.run + " are behind the lockbox: the run stopped on " + n.after +
                             ", in or before the data the lockbox holds back, so they can’t be written out. Orders are "
                             "offered for runs on all of the data.");

    WrittenOrders w;
    switch (tmpl->kind) {
        case core::OrderTemplate::Kind::list: w = orderListFile(n); break;
        case core::OrderTemplate::Kind::ibkrBasket: w = ibkrBasketFile(n); break;
        case core::OrderTemplate::Kind::file:
            try {
                w = user->render(n);
            } catch (const OrderTemplateError& e) {
                throw ServeError(EngineErrorCode::badRequest, "The order template " + tmpl->file + " can’t be used: " + e.what() + ".");
            }
            break;
    }
    if (!params.out) {
        n.text = std::move(w.bytes);
        return n;
    }
    const fs::path out(*params.out);
    std::error_code ec;
    if (out.empty() || out.filename().empty() || fs::is_directory(out, ec))
        throw ServeError(EngineErrorCode::badRequest, "The order file " + *params.out + " names a folder, not a file.");
    try {
        if (out.has_parent_path()) fs::create_directories(out.parent_path());
        core::writeFileAtomically(out, w.bytes);
    } catch (const fs::filesystem_error& e) {
        throw ServeError(EngineErrorCode::engineError, "The order file " + *params.out + " can’t be written. " + core::fileSystemSentence(e));
    } catch (const std::system_error& e) {
        throw ServeError(EngineErrorCode::engineError, "The order file " + *params.out + " can’t be written: " + e.what());
    }
    NextOrders::Written written;
    written.path = *params.out;
    written.templateText = tmpl->wireText();
    written.orders = w.orders;
    written.leftOut = w.leftOut;
    n.written = std::move(written);
    return n;
}

}  // namespace qm::engine::out
