#include "LinkScanner.h"

#include <cstdint>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// GCC and clang can build an AVX2 sweep beside the baseline one and pick it at run time.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_SCANNER_AVX2 1
#include <immintrin.h>
#endif

namespace velmora {
namespace {

constexpr std::string_view kMarker = "<a href=";

constexpr char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

constexpr bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The marker holds only lower-case letters and punctuation, so folding the input byte is enough.
constexpr bool matchesMarkerAt(std::size_t index, char c)
{
    return toLowerAscii(c) == kMarker[index];
}

#if defined(__SSE2__)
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
#endif

#if defined(VELMORA_SCANNER_AVX2)
// The 64-byte sweep of findCandidate() on 32-byte registers, for processors that have them.
// Returns the candidate, or nullptr with `p` moved to where fewer than 64 bytes remain.
__attribute__((target("avx2"))) const char* findCandidateAvx2(const char*& p, const char* limit)
{
    const __m256i lessThan = _mm256_set1_epi8('<');
    const __m256i space = _mm256_set1_epi8(' ');
    while (limit - p >= 64) {
        const auto* block = reinterpret_cast<const __m256i*>(p);
        const auto* shifted = reinterpret_cast<const __m256i*>(p + 2);
        const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(block), lessThan),
                                            _mm256_cmpeq_epi8(_mm256_loadu_si256(shifted), space));
        const __m256i m1 =
            _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(block + 1), lessThan),
                             _mm256_cmpeq_epi8(_mm256_loadu_si256(shifted + 1), space));
        const __m256i any = _mm256_or_si256(m0, m1);
        if (!_mm256_testz_si256(any, any)) {
            const auto mask =
                static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m0)))
                | static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m1)))
                      << 32;
            if (const char* candidate = candidateAmong(p, mask)) {
                return candidate;
            }
        }
        p += 64;
    }
    return nullptr;
}

const bool kHasAvx2 = [] {
    __builtin_cpu_init(); // may run before the runtime's own initialisation
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Finds the first position in [p, limit) that starts "<a " in any case: three bytes rule out
// nearly every other tag, so candidates are rare. May read up to limit + 2.
const char* findCandidate(const char* p, const char* limit)
{
#if defined(__SSE2__)
    const auto load = [](const char* at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    };
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i space = _mm_set1_epi8(' ');
    // '<' with a space two bytes on, tested 64 bytes at a time with one branch; the letter
    // between them is checked only for the few positions that pass.
    const auto lessThanSpace = [&](const char* at) {
        return _mm_and_si128(_mm_cmpeq_epi8(load(at), lessThan),
                             _mm_cmpeq_epi8(load(at + 2), space));
    };
#if defined(VELMORA_SCANNER_AVX2)
    if (kHasAvx2) {
        if (const char* candidate = findCandidateAvx2(p, limit)) {
            return candidate;
        }
    }
#endif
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
#endif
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
    std::memcpy(&marker, kMarker.data(), sizeof marker);
    return (word | caseBits) == marker;
}

#if defined(__SSE2__)
__m128i loadBlock(const char* p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

void storeBlock(char* p, __m128i bytes)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), bytes);
}

// Whether the block holds a byte that links lose: CR, LF or TAB.
bool hasDroppedByte(__m128i bytes)
{
    const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')),
                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
    return _mm_movemask_epi8(_mm_or_si128(breaks, _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))) != 0;
}

// 'A'-'Z' to 'a'-'z'. The compares are signed: bytes from 128 up are negative, never letters.
__m128i foldBlock(__m128i bytes)
{
    const __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(bytes, _mm_set1_epi8('A' - 1)),
                                        _mm_cmplt_epi8(bytes, _mm_set1_epi8('Z' + 1)));
    return _mm_add_epi8(bytes, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
}
#endif

// The first `quote` in [p, end), or `end`. Values are short: a block search inline beats the
// set-up of a library call.
const char* findClosingQuote(const char* p, const char* end, char quote)
{
#if defined(__SSE2__)
    const __m128i quotes = _mm_set1_epi8(quote);
    while (end - p >= 16) {
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(loadBlock(p), quotes));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    const auto* found =
        static_cast<const char*>(std::memchr(p, quote, static_cast<std::size_t>(end - p)));
    return found != nullptr ? found : end;
}

// The first byte in [p, end) that ends an unquoted value (white space or '>'), or `end`.
const char* findValueEnd(const char* p, const char* end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = loadBlock(p);
        const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        const __m128i space =
            _mm_or_si128(_mm_or_si128(is(' '), is('\t')), _mm_or_si128(is('\r'), is('\n')));
        const int mask = _mm_movemask_epi8(_mm_or_si128(space, _mm_or_si128(is('\f'), is('>'))));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
    }
