#include "engine/sim/Simulation.h"

#include "engine/sim/LineStats.h"
#include "engine/stats/Sampling.h"
#include "engine/sim/LateSignals.h"
#include "engine/sim/Rebalance.h"
#include "engine/sim/BarSteps.h"
#include "engine/sim/Calendars.h"
#include "engine/sim/Currency.h"
#include "engine/sim/DayBytes.h"
#include "engine/sim/Forex.h"
#include "engine/sim/Futures.h"
#include "engine/sim/Margins.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/SignalColumns.h"

#include <algorithm>
#include <deque>
#include <cmath>
#include <limits>
#include <map>
#include <set>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>


namespace qm::engine::sim {

using core::Money;
using data::DayNumber;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr int64_t kMicros = 1'000'000;

int64_t pow10(int n) {
    static constexpr int64_t table[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    return table[std::clamp(n, 0, 9)];
}
int64_t ceilDiv128(__int128 a, int64_t b) { return static_cast<int64_t>(a >= 0 ? (a + b - 1) / b : a / b); }
// Half away from zero.
int64_t roundDiv128(__int128 a, int64_t b) { return static_cast<int64_t>(a >= 0 ? (a + b / 2) / b : (a - b / 2) / b); }

bool simKnown(double v) { return !std::isnan(v); }
bool simTrue(double v) { return simKnown(v) && v != 0; }

// A security the run reads.
struct Sec {
    size_t store = 0;
    const data::SecurityInfo* info = nullptr;
    data::BarColumns raw;
    lang::BarColumns adj;
    int slot = -1;             // index among the plan's securities, -1: not evaluated
    int decimals = 0;          // quantity decimals of longs (shorts trade whole units)
    int64_t pointValue = kMicros;
    int64_t haircut = 0;       // ppm of a delisting for performance or no stated reason
    bool haircutApplies = false;
    bool delistingHasCash = false;
    std::optional<DayNumber> delistDay;
    data::SeriesColumns borrowRate, htb;
    size_t actionCursor = 0;
    int32_t today = -1;        // the bar index of today, -1 when it has no bar today
    int32_t lastBar = -1;      // its latest bar up to today
    bool listed = false;       // symbols.json
    bool keepAdj = false;      // its adjusted columns serve a named ticker
    std::string currency = "USD";  // of its prices
    bool coin = false;         // long only, bought with cash, trades every day
    bool settled = false;      // a futures chain or forex pair: settled in cash at every close
    bool pair = false;         // a forex pair, in whole units of its base currency
    std::string base;          // a pair's base currency (its quote is `currency`)
    SettledPpm settledMargin;  // its margins in a margin account
    FxRate fx;                 // its currency into the run's, at the moment being worked
    bool readOnly = false;     // read for a ticker only
};

struct Position {
    int sec = -1;
    int dir = 1;          // +1 long, -1 short
    int64_t qty = 0;      // steps
    int64_t cost = 0;     // Σ entry value still held, micros (average cost × qty)
    int64_t proceeds = 0; // short sale proceeds held for this short
    size_t trade = 0;
    int64_t barsHeld = 0;
    DayNumber noCount = INT32_MIN;  // filled at this close: bars_held doesn't count it
    int liveFrom = 0;     // run day index from which the levels are live
    double stop = kNaN, target = kNaN, trail = kNaN;  // raw price levels
    double stopDist = kNaN, targetDist = kNaN;        // fixed distances
    double extreme = kNaN;
    bool exiting = false;  // a market exit order is pending
    int64_t adds = 0;             // adds made (ordered) in this trade
    int64_t scaleOuts = 0;        // condition scale-outs ordered in this trade
    int64_t scaleBase = 0;        // the quantity held just before the first scale-out sale
    std::vector<bool> stepsDone;  // `scale out … at` steps taken
    int64_t settlePx = 0;         // settled instruments: the price last settled at
};

struct TradeAcc {
    int64_t entryQty = 0, entryValue = 0, exitQty = 0, exitValue = 0;
    int64_t commissions = 0, borrow = 0, dividends = 0;
    int64_t mae = 0, mfe = 0;
    int64_t entryLocal = 0; // entry value in the security's own currency
    int64_t exitLocal = 0;  // exit value in the security's own currency
    int64_t rollPnl = 0;    // futures: what the rolls realised, contract sold less contract bought
    int64_t carry = 0;      // forex: carry received (+) or paid (-)
    int64_t settledPnl = 0; // settled instruments: every settlement paid or received, exits included
    int64_t actionCash = 0; // what a cash merger paid beyond the last traded price
};

struct Order {
    int64_t seq = 0;
    size_t row = 0;
    int sec = -1;
    core::Side side = core::Side::buy;
    int64_t qty = 0;
    core::FillReason reason = core::FillReason::entrySignal;
    bool entry = false;
    int dir = 1;
    double stopDist = kNaN, targetDist = kNaN;
    int due = 0;  // run day index of its fill moment
    core::OrderKind kind = core::OrderKind::marketOpen;
    int64_t level = 0;  // limit and stop entries: the order's price
    bool add = false;   // adds to a held position
};

core::DelistReason reasonOf(const std::string& text) {
    std::string t;
    for (char c : text) t += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto has = [&](const char* w) { return t.find(w) != std::string::npos; };
    if (has("spin")) return core::DelistReason::spinoff;
    if (has("merger")) return core::DelistReason::stockMerger;
    if (has("acqui")) return core::DelistReason::acquisition;
    if (has("perform") || has("bankrupt")) return core::DelistReason::performance;
    if (has("other")) return core::DelistReason::other;
    return core::DelistReason::unknown;
}

core::SecurityKind coreKind(data::SecurityKind k) {
    switch (k) {
    case data::SecurityKind::stock: return core::SecurityKind::stock;
    case data::SecurityKind::etf: return core::SecurityKind::etf;
    case data::SecurityKind::index: return core::SecurityKind::index;
    case data::SecurityKind::crypto: return core::SecurityKind::crypto;
    case data::SecurityKind::future: return core::SecurityKind::future;
    case data::SecurityKind::forex: return core::SecurityKind::forex;
    }
    return core::SecurityKind::stock;
}

// The exchange group of the delisting haircuts.
int64_t haircutOf(const std::string& exchange, const core::RunSettings& s) {
    const core::DelistingPolicy p = s.delisting.value_or(core::DelistingPolicy{});
    std::string e = data::upperAscii(exchange);
    if (e == "NYSE" || e == "NYSE_AMERICAN" || e == "NYSE_ARCA" || e == "AMEX" || e == "NYSEAMERICAN" || e == "ARCA")
        return p.nyseAmex.value_or(core::DelistingPolicy::defaultNyseAmex).value;
    if (e == "NASDAQ") return p.nasdaq.value_or(core::DelistingPolicy::defaultNasdaq).value;
    return p.other.value_or(core::DelistingPolicy::defaultOther).value;
}

// The latest value of a series on or before `day`, or nothing.
std::optional<int64_t> seriesAsOf(const data::SeriesColumns& s, DayNumber day) {
    auto it = std::upper_bound(s.date.begin(), s.date.end(), day);
    if (it == s.date.begin()) return std::nullopt;
    return s.value[static_cast<size_t>(it - s.date.begin() - 1)];
}

class Simulator;

// The one account of a shared-cash portfolio: its cash and short proceeds, held for all its
// members (each a simulator of one strategy, in file order).
struct SharedAccount {
    int64_t cash = 0, shortProceeds = 0;
    std::vector<const Simulator*> members;
    int64_t equity() const;
    int64_t initialRequirement() const;
    // Whether a member other than `self` holds the store's security or has an entry order for it.
    bool claimedElsewhere(const Simulator* self, size_t store) const;
};

class Simulator {
public:
    Simulator(const data::OpenStore& open, const lang::Analysis& a, const lang::Plan& p, const core::RunSettings& s,
              const SimControl& c, const SimOptions& o, SharedAccount* shared = nullptr, int64_t weight = 0)
        : open_(open), store_(*open.store()), an_(a), plan_(p), set_(rules_), rs_(s), ctl_(c), opts_(o),
          cash_(shared ? shared->cash : ownCash_), shortProceeds_(shared ? shared->shortProceeds : ownShortProceeds_),
          rules_(p.settings()), shared_(shared), weight_(weight) {}

    SimResult run();
    // The run in steps: set-up, each run day in turn (false once the run stops), the end.
    void setUp();
    bool day(int k);
    SimResult end();
    // The parts of a day, in order: its start, the open, up to the close's marks, the close, then (after
    // the margin check and the day's row) what follows the row, and whether the run ends there.
    DayNumber dayBegin(int k);
    void dayOpen(int k, DayNumber d);
    void dayToClose(int k, DayNumber d);
    void dayAtClose(int k, DayNumber d);
    void dayClosed(int k, DayNumber d);
    bool dayWiped(DayNumber d);
    // What a stepping caller reads and changes between days (SimStepper).
    const std::vector<DayNumber>& runDays() const { return intraday_ && !sessionDays_.empty() ? sessionDays_ : days_; }
    int64_t cashNow() const { return cash_; }
    int64_t equityNow() const { return equity(); }
    int64_t maintenanceNow() const { return maintenance(); }
    int64_t longValueNow() const { return longValue(); }
    void queueTransfer(const core::Transfer& t) { transfers_.push_back(t); }
    void trimAfterClose(int k, DayNumber d) { trimLongs(intraday_ ? static_cast<int>(sessionStart_[static_cast<size_t>(k) + 1]) - 1 : k, d); }

private:
    // Setup.
    void checkSupported();
    void checkRunCurrency() const;
    void chooseDays();
    // With coins in the script's markets, the run's days take in every day a coin trades; the
    // first coin's first day is returned in `firstCoin`. Returns whether the markets hold coins.
    bool withCoins(std::vector<DayNumber>& days, std::optional<DayNumber>& firstCoin) const;
    void selectUniverse();
    void selectSignalled();
    void signalledColumns();
    void prepareSecurity(Sec& sec);
    void buildAdjusted(Sec& sec);
    // Which bar columns a build makes (bits; kAllBars: every column).
    static constexpr int kCloseBars = 0, kOpenBars = 1, kHighBars = 2, kLowBars = 4, kVolumeBars = 8, kAllBars = 16;
    static int barsRead(const std::vector<const lang::Plan*>& plans);
    void buildAdjustedInto(const Sec& sec, lang::BarColumns& b, int parts) const;
    void evaluate(lang::PlanInputs& in, const lang::Plan& plan);
    void resolveTickers(lang::PlanInputs& in);
    void collectOutputs();
    // The day.
    void startOfDay(int k, DayNumber d);
    void fillMarketOrders(int k, DayNumber d, bool atClose);
    void workBars(int k, DayNumber d);
    void marks(int k, DayNumber d);
    void script(int k, DayNumber d);
    void corporateCloses(int k, DayNumber d);
    void marginCheck(int k, DayNumber d);
    void record(DayNumber d, int64_t flow);
    // Each foreign security's rate into the run currency at the day's open or close.
    void setRates(DayNumber d, bool atOpen);
    // The ledger.
    int64_t fillPrice(const Sec& s, int64_t raw, bool buy) const;
    int64_t commissionOf(const Sec& s, int64_t qty, int64_t value) const;
    int64_t valueOf(const Sec& s, int64_t qty, int64_t price) const;
    // The same in the security's own currency.
    int64_t localValueOf(const Sec& s, int64_t qty, int64_t price) const {
        __int128 v = static_cast<__int128>(qty) * price;
        if (s.pointValue != kMicros) v = v * s.pointValue / kMicros;
        return static_cast<int64_t>(v / pow10(s.decimals));
    }
    int64_t capQty(const Sec& s, int64_t qty) const;
    int64_t affordable(const Sec& s, int dir, int64_t qty, int64_t price) const;
    // An entry fill. `atClose`: filled at a close (bars_held doesn't count it, levels live from
    // the next bar); `intrabar`: filled inside the bar (levels live from the next bar).
    void enter(Order& o, int k, DayNumber d, int64_t price, bool atClose, bool approximate, bool intrabar = false);
    void workEntries(int k, DayNumber d);
    void addFill(Order& o, int k, DayNumber d, int64_t raw);
    void openTrade(Position& p, const Sec& s, const core::FillRow& f, int64_t price, int64_t qty, int64_t value,
                   int64_t comm, bool approximate);
    void growTrade(Position& p, const Sec& s, int64_t qty, int64_t price, int64_t value, int64_t comm);
    void noteExcursion(const Position& p, const Sec& s, int64_t low, int64_t high);
    // The price per unit of `qty` steps worth `local` in the security's own currency.
    int64_t averagePrice(const Sec& s, int64_t local, int64_t qty) const {
        return static_cast<int64_t>(static_cast<__int128>(local) * pow10(s.decimals) * kMicros /
                                    (static_cast<__int128>(qty) * s.pointValue));
    }
    void scaleOutSteps(Position& p, int k, DayNumber d);
    int64_t scaleQty(Position& p, double share) const;
    // Units (shares) of a size rule at a close: equity `eq`, reference price `ref` (micros).
    double sizeUnits(lang::StrategySettings::Size kind, double amount, const Sec& s, int64_t ref, int64_t eq,
                     double stopDist) const;
    void flatAtClose(int k, DayNumber d);
    void exitAtSessionClose(int k, DayNumber d, int si, Position& p);
    // Rebalancing: a held position resized towards its target, and the sale of those held outside
    // the target list.
    void resizeHeld(Position& p, int64_t target, int k, DayNumber d);
    void sellOutsideTargets(const std::set<int>& targets, int k, DayNumber d);
    void trimLongs(int k, DayNumber d);
    const std::string& groupOf(const Sec& s) const {
        return set_.positionsGroup == "sector" ? s.info->sector : s.info->industry;
    }
    // Places a market order for `o` (its security, side, quantity and reason) at the fill timing
    // of a signal on run day k and queues it for that moment.
    void queueMarketOrder(Order& o, int k, DayNumber d);
    void seeHoldings(int k, DayNumber d);
    // Closes (part of) a position; returns the quantity filled.
    int64_t exitFill(Position& p, int64_t qty, int64_t requested, int64_t orderSeq, DayNumber d, int64_t price,
                     core::FillReason reason, bool applyCosts);
    // Adds the next fill row: `qty` of `requested` units of `s` at `price` (micros), with its
    // commission; returns a copy of the row.
    core::FillRow recordFill(DayNumber d, const Sec& s, int64_t orderSeq, core::Side side, int64_t qty, int64_t requested,
                             int64_t price, int64_t comm, core::FillReason reason);
    size_t addOrder(DayNumber created, std::optional<DayNumber> due, int sec, core::Side side, core::OrderKind kind,
                    int64_t qty, core::FillReason reason, core::OrderStatus status, std::optional<int64_t> limit = {},
                    std::optional<int64_t> stopPx = {});
    void addEvent(DayNumber d, core::EventKind kind, int sec, int64_t amount, std::optional<int64_t> qty);
    void setLevels(Position& p, int k);
    void updateAtLevels(Position& p);
    int64_t equity() const;
    int64_t longValue() const;
    // The full value of the settled positions at their marks: longs (dir > 0), shorts as a
    // negative amount (dir < 0), or both counted positive (dir 0).
    int64_t settledValue(int dir, int which = 0) const;  // which: 0 all, 1 futures, 2 forex
    // Forex carry for the nights since the last close, at the rates in force then.
    void carry(DayNumber d);
    // Futures at the close: rolls of held chains, then each position's settlement in cash.
    void settle(int k, DayNumber d);
    void roll(int k, DayNumber d, Position& p, const data::Action& a);
    int64_t shortValue() const;
    int64_t maintenance() const;
    int64_t initialRequirement(bool own = false) const;  // own: this member's positions only
    // Whether the security's exchange has no session on `d` (its orders wait for the next one).
    bool sessionClosed(const Sec& s, DayNumber d) const;
    int64_t markOf(const Sec& s) const { return s.lastBar >= 0 ? s.raw.close[static_cast<size_t>(s.lastBar)] : 0; }
    int64_t exitOrderFor(Position& p, int k, DayNumber d, core::FillReason reason);
    core::Quantity quantity(const Sec& s, int64_t steps) const { return core::Quantity{steps, s.decimals}; }
    void warn(std::string code, std::optional<DayNumber> date, std::optional<int64_t> id, std::string message);
    double column(const std::vector<int>& outs, int secIndex, bool any) const;
    double outputAt(int out, const Sec& s, int64_t barsHeld) const;
    void closeTradeRow(Position& p, DayNumber d, core::FillReason reason);
    void finish(DayNumber lastDay);
    void describe();
    void collectLines();
    // The run day k, when the run has it.
    std::optional<DayNumber> dayAt(int k) const {
        std::optional<DayNumber> r;
        if (k >= 0 && k < static_cast<int>(days_.size())) r = days_[static_cast<size_t>(k)];
        return r;
    }

    const data::OpenStore& open_;
    const data::Store& store_;
    // The exchanges' sessions, by which the plan completes daily, weekly and monthly bars.
    const std::shared_ptr<const PlanCalendars> calendars_ = planCalendars(open_);
    const lang::Analysis& an_;
    const lang::Plan& plan_;
    const lang::StrategySettings& set_;
    const core::RunSettings& rs_;
    const SimControl& ctl_;
    const SimOptions& opts_;
    // A check's draw in [0, 1) for a security-day and side.
    double optionDraw(DayNumber d, const Sec& s, int side) const;

    std::vector<DayNumber> days_;
    std::vector<Sec> secs_;
    std::map<size_t, int> secOfStore_;
    // Per run day k, the (sec, bar) of the securities with a bar that day, in security order.
    std::shared_ptr<const DayBuckets> buckets_;
    std::span<const std::pair<int, int32_t>> bucket(int k) const {
        const auto& start = buckets_->start;
        return std::span(buckets_->items).subspan(start[static_cast<size_t>(k)], start[static_cast<size_t>(k) + 1] - start[static_cast<size_t>(k)]);
    }
    std::optional<lang::Evaluation> ev_;  // kept whole when position programs or cross-sections need it
    // Otherwise the outputs the day loop reads, per output and security: conditions as 0, 1 or
    // 2 (unknown), numbers as they are.
    std::vector<std::vector<std::vector<uint8_t>>> flags_;
    std::vector<std::vector<std::vector<double>>> numbers_;
    std::vector<int> planSec_;  // plan slot -> sec
    std::vector<std::vector<uint8_t>> memberOf_;  // per sec: universe membership per bar (empty: every bar)
    std::set<int> readOnly_;                        // secs read for a ticker only
    bool signalled_ = false;  // an entry rule held on a member on some run day
    std::map<std::string, std::vector<std::tuple<int, DayNumber, DayNumber>>> tickerMap_;  // holders: sec, from, to
    std::optional<size_t> benchmarkStore_;
    std::vector<uint8_t> rebalanceDay_;  // per run day, when the script rebalances
    // Line statistics: per run day, 1 when signals outnumbered the free slots, and each entry
    // output's signals.
    std::vector<int64_t> crowded_;
    std::map<int, std::vector<int64_t>> signalsOf_;

    std::vector<int> filters_, enterLong_, enterShort_, exitAny_, exitLong_, exitShort_;
    int rank_ = -1;
    int64_t maxPositions_ = -1;
    core::FillTiming fill_ = core::FillTiming::nextOpen;
    bool regT_ = false;
    core::MarginConfig margins_;
    bool borrowAssumed_ = false;
    bool borrowSeries_ = false;

    // Account.
    int64_t ownCash_ = 0, ownShortProceeds_ = 0;
    int64_t& cash_;  // the account's own, or the shared account's
    int64_t& shortProceeds_;
    std::map<int, Position> pos_;  // by sec (sec order is id order)
    std::vector<TradeAcc> acc_;
    std::vector<Order> openOrders_, closeOrders_;  // market orders due at an open / a close
    std::vector<Order> barEntries_;                // limit and stop entries, live for their bar
    int64_t orderSeq_ = 0, fillSeq_ = 0, eventSeq_ = 0;
    std::vector<core::Transfer> transfers_;
    size_t transferCursor_ = 0;
    DayNumber prevDay_ = INT32_MIN;
    int64_t dayFlow_ = 0;
    bool wiped_ = false;

    std::string runCurrency_ = "USD";
    std::optional<FxRates> fx_;
    bool foreign_ = false;  // some security is priced in another currency than the run's
    bool anyFutures_ = false;  // the universe holds futures chains
    bool anyForex_ = false;    // the universe holds forex pairs

    SimResult out_;
    std::set<std::string> warned_;
    std::set<std::string> warnedCodes_;

    // Given fills (SimOptions::givenFills).
    void addGivenSecurities();
    bool givenDay(int k, DayNumber d);  // false once the account is wiped out
    bool bookGiven(const GivenFill& g, int k, DayNumber d);  // whether it opened or added to a position
    size_t givenCursor_ = 0, givenCashCursor_ = 0;
    // Rules that change by day (SimOptions::plansFrom): each later plan's columns, evaluated
    // up front and switched in on its first day; `rules_` holds the settings in force (`set_`).
    struct LaterRules {
        DayNumber from = 0;
        const lang::Plan* plan = nullptr;
        std::optional<lang::Evaluation> ev;
        std::vector<std::vector<std::vector<uint8_t>>> flags;
        std::vector<std::vector<std::vector<double>>> numbers;
    };
    void prepareLaterRules(lang::PlanInputs& in);
    void switchRules(int k);
    std::vector<LaterRules> later_;
    size_t nextRules_ = 0;
    lang::StrategySettings rules_;

    // Intraday bars: the run steps through bar moments (BarSteps.h). While it does, `days_` holds
    // each step's day and `sessionDays_` the run's days; a day's first step opens it and its
    // last step closes it.
    bool intraday_ = false;
    BarSteps steps_;
    std::vector<DayNumber> sessionDays_;
    int stepMinute_ = -1;  // minute of the step being worked; -1 on daily bars
    bool firstStep(int k) const { return !intraday_ || steps_.first[static_cast<size_t>(k)]; }
    bool lastStep(int k) const { return !intraday_ || steps_.last[static_cast<size_t>(k)]; }
    // The moment of something done on day `d` at the step being worked.
    core::Moment momentOf(DayNumber d) const {
        return core::Moment{data::dayOf(d), stepMinute_ >= 0 ? std::optional<int>(stepMinute_) : std::nullopt};
    }
    std::vector<size_t> sessionStart_;  // per run day: its first step; one more entry at the end
    void useBarSteps();
    // The buckets become these steps', each security's last bar before the run kept.
    void replaceBuckets(std::vector<uint32_t> start, std::vector<std::pair<int, int32_t>> items) {
        auto b = std::make_shared<DayBuckets>();
        b->start = std::move(start);
        b->items = std::move(items);
        b->lastBefore = buckets_->lastBefore;
        buckets_ = std::move(b);
    }
    bool sessionBars(int k);
    void flatAtSessionClose(int k, DayNumber d);
    bool sessionEndsWith(const Sec& s, int minute) const;
    void stepsToDays();
    // A member of a shared account: equity and the initial requirement are the account's, entries
    // size from the weight's share of its equity, and a security held or ordered by another member
    // is not entered.
    friend struct SharedAccount;
    friend class SharedRun;
    SharedAccount* shared_ = nullptr;
    int64_t weight_ = 0;  // ppm of the shared account's equity
    int64_t sizingEquity() const {
        if (!shared_) return equity();
        return static_cast<int64_t>(static_cast<__int128>(equity()) * weight_ / kMicros);
    }
    // Whether the account has anything left to pay for an entry with: free cash, or buying power.
    bool accountHasRoom() const { return regT_ ? equity() - initialRequirement() > 0 : cash_ - settledValue(0) > 0; }
    bool claims(size_t store) const;  // holds the store's security, or has an entry order for it
    std::vector<int64_t> lateOf_;  // per output of the plan: the bars by which it is read late
    // Per evaluated security and bar, whether its filters pass and its entries signal or are known
    // (bits below); empty when the day loop reads the outputs one by one.
    static constexpr uint8_t kPassBit = 1, kLongBit = 2, kShortBit = 4, kLongKnownBit = 8, kShortKnownBit = 16;
    std::vector<std::vector<uint8_t>> entryBits_;
    void buildEntryBits(size_t from, size_t to);
    uint8_t entryBitsAt(const Sec& s) const;
    // Per item of the day buckets (daily runs with entry bits): the entry bits the scan of each
    // close reads for it, 0 for a security it doesn't look at that day; empty: the scan reads each
    // security's own.
    std::vector<uint8_t> scanBits_;
    void buildScanBits();
    void noteSignals(int k);
    // With them, per sec: its rank score column (null: none), for the scan to fetch the scores it
    // will read a few securities ahead of reading them.
    std::vector<const double*> rankCols_;
    int64_t rankLate_ = 0;
    void fetchRankAhead(const std::pair<int, int32_t>& item, uint8_t bits) const {
        if (!(bits & kPassBit) || !(bits & (kLongBit | kShortBit))) return;
        const double* col = rankCols_[static_cast<size_t>(item.first)];
        if (col && item.second >= rankLate_) __builtin_prefetch(col + (item.second - rankLate_));
    }
};

// ---------------------------------------------------------------------------------------------
// Setup

void Simulator::checkSupported() {
    auto refuse = [](const std::string& what) {
        throw SimError("ENGINE_ERROR", "This engine does not simulate " + what + " yet.");
    };
    intraday_ = store_.barMinutes() > 0;
    if (intraday_ && opts_.givenFills) refuse("given fills on intraday bars");
    if (intraday_ && opts_.signals) refuse("signals folders on intraday bars");
    if (intraday_ && opts_.recorder)
        throw SimError("BAD_REQUEST", "This run trades intraday bars: it decides bar by bar, not at each day's close, so it "
                                      "has no day-by-day choices or holdings to replay.");
}

void Simulator::chooseDays() {
    const auto tradingDays = open_.tradingDays();
    std::vector<DayNumber> all(tradingDays.begin(), tradingDays.end());
    std::optional<DayNumber> firstCoin;
    withCoins(all, firstCoin);
    if (all.empty()) throw SimError("NO_DATA", "The open data holds no trading days.");
    DayNumber first = all.front(), last = all.back();
    if (firstCoin) first = std::max(first, *firstCoin);
    if (rs_.start) first = std::max(first, data::dayNumber(*rs_.start));
    if (rs_.end) last = std::min(last, data::dayNumber(*rs_.end));
    if (rs_.start && rs_.end && *rs_.end < *rs_.start)
        throw SimError("BAD_REQUEST", "The run ends on " + rs_.end->iso() + ", before it starts on " + rs_.start->iso() + ".");
    for (DayNumber d : all)
        if (d >= first && d <= last) days_.push_back(d);
    if (days_.empty()) {
        // A period outside the data moves to the nearest trading day.
        DayNumber target = rs_.start ? data::dayNumber(*rs_.start) : all.back();
        days_.push_back(target <= all.front() ? all.front() : all.back());
    }
}

// The universe statement's securities: class selectors, members("X"), symbols("A"), refined by
// sector, industry or exchange and minus the exclusions. Membership per bar for the time-bound
// selectors.
void Simulator::selectUniverse() {
    if (opts_.signals) return selectSignalled();
    const lang::Stmt* uni = nullptr;
    for (const auto& st : an_.script.stmts)
        if (st.kind == lang::SK::Universe) uni = &st;
    if (!uni) throw SimError("SCRIPT_ERROR", "The script has no universe.");
    auto lowerEq = [](std::string_view a, std::string_view b) { return data::upperAscii(a) == data::upperAscii(b); };

    struct Match {
        bool always = false;  // a member whenever it has a bar
        std::vector<std::pair<DayNumber, DayNumber>> spans;
    };
    auto matchSelector = [&](const lang::Selector& sel, const data::SecurityInfo& s, Match& m) {
        const std::string& w = sel.word;
        auto group = [&](const std::string& value) {
            for (const auto& n : sel.names)
                if (lowerEq(n.text, value)) return true;
            return false;
        };
        const bool exch = s.kind == data::SecurityKind::stock || s.kind == data::SecurityKind::etf;
        if (w == "all") m.always |= exch && s.tradable;
        else if (w == "stocks") m.always |= s.kind == data::SecurityKind::stock && s.tradable;
        else if (w == "etfs") m.always |= s.kind == data::SecurityKind::etf && s.tradable;
        else if (w == "crypto") m.always |= s.kind == data::SecurityKind::crypto && s.tradable;
        else if (w == "futures") m.always |= s.kind == data::SecurityKind::future && s.tradable;
        else if (w == "forex") m.always |= s.kind == data::SecurityKind::forex && s.tradable;
        else if (w == "sector") m.always |= group(s.sector);
        else if (w == "industry") m.always |= group(s.industry);
        else if (w == "exchange") m.always |= group(s.exchange);
        else if (w == "members") {
            for (const auto& mem : store_.members())
                if (mem.id == s.id.rawValue && group(mem.index)) m.spans.push_back({mem.from, mem.to.value_or(INT32_MAX)});
        } else if (w == "symbols") {
            for (const auto& t : s.tickers)
                if (group(t.ticker)) m.spans.push_back({t.from, t.to.value_or(INT32_MAX)});
        }
    };
    auto warnMissing = [&](const lang::Selector& sel) {
        for (const auto& n : sel.names) {
            bool found = false;
            if (sel.word == "members") {
                for (const auto& ix : store_.indexNames()) found |= lowerEq(ix, n.text);
            } else if (sel.word == "symbols") {
                for (const auto& s : store_.securities())
                    for (const auto& t : s.tickers) found |= lowerEq(t.ticker, n.text);
            } else {
                continue;
            }
            if (!found)
                warn("SYMBOL_NOT_IN_DATA", std::nullopt, std::nullopt,
                     "the script reads " + data::upperAscii(n.text) + ", which the data does not hold");
        }
    };
    for (const auto& sel : uni->selectors) warnMissing(sel);
    // Every security is added at most once; pointers into the list stay valid.
    secs_.reserve(store_.size());

    for (size_t i = 0; i < store_.size(); ++i) {
        const auto& s = store_.security(i);
        if (s.kind != data::SecurityKind::stock && s.kind != data::SecurityKind::etf && s.kind != data::SecurityKind::crypto &&
            s.kind != data::SecurityKind::future && s.kind != data::SecurityKind::forex)
            continue;
        Match sel;
        for (const auto& x : uni->selectors) matchSelector(x, s, sel);
        if (!sel.always && sel.spans.empty()) continue;
        bool refined = true;
        for (const auto& x : uni->refinements) {
            Match r;
            matchSelector(x, s, r);
            refined &= r.always;
        }
        if (!refined) continue;
        Match ex;
        for (const auto& x : uni->exclusions) matchSelector(x, s, ex);
        if (ex.always) continue;
        Sec sec;
        sec.store = i;
        sec.info = &s;
        prepareSecurity(sec);
        if (sec.raw.empty()) continue;
        if (!sel.always || !ex.spans.empty()) {
            sec.adj.coin = false;
            std::vector<uint8_t> member(sec.raw.size(), 0);
            for (size_t t = 0; t < sec.raw.size(); ++t) {
                DayNumber d = sec.raw.date[t];
                bool in = sel.always;
                for (auto [f, l] : sel.spans) in |= d >= f && d <= l;
                for (auto [f, l] : ex.spans) in &= !(d >= f && d <= l);
                member[t] = in ? 1 : 0;
            }
            memberOf_.push_back(std::move(member));
        } else {
            memberOf_.emplace_back();
        }
        secOfStore_[i] = static_cast<int>(secs_.size());
        secs_.push_back(std::move(sec));
    }
}

// A signals folder's universe: the securities it names, members on the bars it lists.
void Simulator::selectSignalled() {
    const SignalColumns& sig = *opts_.signals;
    secs_.reserve(store_.size());
    for (size_t i = 0; i < store_.size(); ++i) {
        const auto& s = store_.security(i);
        if (s.kind == data::SecurityKind::index || !sig.selects(s.id.rawValue)) continue;
        Sec sec;
        sec.store = i;
        sec.info = &s;
        prepareSecurity(sec);
        if (sec.raw.empty()) continue;
        memberOf_.push_back(sig.membership(s.id.rawValue, sec.raw.date));
        secOfStore_[i] = static_cast<int>(secs_.size());
        secs_.push_back(std::move(sec));
    }
}

// A signals folder's columns in place of the plan's, kept as the day loop reads them.
void Simulator::signalledColumns() {
    const auto& outs = plan_.outputs();
    flags_.assign(outs.size(), {});
    numbers_.assign(outs.size(), {});
    for (size_t o = 0; o < outs.size(); ++o) {
        const bool cond = SignalColumns::isCondition(outs[o].role);
        for (size_t i = 0; i < secs_.size(); ++i) {
            if (secs_[i].slot < 0) continue;
            std::vector<double> col = opts_.signals->column(static_cast<int>(o), secs_[i].info->id.rawValue, secs_[i].raw.date);
            if (!cond) {
                numbers_[o].resize(secs_.size());
                numbers_[o][i] = std::move(col);
                continue;
            }
            flags_[o].resize(secs_.size());
            auto& f = flags_[o][i];
            f.resize(col.size());
            for (size_t t = 0; t < col.size(); ++t) f[t] = std::isnan(col[t]) ? 2 : (col[t] != 0 ? 1 : 0);
        }
    }
}

// Bars up to the lockbox's last day, the split factors and adjusted columns the plan reads.
void Simulator::prepareSecurity(Sec& sec) {
    const auto& s = *sec.info;
    sec.raw = open_.visibleBars(sec.store);
    sec.decimals = rs_.quantityInForce().shares();
    if (s.kind == data::SecurityKind::crypto) {
        sec.coin = true;
        sec.decimals = rs_.quantityInForce().coins();
        out_.periodsPerYear = 365;
    }
    if (s.kind == data::SecurityKind::future) {
        sec.settled = true;
        sec.decimals = 0;  // whole contracts
        anyFutures_ = true;
        if (regT_) sec.settledMargin = settledRates(margins_, true, {s.tickerAsOf(INT32_MAX), std::to_string(s.id.rawValue)});
    }
    if (s.kind == data::SecurityKind::forex) {
        if (auto names = pairCurrencies(s)) {
            sec.pair = true;
            sec.settled = true;
            sec.decimals = 0;  // whole units of the base currency
            sec.base = names->first;
            sec.currency = names->second;
            sec.fx = sec.currency == runCurrency_ ? FxRate{} : FxRate{1, 1, false};
            foreign_ |= sec.currency != runCurrency_;
            anyForex_ = true;
            if (regT_) sec.settledMargin = settledRates(margins_, false, {s.tickerAsOf(INT32_MAX), std::to_string(s.id.rawValue)});
        } else {
            sec.raw = data::BarColumns{};  // a pair that names no two currencies can't be traded
        }
    }
    sec.pointValue = s.pointValue;
    sec.currency = s.currency.empty() ? "USD" : s.currency;
    if (sec.currency != runCurrency_) {
        foreign_ = true;
        sec.fx = FxRate{1, 1, false};
    }
    sec.haircut = haircutOf(s.exchange, rs_);
    if (s.delisting) {
        auto r = reasonOf(s.delisting->reason);
        sec.haircutApplies = r == core::DelistReason::performance || r == core::DelistReason::unknown;
        sec.delistDay = s.delisting->date;
    }
    sec.borrowRate = store_.series(core::Borrow::rateSeriesName, sec.store);
    if (rs_.borrow && rs_.borrow->isSeries()) {
        sec.borrowRate = store_.series(rs_.borrow->rateSeries(), sec.store);
        if (rs_.borrow->htb()) sec.htb = store_.series(*rs_.borrow->htb(), sec.store);
    }
}

// The columns the plan reads: prices in the basis of the last bar, the split factors, and the
// series the script names.
void Simulator::buildAdjusted(Sec& sec) { buildAdjustedInto(sec, sec.adj, kAllBars); }

// The bar columns the evaluation of these plans reads of each evaluated security: the close
// always, the other prices and the volume when a node names them, everything when a node reads
// the bars' instants or builds bars of another timeframe from them.
int Simulator::barsRead(const std::vector<const lang::Plan*>& plans) {
    int parts = kCloseBars;
    for (const lang::Plan* plan : plans) {
        for (const auto& ck : plan->clocks())
            if (ck.timeframe != 0) return kAllBars;
        for (const auto& node : plan->nodes()) {
            switch (node.op) {
            case lang::Op::AsOf:
            case lang::Op::Period: return kAllBars;
            case lang::Op::Func:
                if (lang::function(node.fn).crossSection) return kAllBars;
                break;
            case lang::Op::Series:
                switch (node.series) {
                case lang::SeriesWord::open: parts |= kOpenBars; break;
                case lang::SeriesWord::high: parts |= kHighBars; break;
                case lang::SeriesWord::low: parts |= kLowBars; break;
                case lang::SeriesWord::close: break;
                case lang::SeriesWord::volume:
                case lang::SeriesWord::dollar_volume: parts |= kVolumeBars; break;
                default: return kAllBars;
                }
                break;
            default: break;
            }
        }
    }
    return parts;
}

void Simulator::buildAdjustedInto(const Sec& sec, lang::BarColumns& b, int parts) const {
    const auto& s = *sec.info;
    const size_t n = sec.raw.size();
    const bool all = parts == kAllBars;
    const bool wantOpen = all || (parts & kOpenBars), wantHigh = all || (parts & kHighBars), wantLow = all || (parts & kLowBars),
               wantVolume = all || (parts & kVolumeBars);
    if (all) {
        b.stamp.resize(n);
        b.day.resize(n);
    }
    if (wantOpen) b.open.resize(n);
    if (wantHigh) b.high.resize(n);
    if (wantLow) b.low.resize(n);
    b.close.resize(n);
    if (wantVolume) b.volume.resize(n);
    if (auto c = calendars_->find(s.exchange); c != calendars_->end()) b.calendar = c->second;
    bool anySplit = false;
    for (const auto& a : s.actions) anySplit |= a.kind == data::ActionKind::split && a.num > 0 && a.den > 0;
    if (anySplit) {
        b.factor.assign(n, 1.0);
        // F(t): the product of the split ratios of every split after bar t.
        double f = 1.0;
        size_t ai = s.actions.size();
        for (size_t t = n; t-- > 0;) {
            while (ai > 0 && s.actions[ai - 1].date > sec.raw.date[t]) {
                const auto& a = s.actions[--ai];
                if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0)
                    f *= static_cast<double>(a.num) / static_cast<double>(a.den);
            }
            b.factor[t] = f;
        }
    }
    const std::vector<double> rolls = rollRatios(s, sec.raw.date);
    if (all)
        for (size_t t = 0; t < n; ++t) {
            b.day[t] = sec.raw.date[t];
            b.stamp[t] = static_cast<int64_t>(sec.raw.date[t]) * 1440 + 960;
        }
    if (intraday_) {
        b.time.resize(n);
        for (size_t t = 0; t < n; ++t) {
            // A bar's close instant: its start plus its length, in the exchange's local time.
            const int minute = sec.raw.minute.empty() ? 0 : sec.raw.minute[t];
            b.time[t] = minute;
            b.stamp[t] = static_cast<int64_t>(sec.raw.date[t]) * 1440 + minute + store_.barMinutes();
        }
    }
    if (!anySplit && rolls.empty()) {
        // Every factor is 1: the prices only change unit.
        for (auto [from, to, want] : {std::tuple{sec.raw.open, &b.open, wantOpen}, {sec.raw.high, &b.high, wantHigh},
                                      {sec.raw.low, &b.low, wantLow}, {sec.raw.close, &b.close, true}}) {
            if (!want) continue;
            double* out = to->data();
            for (size_t t = 0; t < n; ++t) out[t] = static_cast<double>(from[t]) / 1e6;
        }
        if (wantVolume)
            for (size_t t = 0; t < n; ++t) b.volume[t] = static_cast<double>(sec.raw.volume[t]);
    }
    for (size_t t = 0; t < n && (anySplit || !rolls.empty()); ++t) {
        const double f = (anySplit ? b.factor[t] : 1.0) / (rolls.empty() ? 1.0 : rolls[t]);
        if (wantOpen) b.open[t] = static_cast<double>(sec.raw.open[t]) / 1e6 / f;
        if (wantHigh) b.high[t] = static_cast<double>(sec.raw.high[t]) / 1e6 / f;
        if (wantLow) b.low[t] = static_cast<double>(sec.raw.low[t]) / 1e6 / f;
        b.close[t] = static_cast<double>(sec.raw.close[t]) / 1e6 / f;
        if (wantVolume) b.volume[t] = static_cast<double>(sec.raw.volume[t]) * f;
    }
    for (const auto& node : plan_.nodes()) {
        if (node.op != lang::Op::UserSeries || b.series.count(node.name)) continue;
        auto col = store_.series(node.name, sec.store);
        std::vector<double> v(n, kNaN);
        size_t j = 0;
        for (size_t t = 0; t < n; ++t) {
            while (j < col.date.size() && col.date[j] <= sec.raw.date[t]) ++j;
            if (j > 0) v[t] = static_cast<double>(col.value[j - 1]) / 1e6;
        }
        b.series[node.name] = std::move(v);
    }
}

// Named tickers: every security that carried the ticker during the run, with the days it did
// (a ticker passes from one security to another over time), and the warnings for a ticker the data
// lacks or one whose data begins after the run starts.
void Simulator::resolveTickers(lang::PlanInputs& in) {
    std::map<std::string, std::vector<std::tuple<int, DayNumber, DayNumber>>> resolved;  // sec, from, to
    for (const auto& ck : plan_.clocks()) {
        if (ck.ticker.empty() || resolved.count(ck.ticker)) continue;
        const std::string want = data::upperAscii(ck.ticker);
        std::vector<std::tuple<size_t, DayNumber, DayNumber>> spans;  // store index, from, to
        for (size_t i = 0; i < store_.size(); ++i)
            for (const auto& t : store_.security(i).tickers)
                if (data::upperAscii(t.ticker) == want && t.from <= days_.back() && t.to.value_or(INT32_MAX) >= days_.front())
                    spans.push_back({i, t.from, t.to.value_or(INT32_MAX)});
        auto& holders = resolved[ck.ticker];
        if (spans.empty()) {
            warn("SYMBOL_NOT_IN_DATA", std::nullopt, std::nullopt,
                 "the script reads " + want + ", which the data does not hold");
            continue;
        }
        std::sort(spans.begin(), spans.end(), [](const auto& a, const auto& b) { return std::get<1>(a) < std::get<1>(b); });
        for (const auto& [index, from, to] : spans) {
            int si;
            if (auto it = secOfStore_.find(index); it != secOfStore_.end()) {
                si = it->second;
            } else {
                Sec sec;
                sec.store = index;
                sec.info = &store_.security(index);
                prepareSecurity(sec);
                si = static_cast<int>(secs_.size());
                secOfStore_[index] = si;
                secs_.push_back(std::move(sec));
                memberOf_.emplace_back();
                readOnly_.insert(si);
                secs_.back().readOnly = true;
            }
            Sec& sec = secs_[static_cast<size_t>(si)];
            sec.listed = true;
            sec.keepAdj = true;
            if (sec.adj.close.size() != sec.raw.size()) buildAdjusted(sec);
            holders.push_back({si, from, to});
        }
        // The first security that carried it: what reads the ticker is unknown before its data begins.
        const Sec& first = secs_[static_cast<size_t>(std::get<0>(holders.front()))];
        const DayNumber from = first.raw.empty() ? days_.back() : std::max(first.raw.date[0], std::get<1>(holders.front()));
        if (from > days_.front())
            warn("SYMBOL_STARTS_LATE", from, first.info->id.rawValue,
                 "the script reads " + want + ", whose data begins on " + data::dayOf(from).iso());
    }
    tickerMap_ = std::move(resolved);
    in.holders = [this](std::string_view t) {
        std::vector<lang::TickerHolder> out;
        auto it = tickerMap_.find(std::string(t));
        if (it == tickerMap_.end()) return out;
        for (const auto& [si, from, to] : it->second) out.push_back({&secs_[static_cast<size_t>(si)].adj, from, to});
        return out;
    };
}

void Simulator::collectOutputs() {
    const auto& outs = plan_.outputs();
    lateOf_.resize(outs.size());
    for (size_t o = 0; o < outs.size(); ++o) lateOf_[o] = lateBarsOf(outs[o].role, opts_.signalDelay);
    for (size_t o = 0; o < outs.size(); ++o) {
        const int i = static_cast<int>(o);
        switch (outs[o].role) {
        case lang::Role::Filter: filters_.push_back(i); break;
        case lang::Role::EnterLong: enterLong_.push_back(i); break;
        case lang::Role::EnterShort: enterShort_.push_back(i); break;
        case lang::Role::Exit: exitAny_.push_back(i); break;
        case lang::Role::ExitLong: exitLong_.push_back(i); break;
        case lang::Role::ExitShort: exitShort_.push_back(i); break;
        case lang::Role::Rank: if (rank_ < 0) rank_ = i; break;
        default: break;
        }
    }
    if (set_.maxPositions) maxPositions_ = *set_.maxPositions;
    else if (set_.size == lang::StrategySettings::Size::EqualWeight) maxPositions_ = 10;
    fill_ = set_.fill == "next_close" ? core::FillTiming::nextClose
            : set_.fill == "same_close_approx" ? core::FillTiming::sameCloseApprox
                                                : core::FillTiming::nextOpen;
}

// An output's value for a security at today's bar (a position program reads `barsHeld`).
double Simulator::outputAt(int out, const Sec& s, int64_t barsHeld) const {
    // A late run reads the script's signals on an earlier bar.
    const int64_t late = lateOf_[static_cast<size_t>(out)];
    const int64_t today = s.today - late;
    barsHeld -= late;  // a position program's bars held on that bar; below 0 it wasn't held yet
    if (s.slot < 0 || s.today < 0 || today < 0) return kNaN;
    const size_t slot = static_cast<size_t>(s.slot), bar = static_cast<size_t>(today);
    if (!ev_) {
        const auto& f = flags_[static_cast<size_t>(out)];
        if (!f.empty()) {
            const auto& c = f[slot];
            return bar < c.size() ? (c[bar] == 2 ? kNaN : static_cast<double>(c[bar])) : kNaN;
        }
        const auto& c = numbers_[static_cast<size_t>(out)][slot];
        return bar < c.size() ? c[bar] : kNaN;
    }
    const auto& po = plan_.outputs()[static_cast<size_t>(out)];
    if (po.program >= 0)
        return barsHeld < 0 ? kNaN : ev_->position(po.program, slot, bar, static_cast<double>(barsHeld));
    const auto& col = ev_->column(out, slot);
    return bar < col.size() ? col[bar] : kNaN;
}

void Simulator::warn(std::string code, std::optional<DayNumber> date, std::optional<int64_t> id, std::string message) {
    std::string key = code + "|" + message;
    if (!warned_.insert(key).second) return;
    warnedCodes_.insert(code);
    core::RunWarning w;
    w.code = std::move(code);
    if (date) w.date = data::dayOf(*date);
    if (id) w.security = core::SecurityID{*id};
    w.message = std::move(message);
    out_.warnings.push_back(std::move(w));
}

// ---------------------------------------------------------------------------------------------
// The ledger

int64_t Simulator::valueOf(const Sec& s, int64_t qty, int64_t price) const {
    __int128 v = static_cast<__int128>(qty) * price;
    if (s.pointValue != kMicros) v = v * s.pointValue / kMicros;
    if (!s.fx.identity()) v = s.fx.known ? v * s.fx.num / s.fx.den : 0;
    return static_cast<int64_t>(v / pow10(s.decimals));
}

int64_t Simulator::fillPrice(const Sec& s, int64_t raw, bool buy) const {
    int64_t p = raw;
    const int64_t slip = rs_.slippage.value_or(core::Ppm{0}).value;
    if (slip > 0) {
        __int128 num = static_cast<__int128>(raw) * (buy ? kMicros + slip : kMicros - slip);
        p = static_cast<int64_t>(buy ? ceilDiv128(num, kMicros) : num / kMicros);
    }
    if (rs_.tick) {
        std::optional<Money> tick = rs_.tick->standard;
        if (p < kMicros && rs_.tick->subDollar) tick = rs_.tick->subDollar;
        if (tick && tick->micros > 0) {
            const int64_t t = tick->micros;
            p = buy ? (p + t - 1) / t * t : p / t * t;
        }
    }
    (void)s;
    return std::max<int64_t>(p, 0);
}

int64_t Simulator::commissionOf(const Sec& s, int64_t qty, int64_t value) const {
    if (!rs_.commission) return 0;
    const auto& c = *rs_.commission;
    __int128 sum = 0;
    if (c.perShare) sum += static_cast<__int128>(c.perShare->micros) * qty / pow10(s.decimals);
    if (c.perTrade) sum += c.perTrade->micros;
    if (c.pct) sum += roundDiv128(static_cast<__int128>(value < 0 ? -value : value) * c.pct->value, kMicros);
    int64_t total = static_cast<int64_t>(sum);
    if (c.min) total = std::max(total, c.min->micros);
    return total;
}

// At most the volume cap's share of the bar's volume.
int64_t Simulator::capQty(const Sec& s, int64_t qty) const {
    if (!rs_.volumeCap || s.today < 0) return qty;
    const int64_t vol = s.raw.volume[static_cast<size_t>(s.today)];
    __int128 cap = static_cast<__int128>(vol) * pow10(s.decimals) * rs_.volumeCap->value / kMicros;
    return std::min<int64_t>(qty, static_cast<int64_t>(cap));
}

// The part of a buy (or short sale) the account can pay for.
int64_t Simulator::affordable(const Sec& s, int dir, int64_t qty, int64_t price) const {
    if (price <= 0) return qty;
    int64_t room;
    int64_t rate = kMicros;  // share of the value the account must put up
    if (!regT_ && s.settled) {
        room = cash_ - settledValue(0);  // fully backed: the whole value is held back from cash
    } else if (regT_ && s.settled) {
        room = equity() - initialRequirement();
        rate = s.settledMargin.initial;
        if (rate <= 0) return qty;
    } else if (!regT_ || s.coin) {
        room = regT_ ? std::min(cash_, equity() - initialRequirement()) : cash_;
    } else {
        room = equity() - initialRequirement();
        rate = dir > 0 ? margins_.initialLongInForce().value : margins_.initialShortInForce().value;
        if (rate <= 0) return qty;
    }
    auto need = [&](int64_t q) {
        const int64_t v = valueOf(s, q, price);
        return static_cast<int64_t>(static_cast<__int128>(v) * rate / kMicros) + commissionOf(s, q, v);
    };
    if (need(qty) <= room) return qty;
    if (room <= 0) return 0;
    // The largest quantity that fits, by bisection over steps.
    int64_t lo = 0, hi = qty;
    while (lo < hi) {
        int64_t mid = lo + (hi - lo + 1) / 2;
        if (need(mid) <= room) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

size_t Simulator::addOrder(DayNumber created, std::optional<DayNumber> due, int sec, core::Side side,
                           core::OrderKind kind, int64_t qty, core::FillReason reason, core::OrderStatus status,
                           std::optional<int64_t> limit, std::optional<int64_t> stopPx) {
    const Sec& s = secs_[static_cast<size_t>(sec)];
    core::OrderRow r;
    r.seq = ++orderSeq_;
    r.createdAt = momentOf(created);
    if (due) r.dueAt = core::Moment{data::dayOf(*due), std::nullopt};
    r.security = s.info->id;
    r.side = side;
    r.kind = kind;
    r.qty = quantity(s, qty);
    if (limit) r.limitPrice = Money{*limit};
    if (stopPx) r.stopPrice = Money{*stopPx};
    r.reason = reason;
    r.status = status;
    r.approximate = fill_ == core::FillTiming::sameCloseApprox &&
                    (kind == core::OrderKind::marketClose || kind == core::OrderKind::marketOpen) &&
                    reason != core::FillReason::delisting && reason != core::FillReason::corporateAction &&
                    reason != core::FillReason::liquidation;
    out_.orders.push_back(r);
    return out_.orders.size() - 1;
}

void Simulator::addEvent(DayNumber d, core::EventKind kind, int sec, int64_t amount, std::optional<int64_t> qty) {
    core::EventRow e;
    e.seq = ++eventSeq_;
    e.moment = momentOf(d);
    e.kind = kind;
    if (sec >= 0) {
        const Sec& s = secs_[static_cast<size_t>(sec)];
        e.security = s.info->id;
        if (qty) e.qty = quantity(s, *qty);
    } else if (qty) {
        e.qty = core::Quantity{*qty, 0};
    }
    e.amount = Money{amount};
    out_.events.push_back(e);
}

int64_t Simulator::longValue() const {
    int64_t v = 0;
    for (const auto& [si, p] : pos_)
        if (p.dir > 0 && !secs_[static_cast<size_t>(si)].settled) v += valueOf(secs_[static_cast<size_t>(si)], p.qty, markOf(secs_[static_cast<size_t>(si)]));
    return v;
}

int64_t Simulator::shortValue() const {
    int64_t v = 0;
    for (const auto& [si, p] : pos_)
        if (p.dir < 0 && !secs_[static_cast<size_t>(si)].settled) v -= valueOf(secs_[static_cast<size_t>(si)], p.qty, markOf(secs_[static_cast<size_t>(si)]));
    return v;
}

int64_t Simulator::equity() const {
    if (shared_) return shared_->equity();
    return cash_ + shortProceeds_ + longValue() + shortValue();
}

int64_t Simulator::initialRequirement(bool own) const {
    if (shared_ && !own) return shared_->initialRequirement();
    if (!regT_) return 0;
    __int128 r = 0;
    for (const auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        const int64_t v = valueOf(s, p.qty, markOf(s));
        const int64_t rate = s.coin      ? kMicros
                             : s.settled ? s.settledMargin.initial
                             : p.dir > 0 ? margins_.initialLongInForce().value
                                         : margins_.initialShortInForce().value;
        r += static_cast<__int128>(v) * rate / kMicros;
    }
    return static_cast<int64_t>(r);
}

// The maintenance requirement at the marks: longs at the long rate, shorts by the tier of their
// share price (the larger of its share of value and its amount per share), overrides by ticker.
int64_t Simulator::maintenance() const {
    if (!regT_) return 0;
    __int128 r = 0;
    for (const auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        const int64_t price = markOf(s);
        const int64_t v = valueOf(s, p.qty, price);
        std::optional<int64_t> rate;
        if (s.coin) rate = kMicros;  // bought with cash: never lent against
        else if (s.settled) rate = s.settledMargin.maint;
        else if (margins_.overrides) {
            const DayNumber d = s.lastBar >= 0 ? s.raw.date[static_cast<size_t>(s.lastBar)] : days_.front();
            for (const std::string& key : {s.info->tickerAsOf(d), std::to_string(s.info->id.rawValue)}) {
                auto it = margins_.overrides->find(key);
                if (it == margins_.overrides->end()) continue;
                auto o = p.dir > 0 ? it->second.longMargin : it->second.shortMargin;
                if (o) rate = o->value;
                break;
            }
        }
        if (p.dir > 0 || s.settled) {
            r += static_cast<__int128>(v) * rate.value_or(margins_.maintLongInForce().value) / kMicros;
            continue;
        }
        if (rate) {
            r += static_cast<__int128>(v) * *rate / kMicros;
            continue;
        }
        const core::ShortTier* tier = nullptr;
        if (margins_.maintShortTiers)
            for (const auto& t : *margins_.maintShortTiers)
                if (t.minPrice.micros <= price && (!tier || t.minPrice.micros >= tier->minPrice.micros)) tier = &t;
        if (!tier) {
            r += static_cast<__int128>(v) * margins_.maintLongInForce().value / kMicros;
            continue;
        }
        const __int128 byValue = static_cast<__int128>(v) * tier->pct.value / kMicros;
        const __int128 byShare = static_cast<__int128>(tier->perShare.micros) * p.qty / pow10(s.decimals);
        r += std::max(byValue, byShare);
    }
    return static_cast<int64_t>(r);
}

// Levels at an entry fill: percent and distance levels from the average cost.
void Simulator::setLevels(Position& p, int k) {
    const double cost = static_cast<double>(p.cost) / static_cast<double>(p.qty) * static_cast<double>(pow10(secs_[static_cast<size_t>(p.sec)].decimals));
    const double unit = cost / (secs_[static_cast<size_t>(p.sec)].pointValue / 1e6);
    using K = lang::StrategySettings::Level::Kind;
    const double dir = p.dir;
    if (set_.stop.kind == K::Percent) p.stop = unit * (1 - dir * set_.stop.pct);
    else if (set_.stop.kind == K::Distance && simKnown(p.stopDist)) p.stop = unit - dir * p.stopDist;
    if (set_.target.kind == K::Percent) p.target = unit * (1 + dir * set_.target.pct);
    else if (set_.target.kind == K::Distance && simKnown(p.targetDist)) p.target = unit + dir * p.targetDist;
    (void)k;
}

// `stop at`, `target at` and the trail, re-evaluated at a close for the next bar.
void Simulator::updateAtLevels(Position& p) {
    using K = lang::StrategySettings::Level::Kind;
    const Sec& s = secs_[static_cast<size_t>(p.sec)];
    if (s.today < 0) return;
    if (set_.stop.kind == K::At) {
        double v = outputAt(set_.stop.output, s, p.barsHeld);
        p.stop = simKnown(v) ? v * 1e6 : kNaN;
    }
    if (set_.target.kind == K::At) {
        double v = outputAt(set_.target.output, s, p.barsHeld);
        p.target = simKnown(v) ? v * 1e6 : kNaN;
    }
    if (set_.trail.kind == K::Percent || set_.trail.kind == K::Distance) {
        const size_t b = static_cast<size_t>(s.today);
        double ext;
        if (set_.trailOf == "high" || set_.trailOf == "low")
            ext = static_cast<double>(p.dir > 0 ? s.raw.high[b] : s.raw.low[b]);
        else
            ext = static_cast<double>(s.raw.close[b]);
        if (!simKnown(p.extreme)) p.extreme = ext;
        else p.extreme = p.dir > 0 ? std::max(p.extreme, ext) : std::min(p.extreme, ext);
        double level = kNaN;
        if (set_.trail.kind == K::Percent) level = p.extreme * (1 - p.dir * set_.trail.pct);
        else {
            double dist = outputAt(set_.trail.output, s, p.barsHeld);
            if (simKnown(dist)) level = p.extreme - p.dir * dist * 1e6;
        }
        if (simKnown(level)) {
            if (!simKnown(p.trail)) p.trail = level;
            else p.trail = p.dir > 0 ? std::max(p.trail, level) : std::min(p.trail, level);
        }
    }
}

void Simulator::enter(Order& o, int k, DayNumber d, int64_t raw, bool atClose, bool approximate, bool intrabar) {
    Sec& s = secs_[static_cast<size_t>(o.sec)];
    core::OrderRow& row = out_.orders[o.row];
    if (!s.fx.known) {
        row.status = core::OrderStatus::rejected;
        warn("NO_RATE", d, s.info->id.rawValue,
             "the data has no rate from " + s.currency + " to " + runCurrency_ + " yet, so " + s.info->tickerAsOf(d) + " isn't bought");
        return;
    }
    const bool buy = o.dir > 0;
    const int64_t price = fillPrice(s, raw, buy);
    int64_t qty = capQty(s, o.qty);
    qty = affordable(s, o.dir, qty, price);
    if (o.dir < 0) qty = qty / pow10(s.decimals) * pow10(s.decimals);
    if (qty <= 0) {
        row.status = core::OrderStatus::rejected;
        return;
    }
    row.status = qty < o.qty ? core::OrderStatus::partiallyFilled : core::OrderStatus::filled;
    const int64_t value = valueOf(s, qty, price);
    const int64_t comm = commissionOf(s, qty, value);
    if (s.settled) cash_ -= comm;
    else if (o.dir > 0) cash_ -= value + comm;
    else {
        shortProceeds_ += value;
        cash_ -= comm;
    }
    out_.tradedValue += static_cast<double>(value) / 1e6;
    const core::FillRow f = recordFill(d, s, o.seq, o.side, qty, o.qty, price, comm, o.reason);

    Position p;
    p.sec = o.sec;
    p.dir = o.dir;
    p.qty = qty;
    p.cost = value;
    p.proceeds = o.dir < 0 && !s.settled ? value : 0;
    p.settlePx = price;
    p.stopDist = o.stopDist;
    p.targetDist = o.targetDist;
    p.liveFrom = atClose || intrabar ? k + 1 : k;
    if (atClose) p.noCount = intraday_ ? k : d;
    openTrade(p, s, f, price, qty, value, comm, approximate);
    s.listed = true;
    setLevels(p, k);
    if (set_.trail.kind != lang::StrategySettings::Level::Kind::None) p.extreme = static_cast<double>(price);
    pos_[o.sec] = p;
}

int64_t Simulator::exitFill(Position& p, int64_t qty, int64_t requested, int64_t orderSeq, DayNumber d, int64_t raw,
                            core::FillReason reason, bool applyCosts) {
    Sec& s = secs_[static_cast<size_t>(p.sec)];
    const bool buy = p.dir < 0;
    const int64_t price = applyCosts ? fillPrice(s, raw, buy) : std::max<int64_t>(raw, 0);
    qty = std::min(qty, p.qty);
    if (qty <= 0) return 0;
    // The exit's own price is a price the position stood at.
    noteExcursion(p, s, price, price);
    const int64_t value = valueOf(s, qty, price);
    const int64_t comm = applyCosts ? commissionOf(s, qty, value) : 0;
    const int64_t costPart = static_cast<int64_t>(static_cast<__int128>(p.cost) * qty / p.qty);
    if (s.settled) {
        const int64_t move = p.dir * (value - valueOf(s, qty, p.settlePx));
        cash_ += move - comm;
        acc_[p.trade].settledPnl += move;
    } else if (p.dir > 0) {
        cash_ += value - comm;
    } else {
        const int64_t released = static_cast<int64_t>(static_cast<__int128>(p.proceeds) * qty / p.qty);
        shortProceeds_ -= released;
        p.proceeds -= released;
        cash_ += released - value - comm;
    }
    p.cost -= costPart;
    p.qty -= qty;
    out_.tradedValue += static_cast<double>(value) / 1e6;
    recordFill(d, s, orderSeq, p.dir > 0 ? core::Side::sell : core::Side::cover, qty, requested, price, comm, reason);
    TradeAcc& acc = acc_[p.trade];
    acc.exitQty += qty;
    acc.exitValue += value;
    acc.exitLocal += localValueOf(s, qty, price);
    acc.commissions += comm;
    if (p.qty == 0) closeTradeRow(p, d, reason);
    return qty;
}

core::FillRow Simulator::recordFill(DayNumber d, const Sec& s, int64_t orderSeq, core::Side side, int64_t qty,
                                   int64_t requested, int64_t price, int64_t comm, core::FillReason reason) {
    core::FillRow f;
    f.seq = ++fillSeq_;
    f.orderSeq = orderSeq;
    f.moment = momentOf(d);
    f.security = s.info->id;
    f.side = side;
    f.qty = quantity(s, qty);
    f.requested = quantity(s, requested);
    f.price = Money{price};
    f.commission = Money{comm};
    f.reason = reason;
    out_.fills.push_back(f);
    return f;
}

void Simulator::closeTradeRow(Position& p, DayNumber d, core::FillReason reason) {
    core::TradeRow& t = out_.trades[p.trade];
    const TradeAcc& acc = acc_[p.trade];
    const Sec& s = secs_[static_cast<size_t>(p.sec)];
    t.exit = momentOf(d);
    t.exitPrice = Money{acc.exitQty > 0 ? averagePrice(s, acc.exitLocal, acc.exitQty) : 0};
    t.pnl = Money{s.settled ? acc.settledPnl + acc.carry - acc.commissions
                            : p.dir * (acc.exitValue - acc.entryValue) + acc.rollPnl - acc.commissions - acc.borrow + acc.dividends +
                                  acc.actionCash};
    t.commissions = Money{acc.commissions};
    t.borrowFees = Money{acc.borrow};
    t.dividends = Money{acc.dividends};
    t.barsHeld = p.barsHeld;
    t.mae = Money{acc.mae};
    t.mfe = Money{acc.mfe};
    t.exitReason = reason;
}

// ---------------------------------------------------------------------------------------------
// The day

// Before the open: transfers, a day's interest and borrow for the days since the last close, then
// the splits, dividends and corporate actions of held securities.
void Simulator::startOfDay(int k, DayNumber d) {
    (void)k;
    // The nights since the last close earn and cost on that close's balances; today's transfers
    // arrive after them.
    if (prevDay_ != INT32_MIN) {
        const int64_t days = d - prevDay_;
        auto accrue = [&](int64_t base, int64_t ppm) {
            return static_cast<int64_t>(static_cast<__int128>(base) * ppm * days / (static_cast<__int128>(kMicros) * 365));
        };
        if (cash_ > 0 && rs_.cashRate && rs_.cashRate->value > 0) {
            const int64_t a = accrue(cash_, rs_.cashRate->value);
            if (a != 0) {
                cash_ += a;
                addEvent(d, core::EventKind::cashInterest, -1, a, std::nullopt);
            }
        }
        if (cash_ < 0 && rs_.marginRate && rs_.marginRate->value > 0) {
            const int64_t a = accrue(-cash_, rs_.marginRate->value);
            if (a != 0) {
                cash_ -= a;
                addEvent(d, core::EventKind::marginInterest, -1, -a, std::nullopt);
            }
        }
        if (shortProceeds_ > 0 && rs_.shortRebate && rs_.shortRebate->value > 0) {
            const int64_t a = accrue(shortProceeds_, rs_.shortRebate->value);
            if (a != 0) {
                cash_ += a;
                addEvent(d, core::EventKind::shortRebate, -1, a, std::nullopt);
            }
        }
        for (auto& [si, p] : pos_) {
            if (p.dir > 0 || secs_[static_cast<size_t>(si)].settled) continue;
            const Sec& s = secs_[static_cast<size_t>(si)];
            int64_t rate = 0;
            if (borrowSeries_) {
                // The series is in percent a year: 1,000,000 micros is 1 %.
                if (auto v = seriesAsOf(s.borrowRate, prevDay_)) rate = *v / 100;
            } else if (rs_.borrow) {
                rate = rs_.borrow->flatRate().value;
            }
            if (rate <= 0) continue;
            const int64_t a = accrue(valueOf(s, p.qty, markOf(s)), rate);
            if (a == 0) continue;
            cash_ -= a;
            acc_[p.trade].borrow += a;
            addEvent(d, core::EventKind::borrowFee, si, -a, p.qty);
        }
    }
    while (transferCursor_ < transfers_.size() && data::dayNumber(transfers_[transferCursor_].date) <= d) {
        const int64_t amount = transfers_[transferCursor_].amount.micros;
        cash_ += amount;
        dayFlow_ += amount;
        addEvent(d, core::EventKind::transfer, -1, amount, std::nullopt);
        ++transferCursor_;
    }
    // Corporate actions of held securities dated today (ex-dates).
    std::vector<int> closing;
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        const auto& actions = s.info->actions;
        while (s.actionCursor < actions.size() && actions[s.actionCursor].date < d) ++s.actionCursor;
        for (size_t ai = s.actionCursor; ai < actions.size() && actions[ai].date == d; ++ai) {
            const auto& a = actions[ai];
            if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0) {
                const int64_t unit = p.dir < 0 ? pow10(s.decimals) : 1;
                const __int128 scaled = static_cast<__int128>(p.qty) * a.num;
                const int64_t newQty = static_cast<int64_t>(scaled / a.den / unit * unit);
                // The fraction left over is paid out at the last close, in the new basis.
                const __int128 restNum = scaled - static_cast<__int128>(newQty) * a.den;  // steps × den
                const int64_t px = markOf(s);
                const int64_t lieu = s.fx.apply(static_cast<int64_t>(restNum * px / a.num / pow10(s.decimals)));
                const double ratio = static_cast<double>(a.num) / static_cast<double>(a.den);
                p.qty = newQty;
                for (double* lv : {&p.stop, &p.target, &p.trail, &p.extreme, &p.stopDist, &p.targetDist})
                    if (simKnown(*lv)) *lv /= ratio;
                TradeAcc& acc = acc_[p.trade];
                // The trade's quantities and prices move to the new basis with the position, so its
                // quantity times its entry price stays what the shares cost.
                acc.entryQty = static_cast<int64_t>(static_cast<__int128>(acc.entryQty) * a.num / a.den);
                acc.exitQty = static_cast<int64_t>(static_cast<__int128>(acc.exitQty) * a.num / a.den);
                out_.trades[p.trade].qty = quantity(s, acc.entryQty);
                if (acc.entryQty > 0) out_.trades[p.trade].entryPrice = Money{averagePrice(s, acc.entryLocal, acc.entryQty)};
                addEvent(d, core::EventKind::split, si, 0, newQty);
                if (lieu != 0) {
                    const int64_t signedLieu = p.dir * lieu;
                    if (p.dir > 0) {
                        cash_ += lieu;
                        p.cost -= std::min(p.cost, lieu);
                    } else {
                        cash_ -= lieu;
                    }
                    acc.dividends += 0;
                    addEvent(d, core::EventKind::cashInLieu, si, signedLieu, std::nullopt);
                }
                for (auto* list : {&openOrders_, &closeOrders_})
                    for (auto& o : *list)
                        if (o.sec == si) o.qty = static_cast<int64_t>(static_cast<__int128>(o.qty) * a.num / a.den);
                if (p.qty == 0) closing.push_back(si);
            } else if (a.kind == data::ActionKind::dividend && a.amount != 0) {
                const int64_t amount = s.fx.apply(static_cast<int64_t>(static_cast<__int128>(a.amount) * p.qty / pow10(s.decimals))) * p.dir;
                cash_ += amount;
                acc_[p.trade].dividends += amount;
                addEvent(d, core::EventKind::dividend, si, amount, p.qty);
            } else if (a.kind == data::ActionKind::spinoff || a.kind == data::ActionKind::merger) {
                // The position closes at the last traded price, with no order placed: the fill books
                // its proceeds. What a cash merger pays beyond that price is the event's amount, the
                // only cash the event itself moves.
                const int64_t price = markOf(s);
                const int64_t q = p.qty;
                out_.trades[p.trade].flags.insert(core::TradeFlags::corporateActionClose());
                const int64_t beyond = a.kind == data::ActionKind::merger && a.cash
                                           ? p.dir * (valueOf(s, q, *a.cash) - valueOf(s, q, price))
                                           : 0;
                acc_[p.trade].actionCash += beyond;  // before the fill closes the trade's row
                // The shares were worth the merger's cash when they went.
                if (beyond != 0) noteExcursion(p, s, *a.cash, *a.cash);
                exitFill(p, q, q, 0, d, price, core::FillReason::corporateAction, false);
                cash_ += beyond;
                addEvent(d, core::EventKind::corporateActionClose, si, beyond, q);
                closing.push_back(si);
                break;
            }
        }
    }
    for (int si : closing) {
        auto it = pos_.find(si);
        if (it == pos_.end()) continue;
        if (it->second.qty == 0) {
            if (!out_.trades[it->second.trade].exit) closeTradeRow(it->second, d, core::FillReason::corporateAction);
            pos_.erase(it);
        }
        for (auto* list : {&openOrders_, &closeOrders_})
            for (auto& o : *list)
                if (o.sec == si && !o.entry) {
                    out_.orders[o.row].status = core::OrderStatus::cancelled;
                    o.qty = 0;
                }
    }
}

// Market orders due now: exits first in security order, then entries in the ranking's order.
void Simulator::fillMarketOrders(int k, DayNumber d, bool atClose) {
    auto& list = atClose ? closeOrders_ : openOrders_;
    if (list.empty()) return;
    std::vector<Order> due;
    std::vector<Order> later;
    for (auto& o : list) (o.due <= k ? due : later).push_back(o);
    list = std::move(later);
    // Exits in security order, then adds and entries in the order they were made.
    std::stable_sort(due.begin(), due.end(), [](const Order& a, const Order& b) {
        const bool ax = !a.entry && !a.add, bx = !b.entry && !b.add;
        if (ax != bx) return ax;
        if (ax) return a.sec < b.sec;
        return false;
    });
    for (auto& o : due) {
        if (o.qty <= 0) continue;
        Sec& s = secs_[static_cast<size_t>(o.sec)];
        core::OrderRow& row = out_.orders[o.row];
        if (s.today < 0) {
            if (o.entry && !sessionClosed(s, d)) {
                row.status = core::OrderStatus::cancelled;
            } else {
                // An exit waits for the security's next bar.
                o.due = k + 1;
                list.push_back(o);
            }
            continue;
        }
        const size_t b = static_cast<size_t>(s.today);
        const int64_t raw = atClose ? s.raw.close[b] : s.raw.open[b];
        if (o.add) {
            addFill(o, k, d, raw);
            continue;
        }
        if (o.entry) {
            if (pos_.count(o.sec)) {
                row.status = core::OrderStatus::cancelled;
                continue;
            }
            const bool approx = fill_ == core::FillTiming::sameCloseApprox;
            enter(o, k, d, raw, atClose, approx);
            continue;
        }
        auto it = pos_.find(o.sec);
        if (it == pos_.end()) {
            row.status = core::OrderStatus::cancelled;
            continue;
        }
        Position& p = it->second;
        const int64_t want = std::min(o.qty, p.qty);
        const int64_t can = capQty(s, want);
        // An exit at the close held the position through the whole bar.
        if (atClose && can > 0 && p.liveFrom <= k) noteExcursion(p, s, s.raw.low[b], s.raw.high[b]);
        const int64_t got = exitFill(p, can, o.qty, o.seq, d, raw, o.reason, true);
        if (got < want) {
            row.status = got > 0 ? core::OrderStatus::partiallyFilled : core::OrderStatus::pending;
            // The rest of an exit carries over to the next open.
            Order rest = o;
            rest.qty = want - got;
            rest.due = k + 1;
            rest.row = addOrder(d, std::nullopt, o.sec, o.side, core::OrderKind::marketOpen, rest.qty, o.reason,
                                core::OrderStatus::pending);
            rest.seq = out_.orders[rest.row].seq;
            if (got == 0) row.status = core::OrderStatus::cancelled;
            openOrders_.push_back(rest);
        } else {
            row.status = core::OrderStatus::filled;
        }
        if (p.qty == 0) pos_.erase(it);
    }
}

// Stops, trails and targets against today's bar, in security order.
void Simulator::workBars(int k, DayNumber d) {
    std::vector<int> gone;
    const bool partialsFirst = set_.sameBar == "target_first";
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        if (s.today < 0 || k < p.liveFrom) continue;
        if (p.exiting && fill_ == core::FillTiming::nextOpen) continue;
        // Partial targets: before the stops when targets come first, else only if no stop fired.
        if (partialsFirst) scaleOutSteps(p, k, d);
        if (p.qty == 0) {
            gone.push_back(si);
            continue;
        }
        struct AfterStops {
            Simulator* sim;
            Position& p;
            int k;
            DayNumber d;
            bool later;
            ~AfterStops() {
                if (later && p.qty > 0) sim->scaleOutSteps(p, k, d);
            }
        } afterStops{this, p, k, d, !partialsFirst};
        const size_t b = static_cast<size_t>(s.today);
        const double o = static_cast<double>(s.raw.open[b]);
        const double hi = static_cast<double>(s.raw.high[b]);
        const double lo = static_cast<double>(s.raw.low[b]);
        // The stop-type level nearest the price, with its reason.
        double stopLv = kNaN;
        core::FillReason stopWhy = core::FillReason::stop;
        for (auto [lv, why] : {std::pair{p.stop, core::FillReason::stop}, std::pair{p.trail, core::FillReason::trailingStop}}) {
            if (!simKnown(lv)) continue;
            if (!simKnown(stopLv) || (p.dir > 0 ? lv > stopLv : lv < stopLv)) {
                stopLv = lv;
                stopWhy = why;
            }
        }
        const double tgt = p.target;
        const bool stopAtOpen = simKnown(stopLv) && (p.dir > 0 ? o <= stopLv : o >= stopLv);
        const bool tgtAtOpen = simKnown(tgt) && (p.dir > 0 ? o >= tgt : o <= tgt);
        const bool stopHit = simKnown(stopLv) && (p.dir > 0 ? lo <= stopLv : hi >= stopLv);
        const bool tgtHit = simKnown(tgt) && (p.dir > 0 ? hi >= tgt : lo <= tgt);
        double price = kNaN;
        core::FillReason why = core::FillReason::stop;
        bool isStop = true;
        if (stopAtOpen) {
            price = o;
            why = stopWhy;
        } else if (tgtAtOpen) {
            price = o;
            why = core::FillReason::target;
            isStop = false;
        } else if (stopHit && tgtHit) {
            if (set_.sameBar == "target_first") {
                price = tgt;
                why = core::FillReason::target;
                isStop = false;
            } else {
                price = stopLv;
                why = stopWhy;
            }
        } else if (stopHit) {
            price = stopLv;
            why = stopWhy;
        } else if (tgtHit) {
            price = tgt;
            why = core::FillReason::target;
            isStop = false;
        }
        if (!simKnown(price)) continue;
        // Levels fill at whole micros, against the trader.
        const int64_t raw = static_cast<int64_t>(p.dir > 0 ? (isStop ? std::floor(price) : std::ceil(price))
                                                           : (isStop ? std::ceil(price) : std::floor(price)));
        const int64_t levelMicros = static_cast<int64_t>(std::llround(isStop ? stopLv : tgt));
        const int64_t q = capQty(s, p.qty);
        if (q <= 0) continue;
        const DayNumber created = k > 0 ? days_[static_cast<size_t>(k - 1)] : d;
        const size_t row = addOrder(created, d, si, p.dir > 0 ? core::Side::sell : core::Side::cover,
                                    isStop ? core::OrderKind::stop : core::OrderKind::limit, p.qty, why,
                                    q < p.qty ? core::OrderStatus::partiallyFilled : core::OrderStatus::filled,
                                    isStop ? std::nullopt : std::optional<int64_t>(levelMicros),
                                    isStop ? std::optional<int64_t>(levelMicros) : std::nullopt);
        const int64_t requested = p.qty;
        exitFill(p, q, requested, out_.orders[row].seq, d, raw, why, true);
        if (p.qty == 0) {
            gone.push_back(si);
            // A market exit made for this position is no longer needed.
            for (auto* list : {&openOrders_, &closeOrders_})
                for (auto& ord : *list)
                    if (ord.sec == si && !ord.entry && ord.qty > 0) {
                        out_.orders[ord.row].status = core::OrderStatus::cancelled;
                        ord.qty = 0;
                    }
        } else if (!p.exiting) {
            // The rest of a capped exit goes at the next open.
            Order rest;
            rest.sec = si;
            rest.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
            rest.qty = p.qty;
            rest.reason = why;
            rest.due = k + 1;
            rest.row = addOrder(d, std::nullopt, si, rest.side, core::OrderKind::marketOpen, p.qty, why,
                                core::OrderStatus::pending);
            rest.seq = out_.orders[rest.row].seq;
            openOrders_.push_back(rest);
            p.exiting = true;
        }
    }
    for (int si : gone) pos_.erase(si);
    std::erase_if(pos_, [](const auto& e) { return e.second.qty == 0; });
}

