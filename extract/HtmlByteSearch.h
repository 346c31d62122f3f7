#pragma once

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Skipping ahead in the HTML tokenizer's hot states: each returns the first of the given bytes
// in [p, end), or `end`. Sixteen bytes at a time where SSE2 is there; the tail byte by byte.
namespace velmora::html {

inline const char* findByte(const char* p, const char* end, char a)
{
    const void* hit = std::memchr(p, a, static_cast<std::size_t>(end - p));
    return hit != nullptr ? static_cast<const char*>(hit) : end;
}

// The same as findByte() without a call: for the data state, where the next '<' is usually a few
// dozen bytes away and a library call costs more than the search.
inline const char* findNearByte(const char* p, const char* end, char a)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(block, va))) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && *p != a) {
        ++p;
    }
    return p;
}

// `b` may repeat `a` to look for two bytes only.
inline const char* findAnyOfThree(const char* p, const char* end, char a, char b, char c)
{
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi8(a);
    const __m128i vb = _mm_set1_epi8(b);
    const __m128i vc = _mm_set1_epi8(c);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, va), _mm_cmpeq_epi8(block, vb)),
                         _mm_cmpeq_epi8(block, vc));
        if (const int mask = _mm_movemask_epi8(hits)) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p < end && *p != a && *p != b && *p != c) {
        ++p;
    }
    return p;
}

inline const char* findEitherByte(const char* p, const char* end, char a, char b)
{
    return findAnyOfThree(p, end, a, b, b);
}

} // namespace velmora::html
