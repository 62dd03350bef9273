// "live.update": the backtest rerun, the replay folder, the match rows and "tracking.json".
#include <algorithm>
#include <map>
#include <set>
#include <unistd.h>

#include "core/io/Files.h"
#include "core/run/RunFolder.h"
#include "engine/live/LiveAccount.h"
#include "engine/live/Replay.h"
#include "engine/serve/ServeError.h"
#include "engine/sim/RunJob.h"
#include "engine/stats/RunMetrics.h"

namespace qm::engine::live {

namespace fs = std::filesystem;
using core::Day;
using core::EngineErrorCode;
using core::Json;
using core::MatchRow;
using core::Money;

namespace {

[[noreturn]] void updateFail(const EngineErrorCode& code, std::string message) {
    throw ServeError(code, std::move(message));
}

std::string updateUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The store's securities by upper-case ticker, to find a fill's security on its day.
class UpdateTickers {
public:
    explicit UpdateTickers(const data::Store& store) : store_(store) {
        for (size_t i = 0; i < store.size(); ++i)
            for (const auto& span : store.security(i).tickers) byTicker_[updateUpper(span.ticker)].push_back(i);
    }
    std::optional<size_t> indexOn(const std::string& ticker, const Day& day) const {
        auto it = byTicker_.find(updateUpper(ticker));
        if (it == byTicker_.end()) return std::nullopt;
        for (size_t i : it->second) {
            const std::string* t = store_.security(i).tickerOn(data::dayNumber(day));
            if (t && updateUpper(*t) == updateUpper(ticker)) return i;
        }
        return std::nullopt;
    }

private:
    const data::Store& store_;
    std::map<std::string, std::vector<size_t>> byTicker_;
};

// One fill of the account, placed on the open data.
struct UpdateFill {
    const AccountFill* fill = nullptr;
    size_t index = 0;  // the store's security index
    int64_t security = 0;
    size_t session = 0;  // index into the sessions
    int64_t steps = 0;
    int decimals = 0;
    Money value;  // qty × price
};

// A part of a whole shared by quantity: whole × part ÷ of, rounded half away from zero.
int64_t updateShare(int64_t whole, int64_t part, int64_t of) {
    __int128 p = static_cast<__int128>(whole) * part;
    __int128 q = p / of, r = p % of;
    if (2 * (r < 0 ? -r : r) >= of) q += p < 0 ? -1 : 1;
    return static_cast<int64_t>(q);
}

// The month of a day, "YYYY-MM".
std::string updateMonth(const Day& d) { return d.iso().substr(0, 7); }

void updateRemove(const fs::path& p) {
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Removes the temporary folders of this update unless released.
struct UpdateScratch {
    std::vector<fs::path> paths;
    ~UpdateScratch() {
        for (const auto& p : paths) updateRemove(p);
    }
};

}  // namespace

core::RunSummary updateAccount(const fs::path& dir, const std::shared_ptr<const data::OpenStore>& open,
                               const sim::SimControl& control) {
    if (!open) updateFail(EngineErrorCode::noData, "Open the project’s data first.");
    if (open->stamp() && open->stamp()->state == core::LockboxState::sealed)
        updateFail(EngineErrorCode::badRequest, "The project’s lockbox is sealed: a live account needs your newest data.");
    control.report(core::RunPhase::simulate, 0, 3);
    AccountFolder account = AccountFolder::load(dir);
    const std::optional<Day> first = calendarDay(account.info.firstSession);
    if (!first) updateFail(EngineErrorCode::badRequest, "The account’s live.json has no first session written YYYY-MM-DD.");

    const auto visible = open->tradingDays();
    if (visible.empty()) updateFail(EngineErrorCode::noData, "The open data has no trading days.");
    const Day last = data::dayOf(visible.back());
    std::vector<Day> sessions;
    for (auto d : visible)
        if (!(data::dayOf(d) < *first)) sessions.push_back(data::dayOf(d));
    if (sessions.empty())
        updateFail(EngineErrorCode::noData, "The account starts on " + first->iso() + ", after the data’s last day " +
                                                last.iso() + ": there is nothing to replay until the data is updated.");

    // The pinned recipe.
    const fs::path pinned = dir / "pinned";
    std::string script;
    core::RunSettings settings;
    try {
        script = core::readFile(pinned / "script.qlm");
        settings = core::readJson<core::EngineConfig>(core::readFile(pinned / "config.json")).run;
    } catch (const std::exception& e) {
        updateFail(EngineErrorCode::badRequest, "The account’s pinned script or settings can’t be read: " + std::string(e.what()));
    }
    std::map<std::string, double> params;
    for (auto it = account.info.params.begin(); it != account.info.params.end(); ++it)
        if (it.value().is_number()) params[it.key()] = it.value().get<double>();

    // The statement lines the replay books: those through the data's last day. Transfers are the
    // account's deposits and withdrawals; accruals are compared by month but move no cash.
    std::vector<const AccountStatementLine*> lines;
    std::vector<core::Transfer> transfers;
    for (const auto& s : account.statement) {
        if (last < s.date || s.date < *first) continue;
        lines.push_back(&s);
        if (s.category == "transfer") transfers.push_back({s.date, s.amount});
    }
    std::stable_sort(transfers.begin(), transfers.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    settings.start = *first;
    settings.end.reset();
    settings.initialCash = account.info.cash;
    settings.transfers = transfers;

    UpdateScratch scratch;
    const std::string tag = std::to_string(::getpid());
    const fs::path newBacktest = dir / (".backtest.new-" + tag);
    const fs::path newReplay = dir / (".replay.new-" + tag);
    updateRemove(newBacktest);
    updateRemove(newReplay);
    scratch.paths = {newBacktest, newReplay};

    // The backtest.
    core::RunParams request;
    request.strategy.source = script;
    request.strategy.params = params;
    request.config = core::RunParams::Config::ofRun(settings);
    request.outDir = newBacktest.string();
    sim::SimControl quiet;
    quiet.cancelled = control.cancelled;
    quiet.threads = control.threads;
    try {
        sim::runJob(request, open, quiet);
    } catch (const sim::SimDetailedError& e) {
        throw ServeError(EngineErrorCode(e.code()), "The account’s backtest can’t run: " + std::string(e.what()), e.details());
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), "The account’s backtest can’t run: " + std::string(e.what()));
    }
    control.check();
    control.report(core::RunPhase::simulate, 1, 3);
    core::RunFolder backtest = core::RunFolder::read(newBacktest);

