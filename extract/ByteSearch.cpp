#include "ByteSearch.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#if defined(__SSE2__)
#define VELMORA_BYTE_SEARCH_SSE2 1
#include <emmintrin.h>
#endif

// GCC and clang build the AVX2 searches beside the baseline code; they run only where the
// processor has AVX2.
#if defined(__SSE2__) && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_BYTE_SEARCH_AVX2 1
#include <immintrin.h>
#endif

namespace velmora {
namespace {

// Plain C++: the reference the others must agree with, and the code for processors without
// vector instructions. memchr is the C library's own fast search.

// Whether the whole marker starts at `p` (eight readable bytes), compared as one word: the
// case bit is forced on at the letters' places, which folds 'A'-'Z' there and nothing else
// into the marker's letters.
bool markerStartsAt(const char* p)
{
    static constexpr char kCaseBits[] = {0, 0x20, 0, 0x20, 0x20, 0x20, 0x20, 0};
    std::uint64_t word = 0;
    std::uint64_t caseBits = 0;
    std::uint64_t marker = 0;
    std::memcpy(&word, p, sizeof word);
    std::memcpy(&caseBits, kCaseBits, sizeof caseBits);
    std::memcpy(&marker, kMarker, sizeof marker);
    return (word | caseBits) == marker;
}

std::size_t findMarkersScalar(const char* p, const char* limit, std::uint32_t* out)
{
    const char* const start = p;
    std::size_t count = 0;
    while (p < limit) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(limit - p)));
        if (p == nullptr) {
            break;
        }
        if (markerStartsAt(p)) {
            out[count++] = static_cast<std::uint32_t>(p - start);
        }
        ++p;
    }
    return count;
}

// findMarkers() over the last bytes of [start, limit), from `p`, with offsets from `start`.
std::size_t findMarkersTail(const char* start, const char* p, const char* limit, std::uint32_t* out)
{
    const std::size_t count = findMarkersScalar(p, limit, out);
    const auto shift = static_cast<std::uint32_t>(p - start);
    for (std::size_t i = 0; i < count; ++i) {
        out[i] += shift;
    }
    return count;
}

const char* findByteScalar(const char* p, const char* end, char byte)
{
    const auto* found =
        static_cast<const char*>(std::memchr(p, byte, static_cast<std::size_t>(end - p)));
    return found != nullptr ? found : end;
}

const char* findValueEndScalar(const char* p, const char* end)
{
    while (p < end && !isHtmlSpace(*p) && *p != '>') {
        ++p;
    }
    return p;
}

char* copyFoldedScalar(const char* begin, const char* end, char* out)
{
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        *out = toLowerAscii(c);
        // As browsers do, so that "mail<TAB>to:" is seen as the mail link it is.
        out += (c != '\r' && c != '\n' && c != '\t') ? 1 : 0;
    }
    return out;
}

// Whether `colon` ends "mailto:" in any letter case, with `begin` the first byte that may be
// part of it. Setting the case bit maps exactly 'A'-'Z' onto 'a'-'z' among the bytes that could
// become one of these letters, so the folded and the raw bytes of a link give the same answer.
bool endsMailto(const char* begin, const char* colon)
{
    if (colon - begin < 6) {
        return false;
    }
    std::uint32_t head = 0;
    std::uint16_t tail = 0;
    std::memcpy(&head, colon - 6, sizeof head);
    std::memcpy(&tail, colon - 2, sizeof tail);
    std::uint32_t mail = 0;
    std::uint16_t to = 0;
    std::memcpy(&mail, "mail", sizeof mail);
    std::memcpy(&to, "to", sizeof to);
    return (head | 0x20202020u) == mail && (tail | 0x2020u) == to;
}

// Whether [from, end) holds '@' or a ':' that ends "mailto:" in [begin, end).
bool hasAddressMarkFrom(const char* begin, const char* from, const char* end)
{
    for (const char* p = from; p < end; ++p) {
        if (*p == '@' || (*p == ':' && endsMailto(begin, p))) {
            return true;
        }
    }
    return false;
}

bool hasAddressMarkScalar(const char* begin, const char* end)
{
    return hasAddressMarkFrom(begin, begin, end);
}

bool mayEndLink(char c, char quote)
{
    return static_cast<unsigned char>(c) < 14 || (quote != 0 ? c == quote : (c == ' ' || c == '>'));
}

