#pragma once
// The data fingerprint: a SHA-256 over the canonical form of the market data, as 64 lower-case hex
// digits. The canonical form is independent of file layout and of the order rows arrived in: the
// same data imported twice gives the same fingerprint, and any changed bar, action, ticker span,
// series value, membership, rate or security fact changes it.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "engine/data/MarketData.h"

namespace qm::engine::data {

// Incremental SHA-256 (OpenSSL EVP) with little-endian integer helpers.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void bytes(const void* data, size_t n);
    void i64(int64_t v);
    // Length-prefixed, so that adjacent texts can't run together.
    void text(std::string_view s);
    template <class T>
    void column(std::span<const T> values) {
        i64(static_cast<int64_t>(values.size()));
        bytes(values.data(), values.size_bytes());
    }
    // 64 lower-case hex digits; the hasher can't be fed afterwards.
    std::string hex();

private:
    void* ctx_;
};

// MarketData must be finished (MarketData::finish) so that its order is canonical.
std::string fingerprintOf(const MarketData& data);

}  // namespace qm::engine::data
