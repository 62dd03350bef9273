// The day loop: the run's days in turn, each day (or each bar moment of an intraday day) as the
// sequence of its parts.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

SimResult Simulator::run() {
    setUp();
    const int total = static_cast<int>(runDays().size());
    for (int k = 0; k < total; ++k)
        if (!day(k)) break;
    return end();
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
            leaveStep();
            continue;
        }
        marginCheck(step, d);
        record(d, dayFlow_);
        dayClosed(step, d);
        return !dayWiped(d);
    }
    return true;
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
    if (k > 0 && (k == total / 8 || k == total / 2)) reserveRows(k, total);
    return d;
}

// The rows a run records grow with its days. Once an eighth of the days is done, and again at
// half, the order, fill, trade and event rows get room for the rest of the run at the pace so far
// and a half more (at half, a quarter more), so that they aren't moved to larger buffers again and
// again: a move at half would copy half the run's rows into fresh memory while the old rows still
// hold theirs. Room not written to takes no memory.
// The room the rows will fill at that pace is backed on another thread meanwhile (PagesAhead).
void Simulator::reserveRows(int k, int total) {
    pagesAhead_.wait();  // no range of a buffer about to move is still being backed
    const double pace = static_cast<double>(total) / static_cast<double>(k);
    const double scale = pace * (k < total / 4 ? 1.5 : 1.25);
    auto room = [&](auto& rows) {
        const size_t want = static_cast<size_t>(static_cast<double>(rows.size()) * scale) + 16;
        if (want > rows.capacity()) rows.reserve(want);
        const size_t likely = std::min(rows.capacity(), static_cast<size_t>(static_cast<double>(rows.size()) * pace));
        if (likely > rows.size())
            pagesAhead_.add(rows.data() + rows.size(), (likely - rows.size()) * sizeof(rows[0]));
    };
    room(out_.orders);
    room(out_.fills);
    room(out_.trades);
    room(out_.events);
    room(acc_);
    pagesAhead_.start();
}

// The securities off a line with a bar at step k get it as today's, their latest bar kept as the
// one before until the step's marks. Once per step: a second call (another part of the fills at
// the open) finds them stamped.
void Simulator::stampStep(int k) {
    if (step_ == k) return;
    step_ = k;
    marked_ = false;
    SecNow* const now = now_.data();
    const DayBuckets& b = *buckets_;
    const bool lines = !b.lineFrom.empty();
    const auto& start = lines ? b.offStart : b.start;
    const BucketItem* const items = lines ? b.offItems.data() : b.items.data();
    for (uint32_t i = start[static_cast<size_t>(k)], end = start[static_cast<size_t>(k) + 1]; i < end; ++i) {
        const auto [si, bar] = items[i];
        SecNow& n = now[static_cast<size_t>(si)];
        n.before = n.bar;
        n.bar = bar;
        n.stamp = k;
    }
}

// The open: the start of the day's account and the fills at the open (`part` of them).
void Simulator::dayOpen(int k, DayNumber d, FillPart part) {
    // Until the close, marks stay at each security's previous close.
    stampStep(k);
    const bool opens = firstStep(k);  // always on daily bars
    if (opens) dayFlow_ = 0;
    if (foreign_ && opens) setRates(d, true);
    if (anyForex_ && opens) carry(d);
    if (opens) startOfDay(k, d);
    fillMarketOrders(k, d, false, part);
}

// Before the open: the nights since the last close earn and cost on that close's balances, today's
// transfers arrive after them, then the ex-date actions of held securities.
void Simulator::startOfDay(int k, DayNumber d) {
    (void)k;
    accrueOvernight(d);
    bookTransfers(d);
    exDateActions(d);
}

// From the open to the close's marks: the fills inside the bars and those at the close.
void Simulator::dayToClose(int k, DayNumber d) {
    dayBar(k, d);
    fillMarketOrders(k, d, true);
    dayMarks(k, d);
}

// The bar's stops, targets and limit entries, and the exits that `flat at close` orders.
void Simulator::dayBar(int k, DayNumber d) {
    const bool closes = lastStep(k);  // always on daily bars
    workBars(k, d);
    workEntries(k, d);
    if (foreign_ && closes) setRates(d, false);
    if (set_.flatAtClose) intraday_ ? flatAtSessionClose(k, d) : flatAtClose(k, d);
}

// The close's marks, once its fills are done.
void Simulator::dayMarks(int k, DayNumber d) {
    markStep();
    marks(k, d);
}

// The close: the script, trims, fills at the same close, settlements and corporate closes.
void Simulator::dayAtClose(int k, DayNumber d) {
    closeRules(k, d);
    if (fill_ == core::FillTiming::sameCloseApprox) fillMarketOrders(k, d, true);
    closeBooks(k, d);
}

void Simulator::closeRules(int k, DayNumber d) {
    script(k, d);
    if (!opts_.trims.empty() && lastStep(k)) trimLongs(k, d);
}

void Simulator::closeBooks(int k, DayNumber d) {
    if (!lastStep(k)) return;  // intraday: the rest happens at the session's last bar
    if (anyFutures_ || anyForex_) settle(k, d);
    corporateCloses(k, d);
}

// After the day's row: the holdings a recorder asks for, and the day left behind.
void Simulator::dayClosed(int k, DayNumber d) {
    if (opts_.recorder && opts_.recorder->wantsHoldings(k, d)) seeHoldings(k, d);
    prevDay_ = d;
    leaveStep();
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

}  // namespace qm::engine::sim::simulator