// findLinkEnd() from `p` on, for a link that starts at `begin`, with the marks of [begin, p).
const char* findLinkEndFrom(const char* begin,
                            const char* p,
                            const char* end,
                            char quote,
                            unsigned found,
                            unsigned* marks)
{
    for (; p < end && !mayEndLink(*p, quote); ++p) {
        if (*p >= 'A' && *p <= 'Z') {
            found |= kHasUpperCase;
        } else if (*p == '@' || (*p == ':' && endsMailto(begin, p))) {
            found |= kHasAddressMark;
        }
    }
    *marks = found;
    return p;
}

const char* findLinkEndScalar(const char* p, const char* end, char quote, unsigned* marks)
{
    return findLinkEndFrom(p, p, end, quote, 0, marks);
}

constexpr ByteSearch kScalar{ByteSearch::Kind::Scalar,
                             "scalar",
                             findMarkersScalar,
                             findByteScalar,
                             findValueEndScalar,
                             findLinkEndScalar,
                             copyFoldedScalar,
                             hasAddressMarkScalar};

#if defined(VELMORA_BYTE_SEARCH_SSE2)

__m128i load16(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// The four movemasks of a 64-byte block as one mask, bit i for byte i.
std::uint64_t mask64(__m128i m0, __m128i m1, __m128i m2, __m128i m3)
{
    const auto bits = [](__m128i m) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    return bits(m0) | bits(m1) << 16 | bits(m2) << 32 | bits(m3) << 48;
}

// A marker's '<', ' ' and '=' in their places rule out nearly every other position, so each
// position left is checked whole. A block rarely holds more than one: that one is written and
// counted without a branch, since whether a block holds a marker is as good as random and a
// mispredicted branch per marker would cost more than the whole sweep.
std::size_t findMarkersSse2(const char* p, const char* limit, std::uint32_t* out)
{
    const char* const start = p;
    std::uint32_t* const first = out;
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i equals = _mm_set1_epi8('=');
    const auto places = [&](const char* at) {
        return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(load16(at), lessThan),
                                           _mm_cmpeq_epi8(load16(at + 2), space)),
                             _mm_cmpeq_epi8(load16(at + 7), equals));
    };
    while (limit - p >= 64) {
        std::uint64_t mask = mask64(places(p), places(p + 16), places(p + 32), places(p + 48));
        // With no bit set this looks at the block's last byte, which changes nothing.
        const auto offset = static_cast<std::uint32_t>(p - start)
                            + static_cast<std::uint32_t>(__builtin_ctzll(mask | 1ULL << 63));
        *out = offset;
        out += static_cast<unsigned>(mask != 0)
               & static_cast<unsigned>(markerStartsAt(start + offset));
        mask &= mask - 1;
        for (; mask != 0; mask &= mask - 1) {
            const char* const candidate = p + __builtin_ctzll(mask);
            if (markerStartsAt(candidate)) {
                *out++ = static_cast<std::uint32_t>(candidate - start);
            }
        }
        p += 64;
    }
    const auto count = static_cast<std::size_t>(out - first);
    return count + findMarkersTail(start, p, limit, out);
}

// Values are short: a block search inline beats the set-up of a library call.
const char* findByteSse2(const char* p, const char* end, char byte)
{
    const __m128i wanted = _mm_set1_epi8(byte);
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(load16(p), wanted));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
    return findByteScalar(p, end, byte);
}

const char* findValueEndSse2(const char* p, const char* end)
{
    while (end - p >= 16) {
        const __m128i bytes = load16(p);
        const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        const __m128i space =
            _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\r'), is('\n')));
        const int mask = _mm_movemask_epi8(_mm_or_si128(space, _mm_or_si128(is('\f'), is('>'))));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
    return findValueEndScalar(p, end);
}

// 'A'-'Z'. The compares are signed: bytes from 128 up are negative, never letters.
__m128i upperCase16(__m128i bytes)
{
    return _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                         _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
}

// A byte below 14: CR, LF, TAB and form feed among a few control bytes that links rarely hold.
// Unsigned: bytes from 128 up are not among them.
__m128i controlByte16(__m128i bytes)
{
    return _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(13)), bytes);
}

