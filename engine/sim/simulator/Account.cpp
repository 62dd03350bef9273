// The account: its values and equity, the cash or margin an entry can use, the Reg T requirements
// and maintenance check, interest, rebate and borrow over the nights, transfers, and the account a
// shared-cash portfolio's members hold together.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

int64_t Simulator::scaledValueOf(const Sec& s, int64_t qty, int64_t price) {
    __int128 v = static_cast<__int128>(qty) * price;
    if (s.pointValue != kMicros) v = v * s.pointValue / kMicros;
    if (!s.fx.identity()) v = s.fx.known ? v * s.fx.num / s.fx.den : 0;
    // Most values fit in 64 bits, where the division is the same (both round toward zero) and
    // many times cheaper than one of 128 bits.
    if (v >= INT64_MIN && v <= INT64_MAX) {
        // Whole units (most securities) need no division at all.
        return s.decimals == 0 ? static_cast<int64_t>(v) : static_cast<int64_t>(v) / pow10(s.decimals);
    }
    return static_cast<int64_t>(v / pow10(s.decimals));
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

Simulator::HeldValues Simulator::heldValues() const {
    HeldValues h;
    for (const auto& [si, p] : pos_) addHeld(h, secs_[static_cast<size_t>(si)], p);
    return h;
}

// Between the script and the daily row a position moves only by a fill (exits and entries at the
// close, delistings, trims) or a corporate event, each of which leaves a row; marks move at a
// close only by a settlement. Intraday steps share their day, so they always work it out again.
const Simulator::HeldValues* Simulator::heldSinceScript(DayNumber d) const { return heldSince(heldAtScript_, d); }

const Simulator::HeldValues* Simulator::heldSince(const HeldAtScript& h, DayNumber d) const {
    if (h.day != d || !keepsHeldValues()) return nullptr;
    if (h.fills != out_.fills.size() || h.events != out_.events.size() || h.positions != pos_.size()) return nullptr;
    return &h.values;
}

int64_t Simulator::equity() const {
    if (shared_) return shared_->equity();
    int64_t v = 0;
    for (const auto& [si, p] : pos_) {
        const Sec& s = secs_[static_cast<size_t>(si)];
        if (s.settled || p.dir == 0) continue;
        const int64_t value = valueOf(s, p.qty, markOf(s));
        v += p.dir > 0 ? value : -value;
    }
    return cash_ + shortProceeds_ + v;  // longValue() + shortValue() in one walk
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
            const DayNumber d = lastBarOf(s) >= 0 ? s.raw.date[static_cast<size_t>(lastBarOf(s))] : days_.front();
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

// The nights since the last close earn and cost on that close's balances: interest on cash and on a
// debit balance, the short sales' rebate, and each short's borrow.
void Simulator::accrueOvernight(DayNumber d) {
    if (prevDay_ == INT32_MIN) return;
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
    // A short borrows at the data's series or at the flat rate; with neither, none pays a thing.
    if (!borrowSeries_ && !(rs_.borrow && rs_.borrow->flatRate().value > 0)) return;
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

// The day's transfers into and out of the account, after the nights' interest.
void Simulator::bookTransfers(DayNumber d) {
    while (transferCursor_ < transfers_.size() && data::dayNumber(transfers_[transferCursor_].date) <= d) {
        const int64_t amount = transfers_[transferCursor_].amount.micros;
        cash_ += amount;
        dayFlow_ += amount;
        addEvent(d, core::EventKind::transfer, -1, amount, std::nullopt);
        ++transferCursor_;
    }
}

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

bool Simulator::claims(size_t store) const {
    auto it = secOfStore_.find(store);
    if (it == secOfStore_.end()) return false;
    if (pos_.count(it->second)) return true;
    for (const auto* list : {&openOrders_, &closeOrders_, &barEntries_})
        for (const auto& o : *list)
            if (o.entry && o.qty > 0 && o.sec == it->second) return true;
    return false;
}

}  // namespace qm::engine::sim::simulator
