#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ExtractLinks.h"

namespace velmora {

// Which of a file's links a list shows, and as what: unique, absolute and a filter, applied
// with the same logic as velmora-extract's options. Rows are kept as indices into the table,
// so a million links cost a few bytes each beyond the links; only absolute links are copies.
class ShownLinks
{
public:
    // Shows every link of `table`, which must outlive this object or the next reset();
    // relative links resolve against `documentUrl` (and the table's base).
    void reset(const LinkTable* table, std::string documentUrl);

    void setUnique(bool unique);
    void setAbsolute(bool absolute);
    // Only links containing `text`, ignoring ASCII letter case; empty shows all. A text that
    // extends the previous one searches only the rows still shown, so typing stays quick.
    void setFilter(std::string text);

    std::size_t size() const { return m_shown.size(); }
    // The link as shown at `row`, and the table's index of its link.
    std::string_view link(std::size_t row) const;
    std::size_t index(std::size_t row) const { return m_shown[row]; }

private:
    void rebuild();
    void filter(const std::vector<std::uint32_t>& from);
    std::string_view linkAt(std::uint32_t index) const;

    const LinkTable* m_table = nullptr;
    std::string m_documentUrl;
    bool m_unique = false;
    bool m_absolute = false;
    std::string m_filter;
    LinkList m_resolved;                // per table index, when absolute
    std::vector<std::uint32_t> m_kept;  // after unique
    std::vector<std::uint32_t> m_shown; // after the filter
};

} // namespace velmora
