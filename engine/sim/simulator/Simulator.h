#pragma once
// One strategy's simulation over the open store, in parts: each file of this folder owns one
// concept of it (the run's inputs, the day loop, sessions, orders and fills, positions and trades,
// the account, corporate actions, markets, the rules at the close, rebalancing, given fills and
// what the run records), all working on the state declared here. The small reads of the day
// loop's hot paths (outputs, values, fill prices, costs) are defined inline below.
#include <algorithm>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/sim/BarSteps.h"
#include "engine/sim/Calendars.h"
#include "engine/sim/DayBytes.h"
#include "engine/sim/GivenFills.h"
#include "engine/sim/LateSignals.h"
#include "engine/sim/MemoryReuse.h"
#include "engine/sim/SharedBars.h"
#include "engine/sim/Simulation.h"
#include "engine/lang/WideLoops.h"
#include "engine/sim/simulator/PositionBook.h"
#include "engine/sim/simulator/SimState.h"

namespace qm::engine::sim::simulator {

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
    void dayOpen(int k, DayNumber d, FillPart part = FillPart::all);
    void dayToClose(int k, DayNumber d);
    void dayAtClose(int k, DayNumber d);
    // dayToClose in parts: the bar up to the fills at the close, then the marks after them.
    void dayBar(int k, DayNumber d);
    void dayMarks(int k, DayNumber d);
    // dayAtClose in parts: the script and trims, then (after any fills at the same close) the
    // settlements and corporate closes.
    void closeRules(int k, DayNumber d);
    void closeBooks(int k, DayNumber d);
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
    // A portfolio sleeve selling to rebalance buys nothing until its cash has moved: its waiting
    // entries and adds are cancelled, and its closes order none (SLEEVE_TRIMS) until it is done.
    void startSellingToRebalance();
    void doneSellingToRebalance() { sellingToRebalance_ = false; }

private:
    // ---- The run's inputs (RunInputs.cpp) -------------------------------------------------------
    void checkSupported();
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
    QM_WIDE_LOOPS void buildAdjustedInto(const Sec& sec, lang::BarColumns& b, int parts) const;
    void resolveTickers(lang::PlanInputs& in);
    void collectOutputs();

    // ---- The script's columns (ScriptColumns.cpp; outputAt and entryBitsAt below) ----------------
    void evaluate(lang::PlanInputs& in, const lang::Plan& plan);
    void prepareLaterRules(lang::PlanInputs& in);
    void switchRules(int k);
    double outputAt(int out, const Sec& s, int64_t barsHeld) const;
    // Whether the output is true there: simTrue(outputAt(…)), a flag read straight from its column.
    bool signalAt(int out, const Sec& s, int64_t barsHeld) const;
    // Per evaluated security and bar, whether its filters pass and its entries signal or are known
    // (bits below); empty when the day loop reads the outputs one by one.
    static constexpr uint8_t kPassBit = 1, kLongBit = 2, kShortBit = 4, kLongKnownBit = 8, kShortKnownBit = 16;
    void buildEntryBits(size_t from, size_t to);
    uint8_t entryBitsAt(const Sec& s) const;
    void buildScanBits();
    void noteSignals(int k);
    void fetchRankAhead(const std::pair<int, int32_t>& item, uint8_t bits) const {
        if (!(bits & kPassBit) || !(bits & (kLongBit | kShortBit))) return;
        const double* col = rankCols_[static_cast<size_t>(item.first)].values;
        if (col && item.second >= rankLate_) __builtin_prefetch(col + (item.second - rankLate_));
    }
    // The rank score of a security the scan looks at on its bar `bar` (today's), as
    // outputAt(rank_, s, 0) reads it.
    double rankScoreAt(const Sec& s, int32_t bar) const {
        if (rankCols_.empty()) return outputAt(rank_, s, 0);
        const RankCol& c = rankCols_[static_cast<size_t>(&s - secs_.data())];
        const int64_t t = static_cast<int64_t>(bar) - rankLate_;
        return t >= 0 && t < c.size ? c.values[t] : kNaN;
    }

