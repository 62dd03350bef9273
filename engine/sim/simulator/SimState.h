#pragma once
// The state one simulation keeps and its parts share: the securities it reads, the positions it
// holds, each trade's running sums, the orders waiting for their fill moment, and the account a
// shared-cash portfolio's members hold together. Money and prices are micros, quantities steps.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/run/EventRow.h"
#include "core/run/FillRow.h"
#include "core/run/OrderRow.h"
#include "core/run/SecurityInfo.h"
#include "core/settings/RunSettings.h"
#include "engine/data/OpenStore.h"
#include "engine/lang/Plan.h"
#include "engine/sim/Currency.h"
#include "engine/sim/Margins.h"

namespace qm::engine::sim::simulator {

using core::Money;
using data::DayNumber;

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr int64_t kMicros = 1'000'000;

inline int64_t pow10(int n) {
    static constexpr int64_t table[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    return table[std::clamp(n, 0, 9)];
}
inline int64_t ceilDiv128(__int128 a, int64_t b) { return static_cast<int64_t>(a >= 0 ? (a + b - 1) / b : a / b); }
// Half away from zero.
inline int64_t roundDiv128(__int128 a, int64_t b) { return static_cast<int64_t>(a >= 0 ? (a + b / 2) / b : (a - b / 2) / b); }

inline bool simKnown(double v) { return !std::isnan(v); }
inline bool simTrue(double v) { return simKnown(v) && v != 0; }

// A column of numbers the day loop reads, shared with the evaluation that made it rather than
// copied out of it; null reads as empty.
struct NumberColumn {
    std::shared_ptr<const std::vector<double>> values;
    size_t size() const { return values ? values->size() : 0; }
    bool empty() const { return size() == 0; }
    const double* data() const { return values ? values->data() : nullptr; }
    double operator[](size_t i) const { return (*values)[i]; }
};

// A condition's flags for one security as the day loop reads them (0, 1, or 2 for unknown): the
// run's own, or flags kept for every trial of a study alike, read where they are kept.
class FlagColumn {
public:
    FlagColumn() = default;
    FlagColumn(const FlagColumn& o) : own_(o.own_), kept_(o.kept_) { point(); }
    FlagColumn(FlagColumn&& o) noexcept : own_(std::move(o.own_)), kept_(o.kept_) { point(); }
    FlagColumn& operator=(FlagColumn o) noexcept {
        own_ = std::move(o.own_);
        kept_ = o.kept_;
        point();
        return *this;
    }
    // Own flags of `n` bars, to be written through data().
    void resize(size_t n) {
        kept_ = nullptr;
        own_.resize(n);
        point();
    }
    // Reads `kept`, which outlives the run, in place of own flags.
    void keep(const std::vector<uint8_t>* kept) {
        own_ = {};
        kept_ = kept;
        point();
    }
    // The own flags, handed over (empty when kept ones are read).
    std::vector<uint8_t> takeOwn() {
        std::vector<uint8_t> o = std::move(own_);
        own_ = {};
        point();
        return o;
    }
    size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    const uint8_t* data() const { return view_.data(); }
    uint8_t* data() { return own_.data(); }  // own flags only
    uint8_t operator[](size_t i) const { return view_[i]; }

private:
    void point() { view_ = kept_ ? std::span<const uint8_t>(*kept_) : std::span<const uint8_t>(own_); }
    std::vector<uint8_t> own_;
    const std::vector<uint8_t>* kept_ = nullptr;
    std::span<const uint8_t> view_;
};

// A security the run reads. What the day loop's walks over the held positions read of each (its
// value at the mark, its delisting) comes first, in the first 64 bytes, and the bar columns
// right after, so a walk touches few cache lines a security.
struct alignas(64) Sec {
    int64_t pointValue = kMicros;
    FxRate fx;                 // its currency into the run's, at the moment being worked
    int32_t rollBar = -1;      // a chain's roll day bar, marked at the new contract's close...
    int decimals = 0;          // quantity decimals of longs (shorts trade whole units)
    int64_t rollMark = 0;      // ...this one, not the bar's own (the old contract's)
    int slot = -1;             // index among the plan's securities, -1: not evaluated
    std::optional<DayNumber> delistDay;
    bool settled = false;      // a futures chain or forex pair: settled in cash at every close
    bool pair = false;         // a forex pair, in whole units of its base currency
    bool coin = false;         // long only, bought with cash, trades every day
    bool readOnly = false;     // read for a ticker only
    data::BarColumns raw;
    size_t store = 0;
    const data::SecurityInfo* info = nullptr;
    // (Its bar of today and its latest bar, which the day loop stamps every day, are the
    // simulator's `SecNow`, kept apart from the rest.)
    lang::BarColumns adj;
    int64_t haircut = 0;       // ppm of a delisting for performance or no stated reason
    bool haircutApplies = false;
    bool delistingHasCash = false;
    std::optional<DayNumber> endsOn;  // a spinoff or merger closes its holdings: from then it isn't bought
    data::SeriesColumns borrowRate, htb;
    size_t actionCursor = 0;
    bool listed = false;       // symbols.json
    bool keepAdj = false;      // its adjusted columns serve a named ticker
    std::string currency = "USD";  // of its prices
    std::string base;          // a pair's base currency (its quote is `currency`)
    SettledPpm settledMargin;  // its margins in a margin account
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
    int64_t realised = 0;   // what the exits so far made on their part of the cost, before costs
    int64_t entryLocal = 0; // entry value in the security's own currency
    int64_t exitLocal = 0;  // exit value in the security's own currency
    int64_t rollPnl = 0;    // futures: what the rolls realised, contract sold less contract bought
    int64_t carry = 0;      // forex: carry received (+) or paid (-)
    int64_t settledPnl = 0; // settled instruments: every settlement paid or received, exits included
    int64_t actionCash = 0; // what a cash merger paid beyond the last traded price
};

// Which of the market orders due at a fill moment are filled: all of them, exits (and trims)
// only, or adds and entries only. A shared account fills every member's exits before any
// member's entries.
enum class FillPart { all, exits, entries };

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

inline core::DelistReason reasonOf(const std::string& text) {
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

inline core::SecurityKind coreKind(data::SecurityKind k) {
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
inline int64_t haircutOf(const std::string& exchange, const core::RunSettings& s) {
    const core::DelistingPolicy p = s.delisting.value_or(core::DelistingPolicy{});
    std::string e = data::upperAscii(exchange);
    if (e == "NYSE" || e == "NYSE_AMERICAN" || e == "NYSE_ARCA" || e == "AMEX" || e == "NYSEAMERICAN" || e == "ARCA")
        return p.nyseAmex.value_or(core::DelistingPolicy::defaultNyseAmex).value;
    if (e == "NASDAQ") return p.nasdaq.value_or(core::DelistingPolicy::defaultNasdaq).value;
    return p.other.value_or(core::DelistingPolicy::defaultOther).value;
}

// The latest value of a series on or before `day`, or nothing.
inline std::optional<int64_t> seriesAsOf(const data::SeriesColumns& s, DayNumber day) {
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

}  // namespace qm::engine::sim::simulator