#endif
    while (p < end && !isSpace(*p) && *p != '>') {
        ++p;
    }
    return p;
}

} // namespace

LinkScanner::LinkScanner(Sink sink)
    : m_sink(std::move(sink))
{ }

void LinkScanner::feed(std::string_view chunk)
{
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    while (p < end) {
        switch (m_state) {
            case State::Marker:
                p = scanMarker(p, end);
                break;
            case State::Space:
                p = skipSpace(p, end);
                break;
            case State::Quoted:
                p = scanQuoted(p, end);
                break;
            case State::Unquoted:
                p = scanUnquoted(p, end);
                break;
        }
    }
}

void LinkScanner::finish()
{
    if (m_state == State::Quoted || m_state == State::Unquoted) {
        endLink();
    }
    m_state = State::Marker;
    m_markerMatched = 0;
    m_link.clear();
}

const char* LinkScanner::scanMarker(const char* p, const char* end)
{
    while (p < end) {
        if (m_markerMatched == 0) {
            if (static_cast<std::size_t>(end - p) >= kMarker.size()) {
                // Search only where a whole marker fits; the last bytes go the slow way below.
                const char* const limit = end - (kMarker.size() - 1);
                const char* candidate = findCandidate(p, limit);
                if (candidate < limit) {
                    if (markerStartsAt(candidate)) {
                        m_state = State::Space;
                        return candidate + kMarker.size();
                    }
                    p = candidate + 1;
                    continue;
                }
                p = limit;
            }
            p = static_cast<const char*>(std::memchr(p, '<', static_cast<std::size_t>(end - p)));
            if (p == nullptr) {
                return end;
            }
            m_markerMatched = 1;
            ++p;
            continue;
        }
        // The marker straddles a chunk boundary: match it byte by byte.
        if (!matchesMarkerAt(m_markerMatched, *p)) {
            m_markerMatched = 0; // *p is looked at again: it may be the '<' of a new marker
            continue;
        }
        ++p;
        if (++m_markerMatched == kMarker.size()) {
            m_markerMatched = 0;
            m_state = State::Space;
            return p;
        }
    }
    return end;
}

const char* LinkScanner::skipSpace(const char* p, const char* end)
{
    while (p < end && isSpace(*p)) {
        ++p;
    }
    if (p == end) {
        return end;
    }
    if (*p == '"' || *p == '\'') {
        m_quote = *p;
        m_state = State::Quoted;
        return p + 1;
    }
    m_state = State::Unquoted;
    return p;
}

const char* LinkScanner::scanQuoted(const char* p, const char* end)
{
    const char* const close = findClosingQuote(p, end, m_quote);
    if (close == end) {
        appendToLink(p, end);
        return end;
    }
    appendToLink(p, close);
    endLink();
    return close + 1;
}

const char* LinkScanner::scanUnquoted(const char* p, const char* end)
{
    const char* const stop = findValueEnd(p, end);
    appendToLink(p, stop);
    if (stop < end) {
        endLink();
    }
    return stop;
}

void LinkScanner::appendToLink(const char* begin, const char* end)
{
    char* out = m_link.reserveMore(static_cast<std::size_t>(end - begin));
    const char* p = begin;
#if defined(__SSE2__)
    // Sixteen bytes at a time while there is no byte to drop (nearly always).
    while (end - p >= 16) {
        const __m128i bytes = loadBlock(p);
        if (hasDroppedByte(bytes)) {
            break;
        }
        storeBlock(out, foldBlock(bytes));
        out += 16;
        p += 16;
    }
    // The last few bytes of a long enough link: redo its final sixteen, overlapping what is
    // already written, instead of a byte loop. Nothing was dropped so far, so input and output
    // are still in step.
    if (p < end && end - p < 16 && end - begin >= 16) {
        const char* const last = end - 16;
        const __m128i bytes = loadBlock(last);
        if (!hasDroppedByte(bytes)) {
            storeBlock(out - (p - last), foldBlock(bytes));
            out += end - p;
            p = end;
        }
    }
#endif
    for (; p < end; ++p) {
        const char c = *p;
        *out = toLowerAscii(c);
        // As browsers do, so that "mail<TAB>to:" is seen as the mail link it is.
        out += (c != '\r' && c != '\n' && c != '\t') ? 1 : 0;
    }
    m_link.resize(static_cast<std::size_t>(out - m_link.data()));
}

void LinkScanner::endLink()
{
    const std::string_view link = m_link.view();
    if (!link.empty() && link.find('@') == std::string_view::npos
        && link.find("mailto:") == std::string_view::npos) {
        m_sink(link);
    }
    m_link.clear();
    m_state = State::Marker;
}

} // namespace velmora
