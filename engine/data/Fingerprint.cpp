/*
 * Feeds finished market data to one SHA-256 in a fixed order, so that equal data gives equal text.
 * The canonical functions each add one piece, and the lists after the securities have their count
 * in front, which keeps one list from running into the next. fingerprintOf takes everything;
 * fingerprintThrough makes the same calls on what is left up to a day. It writes out the steps of
 * afterSecurities itself, so a change to the order there must be made in both.
 */
#include "engine/data/Fingerprint.h"

#include <algorithm>
#include <bit>
#include <set>
#include <stdexcept>

namespace qm::engine::data {

static_assert(std::endian::native == std::endian::little, "the store's columns are little-endian");

namespace canonical {

void head(core::Sha256& h, int barMinutes, size_t securities) {
    // Part of every fingerprint: with another text here, none made before would match again.
    h.text("qlm-market-data-1");
    h.i64(barMinutes);
    h.i64(static_cast<int64_t>(securities));
}

// Daily bars have an empty minute column, which is still passed on in its place.
void bars(core::Sha256& h, std::span<const DayNumber> date, std::span<const int16_t> minute, std::span<const int64_t> open,
          std::span<const int64_t> high, std::span<const int64_t> low, std::span<const int64_t> close,
          std::span<const int64_t> volume) {
    h.column(date);
    h.column(minute);
    h.column(open);
    h.column(high);
    h.column(low);
    h.column(close);
    h.column(volume);
}

void seriesPoint(core::Sha256& h, int64_t id, DayNumber date, int64_t value) {
    h.i64(id);
    h.i64(date);
    h.i64(value);
}

void member(core::Sha256& h, const Membership& m) {
    h.text(m.index);
    h.i64(m.id);
    h.i64(m.from);
    // An open end is hashed as a value that no 32-bit day can have, so it differs from every dated
    // end.
    h.i64(m.to ? int64_t(*m.to) : INT64_MIN);
}

void rate(core::Sha256& h, const RatePoint& r) {
    h.text(r.currency);
    h.i64(r.date);
    h.i64(r.ppm);
}

void session(core::Sha256& h, const SessionHours& s) {
    h.text(s.exchange);
    h.i64(s.open);
    h.i64(s.close);
}

void afterSecurities(core::Sha256& h, const MarketData& data) {
    h.i64(static_cast<int64_t>(data.series.size()));
    for (const auto& [name, points] : data.series) {
        h.text(name);
        h.i64(static_cast<int64_t>(points.size()));
        for (const auto& p : points) seriesPoint(h, p.id, p.date, p.value);
    }
    h.i64(static_cast<int64_t>(data.members.size()));
    for (const auto& m : data.members) member(h, m);
    h.i64(static_cast<int64_t>(data.rates.size()));
    for (const auto& r : data.rates) rate(h, r);
    h.i64(static_cast<int64_t>(data.sessions.size()));
    for (const auto& s : data.sessions) session(h, s);
}

}  // namespace canonical

std::string fingerprintOf(const MarketData& data) {
    core::Sha256 h;
    canonical::head(h, data.barMinutes, data.securities.size());
    for (const auto& s : data.securities) {
        canonical::facts(h, s.id, s);
        canonical::bars(h, s.date, s.minute, s.open, s.high, s.low, s.close, s.volume);
    }
    canonical::afterSecurities(h, data);
    return h.hex();
}

std::string fingerprintThrough(const MarketData& data, DayNumber day) {
    // The head needs the number of securities kept before any of them is hashed, hence a pass of
    // its own. The ids dropped here also filter the series and memberships below.
    std::set<int64_t> dropped;
    size_t kept = 0;
    for (const auto& s : data.securities) {
        std::optional<DayNumber> first;
        if (!s.date.empty()) first = s.date.front();
        if (heldThrough(s, first, day)) ++kept;
        else dropped.insert(s.id);
    }
    core::Sha256 h;
    canonical::head(h, data.barMinutes, kept);
    for (const auto& s : data.securities) {
        if (dropped.count(s.id)) continue;
        // A copy of the facts without the bars, so the clipping leaves `data` as it is.
        SecurityData facts = factsOf(s);
        clipFactsThrough(facts, day);
        canonical::facts(h, s.id, facts);
        // Needs the dates in ascending order. With days 10, 11, 11, 12 and `day` 11, n is 3: all
        // bars of the day itself stay.
        const size_t n = static_cast<size_t>(std::upper_bound(s.date.begin(), s.date.end(), day) - s.date.begin());
        // The minute column is empty for daily bars, so the cut takes no more than a column holds.
        auto cut = [n](const auto& v) { return std::span(v.data(), std::min(n, v.size())); };
        canonical::bars(h, cut(s.date), cut(s.minute), cut(s.open), cut(s.high), cut(s.low), cut(s.close), cut(s.volume));
    }
    std::vector<std::pair<const std::string*, std::vector<const SeriesPoint*>>> series;
    for (const auto& [name, points] : data.series) {
        std::vector<const SeriesPoint*> keep;
        for (const auto& p : points)
            if (p.date <= day && !dropped.count(p.id)) keep.push_back(&p);
        // A series with no point left goes entirely, name and count included, as if it had never
        // been there.
        if (!keep.empty()) series.emplace_back(&name, std::move(keep));
    }
    h.i64(static_cast<int64_t>(series.size()));
    for (const auto& [name, points] : series) {
        h.text(*name);
        h.i64(static_cast<int64_t>(points.size()));
        for (const auto* p : points) canonical::seriesPoint(h, p->id, p->date, p->value);
    }
    std::vector<Membership> members;
    for (const auto& m : data.members) {
        if (m.from > day || dropped.count(m.id)) continue;
        members.push_back(m);
        // An end after `day` isn't known yet on that day: a membership from 5 to 20 cut at 10
        // becomes open, while one ending on 10 keeps its end.
        if (members.back().to && *members.back().to > day) members.back().to.reset();
    }
    h.i64(static_cast<int64_t>(members.size()));
    for (const auto& m : members) canonical::member(h, m);
    int64_t rates = 0;
    // Each comparison adds 0 or 1; the count has to be hashed before the rates themselves.
    for (const auto& r : data.rates) rates += r.date <= day;
    h.i64(rates);
    for (const auto& r : data.rates)
        if (r.date <= day) canonical::rate(h, r);
    // Session hours carry no date, so they are all hashed, whatever the day.
    h.i64(static_cast<int64_t>(data.sessions.size()));
    for (const auto& s : data.sessions) canonical::session(h, s);
    return h.hex();
}

}  // namespace qm::engine::data
