// What the run records as it goes: warnings, events, each day's row, and the holdings a recorder
// asks for.
#include "engine/sim/simulator/Simulator.h"

namespace qm::engine::sim::simulator {

void Simulator::warn(std::string code, std::optional<DayNumber> date, std::optional<int64_t> id, std::string message) {
    // The key leaves out the date and the security, so a repeat of the same code and message is
    // dropped even for another day or sec, and the row keeps the first call's date and id.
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
        // Without a sec there are no decimals to scale by, so the quantity is stored as whole
        // units.
        e.qty = core::Quantity{*qty, 0};
    }
    e.amount = Money{amount};
    out_.events.push_back(e);
}

void Simulator::record(DayNumber d, int64_t flow) {
    core::DailyRow r;
    r.day = calendarDay(d);
    r.cash = Money{cash_};
    r.shortProceeds = Money{shortProceeds_};
    const HeldValues* atScript = heldSinceScript(d);
    const HeldValues held = atScript ? *atScript : heldValues();
    const int64_t lv = held.longValue, sv = held.shortValue;
    r.longValue = Money{lv};
    r.shortValue = Money{sv};
    // Proceeds of short sales are held apart from cash_ until exitFill releases them on a cover,
    // so equity has to add them back.
    const int64_t eq = cash_ + shortProceeds_ + lv + sv;
    r.equity = Money{eq};
    const int64_t maint = maintenance();
    r.maintenance = Money{maint};
    int64_t bp;
    if (!regT_) bp = std::max<int64_t>(cash_ - held.settled, 0);
    else {
        const int64_t rate = margins_.initialLongInForce().value;
        // Equity above the initial requirement, divided by the rate in millionths: an excess of
        // 1,000 at a rate of 500,000 gives 2,000. The product is taken in 128 bits because large
        // equities times kMicros overflow 64. A zero rate or a shortfall gives 0.
        bp = rate > 0 ? std::max<int64_t>(0, static_cast<int64_t>(static_cast<__int128>(eq - initialRequirement()) * kMicros / rate)) : 0;
    }
    r.buyingPower = Money{bp};
    r.longs = held.longs;
    r.shorts = held.shorts;
    if (anyFutures_) {
        r.futuresLong = Money{held.futuresLong};
        r.futuresShort = Money{held.futuresShort};
    }
    if (anyForex_) {
        r.forexLong = Money{held.forexLong};
        r.forexShort = Money{held.forexShort};
    }
    out_.daily.push_back(r);
    // Pushed together with the daily row, so flows and daily share an index.
    out_.flows.push_back(Money{flow});
}

// The positions held at the end of day k, for the recorder.
void Simulator::seeHoldings(int k, DayNumber d) {
    HoldingsSeen h;
    h.dayIndex = k;
    h.day = d;
    for (const auto& [si, p] : pos_) {
        // exitFill can bring a position to zero without erasing it from the book, so emptied ones
        // are skipped here.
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
        // With no bar today the last bar's close stands in, and with no bar at all the position's
        // settlePx does.
        const int32_t bar = todayOf(s) >= 0 ? todayOf(s) : lastBarOf(s);
        x.close = bar >= 0 ? s.raw.close[static_cast<size_t>(bar)] : p.settlePx;
        x.value = valueOf(s, p.qty, x.close);
        x.cost = p.cost;
        x.barsHeld = p.barsHeld;
        h.positions.push_back(std::move(x));
    }
    opts_.recorder->holdings(std::move(h));
}

}  // namespace qm::engine::sim::simulator