    // ---- The day loop (DayLoop.cpp) ---------------------------------------------------------------
    void reserveRows(int k, int total);
    // Run day k on intraday bars: each of its bar moments from the open to the script at its close.
    bool sessionBars(int k);
    // Before the open: the account's nights and transfers, then the ex-date actions.
    void startOfDay(int k, DayNumber d);
    // The run day k, when the run has it.
    std::optional<DayNumber> dayAt(int k) const {
        std::optional<DayNumber> r;
        if (k >= 0 && k < static_cast<int>(days_.size())) r = days_[static_cast<size_t>(k)];
        return r;
    }
    // Per run day k, the (sec, bar) of the securities with a bar that day, in security order.
    std::span<const std::pair<int, int32_t>> bucket(int k) const {
        const auto& start = buckets_->start;
        return std::span(buckets_->items).subspan(start[static_cast<size_t>(k)], start[static_cast<size_t>(k) + 1] - start[static_cast<size_t>(k)]);
    }

    // ---- Sessions and intraday steps (Sessions.cpp) ------------------------------------------------
    void useBarSteps();
    void stepsToDays();
    bool sessionEndsWith(const Sec& s, int minute) const;
    void flatAtSessionClose(int k, DayNumber d);
    void flatAtClose(int k, DayNumber d);
    void exitAtSessionClose(int k, DayNumber d, int si, Position& p);
    // Whether the security's exchange has no session on `d` (its orders wait for the next one).
    bool sessionClosed(const Sec& s, DayNumber d) const;
    bool firstStep(int k) const { return !intraday_ || steps_.first[static_cast<size_t>(k)]; }
    bool lastStep(int k) const { return !intraday_ || steps_.last[static_cast<size_t>(k)]; }
    // The moment of something done on day `d` at the step being worked.
    core::Moment momentOf(DayNumber d) const {
        return core::Moment{calendarDay(d), stepMinute_ >= 0 ? std::optional<int>(stepMinute_) : std::nullopt};
    }
    // The calendar day of `d`, the last two asked for remembered: the rows of a day's orders and
    // fills ask for that day again and again, in turn with the day an order is due.
    core::Day calendarDay(DayNumber d) const {
        if (d == calendarDays_[0].first) return calendarDays_[0].second;
        if (d != calendarDays_[1].first) calendarDays_[1] = {d, data::dayOf(d)};
        std::swap(calendarDays_[0], calendarDays_[1]);
        return calendarDays_[0].second;
    }
    // The buckets become these steps', each security's last bar before the run kept.
    void replaceBuckets(std::vector<uint32_t> start, BucketItems items) {
        auto b = std::make_shared<DayBuckets>();
        b->start = std::move(start);
        b->items = std::move(items);
        b->lastBefore = buckets_->lastBefore;
        b->actionDays = buckets_->actionDays;
        buckets_ = std::move(b);
        // Steps aren't run days: every security's bars are stamped.
        for (SecNow& n : now_) n.lineBars = 0;
    }

    // ---- Orders and fills (Orders.cpp; fillPrice, commissionOf and capQty below) --------------------
    size_t addOrder(DayNumber created, std::optional<DayNumber> due, int sec, core::Side side, core::OrderKind kind,
                    int64_t qty, core::FillReason reason, core::OrderStatus status, std::optional<int64_t> limit = {},
                    std::optional<int64_t> stopPx = {});
    // Adds the next fill row: `qty` of `requested` units of `s` at `price` (micros), with its
    // commission; returns a copy of the row.
    core::FillRow recordFill(DayNumber d, const Sec& s, int64_t orderSeq, core::Side side, int64_t qty, int64_t requested,
                             int64_t price, int64_t comm, core::FillReason reason);
    // Places a market order for `o` (its security, side, quantity and reason) at the fill timing
    // of a signal on run day k and queues it for that moment.
    void queueMarketOrder(Order& o, int k, DayNumber d);
    int64_t exitOrderFor(Position& p, int k, DayNumber d, core::FillReason reason);
    void fillMarketOrders(int k, DayNumber d, bool atClose, FillPart part = FillPart::all);
    void workBars(int k, DayNumber d);
    void workEntries(int k, DayNumber d);
    // An entry fill. `atClose`: filled at a close (bars_held doesn't count it, levels live from
    // the next bar); `intrabar`: filled inside the bar (levels live from the next bar).
    void enter(Order& o, int k, DayNumber d, int64_t price, bool atClose, bool approximate, bool intrabar = false);
    // Whether a new position in `s` fits the position limits now: every position still held takes
    // its slot, one whose exit hasn't filled (no bar to fill at, or only part of it) as well.
    bool roomToEnter(const Sec& s) const;
    void addFill(Order& o, int k, DayNumber d, int64_t raw);
    int64_t fillPrice(const Sec& s, int64_t raw, bool buy) const;
    int64_t commissionOf(const Sec& s, int64_t qty, int64_t value) const;
    int64_t capQty(const Sec& s, int64_t qty) const;

