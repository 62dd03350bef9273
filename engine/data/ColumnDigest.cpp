/*
 * Computes a 64-bit checksum either in one call or over parts, both routes sharing digestBlocks
 * and digestFinish so that they agree. Whole 32-byte blocks feed four lanes; the finish folds in
 * the total length, the lanes and the up to 31 bytes left over. Parts must be added in their order
 * in the data.
 */
#include "engine/data/ColumnDigest.h"

#include <algorithm>
#include <cstring>

namespace qm::engine::data {

namespace {
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;

// r must be 1 to 63: at 0 the right shift would be by 64, which is undefined.
uint64_t digestRotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
uint64_t digestLane(uint64_t h, uint64_t w) { return digestRotl(h ^ (w * kP2), 31) * kP1; }
// memcpy allows any alignment; the word takes the machine's byte order, and so does the checksum.
uint64_t digestWord(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
}  // namespace

namespace {

// The lanes over the whole 32-byte blocks at `p`; gives the bytes taken.
size_t digestBlocks(uint64_t* lane, const unsigned char* p, size_t size) {
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int l = 0; l < 4; ++l) lane[l] = digestLane(lane[l], digestWord(p + i + 8 * l));
    return i;
}

// The checksum of `size` bytes from the lanes over their whole blocks and the bytes after them.
std::string digestFinish(const uint64_t* lane, const unsigned char* tail, size_t tailSize, uint64_t size);

}  // namespace

std::string columnDigest(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Four independent lanes over 32-byte blocks, so the loop runs at memory speed.
    uint64_t lane[4] = {kP1, kP2, ~kP1, ~kP2};
    const size_t i = digestBlocks(lane, p, size);
    return digestFinish(lane, p + i, size - i, size);
}

// These seeds must stay equal to those in columnDigest, or the two checksums part ways.
ColumnDigester::ColumnDigester() : lane_{kP1, kP2, ~kP1, ~kP2} {}

void ColumnDigester::add(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    total_ += size;
    // Completes the held block first: with 20 bytes held and 50 added, 12 fill it, 32 go straight
    // through and 6 are held.
    if (pendingSize_ > 0) {
        const size_t take = std::min(size, 32 - pendingSize_);
        std::memcpy(pending_ + pendingSize_, p, take);
        pendingSize_ += take;
        p += take;
        size -= take;
        // Still short of a block, and the input is used up.
        if (pendingSize_ < 32) return;
        digestBlocks(lane_, pending_, 32);
        pendingSize_ = 0;
    }
    const size_t whole = digestBlocks(lane_, p, size);
    std::memcpy(pending_, p + whole, size - whole);
    pendingSize_ = size - whole;
}

// Changes no state, so more parts may be added afterwards.
std::string ColumnDigester::hex() const {
    return digestFinish(lane_, pending_, pendingSize_, total_);
}

namespace {

std::string digestFinish(const uint64_t* lane, const unsigned char* p, size_t size, uint64_t total) {
    // Starting from the length tells apart inputs that differ only in trailing zero bytes, which
    // the padding below would otherwise make equal.
    uint64_t h = total * kP1;
    for (int l = 0; l < 4; ++l) h = digestLane(h, lane[l]);
    size_t i = 0;
    for (; i + 8 <= size; i += 8) h = digestLane(h, digestWord(p + i));
    if (i < size) {
        unsigned char tail[8] = {};
        std::memcpy(tail, p + i, size - i);
        h = digestLane(h, digestWord(tail));
    }
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out(16, '0');
    // Fills from the last digit back, lowest four bits first, so leading zeros stay.
    for (int k = 15; k >= 0; --k, h >>= 4) out[static_cast<size_t>(k)] = kHex[h & 15];
    return out;
}

}  // namespace

}  // namespace qm::engine::data