// One pass over a link: where it may end, its capitals and its address marks, 64 bytes at a
// time, so that most links take one round and their varied lengths cost no mispredicted
// branch. The stops a quoted value does not use look for its quote again, so both kinds of
// value run the same instructions.
const char* findLinkEndSse2(const char* p, const char* end, char quote, unsigned* marks)
{
    const char* const begin = p;
    // Chosen without a branch: `quote` is 0 for an unquoted value.
    const __m128i unquoted = _mm_cmpeq_epi8(_mm_set1_epi8(quote), _mm_setzero_si128());
    const auto stopFor = [&](char unquotedStop) {
        return _mm_or_si128(_mm_set1_epi8(quote),
                            _mm_and_si128(unquoted, _mm_set1_epi8(unquotedStop)));
    };
    const __m128i stop1 = stopFor(' ');
    const __m128i stop2 = stopFor('>');
    const auto stops = [&](__m128i bytes) {
        return _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(bytes, stop1), _mm_cmpeq_epi8(bytes, stop2)),
            controlByte16(bytes));
    };
    const auto is = [](__m128i bytes, char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
    const auto lowerO = [is](__m128i bytes) {
        return is(_mm_or_si128(bytes, _mm_set1_epi8(0x20)), 'o');
    };
    unsigned found = 0;
    std::uint64_t previousO = 0; // an 'o' in the last byte of the previous round
    while (end - p >= 64) {
        const __m128i b0 = load16(p);
        const __m128i b1 = load16(p + 16);
        const __m128i b2 = load16(p + 32);
        const __m128i b3 = load16(p + 48);
        const std::uint64_t stop = mask64(stops(b0), stops(b1), stops(b2), stops(b3));
        // The bytes before the first stop, all of them when there is none.
        const std::uint64_t before = stop != 0 ? (stop & (0 - stop)) - 1 : ~std::uint64_t{0};
        const std::uint64_t upper =
            mask64(upperCase16(b0), upperCase16(b1), upperCase16(b2), upperCase16(b3)) & before;
        const std::uint64_t at = mask64(is(b0, '@'), is(b1, '@'), is(b2, '@'), is(b3, '@'));
        const std::uint64_t colon = mask64(is(b0, ':'), is(b1, ':'), is(b2, ':'), is(b3, ':'));
        const std::uint64_t o = mask64(lowerO(b0), lowerO(b1), lowerO(b2), lowerO(b3));
        // '@', and a colon after an 'o' ("mailto:"): few links have either, so the loop below
        // rarely runs and its branch is well predicted.
        std::uint64_t candidates = (at | (colon & (o << 1 | previousO))) & before;
        previousO = o >> 63;
        found |= upper != 0 ? kHasUpperCase : 0u;
        for (; candidates != 0; candidates &= candidates - 1) {
            const char* const mark = p + __builtin_ctzll(candidates);
            if (*mark == '@' || endsMailto(begin, mark)) {
                found |= kHasAddressMark;
            }
        }
        if (stop != 0) {
            *marks = found;
            return p + __builtin_ctzll(stop);
        }
        p += 64;
    }
    while (end - p >= 16) {
        const __m128i bytes = load16(p);
        const auto stopMask = static_cast<unsigned>(_mm_movemask_epi8(stops(bytes)));
        const unsigned before = stopMask != 0 ? (stopMask & (0u - stopMask)) - 1 : 0xFFFFu;
        if ((static_cast<unsigned>(_mm_movemask_epi8(upperCase16(bytes))) & before) != 0) {
            found |= kHasUpperCase;
        }
        auto candidates =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(is(bytes, '@'), is(bytes, ':'))))
            & before;
        for (; candidates != 0; candidates &= candidates - 1) {
            const char* const mark = p + __builtin_ctz(candidates);
            if (*mark == '@' || endsMailto(begin, mark)) {
                found |= kHasAddressMark;
            }
        }
        if (stopMask != 0) {
            *marks = found;
            return p + __builtin_ctz(stopMask);
        }
        p += 16;
    }
    return findLinkEndFrom(begin, p, end, quote, found, marks);
}

// Whether the block holds a byte that links lose: CR, LF or TAB.
bool hasDroppedByte(__m128i bytes)
{
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return _mm_movemask_epi8(_mm_or_si128(breaks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))) != 0;
}

// 'A'-'Z' to 'a'-'z'.
__m128i fold16(__m128i bytes)
{
    return _mm_add_epi8(bytes, _mm_and_si128(upperCase16(bytes), _mm_set1_epi8(0x20)));
}