    // The account's fills on the open data.
    const data::Store& store = *open->store();
    UpdateTickers tickers(store);
    std::map<int64_t, int> decimalsOf;
    for (const auto& s : backtest.symbols) decimalsOf[s.id.rawValue] = s.decimals.value_or(0);
    std::vector<std::string> warnings;
    auto warn = [&](const std::string& code) {
        if (std::find(warnings.begin(), warnings.end(), code) == warnings.end()) warnings.push_back(code);
    };
    std::vector<std::string> notes;
    int64_t waiting = 0, unknown = 0;
    std::vector<UpdateFill> fills;
    for (const auto& f : account.fills) {
        if (f.removed) continue;
        if (last < f.date) {
            ++waiting;
            continue;
        }
        UpdateFill u;
        u.fill = &f;
        auto index = tickers.indexOn(f.ticker, f.date);
        if (!index) {
            ++unknown;
            continue;
        }
        u.index = *index;
        u.security = store.security(*index).id.rawValue;
        u.session = static_cast<size_t>(std::lower_bound(sessions.begin(), sessions.end(), f.date) - sessions.begin());
        auto dec = decimalsOf.find(u.security);
        u.decimals = dec == decimalsOf.end() ? 0 : dec->second;
        auto qty = core::Decimal::parse(f.qty);
        auto steps = qty ? qty->scaledInteger(u.decimals) : std::nullopt;
        if (!steps || *steps <= 0)
            updateFail(EngineErrorCode::badRequest, "Fill " + std::to_string(f.number) + " of the account has the quantity " +
                                                        f.qty + ", which " + f.ticker + " can’t trade in " +
                                                        std::to_string(u.decimals) + " decimals.");
        u.steps = *steps;
        int64_t scale = 1;
        for (int i = 0; i < u.decimals; ++i) scale *= 10;
        u.value = Money{static_cast<int64_t>((static_cast<__int128>(f.price.micros) * u.steps + scale / 2) / scale)};
        data::BarColumns bars = open->visibleBars(*index);
        auto at = std::lower_bound(bars.date.begin(), bars.date.end(), data::dayNumber(f.date));
        if (at == bars.date.end() || *at != data::dayNumber(f.date)) warn("FILL_WITHOUT_BAR");
        else {
            size_t k = static_cast<size_t>(at - bars.date.begin());
            if (f.price.micros < bars.low[k] || f.price.micros > bars.high[k]) warn("FILL_OUTSIDE_BAR");
        }
        fills.push_back(u);
    }
    if (unknown > 0)
        notes.push_back(std::to_string(unknown) + (unknown == 1 ? " fill names a ticker" : " fills name tickers") +
                        " the data doesn’t know on the fill’s day; the replay leaves " +
                        (unknown == 1 ? "it" : "them") + " out.");
    std::stable_sort(fills.begin(), fills.end(), [](const UpdateFill& a, const UpdateFill& b) {
        return a.session != b.session ? a.session < b.session : a.fill->number < b.fill->number;
    });

