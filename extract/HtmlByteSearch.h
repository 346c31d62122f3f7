#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where the processor may have AVX2 (asked at run time), the fast lane of the data state marks
// 64 bytes in two steps instead of four.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_HTML_AVX2 1
#include <immintrin.h>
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

#if defined(__SSE2__)
// The bytes of `block` that are at most 0x20 or one of a, b and c, each 0xFF; what
// findLowOrAnyOf() looks for.
inline __m128i lowOrAnyOfMask(__m128i block, char a, char b, char c)
{
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x20)), block);
    return _mm_or_si128(_mm_or_si128(low, _mm_cmpeq_epi8(block, _mm_set1_epi8(a))),
                        _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(b)),
                                     _mm_cmpeq_epi8(block, _mm_set1_epi8(c))));
}
#endif

// The first byte that is at most 0x20 or one of a, b and c: where a name or an unquoted value
// may end. That takes in the C0 controls other than white space and NUL, which belong to them,
// so a hit on one of those needs a second look.
inline const char* findLowOrAnyOf(const char* p, const char* end, char a, char b, char c)
{
#if defined(__SSE2__)
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int mask = _mm_movemask_epi8(lowOrAnyOfMask(block, a, b, c))) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
    }
#endif
    while (p<end&& static_cast<unsigned char>(*p)> 0x20 && *p != a && *p != b && *p != c) {
        ++p;
    }
    return p;
}

// The same, looking at the first 64 bytes at once: for an attribute's value, which is mostly
// shorter, so that where it ends costs no mispredicted loop exit.
inline const char* findLowOrAnyOfSoon(const char* p, const char* end, char a, char b, char c)
{
#if defined(__SSE2__)
    if (end - p >= 64) {
        const auto sixteen = [=](const char* at) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            return static_cast<std::uint64_t>(
                static_cast<unsigned>(_mm_movemask_epi8(lowOrAnyOfMask(block, a, b, c))));
        };
        const std::uint64_t hits =
            sixteen(p) | sixteen(p + 16) << 16 | sixteen(p + 32) << 32 | sixteen(p + 48) << 48;
        if (hits != 0) {
            return p + __builtin_ctzll(hits);
        }
        p += 64;
    }
#endif
    return findLowOrAnyOf(p, end, a, b, c);
}

inline const char* findEitherByte(const char* p, const char* end, char a, char b)
{
    return findAnyOfThree(p, end, a, b, b);
}

// What the data state's fast lane needs to know of 64 bytes, a bit per byte, the first byte
// lowest: where the '<' and '>' are, and the bytes that may end a name (see nameStopsAhead()),
// '<' among them.
struct TagMarks
{
    std::uint64_t lessThan = 0;
    std::uint64_t greaterThan = 0;
    std::uint64_t nameStops = 0;
};

// The same byte by byte: where SSE2 is missing, and for the tests to hold the other against.
inline TagMarks plainTagMarks(const char* p)
{
    TagMarks marks;
    for (unsigned i = 0; i < 64; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        const std::uint64_t bit = std::uint64_t{1} << i;
        marks.lessThan |= c == '<' ? bit : 0;
        marks.greaterThan |= c == '>' ? bit : 0;
        marks.nameStops |= c <= 0x20 || c == '/' || c == '>' || c == '<' ? bit : 0;
    }
    return marks;
}

#if defined(__GNUC__)
__attribute__((always_inline))
#endif
inline TagMarks
tagMarks(const char* p)
{
#if defined(__SSE2__)
    // Four times sixteen bytes, written out: the shifts then need no counter.
    struct Sixteen
    {
        std::uint64_t lessThan, greaterThan, nameStops;
    };
    const auto sixteen = [](const char* at) {
        const auto bits = [](__m128i hits) {
            return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits)));
        };
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x20)), block);
        const __m128i lessThan = _mm_cmpeq_epi8(block, _mm_set1_epi8('<'));
        const __m128i greaterThan = _mm_cmpeq_epi8(block, _mm_set1_epi8('>'));
        const __m128i stops =
            _mm_or_si128(_mm_or_si128(low, _mm_cmpeq_epi8(block, _mm_set1_epi8('/'))),
                         _mm_or_si128(lessThan, greaterThan));
        return Sixteen{bits(lessThan), bits(greaterThan), bits(stops)};
    };
    const Sixteen a = sixteen(p);
    const Sixteen b = sixteen(p + 16);
    const Sixteen c = sixteen(p + 32);
    const Sixteen d = sixteen(p + 48);
    return {a.lessThan | b.lessThan << 16 | c.lessThan << 32 | d.lessThan << 48,
            a.greaterThan | b.greaterThan << 16 | c.greaterThan << 32 | d.greaterThan << 48,
            a.nameStops | b.nameStops << 16 | c.nameStops << 32 | d.nameStops << 48};