void store16(char* p, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}

char* copyFoldedSse2(const char* begin, const char* end, char* out)
{
    const char* p = begin;
    // Sixteen bytes at a time while there is no line break (nearly always).
    while (end - p >= 16) {
        const __m128i bytes = load16(p);
        if (hasDroppedByte(bytes)) {
            break;
        }
        store16(out, fold16(bytes));
        out += 16;
        p += 16;
    }
    // The last few bytes of a long enough link: redo its final sixteen, overlapping what is
    // already written, instead of a byte loop. Nothing was dropped so far, so input and output
    // are still in step.
    if (p < end && end - p < 16 && end - begin >= 16) {
        const char* const last = end - 16;
        const __m128i bytes = load16(last);
        if (!hasDroppedByte(bytes)) {
            store16(out - (p - last), fold16(bytes));
            return out + (end - p);
        }
    }
    return copyFoldedScalar(p, end, out);
}

// Every link is checked, so one pass for both marks: '@', or a ':' that ends "mailto:" (links
// rarely hold more than the one of their scheme).
bool hasAddressMarkSse2(const char* begin, const char* end)
{
    const char* p = begin;
    while (end - p >= 16) {
        const __m128i bytes = load16(p);
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
            _mm_cmpeq_epi8(bytes, _mm_set1_epi8('@')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8(':')))));
        for (; mask != 0; mask &= mask - 1) {
            const char* const mark = p + __builtin_ctz(mask);
            if (*mark == '@' || endsMailto(begin, mark)) {
                return true;
            }
        }
        p += 16;
    }
    return hasAddressMarkFrom(begin, p, end);
}

constexpr ByteSearch kSse2{ByteSearch::Kind::Sse2,
                           "sse2",
                           findMarkersSse2,
                           findByteSse2,
                           findValueEndSse2,
                           findLinkEndSse2,
                           copyFoldedSse2,
                           hasAddressMarkSse2};

#endif // VELMORA_BYTE_SEARCH_SSE2

#if defined(VELMORA_BYTE_SEARCH_AVX2)

// The two searches that sweep most bytes, on 32-byte registers: the marker's sweep over the
// whole page and the search for each link's end, as in the SSE2 ones. The others gain nothing.
#define VELMORA_AVX2 __attribute__((target("avx2")))

VELMORA_AVX2 __m256i load32(const char* p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

VELMORA_AVX2 std::uint64_t mask64(__m256i low, __m256i high)
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(low)))
           | static_cast<std::uint64_t>(static_cast<unsigned>(_mm256_movemask_epi8(high))) << 32;
}

VELMORA_AVX2 __m256i is32(__m256i bytes, char c)
{
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
}

VELMORA_AVX2 __m256i markerPlaces32(const char* at)
{
    return _mm256_and_si256(_mm256_and_si256(is32(load32(at), '<'), is32(load32(at + 2), ' ')),
                            is32(load32(at + 7), '='));
}

VELMORA_AVX2 std::size_t findMarkersAvx2(const char* p, const char* limit, std::uint32_t* out)
{
    const char* const start = p;
    std::uint32_t* const first = out;
    while (limit - p >= 64) {
        std::uint64_t mask = mask64(markerPlaces32(p), markerPlaces32(p + 32));
        const auto offset = static_cast<std::uint32_t>(p - start)
                            + static_cast<std::uint32_t>(__builtin_ctzll(mask | 1ULL << 63));
        *out = offset;
        out += static_cast<unsigned>(mask != 0)
               & static_cast<unsigned>(markerStartsAt(start + offset));
        mask &= mask - 1;
        for (; mask != 0; mask &= mask - 1) {
            const char* const candidate = p + __builtin_ctzll(mask);
            if (markerStartsAt(candidate)) {
                *out++ = static_cast<std::uint32_t>(candidate - start);
            }
        }
        p += 64;
    }
    const auto count = static_cast<std::size_t>(out - first);
    return count + findMarkersTail(start, p, limit, out);
}

VELMORA_AVX2 __m256i upperCase32(__m256i bytes)
{
    return _mm256_and_si256(_mm256_cmpgt_epi8(bytes, _mm256_set1_epi8('A' - 1)),
                            _mm256_cmpgt_epi8(_mm256_set1_epi8('Z' + 1), bytes));
}