    // The replay: the account's fills and cash lines booked session by session, marked at each
    // session's close (the last close before it where the day has none).
    core::RunFolder replay = backtest;
    replay.url = newReplay;
    replay.fills.clear();
    replay.trades.clear();
    replay.orders.clear();
    replay.events.clear();
    replay.daily.clear();
    replay.warnings.clear();
    replay.metrics.reset();
    replay.monteCarlo.reset();
    replay.benchmark.reset();
    std::vector<Money> flows;
    std::map<int64_t, int64_t> position;     // security -> steps
    std::map<int64_t, size_t> indexOf;       // security -> store index
    std::map<int64_t, int64_t> lastPrice;    // security -> the last close or fill price
    struct OpenTrade {
        core::TradeRow row;
        int64_t entryValue = 0, entrySteps = 0, exitValue = 0, exitSteps = 0;
    };
    std::map<int64_t, OpenTrade> openTrades;
    // The dividends the data says the account's holdings earn. The replay books the statement's
    // cash as the broker paid it; an account without any statement lines books these instead, so
    // that its equity does not fall behind for want of a statement.
    struct Expected {
        int64_t security = 0;
        std::string ticker;
        Day exDate;
        int64_t amount = 0;
    };
    std::vector<Expected> expected;
    const bool bookDividends = lines.empty();
    int64_t nextTrade = 1;
    int64_t cash = account.info.cash.micros;
    bool cashNegative = false;
    size_t fi = 0, li = 0;
    std::vector<const AccountStatementLine*> sortedLines = lines;
    std::stable_sort(sortedLines.begin(), sortedLines.end(), [](auto a, auto b) { return a->date < b->date; });
    for (size_t s = 0; s < sessions.size(); ++s) {
        control.check();
        const Day day = sessions[s];
        int64_t flow = 0;
        for (; li < sortedLines.size() && !(day < sortedLines[li]->date); ++li) {
            const AccountStatementLine& l = *sortedLines[li];
            if (l.kind == "accrual") continue;
            cash += l.amount.micros;
            if (l.category == "transfer") {
                flow += l.amount.micros;
                core::EventRow e;
                e.seq = static_cast<int64_t>(replay.events.size()) + 1;
                e.moment = core::Moment{day, std::nullopt};
                e.kind = core::EventKind::transfer;
                e.amount = l.amount;
                replay.events.push_back(e);
            }
        }
        // The data's splits and dividends on what the account holds, since the session before.
        const data::DayNumber from = s == 0 ? data::dayNumber(day) : data::dayNumber(sessions[s - 1]) + 1;
        for (auto& [security, steps] : position) {
            if (steps == 0) continue;
            const data::SecurityInfo& info = store.security(indexOf[security]);
            for (const auto& a : info.actions) {
                if (a.date < from || a.date > data::dayNumber(day)) continue;
                if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0) {
                    auto scaled = [&](int64_t v) { return static_cast<int64_t>(static_cast<__int128>(v) * a.num / a.den); };
                    steps = scaled(steps);
                    auto ot = openTrades.find(security);
                    if (ot != openTrades.end()) {
                        ot->second.entrySteps = scaled(ot->second.entrySteps);
                        ot->second.exitSteps = scaled(ot->second.exitSteps);
                        ot->second.row.qty.steps = scaled(ot->second.row.qty.steps);
                    }
                } else if (a.kind == data::ActionKind::dividend && a.amount != 0) {
                    const int d = decimalsOf.count(security) ? decimalsOf[security] : 0;
                    int64_t scale = 1;
                    for (int i = 0; i < d; ++i) scale *= 10;
                    const int64_t amount = static_cast<int64_t>(static_cast<__int128>(a.amount) * steps / scale);
                    expected.push_back({security, info.tickerAsOf(a.date), data::dayOf(a.date), amount});
                    if (bookDividends) {
                        cash += amount;
                        core::EventRow e;
                        e.seq = static_cast<int64_t>(replay.events.size()) + 1;
                        e.moment = core::Moment{day, std::nullopt};
                        e.kind = core::EventKind::dividend;
                        e.security = core::SecurityID{security};
                        e.amount = Money{amount};
                        e.qty = core::Quantity{steps, d};
                        replay.events.push_back(e);
                    }
                }
            }
        }
        for (; fi < fills.size() && fills[fi].session == s; ++fi) {
            const UpdateFill& u = fills[fi];
            const bool buy = u.fill->side == FillSide::buy;
            int64_t& pos = position[u.security];
            indexOf[u.security] = u.index;
            lastPrice.emplace(u.security, u.fill->price.micros);
            core::FillRow row;
            row.seq = static_cast<int64_t>(replay.fills.size()) + 1;
            row.moment = core::Moment{day, std::nullopt};
            row.security = core::SecurityID{u.security};
            row.side = buy ? (pos < 0 ? core::Side::cover : core::Side::buy) : (pos > 0 ? core::Side::sell : core::Side::short_);
            row.qty = core::Quantity{u.steps, u.decimals};
            row.requested = row.qty;
            row.price = u.fill->price;
            row.commission = u.fill->commission;
            row.reason = core::FillReason::manual;
            replay.fills.push_back(row);
            cash += buy ? -(u.value.micros + u.fill->commission.micros) : u.value.micros - u.fill->commission.micros;

            // Trades: a position from the first fill that opens it to the fill that makes it flat.
            const int64_t before = pos;
            pos += buy ? u.steps : -u.steps;
            auto ot = openTrades.find(u.security);
            if (ot == openTrades.end()) {
                OpenTrade t;
                t.row.tradeID = nextTrade++;
                t.row.security = row.security;
                t.row.direction = buy ? core::Direction::long_ : core::Direction::short_;
                t.row.entry = row.moment;
                t.row.qty = core::Quantity{0, u.decimals};
                ot = openTrades.emplace(u.security, t).first;
            }
            OpenTrade& t = ot->second;
            const bool adds = (t.row.direction == core::Direction::long_) == buy;
            const bool flips = before != 0 && pos != 0 && (before > 0) != (pos > 0);
            // A fill that turns the position over closes the trade with the part that makes it
            // flat and opens the next one with the rest, its commission shared by quantity.
            const int64_t closing = flips ? std::abs(before) : u.steps;
            const int64_t closingValue = flips ? updateShare(u.value.micros, closing, u.steps) : u.value.micros;
            const int64_t closingCommission =
                flips ? updateShare(u.fill->commission.micros, closing, u.steps) : u.fill->commission.micros;
            t.row.commissions.micros += closingCommission;
            if (adds) {
                t.entryValue += closingValue;
                t.entrySteps += closing;
            } else {
                t.exitValue += closingValue;
                t.exitSteps += closing;
            }
            t.row.qty.steps = std::max(t.row.qty.steps, flips ? std::abs(before) : std::abs(pos));
            if (pos == 0 || flips) {
                core::TradeRow done = t.row;
                done.entryPrice = core::Quantity{t.entrySteps, u.decimals}.priceOf(Money{t.entryValue}).value_or(Money{});
                done.exit = row.moment;
                done.exitPrice = core::Quantity{t.exitSteps, u.decimals}.priceOf(Money{t.exitValue});
                const int64_t gross = done.direction == core::Direction::long_ ? t.exitValue - t.entryValue
                                                                               : t.entryValue - t.exitValue;
                done.pnl = Money{gross - done.commissions.micros};
                done.exitReason = core::FillReason::manual;
                replay.trades.push_back(done);
                openTrades.erase(ot);
            }
            if (flips) {
                OpenTrade next;
                next.row.tradeID = nextTrade++;
                next.row.security = row.security;
                next.row.direction = buy ? core::Direction::long_ : core::Direction::short_;
                next.row.entry = row.moment;
                next.row.qty = core::Quantity{std::abs(pos), u.decimals};
                next.entrySteps = std::abs(pos);
                next.entryValue = u.value.micros - closingValue;
                next.row.commissions.micros = u.fill->commission.micros - closingCommission;
                openTrades.emplace(u.security, next);
            }
        }
        // Marks.
        core::DailyRow r;
        r.day = day;
        int64_t longValue = 0, shortValue = 0;
        for (const auto& [security, steps] : position) {
            if (steps == 0) continue;
            data::BarColumns bars = open->visibleBars(indexOf[security]);
            auto at = std::upper_bound(bars.date.begin(), bars.date.end(), data::dayNumber(day));
            if (at != bars.date.begin()) lastPrice[security] = bars.close[static_cast<size_t>(at - bars.date.begin()) - 1];
            const int d = decimalsOf.count(security) ? decimalsOf[security] : 0;
            int64_t scale = 1;
            for (int i = 0; i < d; ++i) scale *= 10;
            const int64_t v = static_cast<int64_t>(static_cast<__int128>(lastPrice[security]) * steps / scale);
            if (steps > 0) {
                longValue += v;
                ++r.longs;
            } else {
                shortValue += v;
                ++r.shorts;
            }
        }
        r.cash = Money{cash};
        r.longValue = Money{longValue};
        r.shortValue = Money{shortValue};
        r.equity = Money{cash + longValue + shortValue};
        r.buyingPower = Money{std::max<int64_t>(cash, 0)};
        if (cash < 0) cashNegative = true;
        replay.daily.push_back(r);
        flows.push_back(Money{flow});
    }
    if (cashNegative) warn("CASH_NEGATIVE");
    // Open trades at the last close.
    for (auto& [security, t] : openTrades) {
        core::TradeRow open = t.row;
        const int d = t.row.qty.decimals;
        open.entryPrice = core::Quantity{t.entrySteps, d}.priceOf(Money{t.entryValue}).value_or(Money{});
        const int64_t held = position[security];
        int64_t scale = 1;
        for (int i = 0; i < d; ++i) scale *= 10;
        const int64_t mark = static_cast<int64_t>(static_cast<__int128>(lastPrice[security]) * held / scale);
        // Long: sells − buys + what is held; short: sales − buys back + what is owed (a negative mark).
        const int64_t gross = open.direction == core::Direction::long_ ? t.exitValue - t.entryValue + mark
                                                                       : t.entryValue - t.exitValue + mark;
        open.pnl = Money{gross - open.commissions.micros};
        replay.trades.push_back(open);
    }
    std::stable_sort(replay.trades.begin(), replay.trades.end(),
                     [](const core::TradeRow& a, const core::TradeRow& b) { return a.tradeID < b.tradeID; });
    for (const auto& w : warnings) {
        const std::string text = w == "FILL_OUTSIDE_BAR" ? "a fill’s price is outside that day’s low–high"
                                 : w == "FILL_WITHOUT_BAR" ? "a fill is on a day the data has no bar for it"
                                                           : "the cash account went below zero";
        replay.warnings.push_back({w, std::nullopt, std::nullopt, text});
    }
    if (!replay.daily.empty()) {
        stats::RunMetricsInput in;
        in.daily = replay.daily;
        in.trades = replay.trades;
        in.flows = flows;
        for (const auto& f : replay.fills) in.tradedValue += f.qty.units() * double(f.price.micros) / 1e6;
        try {
            replay.metrics = stats::runMetrics(in);
        } catch (const std::exception&) {
            replay.metrics.reset();
        }
    }
    control.report(core::RunPhase::simulate, 2, 3);

