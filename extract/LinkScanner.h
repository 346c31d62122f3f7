#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "GrowingBuffer.h"

namespace velmora {

struct ByteSearch;

// Finds the link targets of anchors written as `<a href=...>` in a stream of HTML bytes.
//
// Feed the input in chunks of any size, then call finish(); the links reported do not depend
// on where the chunks are cut. Each `<a href=` (exactly one space, any letter case) yields at
// most one link, taken from its own value: white space after `=` is skipped, a quoted value
// runs to its matching quote (or to the end of the input), an unquoted one up to white space
// or `>`. Links are lower-cased (A-Z only) and lose their CR, LF and TAB bytes; empty links and
// links containing "@" or "mailto:" are dropped.
//
// Memory is bounded by the longest link, whatever the input size.
class LinkScanner
{
public:
    // The view passed to the sink is valid only during the call.
    using Sink = std::function<void(std::string_view link)>;

    explicit LinkScanner(Sink sink);

    void feed(std::string_view chunk);
    // Ends the input: a value left open runs to here. The scanner is then ready for a new input.
    void finish();

    // The input offset of the '<' that starts the anchor whose link the sink is being given,
    // counted from the start of the input across chunks. Valid during the sink call.
    std::uint64_t anchorOffset() const { return m_anchorOffset; }

private:
    enum class State { Marker, Space, Quoted, Unquoted };

    const char* scanMarker(const char* p, const char* end);
    const char* readLinksBefore(const char* p, const char* limit, const char* end);
    const char* readValue(const char* p, const char* end);
    const char* skipSpace(const char* p, const char* end);
    const char* scanQuoted(const char* p, const char* end);
    const char* scanUnquoted(const char* p, const char* end);
    void appendToLink(const char* begin, const char* end);
    void endLink();
    std::uint64_t offsetOf(const char* p) const
    {
        return m_chunkOffset + static_cast<std::uint64_t>(p - m_chunk);
    }

    Sink m_sink;
    const ByteSearch* m_search; // the byte searches in use when the scanner was made
    State m_state = State::Marker;
    std::size_t m_markerMatched = 0; // marker bytes matched at the end of the previous chunk
    char m_quote = 0;
    GrowingBuffer m_link;
    const char* m_chunk = nullptr;   // start of the chunk being fed
    std::uint64_t m_chunkOffset = 0; // its offset in the input
    std::uint64_t m_anchorOffset = 0;
};

} // namespace velmora
