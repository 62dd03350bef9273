#pragma once
// The data fingerprint: a SHA-256 over the canonical form of the market data, as 64 lower-case hex
// digits. The canonical form is independent of file layout and of the order rows arrived in: the
// same data imported twice gives the same fingerprint, and any changed bar, action, ticker span,
// series value, membership, rate or security fact changes it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/io/Sha256.h"
#include "engine/data/MarketData.h"

namespace qm::engine::data {

// MarketData must be finished (MarketData::finish) so that its order is canonical.
std::string fingerprintOf(const MarketData& data);

// The fingerprint of clipThrough(data, day), without copying the bars.
std::string fingerprintThrough(const MarketData& data, DayNumber day);

// The pieces of the canonical form, in the order the fingerprint takes them: the head, then each
// security's facts and bars (in id order), then the series, memberships, rates and sessions. Built
// data and an open store are hashed with the same pieces, so both give the same fingerprint.
namespace canonical {

void head(core::Sha256& h, int barMinutes, size_t securities);

// `S` is a security's facts as built (SecurityData) or as a store holds them (SecurityInfo).
template <class S>
void facts(core::Sha256& h, int64_t id, const S& s) {
    h.i64(id);
    h.text(s.name);
    h.text(kindWord(s.kind));
    h.text(s.exchange);
    h.text(s.currency);
    h.text(s.sector);
    h.text(s.industry);
    h.i64(s.tradable ? 1 : 0);
    h.i64(s.pointValue);
    h.i64(s.tick);
    h.i64(static_cast<int64_t>(s.tickers.size()));
    for (const auto& t : s.tickers) {
        h.text(t.ticker);
        h.i64(t.from);
        h.i64(t.to ? int64_t(*t.to) : INT64_MIN);
    }
    h.i64(s.delisting ? 1 : 0);
    if (s.delisting) {
        h.i64(s.delisting->date);
        h.text(s.delisting->reason);
    }
    h.i64(static_cast<int64_t>(s.actions.size()));
    for (const auto& a : s.actions) {
        h.i64(a.date);
        h.text(actionWord(a.kind));
        h.i64(a.num);
        h.i64(a.den);
        h.i64(a.amount);
        h.i64(a.cash ? 1 : 0);
        h.i64(a.cash.value_or(0));
        h.text(a.contract);
        h.i64(a.price);
        h.i64(a.from);
    }
}

void bars(core::Sha256& h, std::span<const DayNumber> date, std::span<const int16_t> minute, std::span<const int64_t> open,
          std::span<const int64_t> high, std::span<const int64_t> low, std::span<const int64_t> close,
          std::span<const int64_t> volume);
void seriesPoint(core::Sha256& h, int64_t id, DayNumber date, int64_t value);
void member(core::Sha256& h, const Membership& m);
void rate(core::Sha256& h, const RatePoint& r);
void session(core::Sha256& h, const SessionHours& s);
// Everything after the securities: the series, memberships, rates and sessions of finished data.
void afterSecurities(core::Sha256& h, const MarketData& data);

}  // namespace canonical

}  // namespace qm::engine::data
