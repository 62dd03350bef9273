#pragma once
// A fast checksum of a store file's bytes, written into store.json when the store is made and
// compared when the file is first used, so that bytes changed on disk (a bit flip, a partial copy,
// a tool writing over the file) are found instead of read as prices. Not a cryptographic hash:
// it guards against damage, not against someone forging data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm::engine::data {

// The checksum of `size` bytes, as 16 lower-case hex digits.
std::string columnDigest(const void* bytes, size_t size);

// The same checksum over bytes given in parts: the parts' concatenation gives what columnDigest
// gives for it whole.
class ColumnDigester {
public:
    ColumnDigester();
    void add(const void* bytes, size_t size);
    std::string hex() const;

private:
    uint64_t lane_[4];
    unsigned char pending_[32];  // the start of a block not yet complete
    size_t pendingSize_ = 0;
    uint64_t total_ = 0;
};

}  // namespace qm::engine::data
