#pragma once
// The seeded generator of searches: PCG32 (XSH RR) seeded through splitmix64, with draws whose
// results depend only on the seed, never on the standard library's distributions.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "engine/stats/Sampling.h"

namespace qm::engine::study {

inline uint64_t splitmix64(uint64_t& state) {
    const uint64_t z = state;
    state += 0x9E3779B97F4A7C15ull;
    return stats::splitmix64Mix(z);
}

class StudyRandom {
public:
    // Any 64-bit seed, those above 2^63 included; `stream` picks an independent sequence.
    explicit StudyRandom(uint64_t seed, uint64_t stream = 0) {
        uint64_t s = seed;
        uint64_t st = stream ^ 0xD1B54A32D192ED03ull;
        state_ = 0;
        inc_ = (splitmix64(st) << 1u) | 1u;
        next32();
        state_ += splitmix64(s);
        next32();
    }

    uint32_t next32() {
        uint64_t old = state_;
        state_ = old * 6364136223846793005ull + inc_;
        uint32_t xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
        uint32_t rot = static_cast<uint32_t>(old >> 59u);
        return (xorshifted >> rot) | (xorshifted << ((-rot) & 31));
    }
    uint64_t next64() { return (static_cast<uint64_t>(next32()) << 32) | next32(); }

    // Uniform in [0, n) without bias; n > 0.
    uint64_t below(uint64_t n) {
        uint64_t threshold = (0 - n) % n;  // 2^64 mod n
        for (;;) {
            uint64_t r = next64();
            if (r >= threshold) return r % n;
        }
    }
    // Uniform in [0, 1) with 53 random bits.
    double uniform() { return static_cast<double>(next64() >> 11) * 0x1.0p-53; }
    // Standard normal (Box–Muller, both values used).
    double normal() {
        if (hasSpare_) {
            hasSpare_ = false;
            return spare_;
        }
        double u1 = 0;
        while (u1 <= 0) u1 = uniform();
        double u2 = uniform();
        double r = std::sqrt(-2.0 * std::log(u1));
        double a = 2.0 * std::numbers::pi * u2;
        spare_ = r * std::sin(a);
        hasSpare_ = true;
        return r * std::cos(a);
    }

private:
    uint64_t state_ = 0;
    uint64_t inc_ = 1;
    double spare_ = 0;
    bool hasSpare_ = false;
};

}  // namespace qm::engine::study