    // ---- Positions and trades (Positions.cpp) ------------------------------------------------------
    void openTrade(Position& p, const Sec& s, const core::FillRow& f, int64_t price, int64_t qty, int64_t value,
                   int64_t comm, bool approximate);
    void growTrade(Position& p, const Sec& s, int64_t qty, int64_t price, int64_t value, int64_t comm);
    // Closes (part of) a position; returns the quantity filled.
    int64_t exitFill(Position& p, int64_t qty, int64_t requested, int64_t orderSeq, DayNumber d, int64_t price,
                     core::FillReason reason, bool applyCosts);
    void closeTradeRow(Position& p, DayNumber d, core::FillReason reason);
    void setLevels(Position& p, int k);
    void updateAtLevels(Position& p);
    int64_t scaleQty(Position& p, double share) const;
    void scaleOutSteps(Position& p, int k, DayNumber d);
    void noteExcursion(const Position& p, const Sec& s, int64_t low, int64_t high);
    void marks(int k, DayNumber d);
    // Whether the security's latest bar by now is its last: on a step without a bar of its own,
    // its bars have ended.
    bool barsEnded(const Sec& s) const { return !s.raw.empty() && lastBarOf(s) + 1 == static_cast<int32_t>(s.raw.size()); }
    // At the end: a warning for each position held on past its security's last bar.
    void warnHeldPastLastBar(DayNumber lastDay);
    // Read for every held position at every close (the equity, the held values): kept inline.
    [[gnu::always_inline]] int64_t markOf(const Sec& s) const {
        const int32_t bar = lastBarOf(s);
        if (bar < 0) return 0;
        return bar == s.rollBar ? s.rollMark : s.raw.close[static_cast<size_t>(bar)];
    }
    // The prices of the security's bar after `bar` (open, high, low, close) fetched into the cache
    // ahead of the step that reads them: each security's columns lie apart in the store, so the
    // fills, marks and held values of a step would otherwise wait on memory for every position.
    // Only a hint: nothing is read.
    [[gnu::always_inline]] void fetchNextBar(const Sec& s, int32_t bar) const {
        const size_t next = static_cast<size_t>(bar) + 1;
        if (bar < 0 || next >= s.raw.size()) return;
        __builtin_prefetch(s.raw.open.data() + next);
        __builtin_prefetch(s.raw.high.data() + next);
        __builtin_prefetch(s.raw.low.data() + next);
        __builtin_prefetch(s.raw.close.data() + next);
    }
    core::Quantity quantity(const Sec& s, int64_t steps) const { return core::Quantity{steps, s.decimals}; }
    // The price per unit of `qty` steps worth `local` in the security's own currency.
    int64_t averagePrice(const Sec& s, int64_t local, int64_t qty) const {
        return static_cast<int64_t>(static_cast<__int128>(local) * pow10(s.decimals) * kMicros /
                                    (static_cast<__int128>(qty) * s.pointValue));
    }