// `flat at close`: every position exits at its session's close (on daily bars, the day's close);
// one whose security has no bar today exits at its next open.
void Simulator::flatAtClose(int k, DayNumber d) {
    for (auto& [si, p] : pos_)
        if (!p.exiting) exitAtSessionClose(k, d, si, p);
}

// Places the order that closes `p` at its session's close: at the close of step `k` when its
// security has a bar then, else at the next step's open.
void Simulator::exitAtSessionClose(int k, DayNumber d, int si, Position& p) {
    const Sec& s = secs_[static_cast<size_t>(si)];
    const bool now = s.today >= 0;
    Order o;
    o.sec = si;
    o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
    o.qty = p.qty;
    o.reason = core::FillReason::sessionClose;
    o.due = now ? k : k + 1;
    o.row = addOrder(d, now ? std::optional<DayNumber>(d) : dayAt(k + 1), si, o.side,
                     now ? core::OrderKind::marketClose : core::OrderKind::marketOpen, p.qty, o.reason,
                     core::OrderStatus::pending);
    o.seq = out_.orders[o.row].seq;
    (now ? closeOrders_ : openOrders_).push_back(o);
    p.exiting = true;
}

// An add to a held position: the average cost, the trade's entry and the percent and distance
// levels follow.
// The trade a new position opens with its first fill: its row and what its entry cost.
void Simulator::openTrade(Position& p, const Sec& s, const core::FillRow& f, int64_t price, int64_t qty, int64_t value,
                          int64_t comm, bool approximate) {
    core::TradeRow t;
    t.tradeID = static_cast<int64_t>(out_.trades.size());
    t.security = s.info->id;
    t.direction = p.dir > 0 ? core::Direction::long_ : core::Direction::short_;
    t.entry = f.moment;
    t.entryPrice = Money{price};
    t.qty = f.qty;
    if (approximate) t.flags.insert(core::TradeFlags::approximateFill());
    // Only a short whose stock has no borrow rate in the data pays the assumed rate for want of one.
    if (p.dir < 0 && borrowAssumed_ && !seriesAsOf(s.borrowRate, data::dayNumber(f.moment.day)))
        t.flags.insert(core::TradeFlags::assumedBorrow());
    out_.trades.push_back(t);
    TradeAcc acc;
    acc.entryQty = qty;
    acc.entryValue = value;
    acc.entryLocal = localValueOf(s, qty, price);
    acc.commissions = comm;
    acc_.push_back(acc);
    p.trade = out_.trades.size() - 1;
}

