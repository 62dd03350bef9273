#include "engine/data/ColumnDigest.h"

#include <cstring>

namespace qm::engine::data {

namespace {
constexpr uint64_t kP1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kP2 = 0xC2B2AE3D27D4EB4Full;

uint64_t digestRotl(uint64_t x, int r) { return (x << r) | (x >> (64 - r)); }
uint64_t digestLane(uint64_t h, uint64_t w) { return digestRotl(h ^ (w * kP2), 31) * kP1; }
uint64_t digestWord(const unsigned char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
}  // namespace

std::string columnDigest(const void* bytes, size_t size) {
    const auto* p = static_cast<const unsigned char*>(bytes);
    // Four independent lanes over 32-byte blocks, so the loop runs at memory speed.
    uint64_t lane[4] = {kP1, kP2, ~kP1, ~kP2};
    size_t i = 0;
    for (; i + 32 <= size; i += 32)
        for (int l = 0; l < 4; ++l) lane[l] = digestLane(lane[l], digestWord(p + i + 8 * l));
    uint64_t h = static_cast<uint64_t>(size) * kP1;
    for (uint64_t l : lane) h = digestLane(h, l);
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
    for (int k = 15; k >= 0; --k, h >>= 4) out[static_cast<size_t>(k)] = kHex[h & 15];
    return out;
}

}  // namespace qm::engine::data