#else
    return plainTagMarks(p);
#endif
}

#if defined(VELMORA_HTML_AVX2)
__attribute__((target("avx2"))) inline TagMarks tagMarksAvx2(const char* p)
{
    const __m256i first = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i second = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const __m256i space = _mm256_set1_epi8(0x20);
    const __m256i lessThanByte = _mm256_set1_epi8('<');
    const __m256i greaterThanByte = _mm256_set1_epi8('>');
    const __m256i slashByte = _mm256_set1_epi8('/');
    const __m256i lessThan1 = _mm256_cmpeq_epi8(first, lessThanByte);
    const __m256i lessThan2 = _mm256_cmpeq_epi8(second, lessThanByte);
    const __m256i greaterThan1 = _mm256_cmpeq_epi8(first, greaterThanByte);
    const __m256i greaterThan2 = _mm256_cmpeq_epi8(second, greaterThanByte);
    const __m256i stops1 =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(first, space), first),
                                        _mm256_cmpeq_epi8(first, slashByte)),
                        _mm256_or_si256(lessThan1, greaterThan1));
    const __m256i stops2 =
        _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(second, space), second),
                                        _mm256_cmpeq_epi8(second, slashByte)),
                        _mm256_or_si256(lessThan2, greaterThan2));
    const auto bits = [](int low, int high) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(low))
               | static_cast<std::uint64_t>(static_cast<unsigned>(high)) << 32;
    };
    return {bits(_mm256_movemask_epi8(lessThan1), _mm256_movemask_epi8(lessThan2)),
            bits(_mm256_movemask_epi8(greaterThan1), _mm256_movemask_epi8(greaterThan2)),
            bits(_mm256_movemask_epi8(stops1), _mm256_movemask_epi8(stops2))};
}

inline bool hasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// With AVX-512 and its byte permutes, the marks of 64 bytes take one register each, and the
// two bytes after every '<' are judged at once too (see openingsAvx512()).
#define VELMORA_HTML_AVX512 1
#define VELMORA_HTML_AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512vbmi")))

VELMORA_HTML_AVX512_TARGET inline TagMarks tagMarksAvx512(const char* p)
{
    const __m512i block = _mm512_loadu_si512(p);
    const std::uint64_t lessThan = _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('<'));
    const std::uint64_t greaterThan = _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('>'));
    const std::uint64_t stops = _mm512_cmple_epu8_mask(block, _mm512_set1_epi8(0x20))
                                | _mm512_cmpeq_epi8_mask(block, _mm512_set1_epi8('/'));
    return {lessThan, greaterThan, stops | lessThan | greaterThan};
}

// The bit sets of the tag interest (see HtmlTagInterest): groups by a letter's index, 0-25.
struct OpeningGroups
{
    const std::uint8_t* first;  // 64 bytes
    const std::uint8_t* second; // 64 bytes
    std::uint8_t afterOther;
    std::uint8_t endTag;
};

// A bit for each of the 64 places from p on whose next two bytes, were a '<' there, might open
// a tag that is wanted: what HtmlTagInterest::mayWantByGroups() says of them. Reads p[1] to
// p[65].
VELMORA_HTML_AVX512_TARGET inline std::uint64_t openingsAvx512(const char* p,
                                                               const OpeningGroups& groups)
{
    const __m512i first = _mm512_loadu_si512(p + 1);
    const __m512i second = _mm512_loadu_si512(p + 2);
    const __m512i caseBit = _mm512_set1_epi8(0x20);
    const __m512i letterA = _mm512_set1_epi8('a');
    const __m512i firstIndex = _mm512_sub_epi8(_mm512_or_si512(first, caseBit), letterA);
    const __m512i secondIndex = _mm512_sub_epi8(_mm512_or_si512(second, caseBit), letterA);
    const __mmask64 firstLetter = _mm512_cmplt_epu8_mask(firstIndex, _mm512_set1_epi8(26));
    const __mmask64 secondLetter = _mm512_cmplt_epu8_mask(secondIndex, _mm512_set1_epi8(26));
    const __mmask64 slash = _mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8('/'));
    // Letters look their groups up (an index's low six bits pick a table byte); a first byte
    // that is no letter has none, a second byte that is none has the groups after others.
    const __m512i firstGroups =
        _mm512_maskz_permutexvar_epi8(firstLetter, firstIndex, _mm512_loadu_si512(groups.first));
    const __m512i secondGroups =
        _mm512_mask_permutexvar_epi8(_mm512_set1_epi8(static_cast<char>(groups.afterOther)),
                                     secondLetter,
                                     secondIndex,
                                     _mm512_loadu_si512(groups.second));
    const __mmask64 letterPair = _mm512_test_epi8_mask(firstGroups, secondGroups);
    const __mmask64 endTag =
        slash
        & (~secondLetter
           | _mm512_test_epi8_mask(secondGroups,
                                   _mm512_set1_epi8(static_cast<char>(groups.endTag))));
    return (~firstLetter & ~slash) | endTag | letterPair;
}