// An add to a held position: its size and cost, and the trade's quantity, average entry price and
// commissions follow.
void Simulator::growTrade(Position& p, const Sec& s, int64_t qty, int64_t price, int64_t value, int64_t comm) {
    p.qty += qty;
    p.cost += value;
    TradeAcc& acc = acc_[p.trade];
    acc.entryQty += qty;
    acc.entryValue += value;
    acc.entryLocal += localValueOf(s, qty, price);
    acc.commissions += comm;
    core::TradeRow& t = out_.trades[p.trade];
    t.qty = quantity(s, acc.entryQty);
    t.entryPrice = Money{averagePrice(s, acc.entryLocal, acc.entryQty)};
}

void Simulator::addFill(Order& o, int k, DayNumber d, int64_t raw) {
    (void)k;
    core::OrderRow& row = out_.orders[o.row];
    auto it = pos_.find(o.sec);
    if (it == pos_.end() || it->second.exiting) {
        row.status = core::OrderStatus::cancelled;
        return;
    }
    Position& p = it->second;
    Sec& s = secs_[static_cast<size_t>(o.sec)];
    const int64_t price = fillPrice(s, raw, p.dir > 0);
    int64_t qty = affordable(s, p.dir, capQty(s, o.qty), price);
    if (p.dir < 0) qty = qty / pow10(s.decimals) * pow10(s.decimals);
    if (qty <= 0) {
        row.status = core::OrderStatus::rejected;
        return;
    }
    row.status = qty < o.qty ? core::OrderStatus::partiallyFilled : core::OrderStatus::filled;
    const int64_t value = valueOf(s, qty, price);
    const int64_t comm = commissionOf(s, qty, value);
    if (p.dir > 0) cash_ -= value + comm;
    else {
        shortProceeds_ += value;
        p.proceeds += value;
        cash_ -= comm;
    }
    out_.tradedValue += static_cast<double>(value) / 1e6;
    recordFill(d, s, o.seq, o.side, qty, o.qty, price, comm, o.reason);
    growTrade(p, s, qty, price, value, comm);
    // Percent and distance levels follow the new average cost; `at` levels stay.
    using K = lang::StrategySettings::Level::Kind;
    if (set_.stop.kind == K::Percent || set_.stop.kind == K::Distance) p.stop = kNaN;
    if (set_.target.kind == K::Percent || set_.target.kind == K::Distance) p.target = kNaN;
    setLevels(p, k);
}