    // ---- The account (Account.cpp; valueOf below) ----------------------------------------------------
    int64_t valueOf(const Sec& s, int64_t qty, int64_t price) const;
    // valueOf for the rest: point values, conversion rates, decimals and products beyond 64 bits.
    static int64_t scaledValueOf(const Sec& s, int64_t qty, int64_t price);
    // The same in the security's own currency.
    int64_t localValueOf(const Sec& s, int64_t qty, int64_t price) const {
        __int128 v = static_cast<__int128>(qty) * price;
        if (s.pointValue != kMicros) v = v * s.pointValue / kMicros;
        return static_cast<int64_t>(v / pow10(s.decimals));
    }
    int64_t longValue() const;
    int64_t shortValue() const;
    // The values of every kind held, at their marks, in one walk over the positions: what
    // longValue, shortValue and settledValue give one at a time, and how many are long or short.
    struct HeldValues {
        int64_t longValue = 0, shortValue = 0;   // as longValue(), shortValue()
        int64_t settled = 0;                     // settledValue(0)
        int64_t futuresLong = 0, futuresShort = 0;  // settledValue(±1, 1)
        int64_t forexLong = 0, forexShort = 0;      // settledValue(±1, 2)
        int64_t longs = 0, shorts = 0;
    };
    HeldValues heldValues() const;
    // One position's part of heldValues, at its security's mark.
    [[gnu::always_inline]] void addHeld(HeldValues& h, const Sec& s, const Position& p) const {
        (p.dir > 0 ? h.longs : h.shorts) += 1;
        const int64_t value = valueOf(s, p.qty, markOf(s));
        if (!s.settled) {
            if (p.dir > 0) h.longValue += value;
            else if (p.dir < 0) h.shortValue -= value;
            return;
        }
        h.settled += value;
        if (p.dir > 0) (s.pair ? h.forexLong : h.futuresLong) += value;
        else if (p.dir < 0) (s.pair ? h.forexShort : h.futuresShort) -= value;
    }
    // Whether held values worked out at one point of a day's close still hold later that close
    // while no fill, event or position has come or gone: daily bars without settled instruments,
    // whose marks move only with the step.
    bool keepsHeldValues() const { return !intraday_ && !anyFutures_ && !anyForex_; }
    // The held values the script worked out at day d's close, when nothing has moved a position
    // or a mark since (no fill, no event, the same positions, no settlement); else none.
    const HeldValues* heldSinceScript(DayNumber d) const;
    // The held values the close's marks worked out on day d (in the same walk over the positions),
    // when nothing has moved a position since; else none.
    const HeldValues* heldSinceMarks(DayNumber d) const { return heldSince(heldAtMarks_, d); }
    int64_t equity() const;
    int64_t initialRequirement(bool own = false) const;  // own: this member's positions only
    int64_t maintenance() const;
    // The part of a buy (or short sale) the account can pay for.
    int64_t affordable(const Sec& s, int dir, int64_t qty, int64_t price) const;
    void marginCheck(int k, DayNumber d);
    void accrueOvernight(DayNumber d);
    void bookTransfers(DayNumber d);
    // A member of a shared account: equity and the initial requirement are the account's, entries
    // size from the weight's share of its equity, and a security held or ordered by another member
    // is not entered.
    int64_t sizingEquity() const {
        if (!shared_) return equity();
        return static_cast<int64_t>(static_cast<__int128>(equity()) * weight_ / kMicros);
    }
    // Whether the account has anything left to pay for an entry with: free cash, or buying power.
    bool accountHasRoom() const { return regT_ ? equity() - initialRequirement() > 0 : cash_ - settledValue(0) > 0; }
    bool claims(size_t store) const;  // holds the store's security, or has an entry order for it

    // ---- Corporate actions (CorporateActions.cpp) --------------------------------------------------
    void exDateActions(DayNumber d);
    // (date, sec) of every action of `secs`, sorted, without repeats.
    static std::vector<std::pair<DayNumber, int>> actionDaysOf(const std::vector<Sec>& secs);
    // Those of secs_, when they aren't the day buckets' (more secs than the buckets were made for).
    std::vector<std::pair<DayNumber, int>> actionDays_;
    size_t actionDaysFor_ = SIZE_MAX;  // the secs actionDays_ was made for
    void corporateCloses(int k, DayNumber d);
    std::vector<std::pair<DayNumber, int>> delistings_;  // (delisting day, sec), sorted
    size_t nextDelisting_ = 0;                           // the first not yet due
    std::vector<uint64_t> delistedBits_;                 // a bit per sec delisted by now
    size_t delistingsFor_ = SIZE_MAX;                    // the secs delistings_ was made for

    // ---- Markets: futures, forex, currencies (Markets.cpp) -----------------------------------------
    // The full value of the settled positions at their marks: longs (dir > 0), shorts as a
    // negative amount (dir < 0), or both counted positive (dir 0).
    int64_t settledValue(int dir, int which = 0) const;  // which: 0 all, 1 futures, 2 forex
    // Futures at the close: rolls of held chains, then each position's settlement in cash.
    void settle(int k, DayNumber d);
    void roll(int k, DayNumber d, Position& p, const data::Action& a);
    // Forex carry for the nights since the last close, at the rates in force then.
    void carry(DayNumber d);
    // Each foreign security's rate into the run currency at the day's open or close.
    void setRates(DayNumber d, bool atOpen);
    void checkRunCurrency() const;