inline bool hasAvx512()
{
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
                            && __builtin_cpu_supports("avx512vbmi");
    return has;
}
#endif

// The data state's fast lanes (HtmlTokenizer.cpp), by what marks their 64 bytes: plain code,
// SSE2, AVX2, AVX-512. The tokenizer takes the widest the processor has, up to
// laneWidthLimit, which the tests and the fuzz target lower to run each of them.
enum class LaneWidth { Plain, Sse2, Avx2, Avx512 };
inline std::atomic<LaneWidth> laneWidthLimit{LaneWidth::Avx512};

// The lanes this processor can run, narrowest first.
inline std::vector<LaneWidth> availableLaneWidths()
{
    std::vector<LaneWidth> widths{LaneWidth::Plain};
#if defined(__SSE2__)
    widths.push_back(LaneWidth::Sse2);
#endif
#if defined(VELMORA_HTML_AVX2)
    if (hasAvx2()) {
        widths.push_back(LaneWidth::Avx2);
    }
#endif
#if defined(VELMORA_HTML_AVX512)
    if (hasAvx512()) {
        widths.push_back(LaneWidth::Avx512);
    }
#endif
    return widths;
}

// The 64 bits from bit k on (k < 128) of the 128 bits `low` then `high`.
inline std::uint64_t bitsFrom(std::uint64_t low, std::uint64_t high, unsigned k)
{
    return k < 64 ? (low >> k) | ((high << 1) << (63 - k)) : high >> (k - 64);
}

// Where a name may end among the 16 bytes from p (all of them readable): a bit per byte that is
// '/', '>' or at most 0x20. That takes in the C0 controls other than white space and NUL, which
// are name bytes, so a hit on one of those needs a second look.
inline unsigned nameStopsAhead(const char* p)
{
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, _mm_set1_epi8(0x20)), block);
    const __m128i marks = _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('/')),
                                       _mm_cmpeq_epi8(block, _mm_set1_epi8('>')));
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, marks)));
#else
    unsigned stops = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        stops |= static_cast<unsigned>(c <= 0x20 || c == '/' || c == '>') << i;
    }
    return stops;
#endif
}

// Copies the 16 bytes from p (all readable) to out with the ASCII capitals lower-cased: a short
// name at once instead of byte by byte. Returns where an attribute's name may end among them, as
// findLowOrAnyOf(p, p + 16, '/', '>', '=') would find it: a bit per byte, from the same load.
inline unsigned lowerSixteen(const char* p, char* out)
{
#if defined(__SSE2__)
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // Signed compares: bytes from 0x80 up count as below 'A'.
    const __m128i capital = _mm_and_si128(_mm_cmpgt_epi8(block, _mm_set1_epi8('A' - 1)),
                                          _mm_cmpgt_epi8(_mm_set1_epi8('Z' + 1), block));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_add_epi8(block, _mm_and_si128(capital, _mm_set1_epi8(0x20))));
    return static_cast<unsigned>(_mm_movemask_epi8(lowOrAnyOfMask(block, '/', '>', '=')));
#else
    unsigned stops = 0;
    for (unsigned i = 0; i < 16; ++i) {
        const auto c = static_cast<unsigned char>(p[i]);
        out[i] = p[i] >= 'A' && p[i] <= 'Z' ? static_cast<char>(p[i] + 32) : p[i];
        stops |= static_cast<unsigned>(c <= 0x20 || c == '/' || c == '>' || c == '=') << i;
    }
    return stops;
#endif
}

// The first `a` in [p, end), for a byte usually near that may be far: the first 32 bytes
// without a call, the rest by memchr().
inline const char* findSoonByte(const char* p, const char* end, char a)
{
#if defined(__SSE2__)
    if (end - p >= 32) {
        const __m128i va = _mm_set1_epi8(a);
        const auto first = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), va)));
        const auto second = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), va)));
        if (const unsigned hits = first | second << 16) {
            return p + __builtin_ctz(hits);
        }
        p += 32;
    }
#endif
    return findByte(p, end, a);
}

} // namespace velmora::html
