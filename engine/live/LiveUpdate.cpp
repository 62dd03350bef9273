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

// Being noreturn, it lets the code after a failed check use the checked optional without a second
// test.
[[noreturn]] void updateFail(const EngineErrorCode& code, std::string message) {
    throw ServeError(code, std::move(message));
}

// Changes ASCII a to z only and leaves other bytes alone, so the result does not depend on the
// locale. Both sides of a ticker comparison must go through it.
std::string updateUpper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    return s;
}

// The store's securities by upper-case ticker, to find a fill's security on its day.
class UpdateTickers {
public:
    // Lists a security under every ticker it has carried, so one ticker may lead to several
    // securities. The store is held by reference and must outlive this object.
    explicit UpdateTickers(const data::Store& store) : store_(store) {
        for (size_t i = 0; i < store.size(); ++i)
            for (const auto& span : store.security(i).tickers) byTicker_[updateUpper(span.ticker)].push_back(i);
    }
    // The map only gives candidates; tickerOn decides which of them carried the ticker on that
    // day. If a ticker passed from security 3 to security 8 in 2015, a fill of 2020 finds 8. Empty
    // when no candidate had it that day.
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
    // Points into the account's fill list, which must neither be changed nor go away while these
    // are in use.
    const AccountFill* fill = nullptr;
    size_t index = 0;  // the store's security index
    int64_t security = 0;
    size_t session = 0;  // index into the sessions
    // The quantity as a whole number of its smallest steps: 1.5 at 2 decimals is 150.
    int64_t steps = 0;
    int decimals = 0;
    Money value;  // qty × price
};

// The month of a day, "YYYY-MM".
std::string updateMonth(const Day& d) { return d.iso().substr(0, 7); }

void updateRemove(const fs::path& p) {
    // The error is dropped on purpose of use: a path that does not exist is fine, and the
    // destructor below must not throw for a failed removal.
    std::error_code ec;
    fs::remove_all(p, ec);
}

// Removes the temporary folders of this update unless released.
struct UpdateScratch {
    // A folder that has been renamed into place no longer exists under its temporary name, so the
    // cleanup after a successful update finds nothing to remove there.
    std::vector<fs::path> paths;
    ~UpdateScratch() {
        for (const auto& p : paths) updateRemove(p);
    }
};

}  // namespace