VELMORA_AVX2 __m256i controlByte32(__m256i bytes)
{
    return _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, _mm256_set1_epi8(13)), bytes);
}

VELMORA_AVX2 __m256i lowerO32(__m256i bytes)
{
    return is32(_mm256_or_si256(bytes, _mm256_set1_epi8(0x20)), 'o');
}

VELMORA_AVX2 __m256i stops32(__m256i bytes, __m256i stop1, __m256i stop2)
{
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, stop1), _mm256_cmpeq_epi8(bytes, stop2)),
        controlByte32(bytes));
}

VELMORA_AVX2 const char*
findLinkEndAvx2(const char* p, const char* end, char quote, unsigned* marks)
{
    const char* const begin = p;
    const __m256i unquoted = _mm256_cmpeq_epi8(_mm256_set1_epi8(quote), _mm256_setzero_si256());
    const __m256i stop1 =
        _mm256_or_si256(_mm256_set1_epi8(quote), _mm256_and_si256(unquoted, _mm256_set1_epi8(' ')));
    const __m256i stop2 =
        _mm256_or_si256(_mm256_set1_epi8(quote), _mm256_and_si256(unquoted, _mm256_set1_epi8('>')));
    unsigned found = 0;
    std::uint64_t previousO = 0;
    while (end - p >= 64) {
        const __m256i b0 = load32(p);
        const __m256i b1 = load32(p + 32);
        const std::uint64_t stop = mask64(stops32(b0, stop1, stop2), stops32(b1, stop1, stop2));
        const std::uint64_t before = stop != 0 ? (stop & (0 - stop)) - 1 : ~std::uint64_t{0};
        const std::uint64_t upper = mask64(upperCase32(b0), upperCase32(b1)) & before;
        const std::uint64_t at = mask64(is32(b0, '@'), is32(b1, '@'));
        const std::uint64_t colon = mask64(is32(b0, ':'), is32(b1, ':'));
        const std::uint64_t o = mask64(lowerO32(b0), lowerO32(b1));
        std::uint64_t candidates = (at | (colon & (o << 1 | previousO))) & before;
        previousO = o >> 63;
        found |= upper != 0 ? kHasUpperCase : 0u;
        for (; candidates != 0; candidates &= candidates - 1) {
            const char* const mark = p + __builtin_ctzll(candidates);
            if (*mark == '@' || endsMailto(begin, mark)) {
                found |= kHasAddressMark;
            }
        }
        if (stop != 0) {
            *marks = found;
            return p + __builtin_ctzll(stop);
        }
        p += 64;
    }
    return findLinkEndFrom(begin, p, end, quote, found, marks);
}

#undef VELMORA_AVX2

constexpr ByteSearch kAvx2{ByteSearch::Kind::Avx2,
                           "avx2",
                           findMarkersAvx2,
                           findByteSse2,
                           findValueEndSse2,
                           findLinkEndAvx2,
                           copyFoldedSse2,
                           hasAddressMarkSse2};

#endif // VELMORA_BYTE_SEARCH_AVX2

// The plainest first and the fastest last: those the processor runs.
struct Available
{
    std::array<const ByteSearch*, 3> searches{};
    std::size_t count = 0;
};

const Available& available()
{
    static const Available result = [] {
        Available found;
        found.searches[found.count++] = &kScalar;
#if defined(VELMORA_BYTE_SEARCH_SSE2)
        found.searches[found.count++] = &kSse2;
#endif
#if defined(VELMORA_BYTE_SEARCH_AVX2)
        if (__builtin_cpu_supports("avx2")) {
            found.searches[found.count++] = &kAvx2;
        }
#endif
        return found;
    }();
    return result;
}

// Empty until the first scanner asks, so that no order of static initialisation can see it unset.
std::atomic<const ByteSearch*> g_inUse{nullptr};

} // namespace

const ByteSearch& byteSearch()
{
    const ByteSearch* search = g_inUse.load(std::memory_order_acquire);
    if (search == nullptr) {
        const ByteSearch* fastest = availableByteSearches().back();
        return g_inUse.compare_exchange_strong(search, fastest) ? *fastest : *search;
    }
    return *search;
}

std::span<const ByteSearch* const> availableByteSearches()
{
    const auto& found = available();
    return {found.searches.data(), found.count};
}

void useByteSearch(const ByteSearch& search)
{
    g_inUse.store(&search, std::memory_order_release);
}

} // namespace velmora