    // The match rows: the backtest's fills against the account's, by session.
    std::vector<SideTrades> model, mine;
    for (const auto& f : backtest.fills) {
        const bool buy = f.side == core::Side::buy || f.side == core::Side::cover;
        int64_t value = static_cast<int64_t>(
            static_cast<__int128>(f.price.micros) * f.qty.steps / [&] {
                int64_t s = 1;
                for (int i = 0; i < f.qty.decimals; ++i) s *= 10;
                return s;
            }());
        model.push_back({f.moment.day, f.security.rawValue, buy, f.qty.steps, f.qty.decimals, Money{value}, f.commission, f.orderSeq});
    }
    for (const auto& u : fills)
        mine.push_back({sessions[u.session], u.security, u.fill->side == FillSide::buy, u.steps, u.decimals, u.value,
                        u.fill->commission, 0});
    const std::vector<MatchRow> rows = matchTrades(model, mine, sessions);

    // The tracking figures.
    core::LiveTracking tracking;
    tracking.account.name = account.info.name;
    tracking.account.firstSession = account.info.firstSession;
    tracking.account.dataLast = last.iso();
    tracking.account.fills = account.activeFills();
    tracking.account.waitingFills = waiting;
    tracking.account.transfers = static_cast<int64_t>(transfers.size());
    tracking.account.statementLines = static_cast<int64_t>(account.statement.size());
    tracking.account.warnings = warnings;