    // ---- The rules at the close (CloseRules.cpp) ---------------------------------------------------
    void script(int k, DayNumber d);
    // Units (shares) of a size rule at a close: equity `eq`, reference price `ref` (micros).
    double sizeUnits(lang::StrategySettings::Size kind, double amount, const Sec& s, int64_t ref, int64_t eq,
                     double stopDist) const;
    // A check's draw in [0, 1) for a security-day and side.
    double optionDraw(DayNumber d, const Sec& s, int side) const;
    const std::string& groupOf(const Sec& s) const {
        return set_.positionsGroup == "sector" ? s.info->sector : s.info->industry;
    }

    // ---- Rebalancing (Rebalancing.cpp) -------------------------------------------------------------
    // A held position resized towards its target, and the sale of those held outside the target list.
    void resizeHeld(Position& p, int64_t target, int k, DayNumber d);
    void sellOutsideTargets(const std::set<int>& targets, int k, DayNumber d);
    void trimLongs(int k, DayNumber d);

    // ---- Given fills (GivenFillBook.cpp; SimOptions::givenFills) -------------------------------------
    void addGivenSecurities();
    bool givenDay(int k, DayNumber d);  // false once the account is wiped out
    bool bookGiven(const GivenFill& g, int k, DayNumber d);  // whether it opened or added to a position

    // ---- What the run records (Records.cpp) and its end (RunEnd.cpp) ----------------------------------
    void warn(std::string code, std::optional<DayNumber> date, std::optional<int64_t> id, std::string message);
    void addEvent(DayNumber d, core::EventKind kind, int sec, int64_t amount, std::optional<int64_t> qty);
    void record(DayNumber d, int64_t flow);
    void seeHoldings(int k, DayNumber d);
    void finish(DayNumber lastDay);
    void describe();
    void collectLines();

    // ---- The state the parts share ------------------------------------------------------------------
    friend struct SharedAccount;
    friend class SharedRun;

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

    std::vector<DayNumber> days_;
    std::vector<Sec> secs_;
    // A security's bar of the step being worked and its latest bar, beside secs_ (the same index)
    // and packed tight. A security whose bars lie one a day on consecutive run days (DayBuckets'
    // lines) has them worked out from the step; the day loop stamps the others' at each step: the
    // bar of the step being worked is `bar` when `stamp` is that step's index, so that nothing
    // needs clearing once the step is done; `bar` is then its latest bar, marked, and `before` the
    // latest before it. The pass that stamps a step's bars touches a few cache lines, not one a
    // security.
    struct SecNow {
        int32_t bar = -1;       // its latest bar stamped; on a line, its last bar before the run (-1: none)
        int32_t stamp = -1;     // the step that stamped it
        int32_t before = -1;    // its latest bar before that step
        int32_t lineFrom = -1;  // on a line: the run day of its first bar in the run
        int32_t lineBars = 0;   // on a line: its bars in the run (0: off one, stamped)
    };
    std::vector<SecNow> now_;
    static constexpr int kNoStep = -2;  // between steps: no security has a bar "today"
    int step_ = kNoStep;                // the step being worked, from its bars' stamps to its end
    bool marked_ = false;               // the step's marks are taken: its bars are the latest
    int markedThrough_ = -1;            // the last step whose marks are taken
    void addSec(Sec&& sec) {
        secs_.push_back(std::move(sec));
        now_.emplace_back();
    }
    // The bar index of today (the step being worked), -1 when it has no bar then.
    int32_t todayOf(const Sec& s) const {
        const SecNow& n = now_[static_cast<size_t>(&s - secs_.data())];
        if (n.lineBars > 0) {
            const uint32_t j = static_cast<uint32_t>(step_ - n.lineFrom);  // past its line (or between steps): large
            return j < static_cast<uint32_t>(n.lineBars) ? n.bar + 1 + static_cast<int32_t>(j) : -1;
        }
        return n.stamp == step_ ? n.bar : -1;
    }
    // Its latest bar up to today: today's once the step's marks are taken, -1 when it has none.
    [[gnu::always_inline]] int32_t lastBarOf(const Sec& s) const {
        const SecNow& n = now_[static_cast<size_t>(&s - secs_.data())];
        // Clamped by value: std::clamp's references kept the bounds in memory.
        if (n.lineBars > 0) {
            const int32_t through = markedThrough_ - n.lineFrom + 1;
            return n.bar + (through < 0 ? 0 : through > n.lineBars ? n.lineBars : through);
        }
        return n.stamp == step_ && !marked_ ? n.before : n.bar;
    }
    // The step's bars become today's (once a step), then its marks, and at the step's end no bar is today's.
    void stampStep(int k);
    void markStep() {
        marked_ = true;
        markedThrough_ = step_;
    }
    void leaveStep() { step_ = kNoStep; }
    std::map<size_t, int> secOfStore_;
    std::shared_ptr<const DayBuckets> buckets_;  // read through bucket(k)
    std::optional<lang::Evaluation> ev_;  // kept whole when position programs or cross-sections need it
    // Otherwise the outputs the day loop reads, per output and security: conditions as 0, 1 or
    // 2 (unknown), numbers as they are.
    std::vector<std::vector<FlagColumn>> flags_;
    std::vector<std::vector<NumberColumn>> numbers_;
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
    bool sellingToRebalance_ = false;  // a sleeve's trims are under way: no entries, no adds