// Reruns the backtest, books the account's fills through the simulator, compares the two and swaps
// the results in. Everything is built under temporary names inside the account folder, so a
// failure or cancel before the final renames leaves the earlier replay untouched. Progress counts
// three steps: the backtest, the replay, and the results in place. Returns nothing when the
// account has no replay yet and its first session lies beyond the data.
std::optional<core::RunSummary> updateAccount(const fs::path& dir, const std::shared_ptr<const data::OpenStore>& open,
                               const sim::SimControl& control) {
    if (!open) updateFail(EngineErrorCode::noData, "Open the project’s data first.");
    if (open->stamp() && open->stamp()->state == core::LockboxState::sealed)
        updateFail(EngineErrorCode::badRequest, "The project’s lockbox is sealed: a live account needs your newest data.");
    control.report(core::RunPhase::simulate, 0, 3);
    // `lines`, `fills` and `sortedLines` below hold pointers into this object's lists, so it has
    // to stay unchanged until the end.
    AccountFolder account = AccountFolder::load(dir);
    const std::optional<Day> first = calendarDay(account.info.firstSession);
    if (!first) updateFail(EngineErrorCode::badRequest, "The account’s live.json has no first session written YYYY-MM-DD.");

    const auto visible = open->tradingDays();
    if (visible.empty()) updateFail(EngineErrorCode::noData, "The open data has no trading days.");
    const Day last = data::dayOf(visible.back());
    std::vector<Day> sessions;
    // The first session itself is kept. The days stay in ascending order, which the binary search
    // that places the fills relies on.
    for (auto d : visible)
        if (!(data::dayOf(d) < *first)) sessions.push_back(data::dayOf(d));
    if (sessions.empty()) {
        // An account not yet replayed that starts after the data's last day waits for newer data:
        // there is nothing to replay and nothing wrong. One that has a replay keeps it, and is told
        // why the data before it can't replace it.
        std::error_code ec;
        // If the check itself fails, `ec` is set and the request ends in the error below instead
        // of passing as an account that has never been replayed.
        if (!fs::exists(dir / "replay" / "manifest.json", ec) && !ec) {
            control.report(core::RunPhase::simulate, 3, 3);
            return std::nullopt;
        }
        updateFail(EngineErrorCode::noData, "The account starts on " + first->iso() + ", after the data’s last day " +
                                                last.iso() + ": there is nothing to replay until the data is updated.");
    }

    // The pinned recipe.
    const fs::path pinned = dir / "pinned";
    std::string script;
    core::RunSettings settings;
    try {
        script = core::readRegularFile(pinned / "script.qlm");
        settings = core::readJson<core::EngineConfig>(core::readRegularFile(pinned / "config.json")).run;
    } catch (const std::exception& e) {
        updateFail(EngineErrorCode::badRequest, "The account’s pinned script or settings can’t be read: " + std::string(e.what()));
    }
    // The parameter values come from live.json, not from the pinned folder. Entries that are not
    // numbers are left out.
    std::map<std::string, double> params;
    for (auto it = account.info.params.begin(); it != account.info.params.end(); ++it)
        if (it.value().is_number()) params[it.key()] = it.value().get<double>();

    // The statement lines the replay books: those through the data's last day. Transfers are the
    // account's deposits and withdrawals; accruals are compared by month but move no cash.
    std::vector<const AccountStatementLine*> lines;
    std::vector<core::Transfer> transfers;
    for (const auto& s : account.statement) {
        // Both ends are inclusive: with a first session of 2024-03-04, a line of 2024-03-01 is
        // dropped and one of 2024-03-04 is kept. A line after the last day is taken up by a later
        // update, once the data reaches it.
        if (last < s.date || s.date < *first) continue;
        lines.push_back(&s);
        if (s.category == "transfer") transfers.push_back({s.date, s.amount});
    }
    // Stable, so transfers of the same day keep the order the statement list has them in.
    std::stable_sort(transfers.begin(), transfers.end(), [](const auto& a, const auto& b) { return a.date < b.date; });
    // The account's start, cash and transfers replace the pinned ones, and clearing the end lets
    // the run go on as far as the data does. The backtest and the replay both use these settings,
    // so the gap between them does not come from different funding.
    settings.start = *first;
    settings.end.reset();
    settings.initialCash = account.info.cash;
    settings.transfers = transfers;

    UpdateScratch scratch;
    // The process id keeps two processes from sharing temporary names. Leftovers under the same
    // names are cleared first, and staying inside the account folder lets the results be put in
    // place by a plain rename.
    const std::string tag = std::to_string(::getpid());
    const fs::path newBacktest = dir / (".backtest.new-" + tag);
    const fs::path newReplay = dir / (".replay.new-" + tag);
    updateRemove(newBacktest);
    updateRemove(newReplay);
    // Registered before anything is written, so every way out from here on cleans up.
    scratch.paths = {newBacktest, newReplay};

    // The backtest.
    core::RunParams request;
    request.strategy.source = script;
    request.strategy.params = params;
    request.config = core::RunParams::Config::ofRun(settings);
    request.outDir = newBacktest.string();
    // Passes on cancellation and the thread count but no progress, because the job's own counts
    // would mix with the three steps reported here.
    sim::SimControl quiet;
    quiet.cancelled = control.cancelled;
    quiet.threads = control.threads;
    try {
        sim::runJob(request, open, quiet);
    } catch (const sim::SimDetailedError& e) {
        // Keeps the details of the error in the reply, which the plainer handler below has none
        // of.
        throw ServeError(EngineErrorCode(e.code()), "The account’s backtest can’t run: " + std::string(e.what()), e.details());
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), "The account’s backtest can’t run: " + std::string(e.what()));
    }
    control.check();
    control.report(core::RunPhase::simulate, 1, 3);
    // The job's result is taken from the folder it wrote, so the comparison uses the same figures
    // that end up in "backtest/".
    core::RunFolder backtest = core::RunFolder::read(newBacktest);

    // The account's fills on the open data.
    const data::Store& store = *open->store();
    UpdateTickers tickers(store);
    std::map<int64_t, int> decimalsOf;
    for (const auto& s : backtest.symbols) decimalsOf[s.id.rawValue] = s.decimals.value_or(0);
    std::vector<std::string> warnings;
    // Keeps each code once, in the order first met, however many fills raise it.
    auto warn = [&](const std::string& code) {
        if (std::find(warnings.begin(), warnings.end(), code) == warnings.end()) warnings.push_back(code);
    };
    std::vector<std::string> notes;
    int64_t waiting = 0, unknown = 0;
    std::vector<UpdateFill> fills;
    for (const auto& f : account.fills) {
        if (f.removed) continue;
        // A fill newer than the data is counted and left for a later update; it is not an error.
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
        // The first session on or after the fill's date, so a Saturday fill lands on Monday's
        // session. The index is always valid, because fills after the last session have been
        // skipped above.
        u.session = static_cast<size_t>(std::lower_bound(sessions.begin(), sessions.end(), f.date) - sessions.begin());
        auto dec = decimalsOf.find(u.security);
        // A security the backtest's symbol list does not hold counts as trading in whole units.
        u.decimals = dec == decimalsOf.end() ? 0 : dec->second;
        auto qty = core::Decimal::parse(f.qty);
        auto steps = qty ? qty->scaledInteger(u.decimals) : std::nullopt;
        // One quantity that can't be read, can't be put in whole steps or isn't positive stops the
        // whole update, since leaving the fill out would make every later position and cash figure
        // wrong.
        if (!steps || *steps <= 0)
            updateFail(EngineErrorCode::badRequest, "Fill " + std::to_string(f.number) + " of the account has the quantity " +
                                                        f.qty + ", which " + f.ticker + " can’t trade in " +
                                                        std::to_string(u.decimals) + " decimals.");
        u.steps = *steps;
        int64_t scale = 1;
        for (int i = 0; i < u.decimals; ++i) scale *= 10;
        // Works in 128 bits so the product can't overflow, and adds half the scale to round to the
        // nearest millionth. A price of 333333 with 15 steps at 1 decimal gives (4999995 + 5) / 10
        // = 500000, where plain division would give 499999.
        u.value = Money{static_cast<int64_t>((static_cast<__int128>(f.price.micros) * u.steps + scale / 2) / scale)};
        data::BarColumns bars = open->visibleBars(*index);
        auto at = std::lower_bound(bars.date.begin(), bars.date.end(), data::dayNumber(f.date));
        // Looks for a bar on the fill's own date, not on the session it was moved to, so a weekend
        // fill gets this warning. The fill is booked all the same.
        if (at == bars.date.end() || *at != data::dayNumber(f.date)) warn("FILL_WITHOUT_BAR");
        else {
            size_t k = static_cast<size_t>(at - bars.date.begin());
            // A price equal to the day's low or high passes. The bounds are compared directly with
            // the price in millionths.
            if (f.price.micros < bars.low[k] || f.price.micros > bars.high[k]) warn("FILL_OUTSIDE_BAR");
        }
        fills.push_back(u);
    }
    if (unknown > 0)
        notes.push_back(std::to_string(unknown) + (unknown == 1 ? " fill names a ticker" : " fills name tickers") +
                        " the data doesn’t know on the fill’s day; the replay leaves " +
                        (unknown == 1 ? "it" : "them") + " out.");
    // Within a session the fill numbers decide, so the booking order is the same at each update.
    std::stable_sort(fills.begin(), fills.end(), [](const UpdateFill& a, const UpdateFill& b) {
        return a.session != b.session ? a.session < b.session : a.fill->number < b.fill->number;
    });

    // The replay: the account's fills booked through the simulator's own account under the run's
    // settings, so cash or margin, interest, borrow, dividends, splits with their cash in lieu and
    // delistings apply to the account's positions as they do to the backtest's.
    std::vector<sim::GivenFill> given;
    // Booked on the session the fill was placed on, not on its written date. The fill number goes
    // along with it.
    for (const auto& u : fills)
        given.push_back({sessions[u.session], u.security, u.fill->side == FillSide::buy, core::Quantity{u.steps, u.decimals},
                         u.fill->price, u.fill->commission, u.fill->number});
    // The statement's fees and withholding, which no rule models, move the account's cash as the
    // broker booked them; its dividends, interest and borrow fees are the rules' own, and are set
    // beside the statement's in "tracking.json".
    std::vector<sim::GivenCash> givenCash;
    // Unlike the fills, these keep the date on the statement and are not moved to a session here.
    for (const auto* l : lines)
        if (l->kind != "accrual" && (l->category == "withholding" || l->category == "other_fees"))
            givenCash.push_back({l->date, l->amount});
    sim::SimResult booked;
    try {
        // The options hold only a pointer to `book`, so it must live until simulate() has
        // returned.
        const sim::GivenFills book(std::move(given), std::move(givenCash));
        const lang::Analysis analysis = lang::analyse(script);
        // Compiles with the parameter values recorded in the backtest's folder, so both sides run
        // on the same ones.
        const lang::Plan plan = lang::Plan::compile(analysis, backtest.params.value_or(std::map<std::string, double>{}));
        sim::SimOptions options;
        options.givenFills = &book;
        booked = sim::simulate(*open, analysis, plan, settings, quiet, options);
    } catch (const sim::SimCancelled&) {
        // Has to come before the SimError handler, so that a cancel reaches the caller as a cancel
        // and not as a failed replay.
        throw;
    } catch (const sim::SimError& e) {
        throw ServeError(EngineErrorCode(e.code()), "The account’s replay can’t run: " + std::string(e.what()));
    } catch (const lang::PlanError& e) {
        updateFail(EngineErrorCode::badRequest, "The account’s replay can’t run: " + std::string(e.what()));
    } catch (const std::invalid_argument& e) {
        updateFail(EngineErrorCode::badRequest, "The account’s replay can’t run: " + std::string(e.what()));
    }
    control.check();
    // Only the codes are noted here, for "tracking.json"; the full entries are added to the
    // replay's warnings further down.
    for (const auto& w : booked.warnings)
        if (w.code == "CASH_NEGATIVE" || w.code == "MARGIN_BREACH") warn(w.code);
    const std::vector<Money>& flows = booked.flows;

    // Starting from a copy carries over what the two runs share, such as the script and the
    // manifest. Each result of the backtest must then be replaced or cleared below, or it would
    // show up as the account's own.
    core::RunFolder replay = backtest;
    replay.url = newReplay;
    replay.daily = booked.daily;
    replay.fills = booked.fills;
    replay.trades = booked.trades;
    replay.orders = booked.orders;  // the delisting closes only
    replay.events = booked.events;
    replay.symbols = booked.symbols;
    replay.assumptions = booked.assumptions;
    replay.warnings.clear();
    replay.metrics.reset();
    replay.monteCarlo.reset();
    // The benchmark the settings name, over the replay's own days.
    replay.benchmark = booked.benchmark;
    for (const auto& w : warnings) {
        // The simulator's own entries for these two are appended after this loop, so adding them
        // here would list them twice.
        if (w == "CASH_NEGATIVE" || w == "MARGIN_BREACH") continue;
        const std::string text = w == "FILL_OUTSIDE_BAR" ? "a fill’s price is outside that day’s low–high"
                                                         : "a fill is on a day the data has no bar for it";
        replay.warnings.push_back({w, std::nullopt, std::nullopt, text});
    }
    for (const auto& w : booked.warnings) replay.warnings.push_back(w);

    // The dividends the data pays on the account's holdings, by ex-date.
    struct Expected {
        int64_t security = 0;
        std::string ticker;
        Day exDate;
        int64_t amount = 0;
    };
    std::vector<Expected> expected;
    for (const auto& e : replay.events) {
        if (e.kind != core::EventKind::dividend || !e.security) continue;
        std::string ticker;
        // When the store doesn't hold the security the ticker stays empty, and the dividend is
        // still listed.
        if (auto idx = store.indexOf(*e.security)) ticker = store.security(*idx).tickerAsOf(data::dayNumber(e.moment.day));
        expected.push_back({e.security->rawValue, ticker, e.moment.day, e.amount.micros});
    }
    std::vector<const AccountStatementLine*> sortedLines = lines;
    // Pairing dividends below takes the first payment that fits, which is the earliest one only
    // because of this date order.
    std::stable_sort(sortedLines.begin(), sortedLines.end(), [](auto a, auto b) { return a->date < b->date; });
    if (!replay.daily.empty()) {
        stats::RunMetricsInput in;
        in.daily = replay.daily;
        in.trades = replay.trades;
        in.flows = flows;
        in.tradedValue = booked.tradedValue;
        in.periodsPerYear = booked.periodsPerYear;
        if (replay.benchmark) in.benchmark = *replay.benchmark;
        // The statistics are optional: if either calculation throws, both are left out and the
        // replay is still written.
        try {
            replay.metrics = stats::runMetrics(in);
            // The bootstrap, seeded as the backtest's is, from the run's configuration.
            const std::string& hash = replay.manifest.configHash;
            // Takes the first 16 hex digits as a 64-bit number, so "00000000000000ff" followed by
            // more gives 255. find_first_not_of returns npos when every character is a digit,
            // which also passes the test. A shorter or non-hex hash gives seed 0.
            const uint64_t seed = hash.size() >= 16 && hash.find_first_not_of("0123456789abcdefABCDEF") >= 16
                                      ? std::stoull(hash.substr(0, 16), nullptr, 16)
                                      : 0;
            replay.monteCarlo = stats::runBootstrap(in, seed);
        } catch (const std::exception&) {
            replay.metrics.reset();
            replay.monteCarlo.reset();
        }
    }
    control.report(core::RunPhase::simulate, 2, 3);

    // The match rows: the backtest's fills against the account's, by session.
    std::vector<SideTrades> model, mine;
    for (const auto& f : backtest.fills) {
        // Covering a short counts as buying, because the account's fills know only two sides.
        const bool buy = f.side == core::Side::buy || f.side == core::Side::cover;
        // The product can outgrow 64 bits: a price of 500000000 millionths times 100000000000
        // steps is 5e19, above the limit of about 9.2e18.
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
    // Counts every imported line, while the statement section's own count covers only the lines
    // from the first session through the data's last day.
    tracking.account.statementLines = static_cast<int64_t>(account.statement.size());
    tracking.account.warnings = warnings;

    // Falls back to the first session when live.json's start is not a readable day.
    const Day startDay = calendarDay(account.info.start).value_or(*first);
    FigureInput yoursIn{replay.daily, flows, account.info.cash, startDay, 0, 0};
    // A trade with an exit is closed; one without is still open.
    for (const auto& t : replay.trades) (t.exit ? yoursIn.closedTrades : yoursIn.openTrades)++;
    FigureInput backtestIn{backtest.daily, {}, account.info.cash, startDay, 0, 0};
    {
        // The backtest's cash flows are rebuilt from its transfer events, summed by day. The loop
        // below then adds one entry per daily row, 0 where nothing moved, so that flows and days
        // stay in step.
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
    // A fraction, not a percentage: 10500 against 10000 gives 0.05. It is left unset when the
    // backtest's equity is zero or negative, where a ratio would mean nothing.
    if (tracking.headline.backtestEquity.micros > 0)
        tracking.headline.gapPct = double(tracking.headline.gap.micros) / double(tracking.headline.backtestEquity.micros);
    if (tracking.yours->totalReturn && tracking.backtest->totalReturn)
        tracking.headline.returnGap = *tracking.yours->totalReturn - *tracking.backtest->totalReturn;
    tracking.headline.since = account.info.firstSession;
    tracking.headline.through = last.iso();
    {
        // Returns on the days both sides have, in order.
        auto ry = timeWeightedReturns(yoursIn), rb = timeWeightedReturns(backtestIn);
        // Joined by day and not by position, because one side may lack a day the other has, and
        // from there on every pair would compare different days.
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

    // The statement beside the model, by category and month: the dividends, interest and borrow
    // fees the replay booked on the account's own positions.
    {
        // Months are written YYYY-MM, so the map's text order is also their order in time.
        std::map<std::string, std::map<std::string, std::pair<int64_t, int64_t>>> byCategory;  // model, statement
        for (const auto* l : lines)
            if (l->category != "transfer") byCategory[l->category][updateMonth(l->date)].second += l->amount.micros;
        for (const auto& x : expected) byCategory["dividends"][updateMonth(x.exDate)].first += x.amount;
        for (const auto& e : replay.events) {
            std::string category;
            switch (e.kind) {
            case core::EventKind::cashInterest: category = "cash_interest"; break;
            case core::EventKind::marginInterest: category = "margin_interest"; break;
            case core::EventKind::borrowFee: category = "borrow_fees"; break;
            // Dividends fall through here because they were already added from `expected`; a case
            // for them would count them twice.
            default: break;
            }
            if (category.empty()) continue;
            byCategory[category][updateMonth(e.moment.day)].first += e.amount.micros;
        }
        tracking.statement.lines = static_cast<int64_t>(lines.size());
        // The fixed list sets the order of the output. A category with no amount on either side is
        // left out.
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
            // Statement less model: 95 received where the model books 100 gives -5.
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
                // A payment is used once at most, and the 90th day still counts: for an ex-date of
                // 2024-05-10, a payment on 2024-08-08 pairs and one on 2024-08-09 does not. An
                // expected dividend without a match is kept with no paid date.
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
            // A payment line without a ticker is still listed, with the ticker unset.
            if (!paid[i]->ticker.empty()) d.ticker = paid[i]->ticker;
            d.paid = paid[i]->date.iso();
            d.statement = paid[i]->amount;
            pairs.push_back({paid[i]->date, d});
        }
        // Expected dividends sort by ex-date and leftover payments by the day paid. On equal days
        // the stable sort keeps the expected ones first, as they were added first.
        std::stable_sort(pairs.begin(), pairs.end(), [](const Paired& a, const Paired& b) { return a.day < b.day; });
        for (auto& p : pairs) tracking.statement.dividends.push_back(std::move(p.d));

        tracking.statement.notes = notes;
    }

    // Write: the replay's own files, its run folder with the manifest last, then the swap.
    try {
        fs::create_directories(newReplay);
        core::writeFileAtomically(newReplay / MatchRow::fileName, MatchRow::toBytes(rows));
        // Resolves tickers as the booking above did, so a fill it couldn't place is also missing
        // from the file. The returned list is not needed, as those fills are already counted in
        // `unknown`.
        writeReplayInputs(account, newReplay, [&](const std::string& ticker, const Day& day) -> std::optional<int64_t> {
            auto i = tickers.indexOn(ticker, day);
            if (!i) return std::nullopt;
            return store.security(*i).id.rawValue;
        });
        replay.write(newReplay);
    } catch (const ServeError&) {
        // Passed on unchanged to keep its own error code, which the general handler below would
        // replace with an engine error.
        throw;
    } catch (const std::exception& e) {
        updateFail(EngineErrorCode::engineError, "The replay can’t be written: " + std::string(e.what()));
    }
    // The last point where a cancel is honoured; once the swap begins it runs to its end or is
    // undone.
    control.check();

    // These two are deliberately absent from the cleanup list: should putting them back fail, they
    // hold the account's only copy of its earlier results.
    const fs::path oldReplay = dir / (".replay.old-" + tag), oldBacktest = dir / (".backtest.old-" + tag);
    const fs::path trackingTemp = dir / (".tracking.new-" + tag);
    scratch.paths.push_back(trackingTemp);
    updateRemove(oldReplay);
    updateRemove(oldBacktest);
    try {
        core::writeFileAtomically(trackingTemp, tracking.toJson().dump(2) + "\n");
    } catch (const std::exception& e) {
        updateFail(EngineErrorCode::engineError, "tracking.json can’t be written: " + std::string(e.what()));
    }
    std::error_code ec;
    const bool hadReplay = fs::exists(dir / "replay", ec), hadBacktest = fs::exists(dir / "backtest", ec);
    // The old folders move aside first, because a folder can't be renamed onto one that has files
    // in it. After the first failure the remaining steps are skipped. "tracking.json" goes last,
    // so it is replaced only once both folders it describes are in place.
    if (hadReplay) fs::rename(dir / "replay", oldReplay, ec);
    if (!ec && hadBacktest) fs::rename(dir / "backtest", oldBacktest, ec);
    if (!ec) fs::rename(newReplay, dir / "replay", ec);
    if (!ec) fs::rename(newBacktest, dir / "backtest", ec);
    if (!ec) fs::rename(trackingTemp, dir / "tracking.json", ec);
    if (ec) {
        // Put back what was there.
        std::error_code undo;
        const std::string message = ec.message();
        // An old copy that exists was moved aside by this update, so whatever now stands under the
        // real name is the new one and makes way for it.
        if (fs::exists(oldReplay, undo)) {
            updateRemove(dir / "replay");
            fs::rename(oldReplay, dir / "replay", undo);
        }
        if (fs::exists(oldBacktest, undo)) {
            updateRemove(dir / "backtest");
            fs::rename(oldBacktest, dir / "backtest", undo);
        }
        updateFail(EngineErrorCode::engineError, "The account’s replay can’t be put in place: " + message + ".");
    }
    // The earlier results are deleted only after every rename has succeeded.
    updateRemove(oldReplay);
    updateRemove(oldBacktest);
    control.report(core::RunPhase::simulate, 3, 3);

    core::RunSummary summary;
    // Names the final folder, as the temporary one is gone by now.
    summary.outDir = (dir / "replay").string();
    summary.status = core::RunStatus{};
    summary.manifest = replay.manifest;
    summary.summary = replay.metrics;
    summary.counts.daily = static_cast<int64_t>(replay.daily.size());
    summary.counts.fills = static_cast<int64_t>(replay.fills.size());
    summary.counts.trades = static_cast<int64_t>(replay.trades.size());
    summary.counts.orders = static_cast<int64_t>(replay.orders.size());
    summary.counts.events = static_cast<int64_t>(replay.events.size());
    summary.counts.warnings = static_cast<int64_t>(replay.warnings.size());
    // Written out by hand, so it must be kept in step with what the replay's write,
    // writeReplayInputs() and the match rows put in the folder. Files that depend on an optional
    // part are added below only when that part is there.
    summary.files = {"symbols.json", "config.json", "daily.csv", "fills.csv", "trades.csv", "orders.csv", "events.csv",
                     "warnings.json", "assumptions.json", "script.qlm", "params.json", "matches.csv",
                     "input_fills.csv", "input_statement.csv", "live.json"};
    if (replay.metrics) summary.files.push_back("summary.json");
    if (replay.monteCarlo) summary.files.push_back("bootstrap.json");
    if (replay.benchmark) summary.files.push_back("benchmark.csv");
    summary.files.push_back("manifest.json");
    return summary;
}

}  // namespace qm::engine::live
