#include "LinkScanner.h"

#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// Finds the first position in [p, limit) that starts "<a " in any case: three bytes rule out
// nearly every other tag, so candidates are rare. May read up to limit + 2.
const char* findCandidate(const char* p, const char* limit)
{
#if defined(__SSE2__)
    const __m128i lessThan = _mm_set1_epi8('<');
    const __m128i letterA = _mm_set1_epi8('a');
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i caseBit = _mm_set1_epi8(0x20);
    while (limit - p >= 16) {
        const auto* block = reinterpret_cast<const __m128i*>(p);
        const __m128i first = _mm_cmpeq_epi8(_mm_loadu_si128(block), lessThan);
        const __m128i second = _mm_cmpeq_epi8(
            _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1)), caseBit),
            letterA);
        const __m128i third =
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 2)), space);
        const int mask = _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(first, second), third));
        if (mask != 0) {
            return p + __builtin_ctz(static_cast<unsigned>(mask));
        }
        p += 16;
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

bool markerStartsAt(const char* p)
{
    for (std::size_t i = 1; i < kMarker.size(); ++i) {
        if (!matchesMarkerAt(i, p[i])) {
            return false;
        }
    }
    return true;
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
    const auto* close =
        static_cast<const char*>(std::memchr(p, m_quote, static_cast<std::size_t>(end - p)));
    if (close == nullptr) {
        appendToLink(p, end);
        return end;
    }
    appendToLink(p, close);
    endLink();
    return close + 1;
}

const char* LinkScanner::scanUnquoted(const char* p, const char* end)
{
    const char* stop = p;
    while (stop < end && !isSpace(*stop) && *stop != '>') {
        ++stop;
    }
    appendToLink(p, stop);
    if (stop < end) {
        endLink();
    }
    return stop;
}

void LinkScanner::appendToLink(const char* begin, const char* end)
{
    for (const char* p = begin; p < end; ++p) {
        if (*p != '\r' && *p != '\n') {
            m_link.push_back(toLowerAscii(*p));
        }
    }
}

void LinkScanner::endLink()
{
    if (!m_link.empty() && m_link.find('@') == std::string::npos
        && m_link.find("mailto:") == std::string::npos) {
        m_sink(m_link);
    }
    m_link.clear();
    m_state = State::Marker;
}

} // namespace velmora