    const Day startDay = calendarDay(account.info.start).value_or(*first);
    FigureInput yoursIn{replay.daily, flows, account.info.cash, startDay, 0, 0};
    for (const auto& t : replay.trades) (t.exit ? yoursIn.closedTrades : yoursIn.openTrades)++;
    FigureInput backtestIn{backtest.daily, {}, account.info.cash, startDay, 0, 0};
    {
        std::map<int32_t, int64_t> byDay;
        for (const auto& e : backtest.events)
            if (e.kind == core::EventKind::transfer) byDay[static_cast<int32_t>(e.moment.day.daysSinceEpoch())] += e.amount.micros;
        for (const auto& d : backtest.daily) {
            auto it = byDay.find(static_cast<int32_t>(d.day.daysSinceEpoch()));
            backtestIn.flows.push_back(Money{it == byDay.end() ? 0 : it->second});
        }
        for (const auto& t : backtest.trades) (t.exit ? backtestIn.closedTrades : backtestIn.openTrades)++;
    }
    tracking.yours = figuresOf(yoursIn);
    tracking.backtest = figuresOf(backtestIn);
    tracking.headline.equity = tracking.yours->endEquity;
    tracking.headline.backtestEquity = tracking.backtest->endEquity;
    tracking.headline.gap = Money{tracking.headline.equity.micros - tracking.headline.backtestEquity.micros};
    if (tracking.headline.backtestEquity.micros > 0)
        tracking.headline.gapPct = double(tracking.headline.gap.micros) / double(tracking.headline.backtestEquity.micros);
    if (tracking.yours->totalReturn && tracking.backtest->totalReturn)
        tracking.headline.returnGap = *tracking.yours->totalReturn - *tracking.backtest->totalReturn;
    tracking.headline.since = account.info.firstSession;
    tracking.headline.through = last.iso();
    {
        // Returns on the days both sides have, in order.
        auto ry = timeWeightedReturns(yoursIn), rb = timeWeightedReturns(backtestIn);
        std::map<int64_t, double> backtestOn;
        for (size_t i = 0; i < backtest.daily.size() && i < rb.size(); ++i) backtestOn[backtest.daily[i].day.daysSinceEpoch()] = rb[i];
        std::vector<double> a, b;
        for (size_t i = 0; i < replay.daily.size() && i < ry.size(); ++i) {
            auto it = backtestOn.find(replay.daily[i].day.daysSinceEpoch());
            if (it == backtestOn.end()) continue;
            a.push_back(ry[i]);
            b.push_back(it->second);
        }
        tracking.relation = relationOf(a, b);
    }
    tracking.execution = executionOf(rows);

