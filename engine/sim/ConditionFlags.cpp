#include "engine/sim/ConditionFlags.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__clang__) || defined(__GNUC__))
#include <immintrin.h>
#define QM_AVX2_FLAGS 1
#endif

namespace qm::engine::sim {

namespace {

#if defined(QM_AVX2_FLAGS)
// The flags of four values, 0, 1 or 2 in the low byte of each 64-bit lane: each comparison's mask
// is -1 where it holds, so 0 less both masks is the flag.
__attribute__((target("avx2"), always_inline)) inline __m256i flagsOfFour(const double* at) {
    const __m256d v = _mm256_loadu_pd(at);
    const __m256i ne = _mm256_castpd_si256(_mm256_cmp_pd(v, _mm256_setzero_pd(), _CMP_NEQ_UQ));
    const __m256i nan = _mm256_castpd_si256(_mm256_cmp_pd(v, v, _CMP_UNORD_Q));
    return _mm256_sub_epi64(_mm256_sub_epi64(_mm256_setzero_si256(), ne), nan);
}

// conditionFlags sixteen values at a time with 256-bit vectors, on a processor that has them (the
// caller asks); returns how many values it did, a multiple of sixteen. The flags' bytes are
// gathered a lane's pair at a time, then the two halves interleaved in pairs.
__attribute__((target("avx2"))) size_t conditionFlagsWide(const double* cv, uint8_t* fv, size_t m) {
    // The low bytes of a lane's two 64-bit values (bytes 0 and 8) to bytes 2p and 2p + 1 of the
    // lane, p for the p-th four of sixteen; every other byte 0.
    constexpr char z = static_cast<char>(0x80);
    const __m256i p0 = _mm256_setr_epi8(0, 8, z, z, z, z, z, z, z, z, z, z, z, z, z, z, 0, 8, z, z, z, z, z, z, z, z, z, z, z, z, z, z);
    const __m256i p1 = _mm256_setr_epi8(z, z, 0, 8, z, z, z, z, z, z, z, z, z, z, z, z, z, z, 0, 8, z, z, z, z, z, z, z, z, z, z, z, z);
    const __m256i p2 = _mm256_setr_epi8(z, z, z, z, 0, 8, z, z, z, z, z, z, z, z, z, z, z, z, z, z, 0, 8, z, z, z, z, z, z, z, z, z, z);
    const __m256i p3 = _mm256_setr_epi8(z, z, z, z, z, z, 0, 8, z, z, z, z, z, z, z, z, z, z, z, z, z, z, 0, 8, z, z, z, z, z, z, z, z);
    size_t t = 0;
    for (; t + 16 <= m; t += 16) {
        const __m256i x = _mm256_or_si256(
            _mm256_or_si256(_mm256_shuffle_epi8(flagsOfFour(cv + t), p0), _mm256_shuffle_epi8(flagsOfFour(cv + t + 4), p1)),
            _mm256_or_si256(_mm256_shuffle_epi8(flagsOfFour(cv + t + 8), p2), _mm256_shuffle_epi8(flagsOfFour(cv + t + 12), p3)));
        // The low half holds values 0 and 1 of each four, the high half 2 and 3: interleaved a
        // pair at a time, they are in order.
        const __m128i out = _mm_unpacklo_epi16(_mm256_castsi256_si128(x), _mm256_extracti128_si256(x, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(fv + t), out);
    }
    return t;
}
#endif

}  // namespace

void conditionFlags(const double* cv, uint8_t* fv, size_t m) {
    size_t t = 0;
#if defined(QM_AVX2_FLAGS)
    static const bool wide = __builtin_cpu_supports("avx2");
    if (wide) t = conditionFlagsWide(cv, fv, m);
#endif
#if defined(__SSE2__)
    // Eight values at a time: each comparison's mask is -1 where it holds, so 0 less both masks
    // is the flag, in 64-bit lanes packed down to bytes.
    const __m128d zero = _mm_setzero_pd();
    auto flags2 = [&](size_t at) {
        const __m128d v = _mm_loadu_pd(cv + at);
        const __m128i ne = _mm_castpd_si128(_mm_cmpneq_pd(v, zero)), nan = _mm_castpd_si128(_mm_cmpunord_pd(v, v));
        return _mm_shuffle_epi32(_mm_sub_epi64(_mm_sub_epi64(_mm_setzero_si128(), ne), nan), _MM_SHUFFLE(2, 0, 2, 0));
    };
    for (; t + 8 <= m; t += 8) {
        const __m128i lo = _mm_unpacklo_epi64(flags2(t), flags2(t + 2)), hi = _mm_unpacklo_epi64(flags2(t + 4), flags2(t + 6));
        const __m128i words = _mm_packs_epi32(lo, hi);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(fv + t), _mm_packus_epi16(words, words));
    }
#endif
    for (; t < m; ++t) {
        const double v = cv[t];
        fv[t] = static_cast<uint8_t>((v != 0) + (v != v));
    }
}

}  // namespace qm::engine::sim