// How much a scale-out sells: its share of the quantity held before the first sale, in whole
// steps (whole units for shorts); all of it when less than one step would be left.
int64_t Simulator::scaleQty(Position& p, double share) const {
    const Sec& s = secs_[static_cast<size_t>(p.sec)];
    const int64_t base = p.scaleBase > 0 ? p.scaleBase : p.qty;
    const int64_t unit = p.dir < 0 ? pow10(s.decimals) : 1;
    int64_t q = static_cast<int64_t>(std::floor(static_cast<double>(base) * share / static_cast<double>(unit) + 1e-9)) * unit;
    q = std::min(q, p.qty);
    if (p.qty - q < unit) q = p.qty;
    return q;
}

// `scale out S at P` steps reached inside the bar (like a target: at the open when it gaps past).
void Simulator::scaleOutSteps(Position& p, int k, DayNumber d) {
    Sec& s = secs_[static_cast<size_t>(p.sec)];
    if (s.today < 0 || k < p.liveFrom || p.qty == 0) return;
    const size_t b = static_cast<size_t>(s.today);
    const double cost = static_cast<double>(p.cost) / static_cast<double>(p.qty) * static_cast<double>(pow10(s.decimals)) /
                        (static_cast<double>(s.pointValue) / 1e6);
    p.stepsDone.resize(set_.scaleOuts.size(), false);
    for (size_t i = 0; i < set_.scaleOuts.size() && p.qty > 0; ++i) {
        const auto& so = set_.scaleOuts[i];
        if (!so.at || p.stepsDone[i]) continue;
        const double level = cost * (1 + p.dir * *so.at);
        const double o = static_cast<double>(s.raw.open[b]);
        double price = kNaN;
        if (p.dir > 0 ? o >= level : o <= level) price = o;
        else if (p.dir > 0 ? static_cast<double>(s.raw.high[b]) >= level : static_cast<double>(s.raw.low[b]) <= level) price = level;
        if (!simKnown(price)) continue;
        p.stepsDone[i] = true;
        if (p.scaleBase == 0) p.scaleBase = p.qty;
        const int64_t q = capQty(s, scaleQty(p, so.share));
        if (q <= 0) continue;
        const int64_t levelMicros = std::llround(level);
        const int64_t raw = static_cast<int64_t>(p.dir > 0 ? std::ceil(price) : std::floor(price));
        const DayNumber created = k > 0 ? days_[static_cast<size_t>(k - 1)] : d;
        const size_t row = addOrder(created, d, p.sec, p.dir > 0 ? core::Side::sell : core::Side::cover, core::OrderKind::limit,
                                    q, core::FillReason::partialTarget, core::OrderStatus::filled, levelMicros);
        exitFill(p, q, q, out_.orders[row].seq, d, raw, core::FillReason::partialTarget, true);
    }
}

// The units a size rule buys at a close.
double Simulator::sizeUnits(lang::StrategySettings::Size kind, double amount, const Sec& s, int64_t ref, int64_t eq,
                            double stopDist) const {
    using Size = lang::StrategySettings::Size;
    using K = lang::StrategySettings::Level::Kind;
    const double eqUnits = static_cast<double>(eq) / 1e6;
    const double fxUnits = s.fx.asDouble();
    const double refUnits = static_cast<double>(ref) / 1e6 * (static_cast<double>(s.pointValue) / 1e6) * fxUnits;
    if (refUnits <= 0) return 0;
    switch (kind) {
    case Size::EqualWeight: return eqUnits / static_cast<double>(std::max<int64_t>(1, maxPositions_)) / refUnits;
    case Size::Percent: return eqUnits * amount / refUnits;
    case Size::Money: return amount * opts_.sizeScale / refUnits;
    case Size::Shares: return amount * opts_.sizeScale;
    case Size::Risk:
    case Size::RiskPerStop: {
        double dist = kNaN;
        if (kind == Size::Risk) dist = outputAt(set_.riskDistance, s, 0);
        else if (set_.stop.kind == K::Percent) dist = static_cast<double>(ref) / 1e6 * set_.stop.pct;
        else if (set_.stop.kind == K::Distance) dist = stopDist / 1e6;
        else if (set_.stop.kind == K::At) {
            double lv = outputAt(set_.stop.output, s, 0);
            dist = simKnown(lv) ? std::abs(static_cast<double>(ref) / 1e6 - lv) : kNaN;
        }
        if (!simKnown(dist) || dist <= 0) return 0;
        return eqUnits * amount / (dist * static_cast<double>(s.pointValue) / 1e6 * fxUnits);
    }
    }
    return 0;
}

// Limit and stop entries against their bar, in security order; what the bar doesn't reach is
// cancelled.
void Simulator::workEntries(int k, DayNumber d) {
    if (barEntries_.empty()) return;
    std::vector<Order> due;
    std::vector<Order> later;
    for (auto& o : barEntries_) (o.due <= k ? due : later).push_back(o);
    barEntries_ = std::move(later);
    std::stable_sort(due.begin(), due.end(), [](const Order& a, const Order& b) { return a.sec < b.sec; });
    for (auto& o : due) {
        Sec& s = secs_[static_cast<size_t>(o.sec)];
        core::OrderRow& row = out_.orders[o.row];
        if (s.today < 0 || pos_.count(o.sec)) {
            row.status = core::OrderStatus::cancelled;
            continue;
        }
        const size_t b = static_cast<size_t>(s.today);
        const int64_t op = s.raw.open[b], hi = s.raw.high[b], lo = s.raw.low[b];
        std::optional<int64_t> raw;
        const bool buy = o.dir > 0;
        if (o.kind == core::OrderKind::limit) {
            if (buy ? op <= o.level : op >= o.level) raw = op;
            else if (buy ? lo <= o.level : hi >= o.level) raw = o.level;
        } else {
            if (buy ? op >= o.level : op <= o.level) raw = op;
            else if (buy ? hi >= o.level : lo <= o.level) raw = o.level;
        }
        if (!raw) {
            row.status = core::OrderStatus::cancelled;
            continue;
        }
        enter(o, k, d, *raw, false, false, true);
    }
}

// The worst and best the position stood at prices from `low` to `high`.
void Simulator::noteExcursion(const Position& p, const Sec& s, int64_t low, int64_t high) {
    TradeAcc& acc = acc_[p.trade];
    const int64_t atLow = valueOf(s, p.qty, low);
    const int64_t atHigh = valueOf(s, p.qty, high);
    acc.mae = std::min(acc.mae, p.dir > 0 ? atLow - p.cost : p.cost - atHigh);
    acc.mfe = std::max(acc.mfe, p.dir > 0 ? atHigh - p.cost : p.cost - atLow);
}

// Marks at the close: bars held, excursions, the levels for the next bar.
void Simulator::marks(int k, DayNumber d) {
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (s.today < 0) continue;
        if (p.noCount != (intraday_ ? k : d)) ++p.barsHeld;
        const size_t b = static_cast<size_t>(s.today);
        noteExcursion(p, s, s.raw.low[b], s.raw.high[b]);
        updateAtLevels(p);
    }
}

void Simulator::queueMarketOrder(Order& o, int k, DayNumber d) {
    const bool atClose = fill_ != core::FillTiming::nextOpen;
    o.due = fill_ == core::FillTiming::sameCloseApprox ? k : k + 1;
    o.row = addOrder(d, dayAt(o.due), o.sec, o.side, atClose ? core::OrderKind::marketClose : core::OrderKind::marketOpen,
                     o.qty, o.reason, core::OrderStatus::pending);
    o.seq = out_.orders[o.row].seq;
    (atClose ? closeOrders_ : openOrders_).push_back(o);
}

int64_t Simulator::exitOrderFor(Position& p, int k, DayNumber d, core::FillReason reason) {
    Order o;
    o.sec = p.sec;
    o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
    o.qty = p.qty;
    o.reason = reason;
    o.entry = false;
    queueMarketOrder(o, k, d);
    p.exiting = true;
    return o.seq;
}

