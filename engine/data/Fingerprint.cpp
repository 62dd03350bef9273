#include "engine/data/Fingerprint.h"

#include <openssl/evp.h>

#include <bit>
#include <stdexcept>

namespace qm::engine::data {

static_assert(std::endian::native == std::endian::little, "the store's columns are little-endian");

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() { EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_)); }

void Sha256::bytes(const void* data, size_t n) {
    if (n) EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data, n);
}

void Sha256::i64(int64_t v) { bytes(&v, sizeof v); }

void Sha256::text(std::string_view s) {
    i64(static_cast<int64_t>(s.size()));
    bytes(s.data(), s.size());
}

std::string Sha256::hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), digest, &n);
    static const char* kHex = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (unsigned int i = 0; i < n; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 15]);
    }
    return out;
}

std::string fingerprintOf(const MarketData& data) {
    Sha256 h;
    h.text("qlm-market-data-1");
    h.i64(data.barMinutes);
    h.i64(static_cast<int64_t>(data.securities.size()));
    for (const auto& s : data.securities) {
        h.i64(s.id);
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
        h.column(std::span<const DayNumber>(s.date));
        h.column(std::span<const int16_t>(s.minute));
        h.column(std::span<const int64_t>(s.open));
        h.column(std::span<const int64_t>(s.high));
        h.column(std::span<const int64_t>(s.low));
        h.column(std::span<const int64_t>(s.close));
        h.column(std::span<const int64_t>(s.volume));
    }
    h.i64(static_cast<int64_t>(data.series.size()));
    for (const auto& [name, points] : data.series) {
        h.text(name);
        h.i64(static_cast<int64_t>(points.size()));
        for (const auto& p : points) {
            h.i64(p.id);
            h.i64(p.date);
            h.i64(p.value);
        }
    }
    h.i64(static_cast<int64_t>(data.members.size()));
    for (const auto& m : data.members) {
        h.text(m.index);
        h.i64(m.id);
        h.i64(m.from);
        h.i64(m.to ? int64_t(*m.to) : INT64_MIN);
    }
    h.i64(static_cast<int64_t>(data.rates.size()));
    for (const auto& r : data.rates) {
        h.text(r.currency);
        h.i64(r.date);
        h.i64(r.ppm);
    }
    h.i64(static_cast<int64_t>(data.sessions.size()));
    for (const auto& s : data.sessions) {
        h.text(s.exchange);
        h.i64(s.open);
        h.i64(s.close);
    }
    return h.hex();
}

}  // namespace qm::engine::data
