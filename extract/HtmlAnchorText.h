#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// An anchor's visible text as it streams past: runs of ASCII white space collapsed to one
// space, trimmed at both ends, and cut at kMaxCharacters characters, never inside a UTF-8
// sequence. Bytes that are not UTF-8 count one character each. NUL bytes are dropped, as the
// tree builder drops them in HTML content; in foreign content (svg, math) it keeps each as
// U+FFFD, and so does this when told. Whatever follows the cut costs nothing, so a huge
// anchor holds a few kilobytes at most.
class HtmlAnchorText
{
public:
    static constexpr std::size_t kMaxCharacters = 1000;

    void clear();
    void append(std::string_view bytes);
    // Whether the text from here on is foreign content, where NUL stands for U+FFFD.
    void setForeign(bool foreign) { m_foreign = foreign; }
    // Valid until the next clear() or append().
    std::string_view text() const { return m_text; }

private:
    std::string m_text;
    std::size_t m_characters = 0;
    std::size_t m_trailing = 0; // continuation bytes since the last character began
    bool m_space = false;       // white space since the last byte kept
    bool m_full = false;
    bool m_foreign = false;
};

} // namespace velmora