// The script at the close: exits of held positions, then candidates, ranking, slots and sizing.
void Simulator::script(int k, DayNumber d) {
    using Size = lang::StrategySettings::Size;
    using K = lang::StrategySettings::Level::Kind;
    const bool last = k + 1 == static_cast<int>(days_.size());
    // A close the recorder asks about is gathered in full, even where nothing can be ordered.
    const bool seeing = opts_.recorder && opts_.recorder->wantsChoices(k, d);
    std::optional<core::ChoiceOutcome> dropAll;
    std::vector<CandidateSeen> seenDropped;
    auto seen = [&](int si, int dir, double score, core::ChoiceOutcome why) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        return CandidateSeen{s.info->id, s.info->tickerAsOf(d), dir, score, std::nullopt, why, std::nullopt};
    };
    // Exits.
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (p.exiting || s.today < 0) continue;
        bool signal = false;
        for (int o : exitAny_) signal |= simTrue(outputAt(o, s, p.barsHeld));
        for (int o : (p.dir > 0 ? exitLong_ : exitShort_)) signal |= simTrue(outputAt(o, s, p.barsHeld));
        bool timeUp = false;
        if (set_.maxBars && p.barsHeld >= *set_.maxBars) timeUp = true;
        if (set_.exitAfter && p.barsHeld >= *set_.exitAfter) timeUp = true;
        auto sideAfter = p.dir > 0 ? set_.exitAfterLong : set_.exitAfterShort;
        if (sideAfter && p.barsHeld >= *sideAfter) timeUp = true;
        if (signal) exitOrderFor(p, k, d, core::FillReason::exitSignal);
        else if (timeUp) exitOrderFor(p, k, d, core::FillReason::timeExit);
    }
    // Condition scale-outs and adds of held positions that are not exiting.
    if (!last && (!set_.scaleOuts.empty() || !set_.adds.empty())) {
        const int64_t eqNow = sizingEquity();
        for (auto& [si, p] : pos_) {
            const Sec& s = secs_[static_cast<size_t>(si)];
            if (p.exiting || s.today < 0) continue;
            bool sold = false;
            for (const auto& so : set_.scaleOuts) {
                if (so.at || so.condition < 0 || p.scaleOuts >= set_.maxScaleOuts) continue;
                if (!simTrue(outputAt(so.condition, s, p.barsHeld))) continue;
                if (p.scaleBase == 0) p.scaleBase = p.qty;
                const int64_t q = scaleQty(p, so.share);
                if (q <= 0) continue;
                ++p.scaleOuts;
                Order o;
                o.sec = si;
                o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
                o.qty = q;
                o.reason = core::FillReason::scaleOut;
                queueMarketOrder(o, k, d);
                if (q == p.qty) p.exiting = true;
                sold = true;
                break;
            }
            if (sold || p.exiting) continue;
            const int side = p.dir > 0 ? 1 : 2;
            for (const auto& a : set_.adds) {
                if ((a.side != 0 && a.side != side) || a.condition < 0 || p.adds >= set_.maxAdds) continue;
                if (!simTrue(outputAt(a.condition, s, p.barsHeld))) continue;
                const int64_t ref = s.raw.close[static_cast<size_t>(s.today)];
                double units = sizeUnits(a.kind.value_or(set_.size), a.kind ? a.amount : set_.sizeAmount, s, ref, eqNow, p.stopDist);
                // `max position` applies to the enlarged position.
                const double heldUnits = static_cast<double>(p.qty) / static_cast<double>(pow10(s.decimals));
                const double refUnits = static_cast<double>(ref) / 1e6 * (static_cast<double>(s.pointValue) / 1e6);
                const double eqUnits = static_cast<double>(eqNow) / 1e6;
                if (set_.maxPositionPct) units = std::min(units, eqUnits * *set_.maxPositionPct / refUnits - heldUnits);
                if (set_.maxPositionMoney) units = std::min(units, *set_.maxPositionMoney * opts_.sizeScale / refUnits - heldUnits);
                if (!(units > 0) || !std::isfinite(units)) continue;
                const int64_t unit = p.dir < 0 ? pow10(s.decimals) : 1;
                const int64_t q = static_cast<int64_t>(std::floor(units * static_cast<double>(pow10(s.decimals)) / static_cast<double>(unit) + 1e-9)) * unit;
                if (q <= 0) continue;
                ++p.adds;
                if (ctl_.lineStats) {
                    auto& v = signalsOf_[a.condition];
                    if (v.empty()) v.assign(days_.size(), 0);
                    ++v[static_cast<size_t>(k)];
                }
                Order o;
                o.sec = si;
                o.dir = p.dir;
                o.add = true;
                o.entry = false;
                o.side = p.dir > 0 ? core::Side::buy : core::Side::short_;
                o.qty = q;
                o.reason = core::FillReason::add;
                queueMarketOrder(o, k, d);
                break;
            }
        }
    }
    noteSignals(k);
    // Orders made at the last close would fill after the run; they are made only when asked for,
    // as the next session's orders, and stay pending. A recorded last close still looks at its
    // candidates.
    if (last && !seeing && !opts_.entriesAtLastClose) return;
    const int64_t eq = sizingEquity();
    if (eq <= 0 || (shared_ && !accountHasRoom())) {
        if (!seeing) return;
        dropAll = core::ChoiceOutcome::noEquity;
    }
    // Under `flat at close` an entry that would fill at a close would be sold at that same close.
    if (set_.flatAtClose && fill_ != core::FillTiming::nextOpen) {
        warn("UNTRADABLE", std::nullopt, std::nullopt,
             "with `flat at close`, entries that fill at a close are not placed: use `fill next_open`");
        if (!seeing) return;
        if (!dropAll) dropAll = core::ChoiceOutcome::untradable;
    }
    // A rebalancing script enters only on its rebalance days, and then re-decides every holding.
    const bool rebal = set_.rebalance.has_value();
    if (rebal) {
        if (rebalanceDay_.empty())
            rebalanceDay_ = intraday_ ? onLastSteps(steps_, sessionDays_,
                                                    rebalanceDays(sessionDays_, set_.rebalance->every, set_.rebalance->days))
                                      : rebalanceDays(days_, set_.rebalance->every, set_.rebalance->days);
        if (!rebalanceDay_[static_cast<size_t>(k)]) {
            if (!seeing) return;
            if (!dropAll) dropAll = core::ChoiceOutcome::notRebalanceDay;
        }
    }
    // Free slots: positions held after this close's exits and entries already ordered count.
    int64_t free = std::numeric_limits<int64_t>::max();
    if (maxPositions_ >= 0) {
        int64_t heldOn = 0;
        for (const auto& [si, p] : pos_) heldOn += p.exiting || rebal ? 0 : 1;
        for (const auto& o : openOrders_) heldOn += o.entry && o.qty > 0 ? 1 : 0;
        for (const auto& o : closeOrders_) heldOn += o.entry && o.qty > 0 ? 1 : 0;
        heldOn += static_cast<int64_t>(barEntries_.size());
        free = std::max<int64_t>(0, maxPositions_ - heldOn);
        // No slot to fill: only a script without `rank by` needs the candidates, for its warning.
        if (free == 0 && !rebal && !ctl_.lineStats && !seeing && (rank_ >= 0 || warnedCodes_.count("NO_RANK"))) return;
    }
    auto emitSeen = [&](std::vector<CandidateSeen> ranked, std::optional<int64_t> rankedCount) {
        CloseSeen cs;
        cs.dayIndex = k;
        cs.day = d;
        cs.last = last;
        if (maxPositions_ >= 0) cs.freeSlots = free;
        cs.ranked = rankedCount;
        cs.candidates = std::move(ranked);
        for (auto& c : seenDropped) cs.candidates.push_back(std::move(c));
        opts_.recorder->choices(std::move(cs));
    };
    // Candidates among today's members.
    struct Cand {
        int sec;
        int dir;
        double score;
    };
    std::vector<Cand> cands;
    const auto& today = bucket(k);
    cands.reserve(today.size());
    const uint8_t* todayBits = scanBits_.empty() ? nullptr : scanBits_.data() + buckets_->start[static_cast<size_t>(k)];
    auto heldNext = pos_.begin();  // today's securities come in security order, as the positions
    constexpr size_t kAhead = 8;  // how far ahead the scores are fetched
    const bool fetching = todayBits && !rankCols_.empty();
    for (size_t j = 0; j < today.size(); ++j) {
        if (fetching && j + kAhead < today.size()) fetchRankAhead(today[j + kAhead], todayBits[j + kAhead]);
        const auto [si, bar] = today[j];
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (!todayBits) {
            if (s.slot < 0 || s.readOnly) continue;
            const auto& member = memberOf_[static_cast<size_t>(si)];
            if (!member.empty() && !member[static_cast<size_t>(bar)]) continue;
            if (!s.info->tradable) continue;
        }
        const uint8_t bits = todayBits ? todayBits[j] : entryBitsAt(s);
        if (!(bits & kPassBit)) continue;
        bool lng = bits & kLongBit, sht = bits & kShortBit;
        while (heldNext != pos_.end() && heldNext->first < si) ++heldNext;
        const auto held = heldNext != pos_.end() && heldNext->first == si ? heldNext : pos_.end();
        if (held == pos_.end()) {
            const bool eligibleLong = bits & kLongKnownBit, eligibleShort = bits & kShortKnownBit;
            out_.eligibleLong += eligibleLong ? 1 : 0;
            out_.eligibleShort += eligibleShort ? 1 : 0;
            if (opts_.randomEntries) {
                lng = eligibleLong && optionDraw(d, s, 1) < opts_.longRate;
                sht = eligibleShort && optionDraw(d, s, -1) < opts_.shortRate;
            }
        }
        if (!lng && !sht) continue;
        if (opts_.missOneIn > 0 && optionDraw(d, s, 2) * static_cast<double>(opts_.missOneIn) < 1) continue;
        double score = 0;
        if (rank_ >= 0) {
            score = outputAt(rank_, s, 0);
            if (!simKnown(score)) continue;
        }
        if (lng && sht) {  // both sides: neither is taken
            if (seeing)
                for (int side : {1, -1}) seenDropped.push_back(seen(si, side, score, core::ChoiceOutcome::bothSides));
            continue;
        }
        // Held or ordered by another strategy of a shared account.
        if (shared_ && shared_->claimedElsewhere(this, s.store)) {
            if (seeing) seenDropped.push_back(seen(si, lng ? 1 : -1, score, core::ChoiceOutcome::claimed));
            continue;
        }
        // Held (on either side) or exiting; a rebalance ranks the holdings it may keep.
        if (auto h = held; h != pos_.end() && !(rebal && !h->second.exiting && h->second.dir == (lng ? 1 : -1))) {
            if (seeing)
                seenDropped.push_back(seen(si, lng ? 1 : -1, score,
                                           h->second.exiting                   ? core::ChoiceOutcome::exiting
                                           : h->second.dir == (lng ? 1 : -1) ? core::ChoiceOutcome::held
                                                                              : core::ChoiceOutcome::otherSide));
            continue;
        }
        if (sht && s.coin) {
            warn("COIN_SHORT", d, s.info->id.rawValue, "coins aren't sold short, so the short signals of " + s.info->tickerAsOf(d) + " are left out");
            if (seeing) seenDropped.push_back(seen(si, -1, score, core::ChoiceOutcome::coinShort));
            continue;
        }
        if (sht) {
            // A cash account can't sell short (futures aside), nor can anyone a hard-to-borrow stock.
            bool shortable = regT_ || (s.settled && !s.pair);
            if (shortable && rs_.borrow && rs_.borrow->isSeries() && rs_.borrow->htb()) {
                auto v = seriesAsOf(s.htb, d);
                if (v && *v != 0) shortable = false;
            }
            if (!shortable) {
                if (seeing) seenDropped.push_back(seen(si, -1, score, core::ChoiceOutcome::untradable));
                continue;
            }
        }
        cands.push_back({si, lng ? 1 : -1, lng ? score : -score});
    }
    if (ctl_.lineStats) {
        if (crowded_.empty()) crowded_.assign(days_.size(), 0);
        crowded_[static_cast<size_t>(k)] = static_cast<int64_t>(cands.size()) > free ? 1 : 0;
        for (const auto& c : cands)
            for (int o : (c.dir > 0 ? enterLong_ : enterShort_))
                if (simTrue(outputAt(o, secs_[static_cast<size_t>(c.sec)], 0))) {
                    auto& v = signalsOf_[o];
                    if (v.empty()) v.assign(days_.size(), 0);
                    ++v[static_cast<size_t>(k)];
                }
    }
    if (seeing && dropAll) {
        for (const auto& c : cands)
            seenDropped.push_back(seen(c.sec, c.dir, rank_ >= 0 ? (c.dir > 0 ? c.score : -c.score) : 0.0, *dropAll));
        emitSeen({}, std::nullopt);
        return;
    }
    if (cands.empty() && !rebal) {
        if (seeing) emitSeen({}, 0);
        return;
    }
    if (static_cast<int64_t>(cands.size()) > free && rank_ < 0)
        warn("NO_RANK", std::nullopt, std::nullopt,
             "on some days more securities signal than there are free slots, and the script has no `rank by`: they are taken in security id order");
    // Best first, ties by id: a total order, so the ranking is the same however it is sorted.
    auto better = [&](const Cand& a, const Cand& b) {
        if (a.score != b.score) return a.score > b.score;
        return secs_[static_cast<size_t>(a.sec)].info->id.rawValue < secs_[static_cast<size_t>(b.sec)].info->id.rawValue;
    };
    // Only the best few can take the free slots; a few more stand by for those sized to nothing.
    const size_t wanted = rebal || seeing || free >= static_cast<int64_t>(cands.size()) ? cands.size()
                                                                     : std::min(cands.size(), static_cast<size_t>(free) * 2 + 8);
    std::partial_sort(cands.begin(), cands.begin() + static_cast<std::ptrdiff_t>(wanted), cands.end(), better);
    bool sortedAll = wanted == cands.size();
    if (rebal && set_.rebalance->keep) {
        std::vector<bool> held(cands.size());
        for (size_t i = 0; i < cands.size(); ++i) held[i] = pos_.count(cands[i].sec) > 0;
        std::vector<Cand> ordered;
        for (size_t i : rebalanceOrder(held, set_.rebalance->keep)) ordered.push_back(cands[i]);
        cands = std::move(ordered);
    }
    // What became of each ranked candidate; those the loop never reaches found no free slot.
    std::vector<CandidateSeen> seenRanked;
    if (seeing)
        for (size_t i = 0; i < cands.size(); ++i) {
            const Cand& c = cands[i];
            seenRanked.push_back(seen(c.sec, c.dir, rank_ >= 0 ? (c.dir > 0 ? c.score : -c.score) : 0.0, core::ChoiceOutcome::noSlot));
            seenRanked.back().position = static_cast<int64_t>(i) + 1;
        }
    auto mark = [&](size_t ci, core::ChoiceOutcome why, std::optional<size_t> row = std::nullopt) {
        if (!seeing) return;
        seenRanked[ci].outcome = why;
        seenRanked[ci].orderRow = row;
    };
    // Positions per sector or industry, held or ordered (a rebalance counts its target list only).
    const bool grouped = set_.maxPositionsPerGroup && !set_.positionsGroup.empty();
    std::map<std::string, int64_t> groupCount;
    if (grouped && !rebal) {
        for (const auto& [si, p] : pos_)
            if (!p.exiting) ++groupCount[groupOf(secs_[static_cast<size_t>(si)])];
        for (const auto* list : {&openOrders_, &closeOrders_, &barEntries_})
            for (const auto& o : *list)
                if (o.entry && o.qty > 0) ++groupCount[groupOf(secs_[static_cast<size_t>(o.sec)])];
    }
    std::set<int> targets;
    // Exposure already held or ordered, for the limits (a rebalance sizes its whole target list).
    int64_t longNow = rebal ? 0 : longValue() + settledValue(1), shortNow = rebal ? 0 : -shortValue() - settledValue(-1);
    const auto limits = rs_.exposure.value_or(core::ExposureLimits{});
    auto limitOf = [&](const std::optional<core::Ppm>& l) -> int64_t {
        return l ? static_cast<int64_t>(static_cast<__int128>(eq) * l->value / kMicros) : std::numeric_limits<int64_t>::max();
    };
    const double eqUnits = static_cast<double>(eq) / 1e6;
    int64_t taken = 0;
    for (size_t ci = 0; ci < cands.size(); ++ci) {
        if (taken >= free) break;
        if (ci == wanted && !sortedAll) {
            std::sort(cands.begin() + static_cast<std::ptrdiff_t>(ci), cands.end(), better);
            sortedAll = true;
        }
        const Cand& c = cands[ci];
        const Sec& s = secs_[static_cast<size_t>(c.sec)];
        const size_t b = static_cast<size_t>(s.today);
        if (grouped && groupCount[groupOf(s)] >= *set_.maxPositionsPerGroup) continue;  // its group is full
        // The reference price: the close for market entries, the order's price for limit and stop.
        const std::string& entryKind = c.dir > 0 ? set_.entryLong : set_.entryShort;
        int64_t ref = s.raw.close[b];
        if (entryKind != "market") {
            const double lv = outputAt(c.dir > 0 ? set_.entryLongPrice : set_.entryShortPrice, s, 0);
            if (!simKnown(lv) || lv <= 0) {  // no limit or stop price
                mark(ci, core::ChoiceOutcome::noPrice);
                continue;
            }
            ref = std::llround(lv * 1e6);
        }
        if (ref <= 0) {
            mark(ci, core::ChoiceOutcome::untradable);
            continue;
        }
        if (!s.fx.known) {
            warn("NO_RATE", d, s.info->id.rawValue,
                 "the data has no rate from " + s.currency + " to " + runCurrency_ + " yet, so " + s.info->tickerAsOf(d) + " isn't bought");
            mark(ci, core::ChoiceOutcome::noRate);
            continue;
        }
        const double fxUnits = s.fx.asDouble();
        const double refUnits = static_cast<double>(ref) / 1e6 * (static_cast<double>(s.pointValue) / 1e6) * fxUnits;
        // Stop and target distances fixed at the signal close.
        double stopDist = kNaN, targetDist = kNaN;
        if (set_.stop.kind == K::Distance) {
            double v = outputAt(set_.stop.output, s, 0);
            if (simKnown(v)) stopDist = v * 1e6;
        }
        if (set_.target.kind == K::Distance) {
            double v = outputAt(set_.target.output, s, 0);
            if (simKnown(v)) targetDist = v * 1e6;
        }
        double units = 0;  // quantity in units (shares)
        switch (set_.size) {
        case Size::EqualWeight: units = eqUnits / static_cast<double>(std::max<int64_t>(1, maxPositions_)) / refUnits; break;
        case Size::Percent: units = eqUnits * set_.sizeAmount / refUnits; break;
        case Size::Money: units = set_.sizeAmount * opts_.sizeScale / refUnits; break;
        case Size::Shares: units = set_.sizeAmount * opts_.sizeScale; break;
        case Size::Risk:
        case Size::RiskPerStop: {
            double dist = kNaN;
            if (set_.size == Size::Risk) dist = outputAt(set_.riskDistance, s, 0);
            else if (set_.stop.kind == K::Percent) dist = static_cast<double>(ref) / 1e6 * set_.stop.pct;
            else if (set_.stop.kind == K::Distance) dist = stopDist / 1e6;
            else if (set_.stop.kind == K::At) {
                double lv = outputAt(set_.stop.output, s, 0);
                dist = simKnown(lv) ? std::abs(static_cast<double>(ref) / 1e6 - lv) : kNaN;
            }
            if (!simKnown(dist) || dist <= 0) {  // no distance to size by
                mark(ci, core::ChoiceOutcome::badATR);
                continue;
            }
            units = eqUnits * set_.sizeAmount / (dist * static_cast<double>(s.pointValue) / 1e6 * fxUnits);
            break;
        }
        }
        if (set_.maxPositionPct) units = std::min(units, eqUnits * *set_.maxPositionPct / refUnits);
        if (set_.maxPositionMoney) units = std::min(units, *set_.maxPositionMoney * opts_.sizeScale / refUnits);
        if (!(units > 0) || !std::isfinite(units)) {
            mark(ci, core::ChoiceOutcome::sizedZero);
            continue;
        }
        const int64_t unitSteps = c.dir < 0 ? pow10(s.decimals) : 1;
        int64_t qty = static_cast<int64_t>(std::floor(units * static_cast<double>(pow10(s.decimals)) + 1e-9));
        qty = qty / unitSteps * unitSteps;
        // The run's exposure limits.
        int64_t value = valueOf(s, qty, ref);
        int64_t room = std::numeric_limits<int64_t>::max();
        if (c.dir > 0) room = std::min(room, limitOf(limits.longLimit) - longNow);
        else room = std::min(room, limitOf(limits.shortLimit) - shortNow);
        room = std::min(room, limitOf(limits.gross) - longNow - shortNow);
        if (limits.net) room = std::min(room, c.dir > 0 ? limitOf(limits.net) - (longNow - shortNow) : limitOf(limits.net) + (longNow - shortNow));
        if (value > room) {
            const int64_t oneUnit = valueOf(s, unitSteps, ref);
            qty = room > 0 && oneUnit > 0 ? room / oneUnit * unitSteps : 0;
            value = valueOf(s, qty, ref);
        }
        if (qty <= 0) {  // sized to zero
            mark(ci, core::ChoiceOutcome::sizedZero);
            continue;
        }
        if (c.dir > 0) longNow += value;
        else shortNow += value;
        if (grouped) ++groupCount[groupOf(s)];
        if (rebal && pos_.count(c.sec)) {
            if (seeing) {
                const Resize r = resizeOf(pos_.at(c.sec).qty, qty, set_.rebalance->band);
                mark(ci, r == Resize::kept ? core::ChoiceOutcome::kept
                         : r == Resize::up ? core::ChoiceOutcome::toppedUp
                                           : core::ChoiceOutcome::reduced,
                     r == Resize::kept || last ? std::nullopt : std::optional<size_t>(out_.orders.size()));
            }
            if (!last || opts_.entriesAtLastClose) resizeHeld(pos_.at(c.sec), qty, k, d);
            targets.insert(c.sec);
            ++taken;
            continue;
        }
        if (last && !opts_.entriesAtLastClose) {  // a recorded last close: nothing is ordered after the run
            mark(ci, core::ChoiceOutcome::ordered);
            ++taken;
            continue;
        }
        Order o;
        o.sec = c.sec;
        o.dir = c.dir;
        o.entry = true;
        o.side = c.dir > 0 ? core::Side::buy : core::Side::short_;
        o.qty = qty;
        o.reason = core::FillReason::entrySignal;
        o.stopDist = stopDist;
        o.targetDist = targetDist;
        if (entryKind != "market") {
            o.kind = entryKind == "limit" ? core::OrderKind::limit : core::OrderKind::stop;
            o.level = ref;
            o.due = k + 1;
            o.row = addOrder(d, dayAt(k + 1), c.sec, o.side, o.kind, qty, o.reason, core::OrderStatus::pending,
                             o.kind == core::OrderKind::limit ? std::optional<int64_t>(ref) : std::nullopt,
                             o.kind == core::OrderKind::stop ? std::optional<int64_t>(ref) : std::nullopt);
            o.seq = out_.orders[o.row].seq;
            barEntries_.push_back(o);
            mark(ci, core::ChoiceOutcome::ordered, o.row);
            ++taken;
            continue;
        }
        queueMarketOrder(o, k, d);
        mark(ci, core::ChoiceOutcome::ordered, o.row);
        ++taken;
    }
    if (rebal && (!last || opts_.entriesAtLastClose)) sellOutsideTargets(targets, k, d);
    if (seeing) emitSeen(std::move(seenRanked), static_cast<int64_t>(cands.size()));
}

// The positions held at the end of day k, for the recorder.
void Simulator::seeHoldings(int k, DayNumber d) {
    HoldingsSeen h;
    h.dayIndex = k;
    h.day = d;
    for (const auto& [si, p] : pos_) {
        if (p.qty <= 0) continue;
        const Sec& s = secs_[static_cast<size_t>(si)];
        HeldSeen x;
        x.id = s.info->id;
        x.ticker = s.info->tickerAsOf(d);
        x.name = s.info->name;
        x.kind = s.info->kind;
        x.dir = p.dir;
        x.qty = p.qty;
        x.decimals = s.decimals;
        x.currency = s.currency;
        x.pointValue = s.pointValue;
        x.settled = s.settled;
        x.entry = out_.trades[p.trade].entry;
        x.trade = p.trade;
        const int32_t bar = s.today >= 0 ? s.today : s.lastBar;
        x.close = bar >= 0 ? s.raw.close[static_cast<size_t>(bar)] : p.settlePx;
        x.value = valueOf(s, p.qty, x.close);
        x.cost = p.cost;
        x.barsHeld = p.barsHeld;
        h.positions.push_back(std::move(x));
    }
    opts_.recorder->holdings(std::move(h));
}

// A held position resized at a rebalance: left alone within the band, else topped up (an add with
// reason REBALANCE) or sold down (TRIM), at the script's fill moment.
void Simulator::resizeHeld(Position& p, int64_t target, int k, DayNumber d) {
    const Resize r = resizeOf(p.qty, target, set_.rebalance->band);
    if (r == Resize::kept) return;
    Order o;
    o.sec = p.sec;
    o.dir = p.dir;
    if (r == Resize::up) {
        o.add = true;
        o.side = p.dir > 0 ? core::Side::buy : core::Side::short_;
        o.qty = target - p.qty;
        o.reason = core::FillReason::rebalance;
    } else {
        o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
        o.qty = p.qty - target;
        o.reason = core::FillReason::trim;
    }
    queueMarketOrder(o, k, d);
}

// A sleeve's trims: part of every long held, in proportion, sold at the next fill.
void Simulator::trimLongs(int k, DayNumber d) {
    for (const auto& t : opts_.trims) {
        if (t.day != d || t.ppm <= 0) continue;
        for (auto& [si, p] : pos_) {
            if (p.dir <= 0 || p.exiting || p.qty <= 0) continue;
            const int64_t q = std::min<int64_t>(p.qty, static_cast<int64_t>(static_cast<__int128>(p.qty) * t.ppm / kMicros));
            if (q <= 0) continue;
            Order o;
            o.sec = p.sec;
            o.dir = p.dir;
            o.side = core::Side::sell;
            o.qty = q;
            o.reason = core::FillReason::trim;
            if (q == p.qty) p.exiting = true;
            queueMarketOrder(o, k, d);
        }
    }
}

// Every holding a rebalance leaves out of its target list is sold.
void Simulator::sellOutsideTargets(const std::set<int>& targets, int k, DayNumber d) {
    for (auto& [si, p] : pos_)
        if (!p.exiting && !targets.count(si)) exitOrderFor(p, k, d, core::FillReason::rebalance);
}

double Simulator::optionDraw(DayNumber d, const Sec& s, int side) const {
    const auto mix = stats::splitmix64Mix;
    uint64_t h = mix(opts_.seed);
    h = mix(h ^ static_cast<uint64_t>(static_cast<int64_t>(d)));
    if (stepMinute_ >= 0) h = mix(h ^ static_cast<uint64_t>(stepMinute_));  // intraday: each bar draws anew
    h = mix(h ^ static_cast<uint64_t>(s.info->id.rawValue));
    h = mix(h ^ static_cast<uint64_t>(static_cast<int64_t>(side)));
    return static_cast<double>(h >> 11) * 0x1.0p-53;
}

// Delistings at the close of the delisting day: the last close, less the exchange group's haircut
// for a delisting for performance or no stated reason (everything under the stress setting).
void Simulator::corporateCloses(int k, DayNumber d) {
    (void)k;
    std::vector<int> gone;
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.delistDay || *s.delistDay > d) continue;
        const int64_t last = markOf(s);
        int64_t haircut = s.haircutApplies ? s.haircut : 0;
        if (s.haircutApplies && rs_.stressDelistings()) haircut = kMicros;
        const int64_t price = static_cast<int64_t>(static_cast<__int128>(last) * (kMicros - haircut) / kMicros);
        const int64_t q = p.qty;
        const size_t row = addOrder(d, d, si, p.dir > 0 ? core::Side::sell : core::Side::cover,
                                    core::OrderKind::marketClose, q, core::FillReason::delisting,
                                    core::OrderStatus::filled);
        if (haircut > 0) out_.trades[p.trade].flags.insert(core::TradeFlags::delistingHaircut());
        const int64_t value = valueOf(s, q, price);
        exitFill(p, q, q, out_.orders[row].seq, d, price, core::FillReason::delisting, false);
        addEvent(d, core::EventKind::delisting, si, p.dir * value, q);
        gone.push_back(si);
    }
    for (int si : gone) {
        pos_.erase(si);
        for (auto* list : {&openOrders_, &closeOrders_})
            for (auto& o : *list)
                if (o.sec == si && o.qty > 0) {
                    out_.orders[o.row].status = core::OrderStatus::cancelled;
                    o.qty = 0;
                }
    }
}

// The Reg T maintenance check at the close: below maintenance, positions are sold at the next
// open, the largest first, until what is left meets the requirement.
void Simulator::marginCheck(int k, DayNumber d) {
    if (!regT_ || pos_.empty()) return;
    const int64_t eq = equity();
    const int64_t req = maintenance();
    if (eq >= req) return;
    addEvent(d, core::EventKind::liquidation, -1, eq - req, std::nullopt);
    std::vector<std::pair<int64_t, int>> bySize;
    for (const auto& [si, p] : pos_)
        if (!p.exiting) bySize.push_back({valueOf(secs_[static_cast<size_t>(si)], p.qty, markOf(secs_[static_cast<size_t>(si)])), si});
    std::sort(bySize.begin(), bySize.end(), [](auto a, auto b) { return a.first != b.first ? a.first > b.first : a.second < b.second; });
    int64_t remaining = req;
    for (auto [v, si] : bySize) {
        if (eq >= remaining) break;
        Position& p = pos_.at(si);
        const int64_t before = maintenance();
        Order o;
        o.sec = si;
        o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
        o.qty = p.qty;
        o.reason = core::FillReason::liquidation;
        o.due = k + 1;
        const std::optional<DayNumber> due = dayAt(k + 1);
        o.row = addOrder(d, due, si, o.side, core::OrderKind::marketOpen, p.qty, o.reason, core::OrderStatus::pending);
        o.seq = out_.orders[o.row].seq;
        openOrders_.push_back(o);
        p.exiting = true;
        // What this position adds to the requirement.
        const int64_t save = p.qty;
        p.qty = 0;
        remaining -= before - maintenance();
        p.qty = save;
    }
}

void Simulator::record(DayNumber d, int64_t flow) {
    core::DailyRow r;
    r.day = data::dayOf(d);
    r.cash = Money{cash_};
    r.shortProceeds = Money{shortProceeds_};
    const int64_t lv = longValue(), sv = shortValue();
    r.longValue = Money{lv};
    r.shortValue = Money{sv};
    const int64_t eq = cash_ + shortProceeds_ + lv + sv;
    r.equity = Money{eq};
    const int64_t maint = maintenance();
    r.maintenance = Money{maint};
    int64_t bp;
    if (!regT_) bp = std::max<int64_t>(cash_ - settledValue(0), 0);
    else {
        const int64_t rate = margins_.initialLongInForce().value;
        bp = rate > 0 ? std::max<int64_t>(0, static_cast<int64_t>(static_cast<__int128>(eq - initialRequirement()) * kMicros / rate)) : 0;
    }
    r.buyingPower = Money{bp};
    for (const auto& [si, p] : pos_) (p.dir > 0 ? r.longs : r.shorts) += 1;
    if (anyFutures_) {
        r.futuresLong = Money{settledValue(1, 1)};
        r.futuresShort = Money{settledValue(-1, 1)};
    }
    if (anyForex_) {
        r.forexLong = Money{settledValue(1, 2)};
        r.forexShort = Money{settledValue(-1, 2)};
    }
    out_.daily.push_back(r);
    out_.flows.push_back(Money{flow});
}

bool Simulator::withCoins(std::vector<DayNumber>& days, std::optional<DayNumber>& firstCoin) const {
    const core::Markets m = an_.check.markets.value_or(core::Markets::exchange());
    if (!m.contains(core::Markets::crypto())) return false;
    std::set<DayNumber> coinDays;
    for (size_t i = 0; i < store_.size(); ++i) {
        if (store_.security(i).kind != data::SecurityKind::crypto) continue;
        const data::BarColumns b = open_.visibleBars(i);
        coinDays.insert(b.date.begin(), b.date.end());
    }
    if (coinDays.empty()) return true;
    firstCoin = *coinDays.begin();
    if (!m.contains(core::Markets::exchange()) && !m.contains(core::Markets::futures()) && !m.contains(core::Markets::forex()))
        days.clear();
    coinDays.insert(days.begin(), days.end());
    days.assign(coinDays.begin(), coinDays.end());
    return true;
}

bool Simulator::sessionClosed(const Sec& s, DayNumber d) const {
    if (s.coin) return false;
    return !exchangeTrades(store_, s.info->exchange, d);
}

int64_t Simulator::settledValue(int dir, int which) const {
    int64_t v = 0;
    for (const auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.settled || (dir != 0 && p.dir != dir)) continue;
        if ((which == 1 && s.pair) || (which == 2 && !s.pair)) continue;
        const int64_t value = valueOf(s, p.qty, markOf(s));
        v += dir < 0 ? -value : value;
    }
    return v;
}

void Simulator::settle(int k, DayNumber d) {
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.settled || s.today < 0 || p.qty <= 0) continue;
        int64_t amount = 0;
        const auto& actions = s.info->actions;
        auto it = std::lower_bound(actions.begin(), actions.end(), d,
                                   [](const data::Action& a, DayNumber day) { return a.date < day; });
        for (; it != actions.end() && it->date == d; ++it)
            // A position entered on the roll day already holds the new contract.
            if (it->kind == data::ActionKind::roll && it->price > 0 && it->from > 0 && p.settlePx > 0 &&
                data::dayNumber(out_.trades[p.trade].entry.day) < d) {
                // The old contract settles at its own close before it is sold.
                const int64_t toOld = p.dir * (valueOf(s, p.qty, it->from) - valueOf(s, p.qty, p.settlePx));
                amount += toOld;
                cash_ += toOld;
                acc_[p.trade].settledPnl += toOld;
                p.settlePx = it->from;
                roll(k, d, p, *it);
            }
        const int64_t close = s.raw.close[static_cast<size_t>(s.today)];
        const int64_t move = p.dir * (valueOf(s, p.qty, close) - valueOf(s, p.qty, p.settlePx));
        cash_ += move;
        amount += move;
        acc_[p.trade].settledPnl += move;
        p.settlePx = close;
        if (amount != 0) addEvent(d, core::EventKind::settlement, si, amount, p.qty);
    }
}

