// Corporate actions of held securities: splits with cash in lieu, dividends, spinoffs and mergers
// on their ex-dates, and delistings at the close of their day with the exchange group's haircut.
#include "engine/sim/simulator/Simulator.h"

#include <climits>

namespace qm::engine::sim::simulator {

std::vector<std::pair<DayNumber, int>> Simulator::actionDaysOf(const std::vector<Sec>& secs) {
    std::vector<std::pair<DayNumber, int>> days;
    for (size_t si = 0; si < secs.size(); ++si)
        for (const auto& a : secs[si].info->actions) days.emplace_back(a.date, static_cast<int>(si));
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

// The splits, dividends, spinoffs and mergers of held securities dated today (ex-dates).
void Simulator::exDateActions(DayNumber d) {
    // The securities with an action dated d, in security order, found in the list of every
    // (date, security) of their actions instead of a look at each held position's actions: the
    // day buckets' list (made once for the trials of a study) while the run has the securities
    // the buckets were made for, else its own.
    const bool bucketsList = buckets_ && buckets_->lastBefore.size() == secs_.size();
    if (!bucketsList && actionDaysFor_ != secs_.size()) {
        actionDays_ = actionDaysOf(secs_);
        actionDaysFor_ = secs_.size();
    }
    const auto& actionDays = bucketsList ? buckets_->actionDays : actionDays_;
    auto dated = std::lower_bound(actionDays.begin(), actionDays.end(), std::pair<DayNumber, int>(d, INT_MIN));
    if (dated == actionDays.end() || dated->first != d) return;
    std::vector<int> closing;
    for (; dated != actionDays.end() && dated->first == d; ++dated) {
        const int si = dated->second;
        auto held = pos_.find(si);
        if (held == pos_.end()) continue;
        Position& p = held->second;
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

// Delistings at the close of the delisting day: the last close, less the exchange group's haircut
// for a delisting for performance or no stated reason (everything under the stress setting).
void Simulator::corporateCloses(int k, DayNumber d) {
    (void)k;
    // The securities delisted by d, a bit each, grown from their delisting days in day order; the
    // held among them are those whose bits are set in the positions' bits too.
    if (delistingsFor_ != secs_.size()) {
        delistings_.clear();
        for (size_t si = 0; si < secs_.size(); ++si)
            if (secs_[si].delistDay) delistings_.emplace_back(*secs_[si].delistDay, static_cast<int>(si));
        std::sort(delistings_.begin(), delistings_.end());
        delistedBits_.assign((secs_.size() + 63) / 64, 0);
        nextDelisting_ = 0;
        delistingsFor_ = secs_.size();
    }
    for (; nextDelisting_ < delistings_.size() && delistings_[nextDelisting_].first <= d; ++nextDelisting_) {
        const size_t si = static_cast<size_t>(delistings_[nextDelisting_].second);
        delistedBits_[si / 64] |= uint64_t{1} << (si % 64);
    }
    if (nextDelisting_ == 0) return;
    std::vector<int> gone;
    for (size_t w = 0; w < delistedBits_.size(); ++w)
        for (uint64_t due = delistedBits_[w] & pos_.heldBits(w); due != 0; due &= due - 1) {
            const int si = static_cast<int>(w * 64 + static_cast<size_t>(std::countr_zero(due)));
            Position& p = pos_.at(si);
            Sec& s = secs_[static_cast<size_t>(si)];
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

}  // namespace qm::engine::sim::simulator
