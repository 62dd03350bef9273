// Sessions and intraday steps: the run's days turned into bar moments and back, the session's last
// bar, exits at the close of a session, and the days an exchange has no session.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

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
    BucketItems items;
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
    const bool now = todayOf(s) >= 0;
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

bool Simulator::sessionClosed(const Sec& s, DayNumber d) const {
    if (s.coin) return false;
    return !exchangeTrades(store_, s.info->exchange, d);
}

}  // namespace qm::engine::sim::simulator