// A held chain rolls at the roll day's close: the old contract is sold at its close and the new
// one bought at its own, each with slippage and commission. The trade goes on, with the first
// contract's entry price; stops and targets move by the ratio of the two prices.
void Simulator::roll(int k, DayNumber d, Position& p, const data::Action& a) {
    (void)k;
    Sec& s = secs_[static_cast<size_t>(p.sec)];
    const int64_t q = p.qty;
    const bool longSide = p.dir > 0;
    const int64_t outPx = fillPrice(s, a.from, !longSide);
    const int64_t inPx = fillPrice(s, a.price, longSide);
    const int64_t outValue = valueOf(s, q, outPx), inValue = valueOf(s, q, inPx);
    const int64_t outComm = commissionOf(s, q, outValue), inComm = commissionOf(s, q, inValue);
    // Sold (or covered) at the fill price rather than the close it settled at.
    const int64_t slipped = p.dir * (outValue - valueOf(s, q, a.from));
    cash_ += slipped - outComm - inComm;
    auto fillRow = [&](core::Side side, int64_t price, int64_t comm) {
        const size_t row = addOrder(d, d, p.sec, side, core::OrderKind::marketClose, q, core::FillReason::roll, core::OrderStatus::filled);
        recordFill(d, s, out_.orders[row].seq, side, q, q, price, comm, core::FillReason::roll);
    };
    fillRow(longSide ? core::Side::sell : core::Side::cover, outPx, outComm);
    fillRow(longSide ? core::Side::buy : core::Side::short_, inPx, inComm);
    out_.tradedValue += static_cast<double>(outValue + inValue) / 1e6;
    TradeAcc& acc = acc_[p.trade];
    acc.rollPnl += p.dir * (outValue - inValue);
    acc.settledPnl += slipped;
    acc.commissions += outComm + inComm;
    out_.trades[p.trade].flags.insert(core::TradeFlags::rolled());
    // The open profit carries over: the cost moves with the contract.
    p.cost += inValue - outValue;
    p.settlePx = inPx;
    const double ratio = static_cast<double>(a.price) / static_cast<double>(a.from);
    for (double* lv : {&p.stop, &p.target, &p.trail, &p.extreme, &p.stopDist, &p.targetDist})
        if (simKnown(*lv)) *lv *= ratio;
}

void Simulator::carry(DayNumber d) {
    if (prevDay_ == INT32_MIN) return;
    const RateBook rates(store_.rates());
    const int64_t nights = d - prevDay_;
    for (auto& [si, p] : pos_) {
        Sec& s = secs_[static_cast<size_t>(si)];
        if (!s.pair || p.qty <= 0) continue;
        const auto base = rates.on(s.base, prevDay_), quote = rates.on(s.currency, prevDay_);
        if (!base || !quote) out_.trades[p.trade].flags.insert(core::TradeFlags::rateAssumed());
        const int64_t amount = carryOf(p.dir * valueOf(s, p.qty, markOf(s)), base.value_or(0), quote.value_or(0), nights);
        if (amount == 0) continue;
        cash_ += amount;
        acc_[p.trade].carry += amount;
        addEvent(d, core::EventKind::carry, si, amount, p.qty);
    }
}

// Each foreign security's rate into the run currency: the open's rate for the open and the day's
// bars, the close's for marks, fills at the close and sizing.
void Simulator::setRates(DayNumber d, bool atOpen) {
    for (auto& s : secs_)
        if (s.currency != runCurrency_) s.fx = fx_->rate(s.currency, runCurrency_, d, atOpen);
}

// The run currency must be one the data prices in or can convert to.
void Simulator::checkRunCurrency() const {
    if (runCurrency_ == "USD" || fx_->names(runCurrency_)) return;
    for (const auto& s : store_.securities())
        if (s.currency == runCurrency_) return;
    throw SimError("BAD_REQUEST", "The run currency " + runCurrency_ +
                                      " is not one the data offers: no security is priced in it and no forex pair names it.");
}

// At the end: open trades valued at the last marks, live levels and orders left pending.
void Simulator::finish(DayNumber lastDay) {
    if (!signalled_ && out_.trades.empty() && !opts_.givenFills && !opts_.randomEntries &&
        (!enterLong_.empty() || !enterShort_.empty()))
        warn("NO_SIGNALS", std::nullopt, std::nullopt, "the entry rules never held on a member: the run made no trades.");
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        core::TradeRow& t = out_.trades[p.trade];
        const TradeAcc& acc = acc_[p.trade];
        const int64_t mark = valueOf(s, p.qty, markOf(s));
        t.pnl = Money{s.settled ? acc.settledPnl + acc.carry - acc.commissions
                                : p.dir * (acc.exitValue + mark - acc.entryValue) + acc.rollPnl - acc.commissions - acc.borrow + acc.dividends};
        t.commissions = Money{acc.commissions};
        t.borrowFees = Money{acc.borrow};
        t.dividends = Money{acc.dividends};
        t.barsHeld = p.barsHeld;
        t.mae = Money{acc.mae};
        t.mfe = Money{acc.mfe};
        if (wiped_ || p.exiting) continue;
        // Live levels become the next session's orders.
        const core::Side side = p.dir > 0 ? core::Side::sell : core::Side::cover;
        double stopLv = kNaN;
        core::FillReason why = core::FillReason::stop;
        if (simKnown(p.stop)) stopLv = p.stop;
        if (simKnown(p.trail) && (!simKnown(stopLv) || (p.dir > 0 ? p.trail > stopLv : p.trail < stopLv))) {
            stopLv = p.trail;
            why = core::FillReason::trailingStop;
        }
        if (simKnown(stopLv))
            addOrder(lastDay, std::nullopt, si, side, core::OrderKind::stop, p.qty, why, core::OrderStatus::pending,
                     std::nullopt, std::llround(stopLv));
        if (simKnown(p.target))
            addOrder(lastDay, std::nullopt, si, side, core::OrderKind::limit, p.qty, core::FillReason::target,
                     core::OrderStatus::pending, std::llround(p.target), std::nullopt);
    }
}

// Evaluates the plan. Without cross-sections and position programs every security's columns
// depend on its own bars (and named tickers) only, so securities are evaluated a group at a time
// and only the outputs the day loop reads are kept; otherwise the whole evaluation is kept.
// The filters and entries of securities [from, to) at each of their bars, as the day loop reads
// them through outputAt: one byte per bar instead of a look at every output.
void Simulator::buildEntryBits(size_t from, size_t to) {
    auto flagsOf = [&](int o, size_t i) -> const std::vector<uint8_t>& { return flags_[static_cast<size_t>(o)][i]; };
    for (size_t i = from; i < to; ++i) {
        size_t len = 0;
        for (const auto* list : {&filters_, &enterLong_, &enterShort_})
            for (int o : *list) len = std::max(len, flagsOf(o, i).size());
        std::vector<uint8_t>& out = entryBits_[i];
        out.assign(len, 0);
        // A flag beyond an output's column is unknown (2), as outputAt reads it.
        auto at = [&](int o, size_t t) -> uint8_t {
            const auto& f = flagsOf(o, i);
            return t < f.size() ? f[t] : 2;
        };
        for (size_t t = 0; t < len; ++t) {
            bool pass = true, lng = false, sht = false, lngKnown = !enterLong_.empty(), shtKnown = !enterShort_.empty();
            for (int o : filters_) pass &= at(o, t) == 1;
            for (int o : enterLong_) {
                lng |= at(o, t) == 1;
                lngKnown &= at(o, t) != 2;
            }
            for (int o : enterShort_) {
                sht |= at(o, t) == 1;
                shtKnown &= at(o, t) != 2;
            }
            out[t] = static_cast<uint8_t>((pass ? kPassBit : 0) | (lng ? kLongBit : 0) | (sht ? kShortBit : 0) |
                                          (lngKnown ? kLongKnownBit : 0) | (shtKnown ? kShortKnownBit : 0));
        }
    }
}

uint8_t Simulator::entryBitsAt(const Sec& s) const {
    if (!entryBits_.empty() && s.slot >= 0 && static_cast<size_t>(s.slot) < entryBits_.size()) {
        // Filters and entries are all signals, read equally late.
        const int64_t t = s.today - lateBarsOf(lang::Role::EnterLong, opts_.signalDelay);
        const auto& col = entryBits_[static_cast<size_t>(s.slot)];
        if (s.today >= 0 && t >= 0 && static_cast<size_t>(t) < col.size()) return col[static_cast<size_t>(t)];
        return filters_.empty() ? kPassBit : 0;  // every output unknown
    }
    bool pass = true;
    for (int o : filters_) {
        if (!simTrue(outputAt(o, s, 0))) {
            pass = false;
            break;
        }
    }
    if (!pass) return 0;
    bool lng = false, sht = false;
    for (int o : enterLong_) lng |= simTrue(outputAt(o, s, 0));
    for (int o : enterShort_) sht |= simTrue(outputAt(o, s, 0));
    auto known = [&](const std::vector<int>& outs) {
        if (outs.empty()) return false;
        for (int o : outs)
            if (!simKnown(outputAt(o, s, 0))) return false;
        return true;
    };
    return static_cast<uint8_t>(kPassBit | (lng ? kLongBit : 0) | (sht ? kShortBit : 0) | (known(enterLong_) ? kLongKnownBit : 0) |
                                (known(enterShort_) ? kShortKnownBit : 0));
}

// The scan's entry bits of every close at once, on the run's threads: the security's entry bits
// at its bar (read as entryBitsAt reads them), 0 where the scan passes it over (not evaluated, read
// for a ticker only, not tradable, or not a member on that bar).
// Whether an entry rule holds on a member today, until one has: a run whose entry rules never
// hold warns that it made no trades for that reason.
void Simulator::noteSignals(int k) {
    if (signalled_) return;
    const auto& today = bucket(k);
    const uint8_t* todayBits = scanBits_.empty() ? nullptr : scanBits_.data() + buckets_->start[static_cast<size_t>(k)];
    for (size_t j = 0; j < today.size(); ++j) {
        const auto [si, bar] = today[j];
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (!todayBits) {
            if (s.slot < 0 || s.readOnly) continue;
            const auto& member = memberOf_[static_cast<size_t>(si)];
            if (!member.empty() && !member[static_cast<size_t>(bar)]) continue;
        }
        const uint8_t bits = todayBits ? todayBits[j] : entryBitsAt(s);
        if ((bits & kPassBit) && (bits & (kLongBit | kShortBit))) {
            signalled_ = true;
            return;
        }
    }
}

void Simulator::buildScanBits() {
    scanBits_.clear();
    rankCols_.clear();
    // On one thread the extra pass costs about what it saves the scan.
    if (intraday_ || entryBits_.empty() || ctl_.threads <= 1) return;
    std::vector<uint8_t> looked(secs_.size(), 0);
    for (size_t si = 0; si < secs_.size(); ++si) {
        const Sec& s = secs_[si];
        if (s.slot < 0 || s.readOnly) continue;
        if (static_cast<size_t>(s.slot) >= entryBits_.size()) return;  // its bits are read another way
        looked[si] = s.info->tradable ? 1 : 0;
    }
    const int64_t late = lateBarsOf(lang::Role::EnterLong, opts_.signalDelay);
    const uint8_t unknown = filters_.empty() ? kPassBit : 0;  // every output unknown
    scanBits_ = bytesByDay(*buckets_, static_cast<size_t>(std::max(1, ctl_.threads)), [&](int si, int32_t bar) -> uint8_t {
        const size_t i = static_cast<size_t>(si);
        if (!looked[i]) return 0;
        const auto& member = memberOf_[i];
        if (!member.empty() && !member[static_cast<size_t>(bar)]) return 0;
        const auto& col = entryBits_[static_cast<size_t>(secs_[i].slot)];
        const int64_t t = bar - late;
        return t >= 0 && static_cast<size_t>(t) < col.size() ? col[static_cast<size_t>(t)] : unknown;
    });
    if (rank_ >= 0 && !ev_ && flags_[static_cast<size_t>(rank_)].empty() && !numbers_[static_cast<size_t>(rank_)].empty()) {
        const auto& cols = numbers_[static_cast<size_t>(rank_)];
        rankCols_.assign(secs_.size(), nullptr);
        for (size_t si = 0; si < secs_.size(); ++si)
            if (looked[si] && static_cast<size_t>(secs_[si].slot) < cols.size() && !cols[static_cast<size_t>(secs_[si].slot)].empty())
                rankCols_[si] = cols[static_cast<size_t>(secs_[si].slot)].data();
        rankLate_ = lateOf_[static_cast<size_t>(rank_)];
    }
}

void Simulator::evaluate(lang::PlanInputs& in, const lang::Plan& plan) {
    if (opts_.signals) return signalledColumns();
    bool whole = false;
    for (const auto& info : an_.info) whole |= info.cross;
    for (const auto& o : plan.outputs()) whole |= o.program >= 0;
    const size_t n = in.securities.size();
    if (whole) {
        for (size_t i = 0; i < n; ++i) {
            buildAdjusted(secs_[i]);
            in.securities[i].member = memberOf_[i];
        }
        ev_ = plan.evaluate(in);
        return;
    }
    const auto& outs = plan.outputs();
    flags_.assign(outs.size(), {});
    numbers_.assign(outs.size(), {});
    auto isCondition = [](lang::Role r) {
        switch (r) {
        case lang::Role::Filter: case lang::Role::EnterLong: case lang::Role::EnterShort: case lang::Role::Exit:
        case lang::Role::ExitLong: case lang::Role::ExitShort: case lang::Role::AddCondition:
        case lang::Role::ScaleOutCondition: return true;
        default: return false;
        }
    };
    for (size_t o = 0; o < outs.size(); ++o) {
        if ((outs[o].role == lang::Role::Binding && !ctl_.lineStats) || outs[o].node < 0) continue;
        if (isCondition(outs[o].role)) flags_[o].resize(n);
        else numbers_[o].resize(n);
    }
    // The run's own rules, read every day by every security, also get their entry bits.
    bool bits = &plan == &plan_ && opts_.plansFrom.empty();
    for (const auto* list : {&filters_, &enterLong_, &enterShort_})
        for (int o : *list) bits &= !flags_[static_cast<size_t>(o)].empty();
    entryBits_.clear();
    if (bits) entryBits_.resize(n);
    // Only the bar columns the run's plans read are made for the evaluated securities.
    std::vector<const lang::Plan*> plans{&plan_};
    for (const PlanFrom& pf : opts_.plansFrom)
        if (pf.plan) plans.push_back(pf.plan);
    const int parts = intraday_ ? kAllBars : barsRead(plans);  // intraday runs read every bar's instant
    // Groups are evaluated on up to `threads` threads; each writes only its own securities' slots,
    // so the outcome doesn't depend on how the groups are shared out.
    constexpr size_t kGroup = 32;
    const size_t groups = (n + kGroup - 1) / kGroup;
    std::atomic<size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto work = [&](bool reporter) {
        while (!stop.load()) {
            const size_t g = next.fetch_add(1);
            if (g >= groups) break;
            try {
                if (ctl_.isCancelled()) throw SimCancelled();
                const size_t from = g * kGroup, to = std::min(n, from + kGroup);
                lang::PlanInputs part;
                part.ticker = in.ticker;
                part.holders = in.holders;
                part.shared = in.shared;
                // Adjusted bars shared with other runs, held until the group's columns are read.
                std::vector<std::shared_ptr<const lang::BarColumns>> sharedBars;
                for (size_t i = from; i < to; ++i) {
                    Sec& sec = secs_[i];
                    part.securities.push_back(in.securities[i]);
                    if (opts_.sharedBars && sec.adj.close.size() != sec.raw.size()) {
                        sharedBars.push_back(opts_.sharedBars->adjusted(sec.store, parts, [&] {
                            lang::BarColumns b;
                            buildAdjustedInto(sec, b, parts);
                            return b;
                        }));
                        part.securities.back().bars = sharedBars.back().get();
                        continue;
                    }
                    if (sec.adj.close.size() != sec.raw.size()) buildAdjustedInto(sec, sec.adj, parts);
                }
                lang::Evaluation ev = plan.evaluate(part);
                for (size_t o = 0; o < outs.size(); ++o) {
                    const bool cond = !flags_[o].empty();
                    if (!cond && numbers_[o].empty()) continue;
                    for (size_t i = from; i < to; ++i) {
                        const auto& col = ev.column(static_cast<int>(o), i - from);
                        if (cond) {
                            auto& f = flags_[o][i];
                            f.resize(col.size());
                            for (size_t t = 0; t < col.size(); ++t) f[t] = std::isnan(col[t]) ? 2 : (col[t] != 0 ? 1 : 0);
                        } else {
                            numbers_[o][i] = col;
                        }
                    }
                }
                if (bits) buildEntryBits(from, to);
                for (size_t i = from; i < to; ++i)
                    if (!secs_[i].keepAdj) secs_[i].adj = lang::BarColumns{};
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure) failure = std::current_exception();
                stop = true;
            }
            const size_t finished = done.fetch_add(1) + 1;
            if (reporter) ctl_.report(core::RunPhase::evaluate, static_cast<int64_t>(finished), static_cast<int64_t>(groups));
        }
    };
    const size_t threads = std::min<size_t>(std::max(1, ctl_.threads), groups);
    std::vector<std::thread> pool;
    for (size_t t = 1; t < threads; ++t) pool.emplace_back(work, false);
    work(true);
    for (auto& t : pool) t.join();
    if (failure) std::rethrow_exception(failure);
}

// Evaluates every later plan over the same inputs, keeping the run's own columns in place.
void Simulator::prepareLaterRules(lang::PlanInputs& in) {
    if (opts_.plansFrom.empty()) return;
    if (auto why = plansByDayProblem(plan_, opts_.plansFrom)) throw SimError("BAD_REQUEST", "The run can't change its rules: " + *why + ".");
    std::optional<lang::Evaluation> ev = std::move(ev_);
    auto flags = std::move(flags_);
    auto numbers = std::move(numbers_);
    for (const PlanFrom& pf : opts_.plansFrom) {
        ctl_.check();
        ev_.reset();
        evaluate(in, *pf.plan);
        later_.push_back({data::dayNumber(pf.from), pf.plan, std::move(ev_), std::move(flags_), std::move(numbers_)});
    }
    ev_ = std::move(ev);
    flags_ = std::move(flags);
    numbers_ = std::move(numbers);
}

// From run day k on, the next later plan's rules. Held positions stay; their stop and target
// levels follow the new settings (a `stop at` or `target at` level is worked out again at the
// close, as every day).
void Simulator::switchRules(int k) {
    LaterRules& r = later_[nextRules_++];
    rules_ = r.plan->settings();
    ev_ = std::move(r.ev);
    flags_ = std::move(r.flags);
    numbers_ = std::move(r.numbers);
    for (auto* list : {&filters_, &enterLong_, &enterShort_, &exitAny_, &exitLong_, &exitShort_}) list->clear();
    rank_ = -1;
    maxPositions_ = -1;
    collectOutputs();
    rebalanceDay_.clear();
    using K = lang::StrategySettings::Level::Kind;
    for (auto& [si, p] : pos_) {
        if (p.qty <= 0) continue;
        if (set_.stop.kind != K::At) p.stop = kNaN;
        if (set_.target.kind != K::At) p.target = kNaN;
        if (set_.trail.kind == K::None) p.trail = kNaN;
        setLevels(p, k);
    }
}

// ---------------------------------------------------------------------------------------------
// Intraday bars

// The run's days become the bar moments of its securities: `days_` holds each step's day and the
// buckets each step's bars.
void Simulator::useBarSteps() {
    std::vector<std::pair<size_t, size_t>> spans(secs_.size());  // bars inside the run's period
    for (size_t si = 0; si < secs_.size(); ++si) {
        const auto& dates = secs_[si].raw.date;
        auto first = std::lower_bound(dates.begin(), dates.end(), days_.front());
        auto last = std::upper_bound(first, dates.end(), days_.back());
        spans[si] = {static_cast<size_t>(first - dates.begin()), static_cast<size_t>(last - dates.begin())};
    }
    std::vector<data::BarColumns> bars;
    bars.reserve(secs_.size());
    for (const Sec& s : secs_) bars.push_back(s.raw);
    steps_ = barSteps(days_, bars, spans);
    sessionDays_ = days_;
    days_ = steps_.day;
    replaceBuckets(std::move(steps_.start), std::move(steps_.items));
    sessionStart_.assign(sessionDays_.size() + 1, steps_.size());
    for (size_t j = steps_.size(); j-- > 0;)
        if (steps_.first[j])
            sessionStart_[static_cast<size_t>(std::lower_bound(sessionDays_.begin(), sessionDays_.end(), steps_.day[j]) -
                                              sessionDays_.begin())] = j;
}

// Run day k on intraday bars: each of its bars in time order, each from the open to the script
// at its close. The first bar opens the day (transfers, interest, dividends and splits); the last
// closes it (settlements, delistings, the margin check and the daily row). False once the run
// stops there (wiped out).
bool Simulator::sessionBars(int k) {
    const size_t from = sessionStart_[static_cast<size_t>(k)], to = sessionStart_[static_cast<size_t>(k) + 1];
    for (size_t j = from; j < to; ++j) {
        const int step = static_cast<int>(j);
        const DayNumber d = dayBegin(step);
        stepMinute_ = steps_.minute[j];
        dayOpen(step, d);
        dayToClose(step, d);
        dayAtClose(step, d);
        if (!lastStep(step)) {
            for (auto [si, bar] : bucket(step)) secs_[static_cast<size_t>(si)].today = -1;
            continue;
        }
        marginCheck(step, d);
        record(d, dayFlow_);
        dayClosed(step, d);
        return !dayWiped(d);
    }
    return true;
}

// Whether the bar starting at `minute` is the last of a regular session of the security's
// exchange, when the data gives that exchange's hours.
bool Simulator::sessionEndsWith(const Sec& s, int minute) const {
    for (const auto& h : store_.sessions())
        if (data::upperAscii(h.exchange) == data::upperAscii(s.info->exchange)) return minute + store_.barMinutes() >= h.close;
    return false;
}

// `flat at close` on intraday bars: at its session's last bar (the last bar of the exchange's
// hours, or the day's last step) a position exits at that bar's close, with costs, or at its next
// bar's open when its security has no bar then. Whether a security has a later bar is never read.
void Simulator::flatAtSessionClose(int k, DayNumber d) {
    for (auto& [si, p] : pos_) {
        if (p.exiting) continue;
        const Sec& s = secs_[static_cast<size_t>(si)];
        const bool ends = lastStep(k) || (stepMinute_ >= 0 && sessionEndsWith(s, stepMinute_));
        if (ends) exitAtSessionClose(k, d, si, p);
    }
}

// After the last step: the run's days again, with each security's last bar of a day as its bar
// of that day, and the per-step tallies of the line statistics gathered per day (signals summed,
// a crowded step making a crowded day).
void Simulator::stepsToDays() {
    const size_t nDays = sessionDays_.size();
    std::vector<size_t> dayOf(days_.size());
    for (size_t k = 0; k < days_.size(); ++k)
        dayOf[k] = static_cast<size_t>(std::lower_bound(sessionDays_.begin(), sessionDays_.end(), days_[k]) - sessionDays_.begin());
    std::vector<uint32_t> start(nDays + 1, 0);
    std::vector<std::pair<int, int32_t>> items;
    std::map<int, int32_t> ofDay;
    for (size_t k = 0; k < days_.size(); ++k) {
        for (auto [si, bar] : bucket(static_cast<int>(k))) ofDay[si] = bar;
        if (k + 1 < days_.size() && dayOf[k + 1] == dayOf[k]) continue;
        for (auto [si, bar] : ofDay) items.push_back({si, bar});
        ofDay.clear();
        start[dayOf[k] + 1] = static_cast<uint32_t>(items.size());
    }
    for (size_t k = 1; k <= nDays; ++k) start[k] = std::max(start[k], start[k - 1]);
    auto perDay = [&](const std::vector<int64_t>& steps, bool any) {
        std::vector<int64_t> v(nDays, 0);
        for (size_t k = 0; k < steps.size() && k < dayOf.size(); ++k)
            v[dayOf[k]] = any ? std::max(v[dayOf[k]], steps[k]) : v[dayOf[k]] + steps[k];
        return v;
    };
    if (!crowded_.empty()) crowded_ = perDay(crowded_, true);
    for (auto& [o, v] : signalsOf_) v = perDay(v, false);
    replaceBuckets(std::move(start), std::move(items));
    days_ = sessionDays_;
    stepMinute_ = -1;
}

SimResult Simulator::run() {
    setUp();
    const int total = static_cast<int>(runDays().size());
    for (int k = 0; k < total; ++k)
        if (!day(k)) break;
    return end();
}