    // The statement beside the model, by category and month: the dividends the data expects on
    // the account's holdings (by ex-date) and the backtest's interest and borrow fees.
    {
        std::map<std::string, std::map<std::string, std::pair<int64_t, int64_t>>> byCategory;  // model, statement
        for (const auto* l : lines)
            if (l->category != "transfer") byCategory[l->category][updateMonth(l->date)].second += l->amount.micros;
        for (const auto& x : expected) byCategory["dividends"][updateMonth(x.exDate)].first += x.amount;
        bool backtestCosts = false;
        for (const auto& e : backtest.events) {
            std::string category;
            switch (e.kind) {
            case core::EventKind::cashInterest: category = "cash_interest"; break;
            case core::EventKind::marginInterest: category = "margin_interest"; break;
            case core::EventKind::borrowFee: category = "borrow_fees"; break;
            default: break;
            }
            if (category.empty()) continue;
            byCategory[category][updateMonth(e.moment.day)].first += e.amount.micros;
            backtestCosts = true;
        }
        tracking.statement.lines = static_cast<int64_t>(lines.size());
        for (std::string_view name : kStatementCategories) {
            auto it = byCategory.find(std::string(name));
            if (it == byCategory.end()) continue;
            core::LiveTracking::Statement::Category c;
            c.name = std::string(name);
            for (const auto& [month, amounts] : it->second) {
                c.months.push_back({month, Money{amounts.first}, Money{amounts.second}});
                c.total.model.micros += amounts.first;
                c.total.statement.micros += amounts.second;
            }
            c.total.gap = Money{c.total.statement.micros - c.total.model.micros};
            tracking.statement.categories.push_back(std::move(c));
        }

        // Each expected dividend with the first payment of the same ticker on or after its
        // ex-date, within 90 days; payments left over stand alone.
        std::vector<const AccountStatementLine*> paid;
        for (const auto* l : sortedLines)
            if (l->category == "dividends") paid.push_back(l);
        std::vector<bool> used(paid.size(), false);
        struct Paired {
            Day day;
            core::LiveTracking::Statement::Dividend d;
        };
        std::vector<Paired> pairs;
        for (const auto& x : expected) {
            core::LiveTracking::Statement::Dividend d;
            d.ticker = x.ticker;
            d.exDate = x.exDate.iso();
            d.model = Money{x.amount};
            for (size_t i = 0; i < paid.size(); ++i) {
                if (used[i] || updateUpper(paid[i]->ticker) != updateUpper(x.ticker) || paid[i]->date < x.exDate ||
                    paid[i]->date.daysSinceEpoch() - x.exDate.daysSinceEpoch() > 90)
                    continue;
                used[i] = true;
                d.paid = paid[i]->date.iso();
                d.statement = paid[i]->amount;
                break;
            }
            pairs.push_back({x.exDate, d});
        }
        for (size_t i = 0; i < paid.size(); ++i) {
            if (used[i]) continue;
            core::LiveTracking::Statement::Dividend d;
            if (!paid[i]->ticker.empty()) d.ticker = paid[i]->ticker;
            d.paid = paid[i]->date.iso();
            d.statement = paid[i]->amount;
            pairs.push_back({paid[i]->date, d});
        }
        std::stable_sort(pairs.begin(), pairs.end(), [](const Paired& a, const Paired& b) { return a.day < b.day; });
        for (auto& p : pairs) tracking.statement.dividends.push_back(std::move(p.d));

        if (bookDividends && !expected.empty())
            notes.push_back("The account has no statement lines yet: the replay books the dividends the data expects on "
                            "your holdings.");
        if (backtestCosts)
            notes.push_back("Interest and borrow fees are set beside the backtest’s, which holds the strategy’s "
                            "positions rather than yours.");
        tracking.statement.notes = notes;
    }

