#include "LinkScanner.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include "ByteSearch.h"

namespace velmora {
namespace {

// The marker holds only lower-case letters and punctuation, so folding the input byte is enough.
constexpr bool matchesMarkerAt(std::size_t index, char c)
{
    return toLowerAscii(c) == kMarker[index];
}

// Whether a byte where ByteSearch::findLinkEnd() stopped ends the value there. A quoted value's
// search stops only at its quote or at a byte below 14; an unquoted one's at white space, '>' or
// a byte below 14. Branch-free, like the choice of the kind of value.
bool endsValue(char c, unsigned quoted)
{
    const unsigned space = static_cast<unsigned>(isHtmlSpace(c)) | static_cast<unsigned>(c == '>');
    return ((static_cast<unsigned>(c == '"' || c == '\'') & quoted) | (space & (quoted ^ 1u))) != 0;
}

// Markers are listed this many bytes at a time.
constexpr std::size_t kStretch = 2048;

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
            if (static_cast<std::size_t>(end - p) >= kMarkerSize) {
                // Search only where a whole marker fits; the last bytes go the slow way below.
                const char* const limit = end - (kMarkerSize - 1);
                p = readLinksBefore(p, limit, end);
                if (m_state != State::Marker) {
                    return p;
                }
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
        if (++m_markerMatched == kMarkerSize) {
            m_markerMatched = 0;
            m_state = State::Space;
            return p;
        }
    }
    return end;
}

// The markers of a stretch are listed first, then read one after the other: a search resumed
// after each link would mispredict where it stops every time, which costs more than the search.
// Returns where the scan goes on: at or after `limit`, or where a value left to the states starts.
const char* LinkScanner::readLinksBefore(const char* p, const char* limit, const char* end)
{
    std::uint32_t markers[kStretch + 1];
    while (p < limit) {
        const char* const base = p;
        const char* const stretchEnd =
            static_cast<std::size_t>(limit - p) > kStretch ? p + kStretch : limit;
        const std::size_t count = m_search->findMarkers(base, stretchEnd, markers);
        for (std::size_t i = 0; i < count; ++i) {
            const char* const marker = base + markers[i];
            if (marker < p) {
                continue; // inside the value just read
            }
            m_anchorOffset = offsetOf(marker);
            p = readValue(marker + kMarkerSize, end);
            if (m_state != State::Marker) {
                return p;
            }
        }
        p = std::max(p, stretchEnd);
    }
    return p;
}

// Nearly every link lies wholly in one chunk and needs no byte dropped: it is found with one
// search and handed on where it lies, copied only to be lowered. The rest (a value cut by the
// chunk's end, or holding a byte below 14: line breaks and tabs to drop, rarer control bytes to
// keep) is left to the states, from its start.
const char* LinkScanner::readValue(const char* p, const char* end)
{
    while (p < end && isHtmlSpace(*p)) {
        ++p;
    }
    if (p == end) {
        m_state = State::Space;
        return end;
    }
    // Which kind of value comes is as good as random on many pages: worked out without a
    // branch, since a mispredicted one would cost as much as reading the link.
    const auto quoted = static_cast<unsigned>(*p == '"') | static_cast<unsigned>(*p == '\'');
    const auto quote = static_cast<char>(static_cast<unsigned char>(*p) & (0u - quoted));
    const char* const begin = p + quoted;
    unsigned marks = 0;
    const char* const stop = m_search->findLinkEnd(begin, end, quote, &marks);
    if (stop == end || !endsValue(*stop, quoted)) {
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
    return stop + quoted;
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