// Everything before the first run day: the rules, the days, the account, the universe and its
// evaluation, and which securities trade on each day.
void Simulator::setUp() {
    keepFreedMemory();
    checkSupported();
    collectOutputs();
    chooseDays();
    const core::Account account = rs_.accountInForce();
    regT_ = account.isRegT();
    if (regT_) margins_ = *account.margins();
    runCurrency_ = rs_.accountCurrency().rawValue();
    fx_.emplace(open_);
    checkRunCurrency();
    cash_ = rs_.initialCashInForce().micros;
    if (rs_.transfers) {
        transfers_ = *rs_.transfers;
        std::stable_sort(transfers_.begin(), transfers_.end(),
                         [](const core::Transfer& a, const core::Transfer& b) { return a.date < b.date; });
    }
    const bool canShort = set_.shortSide || !enterShort_.empty() || (opts_.givenFills && regT_ && opts_.givenFills->opensShorts());
    if (canShort && regT_) {
        if (rs_.borrow && rs_.borrow->isSeries()) {
            const auto& names = store_.seriesNames();
            borrowSeries_ = std::find(names.begin(), names.end(), rs_.borrow->rateSeries()) != names.end();
            if (!borrowSeries_) {
                borrowAssumed_ = true;
                warn("BORROW_FREE", std::nullopt, std::nullopt,
                     "the data has no " + rs_.borrow->rateSeries() + " series, so every short borrows for free");
            }
        } else {
            borrowAssumed_ = true;
        }
    }
    if (canShort && !regT_)
        warn("SHORTS_NEED_MARGIN", std::nullopt, std::nullopt,
             "the script sells short, which a cash account can't: its short entries are left out");

    ctl_.report(core::RunPhase::evaluate, 0, 1);
    selectUniverse();
    lang::PlanInputs in;
    if (intraday_) {
        // Bars of a full session, for the indicators that scale by it.
        const int minutes = store_.sessions().empty() ? 390 : std::max(1, store_.sessions().front().close - store_.sessions().front().open);
        in.intraday = true;
        in.barsPerSession = std::max(1, minutes / store_.barMinutes());
    }
    for (size_t i = 0; i < secs_.size(); ++i) {
        secs_[i].slot = static_cast<int>(i);
        lang::SecurityInput si;
        si.id = secs_[i].info->id.rawValue;
        si.bars = &secs_[i].adj;
        in.securities.push_back(std::move(si));
    }
    resolveTickers(in);
    in.shared = opts_.sharedColumns;
    // Securities read only for their tickers are not evaluated.
    for (size_t i = in.securities.size(); i < secs_.size(); ++i) secs_[i].slot = -1;
    if (opts_.givenFills) addGivenSecurities();
    ctl_.check();
    // Which securities have a bar on each run day (the same in every trial of a study). They depend
    // only on the bars' days, and are found on the run's threads before the columns are evaluated.
    {
        std::vector<size_t> stores(secs_.size());
        for (size_t si = 0; si < secs_.size(); ++si) stores[si] = secs_[si].store;
        std::vector<std::span<const DayNumber>> barDays(secs_.size());
        for (size_t si = 0; si < secs_.size(); ++si) barDays[si] = secs_[si].raw.date;
        auto make = [&] { return makeDayBuckets(days_, barDays, static_cast<size_t>(std::max(1, ctl_.threads))); };
        buckets_ = opts_.sharedBars ? opts_.sharedBars->buckets(days_, stores, make) : std::make_shared<const DayBuckets>(make());
    }
    ctl_.check();
    try {
        evaluate(in, plan_);
        prepareLaterRules(in);
    } catch (const lang::PlanError& e) {
        throw SimError("SCRIPT_ERROR", e.what());
    }
    ctl_.check();
    ctl_.report(core::RunPhase::evaluate, 1, 1);
    // The last bar before the run, for marks.
    for (size_t si = 0; si < secs_.size(); ++si)
        if (buckets_->lastBefore[si] >= 0) secs_[si].lastBar = buckets_->lastBefore[si];
    buildScanBits();
    if (intraday_) useBarSteps();

    out_.status.type = core::RunStatus::Kind::completed;
}

// Run day k; false once the run stops there (wiped out).
bool Simulator::day(int k) {
    if (intraday_) return sessionBars(k);
    const DayNumber d = dayBegin(k);
    if (opts_.givenFills) {
        if (!givenDay(k, d)) return false;
        return true;
    }
    dayOpen(k, d);
    dayToClose(k, d);
    dayAtClose(k, d);
    marginCheck(k, d);
    record(d, dayFlow_);
    dayClosed(k, d);
    return !dayWiped(d);
}

// The day's start: progress and the cancel flag, and the rules in force from it.
DayNumber Simulator::dayBegin(int k) {
    const int total = static_cast<int>(days_.size());
    if ((k & 15) == 0) {
        ctl_.check();
        ctl_.report(core::RunPhase::simulate, k, total);
    }
    const DayNumber d = days_[static_cast<size_t>(k)];
    while (nextRules_ < later_.size() && later_[nextRules_].from <= d) switchRules(k);
    return d;
}

// The open: the start of the day's account and the fills at the open.
void Simulator::dayOpen(int k, DayNumber d) {
    // Until the close, marks stay at each security's previous close.
    for (auto [si, bar] : bucket(k)) secs_[static_cast<size_t>(si)].today = bar;
    const bool opens = firstStep(k);  // always on daily bars
    if (opens) dayFlow_ = 0;
    if (foreign_ && opens) setRates(d, true);
    if (anyForex_ && opens) carry(d);
    if (opens) startOfDay(k, d);
    fillMarketOrders(k, d, false);
}

// From the open to the close's marks: the fills inside the bars and those at the close.
void Simulator::dayToClose(int k, DayNumber d) {
    const bool closes = lastStep(k);  // always on daily bars
    workBars(k, d);
    workEntries(k, d);
    if (foreign_ && closes) setRates(d, false);
    if (set_.flatAtClose) intraday_ ? flatAtSessionClose(k, d) : flatAtClose(k, d);
    fillMarketOrders(k, d, true);
    for (auto [si, bar] : bucket(k)) secs_[static_cast<size_t>(si)].lastBar = bar;
    marks(k, d);
}

// The close: the script, trims, fills at the same close, settlements and corporate closes.
void Simulator::dayAtClose(int k, DayNumber d) {
    script(k, d);
    if (!opts_.trims.empty() && lastStep(k)) trimLongs(k, d);
    if (fill_ == core::FillTiming::sameCloseApprox) fillMarketOrders(k, d, true);
    if (!lastStep(k)) return;  // intraday: the rest happens at the session's last bar
    if (anyFutures_ || anyForex_) settle(k, d);
    corporateCloses(k, d);
}

// After the day's row: the holdings a recorder asks for, and the day left behind.
void Simulator::dayClosed(int k, DayNumber d) {
    if (opts_.recorder && opts_.recorder->wantsHoldings(k, d)) seeHoldings(k, d);
    prevDay_ = d;
    for (auto [si, bar] : bucket(k)) secs_[static_cast<size_t>(si)].today = -1;
}

// Whether the day's row leaves the account wiped out, which ends the run.
bool Simulator::dayWiped(DayNumber d) {
    if (out_.daily.back().equity.micros <= 0) {
        wiped_ = true;
        out_.status.type = core::RunStatus::Kind::wipedOut;
        out_.status.date = data::dayOf(d);
        return true;
    }
    return false;
}

// After the last run day stepped: pending orders, the benchmark, the assumptions and the
// strategy's description.
SimResult Simulator::end() {
    const int total = static_cast<int>(days_.size());
    ctl_.report(core::RunPhase::simulate, total, total);
    if (intraday_) stepsToDays();
    if (ctl_.lineStats) collectLines();
    const DayNumber lastDay = data::dayNumber(out_.daily.back().day);
    finish(lastDay);
    // Orders still waiting stay pending.
    for (auto* list : {&openOrders_, &closeOrders_, &barEntries_})
        for (auto& o : *list)
            if (o.qty > 0) out_.orders[o.row].status = core::OrderStatus::pending;

    // The benchmark, dividends reinvested, from its first bar in the run.
    if (rs_.benchmark) {
        auto idx = store_.indexOf(*rs_.benchmark);
        if (!idx) {
            warn("BENCHMARK_UNAVAILABLE", days_.front(), rs_.benchmark->rawValue,
                 "the benchmark " + std::to_string(rs_.benchmark->rawValue) + " is not in the data");
        } else {
            const auto& info = store_.security(*idx);
            data::BarColumns bars = open_.visibleBars(*idx);
            std::vector<core::EquityPoint> points;
            double units = 0;
            int64_t prevClose = 0;
            size_t t = static_cast<size_t>(std::lower_bound(bars.date.begin(), bars.date.end(), days_.front()) - bars.date.begin());
            size_t ai = 0;
            const double cash0 = static_cast<double>(rs_.initialCashInForce().micros);
            // A benchmark priced in another currency is valued at each day's close rate.
            const BenchmarkFx benchFx(*fx_, info.currency.empty() ? "USD" : info.currency, runCurrency_);
            bool rateMissing = false;  // a bar came before any rate
            for (DayNumber d : std::span(days_).subspan(0, out_.daily.size())) {
                bool bar = t < bars.size() && bars.date[t] == d;
                if (!bar) {
                    const double v = benchFx.value(units * static_cast<double>(prevClose), d);
                    if (units > 0 && std::isfinite(v)) points.push_back({data::dayOf(d), Money{std::llround(v)}});
                    continue;
                }
                const int64_t close = bars.close[t];
                const double start = benchFx.value(static_cast<double>(close), d);
                rateMissing |= units == 0 && close > 0 && !std::isfinite(start);
                if (units == 0 && close > 0 && std::isfinite(start)) {
                    units = cash0 / start;
                    if (d > days_.front())
                        warn("BENCHMARK_UNAVAILABLE", d, info.id.rawValue,
                             "the benchmark " + info.tickerAsOf(d) + " has no " + (rateMissing ? "rate into " + runCurrency_ : "data") +
                                 " before " + data::dayOf(d).iso());
                } else if (units > 0) {
                    while (ai < info.actions.size() && info.actions[ai].date < d) ++ai;
                    for (size_t j = ai; j < info.actions.size() && info.actions[j].date == d; ++j) {
                        const auto& a = info.actions[j];
                        if (a.kind == data::ActionKind::split && a.num > 0 && a.den > 0)
                            units *= static_cast<double>(a.num) / static_cast<double>(a.den);
                        else if (a.kind == data::ActionKind::dividend && prevClose > 0 && close > 0)
                            units += units * static_cast<double>(a.amount) / static_cast<double>(close);
                    }
                }
                prevClose = close;
                ++t;
                const double v = benchFx.value(units * static_cast<double>(close), d);
                if (units > 0 && std::isfinite(v)) points.push_back({data::dayOf(d), Money{std::llround(v)}});
            }
            if (points.empty())
                warn("BENCHMARK_UNAVAILABLE", days_.back(), info.id.rawValue,
                     "the benchmark " + info.tickerAsOf(days_.back()) + " has no data in the run's period");
            out_.benchmark = std::move(points);
            benchmarkStore_ = *idx;
        }
    }

    if (!later_.empty()) rules_ = plan_.settings();  // the run is described by its first rules
    // The assumptions.
    out_.assumptions.fill = fill_;
    out_.assumptions.sameBar = set_.sameBar == "target_first" ? core::SameBar::targetFirst : core::SameBar::stopFirst;
    core::DelistingPolicy dp = rs_.delisting.value_or(core::DelistingPolicy{});
    dp.nyseAmex = dp.nyseAmex.value_or(core::DelistingPolicy::defaultNyseAmex);
    dp.nasdaq = dp.nasdaq.value_or(core::DelistingPolicy::defaultNasdaq);
    dp.other = dp.other.value_or(core::DelistingPolicy::defaultOther);
    dp.stressTotalLoss = rs_.stressDelistings();
    out_.assumptions.delisting = dp;
    out_.assumptions.volumeCap = rs_.volumeCap;
    out_.assumptions.borrowAssumed = borrowAssumed_;
    if (rs_.transfers && !rs_.transfers->empty())
        out_.assumptions.notes.push_back("Drawdowns are measured on returns that leave out deposits and withdrawals.");
    describe();
    return std::move(out_);
}

// "lines.json": per statement, what it did on the covered days (the daily rows).
void Simulator::collectLines() {
    using K = LineTally::Kind;
    using S = core::LineResults::Statement;
    const size_t covered = out_.daily.size();
    const std::span<const DayNumber> days(days_.data(), covered);
    const auto& outs = plan_.outputs();
    // An output's value for a security at one of its bars (position programs have none here).
    auto valueAt = [&](int out, const Sec& s, int32_t bar) -> double {
        if (s.slot < 0 || bar < 0) return kNaN;
        const size_t slot = static_cast<size_t>(s.slot), b = static_cast<size_t>(bar);
        if (!ev_) {
            const auto& f = flags_[static_cast<size_t>(out)];
            if (!f.empty()) return b < f[slot].size() && f[slot][b] != 2 ? static_cast<double>(f[slot][b]) : kNaN;
            const auto& n = numbers_[static_cast<size_t>(out)];
            return !n.empty() && b < n[slot].size() ? n[slot][b] : kNaN;
        }
        if (outs[static_cast<size_t>(out)].program >= 0) return kNaN;
        const auto& col = ev_->column(out, slot);
        return b < col.size() ? col[b] : kNaN;
    };
    std::vector<LineTally> tallies;
    std::vector<int> outOf;  // per tally: the output it reads, or -1
    for (size_t i = 0; i < an_.script.stmts.size(); ++i) {
        const lang::Stmt& st = an_.script.stmts[i];
        auto kind = core::enumFromText<S>(lang::statementKindName(st.kind));
        if (!kind) continue;
        LineTally t;
        t.statement = *kind;
        t.line = st.line;
        t.lastLine = st.lastLine;
        int out = -1;
        for (size_t o = 0; o < outs.size(); ++o)
            if (outs[o].stmt == static_cast<int>(i) && outs[o].role != lang::Role::Rank) {
                const auto r = outs[o].role;
                if (r == lang::Role::Filter || r == lang::Role::Binding || r == lang::Role::EnterLong ||
                    r == lang::Role::EnterShort || r == lang::Role::AddCondition) {
                    out = static_cast<int>(o);
                    break;
                }
            }
        switch (*kind) {
        case S::universe: t.kind = K::universe; break;
        case S::filter: t.kind = out >= 0 ? K::share : K::plain; break;
        case S::binding:
            if (out >= 0) {
                t.kind = outs[static_cast<size_t>(out)].unit == lang::Unit::Bool ? K::share : K::values;
                t.name = outs[static_cast<size_t>(out)].name;
            }
            break;
        case S::enterLong: case S::enterShort: case S::add: t.kind = out >= 0 ? K::signals : K::plain; break;
        case S::rank: t.kind = K::crowded; break;
        case S::size: case S::maxPositions: t.kind = K::positions; break;
        case S::fill: t.kind = K::gap; break;
        default: break;
        }
        t.size(covered);
        tallies.push_back(std::move(t));
        outOf.push_back(out);
    }
    // Members, filters and bindings over every member day.
    std::vector<uint8_t> seen(secs_.size(), 0);
    for (size_t k = 0; k < covered; ++k) {
        for (auto [si, bar] : bucket(static_cast<int>(k))) {
            const Sec& s = secs_[static_cast<size_t>(si)];
            if (s.slot < 0 || readOnly_.count(si)) continue;
            const auto& member = memberOf_[static_cast<size_t>(si)];
            if (!member.empty() && !member[static_cast<size_t>(bar)]) continue;
            seen[static_cast<size_t>(si)] = 1;
            for (size_t ti = 0; ti < tallies.size(); ++ti) {
                LineTally& t = tallies[ti];
                if (t.kind == K::universe) {
                    ++t.perDay[k];
                } else if (t.kind == K::share) {
                    ++t.base[k];
                    if (simTrue(valueAt(outOf[ti], s, bar))) ++t.perDay[k];
                } else if (t.kind == K::values) {
                    const double v = valueAt(outOf[ti], s, bar);
                    if (simKnown(v) && std::isfinite(v)) t.samples[k].push_back(v);
                }
            }
        }
    }
    int64_t distinct = 0;
    for (uint8_t x : seen) distinct += x;
    // Entry fills against the close of the day their order was made.
    std::map<int64_t, int> secOfId;
    for (size_t i = 0; i < secs_.size(); ++i) secOfId[secs_[i].info->id.rawValue] = static_cast<int>(i);
    std::vector<std::vector<double>> gaps(covered);
    for (const auto& f : out_.fills) {
        if (f.reason != core::FillReason::entrySignal || f.orderSeq < 1) continue;
        const auto& order = out_.orders[static_cast<size_t>(f.orderSeq - 1)];
        const Sec& s = secs_[static_cast<size_t>(secOfId.at(f.security.rawValue))];
        const DayNumber signalDay = data::dayNumber(order.createdAt.day);
        auto it = std::lower_bound(s.raw.date.begin(), s.raw.date.end(), signalDay);
        if (it == s.raw.date.end() || *it != signalDay) continue;
        size_t signalBar = static_cast<size_t>(it - s.raw.date.begin());
        if (order.createdAt.minute && !s.raw.minute.empty()) {
            // On intraday bars, the bar the order was made at.
            while (signalBar < s.raw.size() && s.raw.date[signalBar] == signalDay && s.raw.minute[signalBar] != *order.createdAt.minute)
                ++signalBar;
            if (signalBar >= s.raw.size() || s.raw.date[signalBar] != signalDay) continue;
        }
        const int64_t close = s.raw.close[signalBar];
        if (close <= 0) continue;
        const DayNumber fillDay = data::dayNumber(f.moment.day);
        const size_t k = static_cast<size_t>(std::lower_bound(days.begin(), days.end(), fillDay) - days.begin());
        if (k >= covered) continue;
        gaps[k].push_back(static_cast<double>(f.price.micros - close) / static_cast<double>(close));
    }
    for (size_t ti = 0; ti < tallies.size(); ++ti) {
        LineTally& t = tallies[ti];
        switch (t.kind) {
        case K::universe: t.securities = distinct; break;
        case K::signals:
            if (auto it = signalsOf_.find(outOf[ti]); it != signalsOf_.end())
                for (size_t k = 0; k < covered; ++k) t.perDay[k] = it->second[k];
            break;
        case K::crowded:
            for (size_t k = 0; k < covered && k < crowded_.size(); ++k) t.perDay[k] = crowded_[k];
            break;
        case K::positions:
            for (size_t k = 0; k < covered; ++k) t.perDay[k] = out_.daily[k].longs + out_.daily[k].shorts;
            break;
        case K::gap: t.samples = gaps; break;
        default: break;
        }
    }
    out_.lines = buildLineResults(days, tallies);
}

// "symbols.json" and the strategy description of "config.json".
void Simulator::describe() {
    std::set<size_t> listed;
    for (const auto& s : secs_)
        if (s.listed) listed.insert(s.store);
    if (benchmarkStore_) listed.insert(*benchmarkStore_);
    const int decimals = rs_.quantityInForce().shares();
    for (size_t i : listed) {
        const auto& s = store_.security(i);
        core::SecurityInfo info;
        info.id = s.id;
        info.name = s.name;
        info.kind = coreKind(s.kind);
        info.exchange = core::Exchange{s.exchange.empty() ? "US" : s.exchange};
        if (!s.sector.empty()) info.sector = s.sector;
        if (!s.industry.empty()) info.industry = s.industry;
        if (s.delisting) info.delisting = core::SecurityInfo::Delisting{data::dayOf(s.delisting->date), reasonOf(s.delisting->reason)};
        for (const auto& t : s.tickers) {
            core::SecurityInfo::TickerSpan span;
            span.ticker = t.ticker;
            span.from = data::dayOf(t.from);
            if (t.to) span.to = data::dayOf(*t.to + 1);
            info.tickers.push_back(std::move(span));
        }
        const int dec = s.kind == data::SecurityKind::crypto ? rs_.quantityInForce().coins() : decimals;
        if (dec > 0) info.decimals = dec;
        if (s.pointValue != kMicros) info.pointValue = Money{s.pointValue};
        if (s.tick > 0) info.tick = Money{s.tick};
        if (!s.currency.empty() && s.currency != "USD") {
            if (auto c = core::Currency::fromRaw(s.currency)) info.currency = *c;
        }
        out_.symbols.push_back(std::move(info));
    }

    using K = lang::StrategySettings::Level::Kind;
    using Size = lang::StrategySettings::Size;
    core::Json st = core::Json::object();
    const auto& check = an_.check;
    st["name"] = check.strategy ? core::Json(*check.strategy) : core::Json(nullptr);
    st["kind"] = "strategy";
    st["language"] = 1;
    core::Json markets = core::Json::array();
    const core::Markets m = check.markets.value_or(core::Markets::exchange());
    if (m.contains(core::Markets::exchange())) markets.push_back("exchange");
    if (m.contains(core::Markets::crypto())) markets.push_back("crypto");
    if (m.contains(core::Markets::futures())) markets.push_back("futures");
    if (m.contains(core::Markets::forex())) markets.push_back("forex");
    st["markets"] = markets;
    std::set<std::string> exchanges;
    for (const auto& s : secs_)
        if (s.slot >= 0 && !readOnly_.count(static_cast<int>(&s - secs_.data()))) {
            core::Exchange e{s.info->exchange.empty() ? "US" : s.info->exchange};
            exchanges.insert(e.calendar());
        }
    core::Json ex = core::Json::array();
    for (const auto& e : exchanges) ex.push_back(e);
    if (ex.empty()) ex.push_back("US");
    st["exchanges"] = ex;
    st["sides"] = {{"long", !enterLong_.empty()}, {"short", !enterShort_.empty()}};
    st["fill"] = std::string(core::enumText(fill_));
    st["same_bar"] = set_.sameBar;
    st["entry"] = {{"long", set_.entryLong}, {"short", set_.entryShort}};
    core::Json size = core::Json::object();
    switch (set_.size) {
    case Size::EqualWeight: size["rule"] = "equal_weight"; break;
    case Size::Percent: size["rule"] = "percent"; size["pct"] = std::llround(set_.sizeAmount * 1e6); break;
    case Size::Money: size["rule"] = "money"; size["amount"] = std::llround(set_.sizeAmount * 1e6); break;
    case Size::Shares: size["rule"] = "shares"; size["qty"] = set_.sizeAmount; break;
    case Size::Risk: size["rule"] = "risk"; size["pct"] = std::llround(set_.sizeAmount * 1e6); break;
    case Size::RiskPerStop: size["rule"] = "risk_per_stop"; size["pct"] = std::llround(set_.sizeAmount * 1e6); break;
    }
    size["max_positions"] = maxPositions_ >= 0 ? core::Json(maxPositions_) : core::Json(nullptr);
    st["size"] = size;
    if (set_.maxPositionPct) st["max_position"] = {{"pct", std::llround(*set_.maxPositionPct * 1e6)}};
    else if (set_.maxPositionMoney) st["max_position"] = {{"amount", std::llround(*set_.maxPositionMoney * 1e6)}};
    else st["max_position"] = nullptr;
    auto level = [](const lang::StrategySettings::Level& l) -> core::Json {
        switch (l.kind) {
        case K::None: return nullptr;
        case K::Percent: return {{"pct", std::llround(l.pct * 1e6)}};
        case K::Distance: return {{"distance", true}};
        case K::At: return {{"at", true}};
        }
        return nullptr;
    };
    core::Json exits = core::Json::object();
    exits["flat_at_close"] = set_.flatAtClose;
    exits["max_bars"] = set_.maxBars ? core::Json(*set_.maxBars) : core::Json(nullptr);
    exits["stop"] = level(set_.stop);
    exits["target"] = level(set_.target);
    exits["trail"] = level(set_.trail);
    st["exits"] = exits;
    st["rebalance"] = set_.rebalance ? rebalanceJson(set_.rebalance->every, set_.rebalance->days, set_.rebalance->band,
                                                     set_.rebalance->keep)
                                     : core::Json(nullptr);
    st["adds"] = set_.adds.empty() ? core::Json(nullptr) : core::Json{{"max", set_.maxAdds}};
    core::Json scale = core::Json::array();
    for (const auto& so : set_.scaleOuts) {
        core::Json step = {{"pct", std::llround(so.share * 1e6)}};
        if (so.at) step["at"] = std::llround(*so.at * 1e6);
        scale.push_back(step);
    }
    st["scale_out"] = scale;
    st["lookback"] = set_.lookback;
    core::Json params = core::Json::object();
    for (const auto& [name, v] : plan_.params()) {
        if (std::floor(v) == v && std::abs(v) < 1e15) params[name] = static_cast<int64_t>(v);
        else params[name] = v;
    }
    st["params"] = params;
    out_.strategy = std::move(st);
}

// ---------------------------------------------------------------------------------------------
// Given fills