    // Account.
    int64_t ownCash_ = 0, ownShortProceeds_ = 0;
    int64_t& cash_;  // the account's own, or the shared account's
    int64_t& shortProceeds_;
    PositionBook pos_;  // by sec (sec order is id order)
    std::vector<TradeAcc> acc_;
    std::vector<Order> openOrders_, closeOrders_;  // market orders due at an open / a close
    std::vector<Order> barEntries_;                // limit and stop entries, live for their bar
    std::vector<Order> dueRoom_;                   // room for the orders a fill moment takes up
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
    // The held values at the script's close and what the books held then (heldSinceScript).
    struct HeldAtScript {
        DayNumber day = INT32_MIN;
        size_t fills = 0, events = 0, positions = 0;
        HeldValues values;
    } heldAtScript_, heldAtMarks_;
    const HeldValues* heldSince(const HeldAtScript& h, DayNumber d) const;
    mutable std::pair<DayNumber, core::Day> calendarDays_[2] = {{0, data::dayOf(0)}, {0, data::dayOf(0)}};
    PagesAhead pagesAhead_;  // the rows' room, backed ahead of them (reserveRows)
    std::set<std::string> warned_;
    std::set<std::string> warnedCodes_;

    size_t givenCursor_ = 0, givenCashCursor_ = 0;
    // Rules that change by day (SimOptions::plansFrom): each later plan's columns, evaluated
    // up front and switched in on its first day; `rules_` holds the settings in force (`set_`).
    struct LaterRules {
        DayNumber from = 0;
        const lang::Plan* plan = nullptr;
        std::optional<lang::Evaluation> ev;
        std::vector<std::vector<FlagColumn>> flags;
        std::vector<std::vector<NumberColumn>> numbers;
    };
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
    std::vector<size_t> sessionStart_;  // per run day: its first step; one more entry at the end
    // A member of a shared account (see sizingEquity and claims).
    SharedAccount* shared_ = nullptr;
    int64_t weight_ = 0;  // ppm of the shared account's equity
    std::vector<int64_t> lateOf_;  // per output of the plan: the bars by which it is read late
    // Per evaluated security and bar, whether its filters pass and its entries signal or are known
    // (the bits above); empty when the day loop reads the outputs one by one.
    std::vector<std::vector<uint8_t>> entryBits_;
    // Per item of the day buckets (daily runs with entry bits): the entry bits the scan of each
    // close reads for it, 0 for a security it doesn't look at that day; empty: the scan reads each
    // security's own.
    std::vector<uint8_t> scanBits_;
    // Per sec (daily runs with entry bits, on one thread): what the scan reads of it, kept in one
    // small table it walks in security order; empty with the scan bits above, or when the scan
    // reads each security's outputs.
    struct ScanSec {
        const uint8_t* bits = nullptr;    // its entry bits
        const uint8_t* member = nullptr;  // universe membership per bar; null: a member on every bar
        int64_t bitsSize = 0;
        bool look = false;  // evaluated, tradable and not read for a ticker only
    };
    std::vector<ScanSec> scanSecs_;
    int64_t entryLate_ = 0;  // the bars by which the entry bits are read late
    // Through it, per item of the day's bucket: the bits and rank scores the scan of a close reads.
    // The candidates of a close, best first once ranked.
    struct ScanCand {
        int sec;
        int dir;
        double score;
    };
    std::vector<ScanCand> scanCands_;  // a close's candidates in the order a rebalance keeps them
    std::unique_ptr<ScanCand[]> scanFound_;  // room for a close's candidates as the scan finds them
    size_t scanFoundRoom_ = 0;
    std::vector<uint32_t> scanPicks_;  // a close's secs that signal (scratch of the scan)
    // A close's exit outputs as its walk over the positions reads them: an output read as flags of
    // today's bar (none late, no evaluation kept) with its flags by slot, found once a close; the
    // others (flags null) through signalAt. [0] every side's, [1] the longs', [2] the shorts'.
    struct ExitRead {
        int out = -1;
        const std::vector<FlagColumn>* flags = nullptr;
    };
    std::vector<ExitRead> exitReads_[3];
    // The flags of today's bar that the close's exit walk reads for a position of `s` held in
    // direction `dir`, fetched into the cache ahead of it (by the last close's exit reads).
    void fetchExitFlags(const Sec& s, int32_t bar, int dir) const {
        if (s.slot < 0) return;
        for (const auto* reads : {&exitReads_[0], &exitReads_[dir > 0 ? 1 : 2]})
            for (const ExitRead& r : *reads)
                if (r.flags) {
                    const FlagColumn& c = (*r.flags)[static_cast<size_t>(s.slot)];
                    if (static_cast<size_t>(bar) < c.size()) __builtin_prefetch(c.data() + bar);
                }
    }
    std::vector<DayNumber> endsOnDays_;  // per sec: Sec::endsOn, INT32_MAX for none (read by the scan)
    // Daily runs with entry bits, when a day-by-security table costs little more than the day
    // buckets: per run day k, one byte per sec (row k at scanRows_[k * secs]) holding the entry
    // bits the scan of that close reads for the sec's bar that day, 0 where it passes the sec
    // over; written by the evaluation as each group's bits are made, so that a close reads one
    // row instead of a look into every security's column. Null: the scan reads another way.
    uint8_t* scanRows_ = nullptr;
    bool useScanRows_ = false;  // the evaluation writes scanRows_ (set before it starts)
    // With the rows and a number column to rank by, the rank scores the same way: per run day, one
    // double per sec, written on the days the sec has a bar (and read only where the scan reads
    // it, scoreRead of its bits), as rankScoreAt reads it; each security's own rank column is let
    // go once written. Null: scores are read through rankScoreAt.
    double* scoreRows_ = nullptr;
    // The buffer holding both tables, score rows first: one a thread's earlier run gave back when
    // it is large enough, whose pages are the process's already. Every byte of the tables is
    // written by the evaluation before the day loop reads it.
    struct AlignedFree {
        size_t bytes;  // the buffer's whole size (value-initialised: 0)
        void operator()(uint8_t* p) const { giveRunBuffer({p, bytes}); }
    };
    std::unique_ptr<uint8_t[], AlignedFree> scanTable_;
    // The score rows of a rank score that depends on no param, in a study: whole already and read
    // as they are (the evaluation writes none), or, while they aren't, written by this run and the
    // trials beside it, each part by the first to reach it, and read once whole.
    std::shared_ptr<const ScoreRows> keptScores_;
    std::shared_ptr<ScoreRows> sharedScores_;
    static constexpr size_t kRowChunk = 8;  // securities whose part of a row is written at once
    size_t scanWidth_ = 0;                   // a row's length: the secs, rounded up to whole chunks
    // A chunk's part of every row, by day, as its securities are evaluated.
    struct ScanChunk {
        std::vector<uint8_t> bits;
        std::unique_ptr<double[]> scores;
    };
    void writeScanRows(size_t from, size_t to, size_t chunkFrom, ScanChunk& chunk);
    void flushScanRows(size_t chunkFrom, const ScanChunk& chunk);
    static void flushedRows();
    const uint8_t* scanRow(int k) const { return scanRows_ + static_cast<size_t>(k) * scanWidth_; }
    // Whether the scan reads the rank score of an item with these entry bits.
    bool scoreRead(uint8_t bits) const {
        return (bits & kPassBit) && (opts_.randomEntries || (bits & (kLongBit | kShortBit)));
    }
    std::vector<uint8_t> scanDayBits_;
    std::vector<double> scanDayScores_;
    void gatherScan(std::span<const std::pair<int, int32_t>> today);
    // With either, per sec: its rank score column (null values: none), read by the scan, which
    // with the scan bits fetches the scores a few securities ahead of reading them; empty: the
    // scores are read through outputAt.
    struct RankCol {
        const double* values = nullptr;
        int64_t size = 0;
    };
    std::vector<RankCol> rankCols_;
    int64_t rankLate_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The reads of the hot paths

// An output's value for a security at today's bar (a position program reads `barsHeld`).
inline double Simulator::outputAt(int out, const Sec& s, int64_t barsHeld) const {
    // A late run reads the script's signals on an earlier bar.
    const int64_t late = lateOf_[static_cast<size_t>(out)];
    const int64_t today = todayOf(s) - late;
    barsHeld -= late;  // a position program's bars held on that bar; below 0 it wasn't held yet
    if (s.slot < 0 || todayOf(s) < 0 || today < 0) return kNaN;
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

inline bool Simulator::signalAt(int out, const Sec& s, int64_t barsHeld) const {
    if (!ev_ && lateOf_[static_cast<size_t>(out)] == 0) {
        if (const auto& f = flags_[static_cast<size_t>(out)]; !f.empty()) {
            const int32_t today = todayOf(s);
            if (s.slot < 0 || today < 0) return false;
            const auto& c = f[static_cast<size_t>(s.slot)];
            const size_t bar = static_cast<size_t>(today);
            return bar < c.size() && c[bar] != 0 && c[bar] != 2;  // 2: unknown
        }
    }
    return simTrue(outputAt(out, s, barsHeld));
}

inline int64_t Simulator::valueOf(const Sec& s, int64_t qty, int64_t price) const {
    // Most securities trade in whole units at a point a unit in the run's own currency: their value
    // is one product, when it fits in 64 bits.
    if (int64_t plain; s.pointValue == kMicros && s.decimals == 0 && s.fx.identity() && !__builtin_mul_overflow(qty, price, &plain))
        return plain;
    return scaledValueOf(s, qty, price);
}

// The worst and best the trade stood at with prices from `low` to `high`: what its partial exits
// already made plus the shares still held, so the trade's P&L before costs lies between the two.
// Worked out for every held position at every close, so kept inline.
[[gnu::always_inline]] inline void Simulator::noteExcursion(const Position& p, const Sec& s, int64_t low, int64_t high) {
    TradeAcc& acc = acc_[p.trade];
    const int64_t atLow = valueOf(s, p.qty, low);
    const int64_t atHigh = valueOf(s, p.qty, high);
    acc.mae = std::min(acc.mae, acc.realised + (p.dir > 0 ? atLow - p.cost : p.cost - atHigh));
    acc.mfe = std::max(acc.mfe, acc.realised + (p.dir > 0 ? atHigh - p.cost : p.cost - atLow));
}

inline int64_t Simulator::fillPrice(const Sec& s, int64_t raw, bool buy) const {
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

inline int64_t Simulator::commissionOf(const Sec& s, int64_t qty, int64_t value) const {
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
inline int64_t Simulator::capQty(const Sec& s, int64_t qty) const {
    if (!rs_.volumeCap || todayOf(s) < 0) return qty;
    const int64_t vol = s.raw.volume[static_cast<size_t>(todayOf(s))];
    __int128 cap = static_cast<__int128>(vol) * pow10(s.decimals) * rs_.volumeCap->value / kMicros;
    return std::min<int64_t>(qty, static_cast<int64_t>(cap));
}

inline uint8_t Simulator::entryBitsAt(const Sec& s) const {
    if (!entryBits_.empty() && s.slot >= 0 && static_cast<size_t>(s.slot) < entryBits_.size()) {
        // Filters and entries are all signals, read equally late.
        const int64_t t = todayOf(s) - lateBarsOf(lang::Role::EnterLong, opts_.signalDelay);
        const auto& col = entryBits_[static_cast<size_t>(s.slot)];
        if (todayOf(s) >= 0 && t >= 0 && static_cast<size_t>(t) < col.size()) return col[static_cast<size_t>(t)];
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

}  // namespace qm::engine::sim::simulator
