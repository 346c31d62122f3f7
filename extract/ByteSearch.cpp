#include "ByteSearch.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#if defined(__SSE2__)
#define VELMORA_BYTE_SEARCH_SSE2 1
#include <emmintrin.h>
#endif

namespace velmora {
namespace {

// Plain C++: the reference the others must agree with, and the code for processors without
// vector instructions. memchr is the C library's own fast search.

const char* findCandidateScalar(const char* p, const char* limit)
{
    while (p < limit) {
        p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(limit - p)));
        if (p == nullptr) {
            return limit;
        }
        if (toLowerAscii(p[1]) == 'a' && p[2] == ' ') {
            return p;
        }
        ++p;
    }
    return limit;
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

bool endsLink(char c, char quote)
{
    return quote != 0 ? (c == quote || c == '\r' || c == '\n' || c == '\t')
                      : (isHtmlSpace(c) || c == '>');
}

// findLinkEnd() from `p` on, for a link that starts at `begin`, with the marks of [begin, p).
const char* findLinkEndFrom(const char* begin,
                            const char* p,
                            const char* end,
                            char quote,
                            unsigned found,
                            unsigned* marks)
{
    for (; p < end && !endsLink(*p, quote); ++p) {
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
                             findCandidateScalar,
                             findByteScalar,
                             findValueEndScalar,
                             findLinkEndScalar,
                             copyFoldedScalar,
                             hasAddressMarkScalar};

#if defined(VELMORA_BYTE_SEARCH_SSE2)

// Of the positions flagged in `mask` (bit i for block + i, each a '<' with a space two bytes
// on), the first whose letter between is 'a' or 'A'.
const char* candidateAmong(const char* block, std::uint64_t mask)
{
    for (; mask != 0; mask &= mask - 1) {
        const char* candidate = block + __builtin_ctzll(mask);
        if (toLowerAscii(candidate[1]) == 'a') {
            return candidate;
        }
    }
    return nullptr;
}

__m128i load16(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// '<' with a space two bytes on, tested 64 bytes at a time with one branch: three bytes rule out
// nearly every other tag, so the letter between is checked only for the few positions that pass.
const char* findCandidateSse2(const char* p, const char* limit)
{
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i space = _mm_set1_epi8(' ');
    const auto lessThanSpace = [&](const char* at) {
        return _mm_and_si128(_mm_cmpeq_epi8(load16(at), lessThan),
                             _mm_cmpeq_epi8(load16(at + 2), space));
    };
    while (limit - p >= 64) {
        const __m128i m0 = lessThanSpace(p);
        const __m128i m1 = lessThanSpace(p + 16);
        const __m128i m2 = lessThanSpace(p + 32);
        const __m128i m3 = lessThanSpace(p + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(m0, m1), _mm_or_si128(m2, m3))) != 0) {
            const auto mask =
                static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m0)))
                | static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m1))) << 16
                | static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m2))) << 32
                | static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m3))) << 48;
            if (const char* candidate = candidateAmong(p, mask)) {
                return candidate;
            }
        }
        p += 64;
    }
    return findCandidateScalar(p, limit);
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

// One pass over a link: its end, its capitals and its address marks, sixteen bytes at a time.
// The three stops a quoted value does not use look for its quote again, so both kinds of value
// run the same instructions and nothing branches on the kind.
const char* findLinkEndSse2(const char* p, const char* end, char quote, unsigned* marks)
{
    const char* const begin = p;
    const __m128i stop1 = _mm_set1_epi8(quote != 0 ? quote : ' ');
    const __m128i stop2 = _mm_set1_epi8(quote != 0 ? quote : '\f');
    const __m128i stop3 = _mm_set1_epi8(quote != 0 ? quote : '>');
    unsigned found = 0;
    while (end - p >= 16) {
        const __m128i bytes = load16(p);
        const auto is = [bytes](__m128i c) { return _mm_cmpeq_epi8(bytes, c); };
        const __m128i stops = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(is(stop1), is(stop2)), is(stop3)),
            _mm_or_si128(_mm_or_si128(is(_mm_set1_epi8('\r')), is(_mm_set1_epi8('\n'))),
                         is(_mm_set1_epi8('\t'))));
        const auto stopMask = static_cast<unsigned>(_mm_movemask_epi8(stops));
        // The bytes before the first stop, all sixteen when there is none.
        const unsigned before = stopMask != 0 ? (stopMask & (0u - stopMask)) - 1 : 0xFFFFu;
        if ((static_cast<unsigned>(_mm_movemask_epi8(upperCase16(bytes))) & before) != 0) {
            found |= kHasUpperCase;
        }
        auto candidates = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_or_si128(is(_mm_set1_epi8('@')), is(_mm_set1_epi8(':')))))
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
                           findCandidateSse2,
                           findByteSse2,
                           findValueEndSse2,
                           findLinkEndSse2,
                           copyFoldedSse2,
                           hasAddressMarkSse2};

#endif // VELMORA_BYTE_SEARCH_SSE2

// The plainest first and the fastest last.
constexpr const ByteSearch* kAvailable[] = {
    &kScalar,
#if defined(VELMORA_BYTE_SEARCH_SSE2)
    &kSse2,
#endif
};

std::atomic<const ByteSearch*> g_inUse{kAvailable[std::size(kAvailable) - 1]};

} // namespace

const ByteSearch& byteSearch()
{
    return *g_inUse.load(std::memory_order_acquire);
}

std::span<const ByteSearch* const> availableByteSearches()
{
    return kAvailable;
}

void useByteSearch(const ByteSearch& search)
{
    g_inUse.store(&search, std::memory_order_release);
}

} // namespace velmora
