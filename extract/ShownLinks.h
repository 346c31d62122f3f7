#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ExtractLinks.h"
#include "LinkResolver.h"
#include "ScanControl.h"

namespace velmora {

class RowProgress;

// Which of a file's links a list shows, and as what: unique, absolute and a filter, applied
// with the same logic as velmora-extract's options. Rows are kept as indices into the table,
// and only where a step leaves some out, so ten million links shown as found cost nothing
// beyond the links. Absolute links are resolved each time they are asked for (a resolve takes
// well under a microsecond), never kept: a resolved copy of every link would cost as much
// memory again as the links themselves.
class ShownLinks
{
public:
    // Reads the rows shown with a resolver of its own, so that one thread can read them (a
    // save, say) while another calls link(). The rows must not change while it is in use.
    class Reader
    {
    public:
        explicit Reader(const ShownLinks& shown);
        // As ShownLinks::link(), valid until this reader's next call.
        std::string_view link(std::size_t row);

    private:
        const ShownLinks* m_shown;
        LinkResolver m_resolver;
    };

    // Shows the links of `table` that the settings so far let through; `table` must outlive
    // this object or the next reset(). Relative links resolve against `documentUrl` (and the
    // table's base). `control` hears of the rows gone through and may stop the work: false
    // then, and nothing is shown.
    bool reset(const LinkTable* table, std::string documentUrl, ScanControl* control = nullptr);

    void setUnique(bool unique);
    void setAbsolute(bool absolute);
    // Only links containing `text`, ignoring ASCII letter case; empty shows all. A text that
    // extends the previous one searches only the rows still shown, so typing stays quick.
    void setFilter(std::string text);

    // The rows a filter shows, worked out apart from the rows shown (see filtered()).
    class Filtered
    {
        friend class ShownLinks;
        std::string m_text;
        std::vector<std::uint32_t> m_rows;
    };
    // What setFilter(text) would show, worked out without changing this object, so that another
    // thread may do it while this one is read (but not changed). `control` hears of the rows
    // gone through and may stop the work: false then, and `out` is left as it was.
    bool filtered(std::string text, Filtered& out, ScanControl* control = nullptr) const;
    // Shows what filtered() worked out; nothing else may have changed the rows since.
    void setFiltered(Filtered filtered);
    const std::string& filterText() const { return m_filter; }

    bool unique() const { return m_unique; }
    bool absolute() const { return m_absolute; }

    std::size_t size() const;
    // The link as shown at `row`. With Absolute on, the view may point into a buffer of this
    // object, overwritten by the next link() or reset() (and by no other call): use it, or copy
    // it, before asking for another row. One thread at a time; others use a Reader.
    std::string_view link(std::size_t row) const;
    // The table's index of the link shown at `row`.
    std::size_t index(std::size_t row) const;

private:
    bool rebuild(ScanControl* control = nullptr);
    std::size_t keptSize() const;
    std::size_t keptIndex(std::size_t row) const;
    // The rows of the `count` given by `indexAt` whose link contains `text`.
    template <typename IndexAt>
    bool matching(const std::string& text,
                  std::size_t count,
                  IndexAt indexAt,
                  RowProgress& progress,
                  std::vector<std::uint32_t>& rows) const;
    // The link at table index `index` as shown, resolved through `resolver` when absolute.
    std::string_view linkAt(std::size_t index, LinkResolver& resolver) const;

    const LinkTable* m_table = nullptr;
    std::string m_documentUrl;
    bool m_unique = false;
    bool m_absolute = false;
    std::string m_filter;
    mutable LinkResolver m_resolver;    // link()'s, against m_documentUrl
    std::vector<std::uint32_t> m_kept;  // after unique; every index when not unique
    std::vector<std::uint32_t> m_shown; // after the filter; every kept row when none
};

} // namespace velmora
