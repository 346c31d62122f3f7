#include "LinkScanner.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "ByteSearch.h"

namespace velmora {
namespace {

constexpr std::string_view kMarker = "<a href=";

// The marker holds only lower-case letters and punctuation, so folding the input byte is enough.
constexpr bool matchesMarkerAt(std::size_t index, char c)
{
    return toLowerAscii(c) == kMarker[index];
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

} // namespace

LinkScanner::LinkScanner(Sink sink)
    : m_sink(std::move(sink))
    , m_search(&byteSearch())
{ }

void LinkScanner::feed(std::string_view chunk)
{
    const char* p = chunk.data();
    const char* const end = p + chunk.size();
    m_chunk = p;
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
    m_chunkOffset += chunk.size();
}

void LinkScanner::finish()
{
    if (m_state == State::Quoted || m_state == State::Unquoted) {
        endLink();
    }
    m_state = State::Marker;
    m_markerMatched = 0;
    m_link.clear();
    m_chunkOffset = 0;
}

const char* LinkScanner::scanMarker(const char* p, const char* end)
{
    while (p < end) {
        if (m_markerMatched == 0) {
            if (static_cast<std::size_t>(end - p) >= kMarker.size()) {
                // Search only where a whole marker fits; the last bytes go the slow way below.
                const char* const limit = end - (kMarker.size() - 1);
                const char* candidate = m_search->findCandidate(p, limit);
                if (candidate < limit) {
                    if (markerStartsAt(candidate)) {
                        m_anchorOffset = offsetOf(candidate);
                        p = readValue(candidate + kMarker.size(), end);
                        if (m_state != State::Marker) {
                            return p;
                        }
                        continue;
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
            m_anchorOffset = offsetOf(p);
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

// Nearly every link lies wholly in one chunk and needs no byte dropped: it is found with one
// search and handed on where it lies, copied only to be lowered. The rest (a value cut by the
// chunk's end, or with line breaks or tabs to drop) is left to the states, from its start.
const char* LinkScanner::readValue(const char* p, const char* end)
{
    while (p < end && isHtmlSpace(*p)) {
        ++p;
    }
    if (p == end) {
        m_state = State::Space;
        return end;
    }
    const char quote = (*p == '"' || *p == '\'') ? *p : '\0';
    const char* const begin = quote != 0 ? p + 1 : p;
    unsigned marks = 0;
    const char* const stop = m_search->findLinkEnd(begin, end, quote, &marks);
    if (stop == end || (quote != 0 && *stop != quote)) {
        m_quote = quote;
        m_state = quote != 0 ? State::Quoted : State::Unquoted;
        return begin;
    }
    if (stop != begin && (marks & kHasAddressMark) == 0) {
        if ((marks & kHasUpperCase) != 0) {
            appendToLink(begin, stop);
            m_sink(m_link.view());
            m_link.clear();
        } else {
            m_sink(std::string_view(begin, static_cast<std::size_t>(stop - begin)));
        }
    }
    return quote != 0 ? stop + 1 : stop;
}

const char* LinkScanner::skipSpace(const char* p, const char* end)
{
    while (p < end && isHtmlSpace(*p)) {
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
    const char* const close = m_search->findByte(p, end, m_quote);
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
    const char* const stop = m_search->findValueEnd(p, end);
    appendToLink(p, stop);
    if (stop < end) {
        endLink();
    }
    return stop;
}

void LinkScanner::appendToLink(const char* begin, const char* end)
{
    char* const out =
        m_search->copyFolded(begin, end, m_link.reserveMore(static_cast<std::size_t>(end - begin)));
    m_link.resize(static_cast<std::size_t>(out - m_link.data()));
}

void LinkScanner::endLink()
{
    if (!m_link.empty()
        && !m_search->hasAddressMark(m_link.data(), m_link.data() + m_link.size())) {
        m_sink(m_link.view());
    }
    m_link.clear();
    m_state = State::Marker;
}

} // namespace velmora
