// Finding control bytes, or one byte, in text sixty-four bytes at a time, with the
// machine's own vector instructions where it has them (SSE2, which every
// x86-64 has) and portable word arithmetic elsewhere; and a bit count
// that needs no library call on a machine without one.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Bit k set when byte k of the sixty-four at p is below 0x20.
inline uint64_t control_bytes64(const char* p) {
#if defined(__SSE2__)
    const __m128i top = _mm_set1_epi8(0x1F);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        // v <= 0x1F, unsigned: the saturating subtraction leaves nothing.
        const __m128i low = _mm_cmpeq_epi8(_mm_subs_epu8(v, top), _mm_setzero_si128());
        bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(low))) << (16 * i);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(static_cast<unsigned char>(p[i]) < 0x20) << i;
    return bits;
#endif
}

// Bit k set when byte k of the sixty-four at p is c.
inline uint64_t equal_bytes64(const char* p, char c) {
#if defined(__SSE2__)
    const __m128i want = _mm_set1_epi8(c);
    uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
        bits |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, want)))) << (16 * i);
    }
    return bits;
#else
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= static_cast<uint64_t>(p[i] == c) << i;
    return bits;
#endif
}

inline int count_bits64(uint64_t x) {
    x = x - ((x >> 1) & 0x5555555555555555ull);
    x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
    return static_cast<int>((x * 0x0101010101010101ull) >> 56);
}
