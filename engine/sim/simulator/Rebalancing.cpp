// Rebalancing: a held position resized towards its target, holdings outside the target list sold,
// and longs trimmed for a portfolio sleeve.
#include "engine/sim/simulator/Simulator.h"

#include "engine/sim/Rebalance.h"

namespace qm::engine::sim::simulator {

// A held position resized at a rebalance: left alone within the band, else topped up (an add with
// reason REBALANCE) or sold down (TRIM), at the script's fill moment.
void Simulator::resizeHeld(Position& p, int64_t target, int k, DayNumber d) {
    const bool last = k + 1 == static_cast<int>(days_.size());
    const Resize r = resizeOf(p.qty, target, last && opts_.lastCloseEveryResize ? std::nullopt : set_.rebalance->band);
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

// Every holding a rebalance leaves out of its target list is sold.
void Simulator::sellOutsideTargets(const std::set<int>& targets, int k, DayNumber d) {
    for (auto& [si, p] : pos_)
        if (!p.exiting && !targets.count(si)) exitOrderFor(p, k, d, core::FillReason::rebalance);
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

void Simulator::startSellingToRebalance() {
    sellingToRebalance_ = true;
    for (auto* list : {&openOrders_, &closeOrders_, &barEntries_}) {
        std::erase_if(*list, [&](const Order& o) {
            if (!o.entry && !o.add) return false;
            out_.orders[o.row].status = core::OrderStatus::cancelled;
            return true;
        });
    }
}

}  // namespace qm::engine::sim::simulator
