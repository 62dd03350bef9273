/*
 * Collects the names found in an open store once, in the constructor, and offers them in two
 * shapes: lookup functions for the check and ready lists for completions. A first pass over the
 * securities finds which have visible bars and the last day among them; the second needs that day
 * to tell which tickers are carried now. The lookup functions read the object's own sets and
 * change nothing.
 */
#include "engine/lang/OpenDataNames.h"

#include <algorithm>

namespace qm::engine::lang {

using data::DayNumber;
using data::SecurityKind;

namespace {

core::Markets marketsOfKind(SecurityKind kind) {
    switch (kind) {
        case SecurityKind::crypto: return core::Markets::crypto();
        case SecurityKind::future: return core::Markets::futures();
        case SecurityKind::forex: return core::Markets::forex();
        // Every other kind counts as exchange-traded.
        default: return core::Markets::exchange();
    }
}

std::vector<AssistData::Named> namedList(const std::set<std::string, std::less<>>& names) {
    std::vector<AssistData::Named> out;
    out.reserve(names.size());
    for (const auto& n : names) out.push_back({n, ""});
    return out;
}

}  // namespace

OpenDataNames::OpenDataNames(const std::shared_ptr<const data::OpenStore>& open) : source_(open) {
    const data::Store& store = *open->store();
    const DayNumber through = open->through();
    // Stays at its lowest value when no security has visible bars; then no ticker is taken and
    // index member counts come out as 0.
    DayNumber last = INT32_MIN;
    std::vector<bool> visible(store.size(), false);
    for (size_t i = 0; i < store.size(); ++i) {
        auto bars = open->visibleBars(i);
        if (bars.empty()) continue;
        visible[i] = true;
        last = std::max(last, bars.date.back());
    }
    std::map<std::string, std::string> current;  // ticker carried on the last day -> name
    for (size_t i = 0; i < store.size(); ++i) {
        if (!visible[i]) continue;
        const auto& s = store.security(i);
        for (const auto& t : s.tickers) {
            if (t.from > through) continue;
            // A reused ticker takes the markets of its latest holder.
            auto [it, fresh] = tickers_.try_emplace(data::upperAscii(t.ticker), t.from, marketsOfKind(s.kind));
            // The span that begins later wins, and on equal days the one met later. A ticker held
            // by a stock from day 100 and by a coin from day 500 gets the crypto markets, in
            // whichever order the two are stored.
            if (!fresh && t.from >= it->second.first) it->second = {t.from, marketsOfKind(s.kind)};
            // Spans include both their ends, and one without an end is still running.
            if (t.from <= last && (!t.to || last <= *t.to)) current[t.ticker] = s.name;
        }
        if (!s.sector.empty()) sectors_.insert(s.sector);
        if (!s.industry.empty()) industries_.insert(s.industry);
        if (!s.exchange.empty()) exchanges_.insert(s.exchange);
    }
    std::map<std::string, int64_t> memberCount;
    for (const auto& m : store.members()) {
        if (m.from > through) continue;
        indexes_.insert(m.index);
        // Looking up the count creates it at 0, so an index whose members have left is still
        // listed, with "0 members".
        auto& n = memberCount[m.index];
        if (m.from <= last && (!m.to || last <= *m.to)) ++n;
    }
    for (const auto& name : store.seriesNames()) series_.insert(name);

    // The functions capture this object, so they work only while it stays alive at its address.
    // The key is upper-cased just as it was when the map was filled.
    names_.hasTicker = [this](std::string_view t) { return tickers_.count(data::upperAscii(t)) > 0; };
    names_.hasIndex = [this](std::string_view x) { return indexes_.count(x) > 0; };
    names_.hasSeries = [this](std::string_view x) { return series_.count(x) > 0; };
    names_.hasGroup = [this](std::string_view kind, std::string_view x) {
        if (kind == "sector") return sectors_.count(x) > 0;
        if (kind == "industry") return industries_.count(x) > 0;
        if (kind == "exchange") return exchanges_.count(x) > 0;
        return false;
    };
    names_.marketsOf = [this](std::string_view t) -> std::optional<core::Markets> {
        auto it = tickers_.find(data::upperAscii(t));
        if (it == tickers_.end()) return std::nullopt;
        return it->second.second;
    };
    names_.intraday = store.barMinutes() > 0;

    for (const auto& [ticker, name] : current) assist_.tickers.push_back({ticker, name});
    for (const auto& [index, n] : memberCount)
        assist_.indexes.push_back({index, std::to_string(n) + (n == 1 ? " member" : " members")});
    assist_.series = namedList(series_);
    assist_.sectors = namedList(sectors_);
    assist_.industries = namedList(industries_);
    assist_.exchanges = namedList(exchanges_);
}

}  // namespace qm::engine::lang
