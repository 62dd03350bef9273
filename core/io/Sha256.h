#pragma once
// SHA-256 (OpenSSL's): the data fingerprint, the hashes of a run's config and script in its
// manifest, the tries log's chain and the account's statements all hash with it.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm::core {

// Incremental SHA-256 with little-endian integer helpers.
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

// The SHA-256 of a text as 64 lower-case hex digits.
std::string sha256Hex(std::string_view text);

}  // namespace qm::core