// The securities the given fills trade that the script does not read, added after the plan's own
// (they are not evaluated).
void Simulator::addGivenSecurities() {
    for (const GivenFill& g : opts_.givenFills->fills()) {
        auto idx = store_.indexOf(core::SecurityID{g.security});
        if (!idx) throw SimError("BAD_REQUEST", "Fill " + std::to_string(g.number) + " names the security " +
                                                    std::to_string(g.security) + ", which the data does not hold.");
        if (secOfStore_.count(*idx)) continue;
        Sec sec;
        sec.store = *idx;
        sec.info = &store_.security(*idx);
        prepareSecurity(sec);
        secOfStore_[*idx] = static_cast<int>(secs_.size());
        secs_.push_back(std::move(sec));
    }
    for (const GivenFill& g : opts_.givenFills->fills()) {
        const Sec& s = secs_[static_cast<size_t>(secOfStore_.at(*store_.indexOf(core::SecurityID{g.security})))];
        if (s.settled)
            throw SimError("BAD_REQUEST", "Fill " + std::to_string(g.number) + " trades " + s.info->tickerAsOf(INT32_MAX) +
                                              ", a future or forex pair, which given fills can't book.");
    }
}

// A day of given fills: the morning's transfers, interest, borrow and corporate actions, the
// day's fills, the marks at the close, delistings, and the warnings of an account that spent more
// than it had.
bool Simulator::givenDay(int k, DayNumber d) {
    for (auto [si, bar] : bucket(k)) secs_[static_cast<size_t>(si)].today = bar;
    dayFlow_ = 0;
    if (foreign_) setRates(d, true);
    startOfDay(k, d);
    for (const GivenCash& c : opts_.givenFills->cashThrough(data::dayOf(d), givenCashCursor_)) cash_ += c.amount.micros;
    bool opened = false;
    for (const GivenFill& g : opts_.givenFills->through(data::dayOf(d), givenCursor_)) opened |= bookGiven(g, k, d);
    const std::string shortfall = "the account's equity fell short of its margin requirement";
    if (regT_ && opened && equity() < initialRequirement()) warn("MARGIN_BREACH", d, std::nullopt, shortfall);
    if (foreign_) setRates(d, false);
    for (auto [si, bar] : bucket(k)) secs_[static_cast<size_t>(si)].lastBar = bar;
    for (auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (s.today < 0) continue;
        if (p.noCount != d) ++p.barsHeld;
        const size_t b = static_cast<size_t>(s.today);
        noteExcursion(p, s, s.raw.low[b], s.raw.high[b]);
    }
    corporateCloses(k, d);
    if (!regT_ && cash_ < 0) warn("CASH_NEGATIVE", d, std::nullopt, "the cash account went below zero");
    if (regT_ && !pos_.empty() && equity() < maintenance())
        warn("MARGIN_BREACH", d, std::nullopt, shortfall);
    record(d, dayFlow_);
    prevDay_ = d;
    for (auto [si, bar] : bucket(k)) secs_[static_cast<size_t>(si)].today = -1;
    if (out_.daily.back().equity.micros <= 0) {
        wiped_ = true;
        out_.status.type = core::RunStatus::Kind::wipedOut;
        out_.status.date = data::dayOf(d);
        return false;
    }
    return true;
}

// One given fill at its own price and commission: the part that reduces the position held closes
// it as an exit does, the rest opens or adds to a position on the fill's side. The commission is
// shared between the two parts by quantity.
bool Simulator::bookGiven(const GivenFill& g, int k, DayNumber d) {
    const int si = secOfStore_.at(*store_.indexOf(core::SecurityID{g.security}));
    Sec& s = secs_[static_cast<size_t>(si)];
    const std::optional<int64_t> steps = givenSteps(g.qty.steps, g.qty.decimals, s.decimals);
    if (!steps)
        throw SimError("BAD_REQUEST", "Fill " + std::to_string(g.number) + " of " + g.day.iso() + " trades " +
                                          g.qty.decimal().text() + " of " + s.info->tickerAsOf(d) + ", which the run counts in " +
                                          std::to_string(s.decimals) + " decimals.");
    auto it = pos_.find(si);
    const int64_t held = it == pos_.end() ? 0 : it->second.dir * it->second.qty;
    const GivenSplit part = splitGivenFill(held, g.buy, *steps);
    const int64_t price = g.price.micros;
    const int64_t closingComm = givenShare(g.commission.micros, part.closing, *steps);
    const int64_t openingComm = g.commission.micros - closingComm;
    if (part.closing > 0) {
        Position& p = it->second;
        // The exit books no costs of its own: the fill's commission is charged here.
        cash_ -= closingComm;
        acc_[p.trade].commissions += closingComm;
        exitFill(p, part.closing, part.closing, 0, d, price, core::FillReason::manual, false);
        out_.fills.back().commission = Money{closingComm};
        if (p.qty == 0) pos_.erase(it);
    }
    if (part.opening <= 0) return false;
    const int dir = g.buy ? 1 : -1;
    const int64_t qty = part.opening;
    const int64_t value = valueOf(s, qty, price);
    if (dir > 0) cash_ -= value + openingComm;
    else {
        shortProceeds_ += value;
        cash_ -= openingComm;
    }
    out_.tradedValue += static_cast<double>(value) / 1e6;
    const core::FillRow f = recordFill(d, s, 0, g.buy ? core::Side::buy : core::Side::short_, qty, qty, price, openingComm,
                                       core::FillReason::manual);
    s.listed = true;
    auto held2 = pos_.find(si);
    if (held2 != pos_.end()) {
        // An add: the average cost and the trade's entry follow.
        Position& p = held2->second;
        if (dir < 0) p.proceeds += value;
        growTrade(p, s, qty, price, value, openingComm);
        return true;
    }
    Position p;
    p.sec = si;
    p.dir = dir;
    p.qty = qty;
    p.cost = value;
    p.proceeds = dir < 0 ? value : 0;
    p.settlePx = price;
    p.liveFrom = k;
    openTrade(p, s, f, price, qty, value, openingComm, false);
    pos_[si] = p;
    return true;
}

}  // namespace

void validateSettings(const core::RunSettings& s) {
    auto bad = [](const std::string& what) { throw SimError("BAD_REQUEST", "The run settings' " + what + "."); };
    auto ppmIn = [&](const std::optional<core::Ppm>& v, int64_t lo, int64_t hi, bool loOpen, const std::string& name,
                     const std::string& range) {
        if (!v) return;
        if (v->value > hi || v->value < lo || (loOpen && v->value == lo)) bad(name + " must be " + range);
    };
    if (s.initialCash && s.initialCash->micros <= 0) bad("initial cash must be above 0");
    if (s.account && s.account->isRegT()) {
        const auto& m = *s.account->margins();
        ppmIn(m.initialLong, 0, kMicros, true, "initial long margin", "above 0 % and at most 100 %");
        ppmIn(m.initialShort, 0, INT64_MAX, false, "initial short margin", "0 % or more");
        ppmIn(m.maintLong, 0, INT64_MAX, false, "maintenance margin of longs", "0 % or more");
        if (m.maintShortTiers)
            for (const auto& t : *m.maintShortTiers)
                if (t.pct.value < 0 || t.perShare.micros < 0 || t.minPrice.micros < 0)
                    bad("short maintenance tiers must not be negative");
        for (bool futures : {true, false}) {
            const auto& kind = futures ? m.futures : m.forex;
            if (!kind) continue;
            const std::string what = futures ? "futures" : "forex";
            auto check = [&](const std::string& name, std::optional<core::Ppm> initial, std::optional<core::Ppm> maint) {
                ppmIn(initial, 0, kMicros, true, name + " initial margin", "above 0 % and at most 100 %");
                ppmIn(maint, 0, kMicros, true, name + " maintenance margin", "above 0 % and at most 100 %");
            };
            check(what, kind->initial, kind->maint);
            if (kind->overrides)
                for (const auto& [name, rates] : *kind->overrides) check(what + " " + name, rates.initial, rates.maint);
            std::vector<std::string> none;
            const SettledPpm inForce = settledRates(m, futures, none);
            if (inForce.maint > inForce.initial) bad(what + " maintenance margin must not be above its initial margin");
        }
    }
    if (s.commission) {
        const auto& c = *s.commission;
        if ((c.perShare && c.perShare->micros < 0) || (c.perTrade && c.perTrade->micros < 0) || (c.pct && c.pct->value < 0) ||
            (c.min && c.min->micros < 0))
            bad("commission parts must be 0 or more");
    }
    ppmIn(s.slippage, 0, kMicros - 1, false, "slippage", "at least 0 and below 10,000 bps");
    ppmIn(s.cashRate, 0, INT64_MAX, false, "cash rate", "0 or more");
    ppmIn(s.marginRate, 0, INT64_MAX, false, "margin rate", "0 or more");
    ppmIn(s.shortRebate, 0, INT64_MAX, false, "short rebate", "0 or more");
    if (s.borrow && s.borrow->isFlat() && s.borrow->flatRate().value < 0) bad("borrow rate must be 0 or more");
    if (s.exposure) {
        const auto& e = *s.exposure;
        for (const auto* v : {&e.longLimit, &e.shortLimit, &e.gross, &e.net})
            if (*v && (*v)->value < 0) bad("exposure limits must be 0 or more");
    }
    ppmIn(s.volumeCap, 0, kMicros, true, "volume cap", "above 0 % and at most 100 %");
    if (s.delisting) {
        ppmIn(s.delisting->nyseAmex, 0, kMicros, false, "NYSE delisting haircut", "between 0 % and 100 %");
        ppmIn(s.delisting->nasdaq, 0, kMicros, false, "Nasdaq delisting haircut", "between 0 % and 100 %");
        ppmIn(s.delisting->other, 0, kMicros, false, "delisting haircut of other exchanges", "between 0 % and 100 %");
    }
    if (s.tick) {
        if ((s.tick->standard && s.tick->standard->micros < 0) || (s.tick->subDollar && s.tick->subDollar->micros < 0))
            bad("ticks must be 0 or more");
    }
    if (s.quantity) {
        const int sd = s.quantity->shares(), cd = s.quantity->coins();
        if (sd < 0 || sd > 6) bad("share decimals must be between 0 and 6");
        if (cd < 0 || cd > 8) bad("coin decimals must be between 0 and 8");
    }
    if (s.start && s.end && *s.end < *s.start) bad("end comes before its start");
}

SimResult simulate(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                   const core::RunSettings& settings, const SimControl& control, const SimOptions& options) {
    validateSettings(settings);
    Simulator sim(store, analysis, plan, settings, control, options);
    return sim.run();
}

// The stepper owns its settings, control and options: the simulator keeps references to them, and
// a rebalance adds to the transfers and trims they hold.
struct SimStepper::Impl {
    Impl(const core::RunSettings& settings, const SimControl& control, const SimOptions& options)
        : rs(settings), ctl(control), opts(options) {}
    virtual ~Impl() = default;
    virtual Simulator& sim() = 0;
    core::RunSettings rs;
    SimControl ctl;
    SimOptions opts;
    int next = 0;
    bool stopped = false, finished = false;
};

namespace {

struct SteppedSimulator final : SimStepper::Impl {
    SteppedSimulator(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                     const core::RunSettings& settings, const SimControl& control, const SimOptions& options)
        : Impl(settings, control, options), simulator(store, analysis, plan, rs, ctl, opts) {}
    Simulator& sim() override { return simulator; }
    Simulator simulator;
};

}  // namespace

SimStepper::SimStepper(const data::OpenStore& store, const lang::Analysis& analysis, const lang::Plan& plan,
                       const core::RunSettings& settings, const SimControl& control, const SimOptions& options) {
    validateSettings(settings);
    impl_ = std::make_unique<SteppedSimulator>(store, analysis, plan, settings, control, options);
    impl_->sim().setUp();
}

SimStepper::~SimStepper() = default;
SimStepper::SimStepper(SimStepper&&) noexcept = default;
SimStepper& SimStepper::operator=(SimStepper&&) noexcept = default;

const std::vector<data::DayNumber>& SimStepper::days() const { return impl_->sim().runDays(); }
data::DayNumber SimStepper::day(int k) const { return days().at(static_cast<size_t>(k)); }
int SimStepper::next() const { return impl_->next; }
bool SimStepper::done() const {
    return impl_->stopped || impl_->finished || impl_->next >= static_cast<int>(days().size());
}
bool SimStepper::wipedOut() const { return impl_->stopped; }

bool SimStepper::step() {
    if (done()) return false;
    const int k = impl_->next++;
    if (!impl_->sim().day(k)) impl_->stopped = true;
    return !done();
}

int64_t SimStepper::equity() const { return impl_->sim().equityNow(); }
int64_t SimStepper::cash() const { return impl_->sim().cashNow(); }
int64_t SimStepper::maintenance() const { return impl_->sim().maintenanceNow(); }
int64_t SimStepper::longValue() const { return impl_->sim().longValueNow(); }

void SimStepper::moveCash(core::Money amount) {
    if (amount.micros == 0 || done()) return;
    const core::Transfer t{data::dayOf(day(impl_->next)), amount};
    if (!impl_->rs.transfers) impl_->rs.transfers.emplace();
    impl_->rs.transfers->push_back(t);
    impl_->sim().queueTransfer(t);
}

void SimStepper::trimLongs(int64_t ppm) {
    if (ppm <= 0 || impl_->next == 0 || impl_->stopped || impl_->finished) return;
    const int k = impl_->next - 1;
    impl_->opts.trims.push_back({day(k), ppm});
    impl_->sim().trimAfterClose(k, day(k));
}

SimResult SimStepper::finish() {
    if (impl_->finished) throw std::logic_error("the stepped run has already finished");
    if (impl_->next == 0) throw std::logic_error("the stepped run ends before its first day");
    impl_->finished = true;
    return impl_->sim().end();
}

// ---------------------------------------------------------------------------------------------
// Shared-cash portfolios: several strategies on one account

namespace {

int64_t SharedAccount::equity() const {
    int64_t v = cash + shortProceeds;
    for (const Simulator* m : members) v += m->longValue() + m->shortValue();
    return v;
}

int64_t SharedAccount::initialRequirement() const {
    int64_t r = 0;
    for (const Simulator* m : members) r += m->initialRequirement(true);
    return r;
}

bool SharedAccount::claimedElsewhere(const Simulator* self, size_t store) const {
    for (const Simulator* m : members)
        if (m != self && m->claims(store)) return true;
    return false;
}

}  // namespace

bool Simulator::claims(size_t store) const {
    auto it = secOfStore_.find(store);
    if (it == secOfStore_.end()) return false;
    if (pos_.count(it->second)) return true;
    for (const auto* list : {&openOrders_, &closeOrders_, &barEntries_})
        for (const auto& o : *list)
            if (o.entry && o.qty > 0 && o.sec == it->second) return true;
    return false;
}

struct SharedSimulation::Impl {
    virtual ~Impl() = default;
    virtual const std::vector<DayNumber>& days() const = 0;
    virtual bool step() = 0;
    virtual void setWeights(const std::vector<int64_t>& weights) = 0;
    virtual SharedSimulation::Result finish() = 0;
    int next = 0;
    bool stopped = false, finished = false;
};

namespace {

// The members step through each day's parts in file order over the one account: the opens, then
// up to the closes' marks, then the closes; then one margin check, one daily row, and the account
// wiped out as a whole.
class SharedRun final : public SharedSimulation::Impl {
public:
    SharedRun(const data::OpenStore& store, const std::vector<SharedSimulation::Member>& members,
              const core::RunSettings& settings, const SimControl& control) {
        ctl_.cancelled = control.cancelled;
        ctl_.threads = control.threads;
        if (store.store()->barMinutes() != 0)
            throw SimError("ENGINE_ERROR", "This engine runs shared-cash portfolios on daily bars only.");
        const size_t n = members.size();
        for (size_t i = 0; i < n; ++i) {
            core::RunSettings s = settings;
            // The account's interest is booked once, by the first member.
            if (i > 0) s.cashRate = s.marginRate = s.shortRebate = std::nullopt;
            rs_.push_back(std::move(s));
            opts_.push_back(members[i].options);
            if (opts_.back().givenFills || !opts_.back().trims.empty() || opts_.back().signals)
                throw SimError("BAD_REQUEST", "A shared-cash portfolio can't book given fills, trims or signals folders.");
        }
        for (size_t i = 0; i < n; ++i)
            sims_.push_back(std::make_unique<Simulator>(store, *members[i].analysis, *members[i].plan, rs_[i], ctl_, opts_[i],
                                                        &account_, members[i].weight));
        for (const auto& m : sims_) account_.members.push_back(m.get());
        for (const auto& m : sims_) m->setUp();
        for (size_t i = 1; i < n; ++i)
            if (sims_[i]->days_ != sims_[0]->days_)
                throw SimError("BAD_REQUEST", members[0].name + " and " + members[i].name +
                                                  " trade on different days: the strategies of a shared-cash portfolio must "
                                                  "trade the same markets.");
        cashMade_.assign(n, 0);
        status_.type = core::RunStatus::Kind::completed;
    }

    const std::vector<DayNumber>& days() const override { return sims_.front()->days_; }

    void setWeights(const std::vector<int64_t>& weights) override {
        for (size_t i = 0; i < sims_.size() && i < weights.size(); ++i) sims_[i]->weight_ = weights[i];
    }

    bool step() override {
        const int k = next++;
        DayNumber d = 0;
        for (auto& m : sims_) d = m->dayBegin(k);
        for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.dayOpen(k, d); });
        for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.dayToClose(k, d); });
        for (size_t i = 0; i < sims_.size(); ++i) tracked(i, [&](Simulator& m) { m.dayAtClose(k, d); });
        marginCheck(k, d);
        for (auto& m : sims_) m->record(d, m->dayFlow_);
        record(d);
        for (auto& m : sims_) m->dayClosed(k, d);
        if (daily_.back().equity.micros <= 0) {
            stopped = true;
            status_.type = core::RunStatus::Kind::wipedOut;
            status_.date = data::dayOf(d);
            for (auto& m : sims_) {
                m->wiped_ = true;
                m->out_.status = status_;
            }
        }
        return true;
    }

    SharedSimulation::Result finish() override {
        SharedSimulation::Result r;
        for (auto& m : sims_) {
            r.strategies.push_back(m->end());
            // A member's own rows hold the account's cash beside its positions: not an account's.
            r.strategies.back().daily.clear();
            r.strategies.back().flows.clear();
        }
        r.daily = std::move(daily_);
        r.flows = std::move(flows_);
        r.made = std::move(made_);
        r.status = status_;
        return r;
    }

private:
    // Runs a part of member i's day, adding what it did to the account's cash to what i made.
    template <class F>
    void tracked(size_t i, F&& part) {
        const int64_t before = account_.cash + account_.shortProceeds;
        part(*sims_[i]);
        cashMade_[i] += account_.cash + account_.shortProceeds - before;
    }

    // The Reg T maintenance check over the whole account: below maintenance, the largest positions
    // of any member are sold at the next open until what is left meets the requirement.
    void marginCheck(int k, DayNumber d) {
        Simulator& first = *sims_.front();
        if (!first.regT_) return;
        bool held = false;
        int64_t req = 0;
        for (const auto& m : sims_) {
            held = held || !m->pos_.empty();
            req += m->maintenance();
        }
        if (!held) return;
        const int64_t eq = account_.equity();
        if (eq >= req) return;
        first.addEvent(d, core::EventKind::liquidation, -1, eq - req, std::nullopt);
        struct Held {
            int64_t value;
            size_t member;
            int sec;
        };
        std::vector<Held> bySize;
        for (size_t i = 0; i < sims_.size(); ++i)
            for (const auto& [si, p] : sims_[i]->pos_)
                if (!p.exiting) {
                    const Sec& s = sims_[i]->secs_[static_cast<size_t>(si)];
                    bySize.push_back({sims_[i]->valueOf(s, p.qty, sims_[i]->markOf(s)), i, si});
                }
        std::sort(bySize.begin(), bySize.end(), [](const Held& a, const Held& b) {
            if (a.value != b.value) return a.value > b.value;
            return a.member != b.member ? a.member < b.member : a.sec < b.sec;
        });
        int64_t remaining = req;
        for (const Held& h : bySize) {
            if (eq >= remaining) break;
            Simulator& m = *sims_[h.member];
            Position& p = m.pos_.at(h.sec);
            const int64_t before = m.maintenance();
            Order o;
            o.sec = h.sec;
            o.side = p.dir > 0 ? core::Side::sell : core::Side::cover;
            o.qty = p.qty;
            o.reason = core::FillReason::liquidation;
            o.due = k + 1;
            o.row = m.addOrder(d, m.dayAt(k + 1), h.sec, o.side, core::OrderKind::marketOpen, p.qty, o.reason,
                               core::OrderStatus::pending);
            o.seq = m.out_.orders[o.row].seq;
            m.openOrders_.push_back(o);
            p.exiting = true;
            const int64_t save = p.qty;
            p.qty = 0;
            remaining -= before - m.maintenance();
            p.qty = save;
        }
    }

    // The account's row of the day, and what each member has made so far: the cash its own
    // parts of the days moved (the first member's less the account's interest) and its positions'
    // value.
    void record(DayNumber d) {
        const Simulator& first = *sims_.front();
        core::DailyRow r;
        r.day = data::dayOf(d);
        r.cash = Money{account_.cash};
        r.shortProceeds = Money{account_.shortProceeds};
        int64_t lv = 0, sv = 0, maint = 0, settled = 0, initial = 0, flow = 0;
        bool futures = false, forex = false;
        for (const auto& m : sims_) {
            lv += m->longValue();
            sv += m->shortValue();
            maint += m->maintenance();
            settled += m->settledValue(0);
            initial += m->initialRequirement(true);
            flow += m->dayFlow_;
            futures = futures || m->anyFutures_;
            forex = forex || m->anyForex_;
            for (const auto& [si, p] : m->pos_) (p.dir > 0 ? r.longs : r.shorts) += 1;
        }
        r.longValue = Money{lv};
        r.shortValue = Money{sv};
        const int64_t eq = account_.cash + account_.shortProceeds + lv + sv;
        r.equity = Money{eq};
        r.maintenance = Money{maint};
        int64_t bp;
        if (!first.regT_) bp = std::max<int64_t>(account_.cash - settled, 0);
        else {
            const int64_t rate = first.margins_.initialLongInForce().value;
            bp = rate > 0 ? std::max<int64_t>(0, static_cast<int64_t>(static_cast<__int128>(eq - initial) * kMicros / rate)) : 0;
        }
        r.buyingPower = Money{bp};
        if (futures) {
            r.futuresLong = Money{0};
            r.futuresShort = Money{0};
            for (const auto& m : sims_) {
                r.futuresLong->micros += m->settledValue(1, 1);
                r.futuresShort->micros += m->settledValue(-1, 1);
            }
        }
        if (forex) {
            r.forexLong = Money{0};
            r.forexShort = Money{0};
            for (const auto& m : sims_) {
                r.forexLong->micros += m->settledValue(1, 2);
                r.forexShort->micros += m->settledValue(-1, 2);
            }
        }
        daily_.push_back(r);
        flows_.push_back(Money{flow});
        // The account's interest, booked by the first member, is no member's doing.
        const auto& events = first.out_.events;
        for (; interestCursor_ < events.size(); ++interestCursor_) {
            const auto kind = events[interestCursor_].kind;
            if (kind == core::EventKind::cashInterest || kind == core::EventKind::marginInterest ||
                kind == core::EventKind::shortRebate)
                interest_ += events[interestCursor_].amount.micros;
        }
        std::vector<Money> made(sims_.size());
        for (size_t i = 0; i < sims_.size(); ++i)
            made[i].micros = cashMade_[i] + sims_[i]->longValue() + sims_[i]->shortValue() - (i == 0 ? interest_ : 0);
        made_.push_back(std::move(made));
    }

    SimControl ctl_;
    std::deque<core::RunSettings> rs_;  // stable: the members keep references
    std::deque<SimOptions> opts_;
    SharedAccount account_;
    std::vector<std::unique_ptr<Simulator>> sims_;
    std::vector<int64_t> cashMade_;
    int64_t interest_ = 0;
    size_t interestCursor_ = 0;
    std::vector<core::DailyRow> daily_;
    std::vector<Money> flows_;
    std::vector<std::vector<Money>> made_;
    core::RunStatus status_;
};

}  // namespace

SharedSimulation::SharedSimulation(const data::OpenStore& store, const std::vector<Member>& members,
                                   const core::RunSettings& settings, const SimControl& control) {
    validateSettings(settings);
    if (members.empty()) throw SimError("BAD_REQUEST", "A shared-cash portfolio needs at least one strategy.");
    for (const auto& m : members)
        if (!m.analysis || !m.plan) throw SimError("BAD_REQUEST", m.name + " has no compiled script.");
    impl_ = std::make_unique<SharedRun>(store, members, settings, control);
}

SharedSimulation::~SharedSimulation() = default;
SharedSimulation::SharedSimulation(SharedSimulation&&) noexcept = default;
SharedSimulation& SharedSimulation::operator=(SharedSimulation&&) noexcept = default;

const std::vector<data::DayNumber>& SharedSimulation::days() const { return impl_->days(); }
int SharedSimulation::next() const { return impl_->next; }
bool SharedSimulation::done() const {
    return impl_->stopped || impl_->finished || impl_->next >= static_cast<int>(days().size());
}
bool SharedSimulation::step() {
    if (done()) return false;
    impl_->step();
    return !done();
}
void SharedSimulation::setWeights(const std::vector<int64_t>& weights) { impl_->setWeights(weights); }
SharedSimulation::Result SharedSimulation::finish() {
    if (impl_->finished) throw std::logic_error("the shared run has already finished");
    if (impl_->next == 0) throw std::logic_error("the shared run ends before its first day");
    impl_->finished = true;
    return impl_->finish();
}

}  // namespace qm::engine::sim