    // Write: the replay's own files, its run folder with the manifest last, then the swap.
    try {
        fs::create_directories(newReplay);
        core::writeFileAtomically(newReplay / MatchRow::fileName, MatchRow::toBytes(rows));
        writeReplayInputs(account, newReplay, [&](const std::string& ticker, const Day& day) -> std::optional<int64_t> {
            auto i = tickers.indexOn(ticker, day);
            if (!i) return std::nullopt;
            return store.security(*i).id.rawValue;
        });
        replay.write(newReplay);
    } catch (const ServeError&) {
        throw;
    } catch (const std::exception& e) {
        updateFail(EngineErrorCode::internal, "The replay can’t be written: " + std::string(e.what()));
    }
    control.check();

    const fs::path oldReplay = dir / (".replay.old-" + tag), oldBacktest = dir / (".backtest.old-" + tag);
    const fs::path trackingTemp = dir / (".tracking.new-" + tag);
    scratch.paths.push_back(trackingTemp);
    updateRemove(oldReplay);
    updateRemove(oldBacktest);
    try {
        core::writeFileAtomically(trackingTemp, tracking.toJson().dump(2) + "\n");
    } catch (const std::exception& e) {
        updateFail(EngineErrorCode::internal, "tracking.json can’t be written: " + std::string(e.what()));
    }
    std::error_code ec;
    const bool hadReplay = fs::exists(dir / "replay", ec), hadBacktest = fs::exists(dir / "backtest", ec);
    if (hadReplay) fs::rename(dir / "replay", oldReplay, ec);
    if (!ec && hadBacktest) fs::rename(dir / "backtest", oldBacktest, ec);
    if (!ec) fs::rename(newReplay, dir / "replay", ec);
    if (!ec) fs::rename(newBacktest, dir / "backtest", ec);
    if (!ec) fs::rename(trackingTemp, dir / "tracking.json", ec);
    if (ec) {
        // Put back what was there.
        std::error_code undo;
        const std::string message = ec.message();
        if (fs::exists(oldReplay, undo)) {
            updateRemove(dir / "replay");
            fs::rename(oldReplay, dir / "replay", undo);
        }
        if (fs::exists(oldBacktest, undo)) {
            updateRemove(dir / "backtest");
            fs::rename(oldBacktest, dir / "backtest", undo);
        }
        updateFail(EngineErrorCode::internal, "The account’s replay can’t be put in place: " + message + ".");
    }
    updateRemove(oldReplay);
    updateRemove(oldBacktest);
    control.report(core::RunPhase::simulate, 3, 3);

    core::RunSummary summary;
    summary.outDir = (dir / "replay").string();
    summary.status = core::RunStatus{};
    summary.manifest = replay.manifest;
    summary.summary = replay.metrics;
    summary.counts.daily = static_cast<int64_t>(replay.daily.size());
    summary.counts.fills = static_cast<int64_t>(replay.fills.size());
    summary.counts.trades = static_cast<int64_t>(replay.trades.size());
    summary.counts.orders = 0;
    summary.counts.events = static_cast<int64_t>(replay.events.size());
    summary.counts.warnings = static_cast<int64_t>(replay.warnings.size());
    summary.files = {"symbols.json", "config.json", "daily.csv", "fills.csv", "trades.csv", "orders.csv", "events.csv",
                     "warnings.json", "assumptions.json", "script.qlm", "params.json", "matches.csv",
                     "input_fills.csv", "input_statement.csv", "live.json"};
    if (replay.metrics) summary.files.push_back("summary.json");
    summary.files.push_back("manifest.json");
    return summary;
}

}  // namespace qm::engine::live
