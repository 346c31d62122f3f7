#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The scanner's byte searches, in one place, with one implementation per instruction set. Every
// implementation gives the same answers; they differ only in speed. The fastest one the processor
// runs is in use; tests and the fuzz target put each one in use in turn. AVX2's wider registers
// pay only since a link costs a few vector instructions and no mispredicted branch: the sweep
// and each link's end, on a page with an anchor every 200 bytes, take about a quarter less time
// than with SSE2.

namespace velmora {

// What the classic scanner looks for, in lower case.
inline constexpr char kMarker[] = "<a href=";
inline constexpr std::size_t kMarkerSize = sizeof kMarker - 1;

constexpr char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// White space as HTML attribute values know it.
constexpr bool isHtmlSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// What ByteSearch::findLinkEnd() saw in a link's bytes.
enum LinkMark : unsigned {
    kHasUpperCase = 1,   // a byte 'A'-'Z', to be lowered
    kHasAddressMark = 2, // '@', or "mailto:" in any letter case: the link is left out
};

struct ByteSearch
{
    enum class Kind { Scalar, Sse2, Avx2 };

    Kind kind;
    const char* name;
    // Writes to `out`, in order, the offset from `p` of each position in [p, limit) that starts
    // the marker "<a href=" in any letter case, and returns how many it wrote. Reads up to seven
    // bytes past `limit`; `out` has room for (limit - p) + 1 offsets, and limit - p is below 4 GiB.
    std::size_t (*findMarkers)(const char* p, const char* limit, std::uint32_t* out);
    // The first `byte` in [p, end), or `end`.
    const char* (*findByte)(const char* p, const char* end, char byte);
    // The first white space or '>' in [p, end), or `end`.
    const char* (*findValueEnd)(const char* p, const char* end);
    // Where a link whose value starts at `p` may end, for a link wholly in [p, end): the first
    // `quote` ('"' or '\''), or with `quote` 0 the first ' ' or '>', or else the first byte below
    // 14 (among them the other white space, and CR, LF and TAB, which a link loses); `end` when
    // there is none. Sets `*marks` to the LinkMarks of the bytes before what it returns.
    const char* (*findLinkEnd)(const char* p, const char* end, char quote, unsigned* marks);
    // Copies [begin, end) to `out`, which has room for all of it, with 'A'-'Z' lowered and CR,
    // LF and TAB left out. Returns the end of what was written.
    char* (*copyFolded)(const char* begin, const char* end, char* out);
    // Whether [begin, end) holds '@' or "mailto:", the marks of an e-mail address.
    bool (*hasAddressMark)(const char* begin, const char* end);
};

// The implementation in use.
const ByteSearch& byteSearch();

// Those this build has, the plainest first and the fastest last.
std::span<const ByteSearch* const> availableByteSearches();

// Puts one of availableByteSearches() in use, for scanners made from then on.
void useByteSearch(const ByteSearch& search);

} // namespace velmora
