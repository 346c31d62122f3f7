#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "LinkSelection.h"

namespace velmora {

// Hands the links a LinkSelection keeps to `shown`, in the order of the records, as select()
// one by one would. With --unique, once the links seen no longer fit in the processor's cache,
// records are held back and selected a few dozen at a time: on a page of a million distinct
// links, their look-ups in the links seen then wait for memory together rather than one after
// another. Until then, and without --unique, each record goes straight through, uncopied.
class SelectionBatch
{
public:
    // The record's views are valid only during the call.
    using Shown = std::function<void(std::string_view link, const LinkRecord& record)>;

    SelectionBatch(LinkSelection& selection, Shown shown);

    void add(const LinkRecord& record);
    // Hands over what is held: call it at the end of each file, before the next startFile().
    void flush();

private:
    struct Held
    {
        std::uint64_t offset;
        std::size_t link, linkSize, text, textSize, base, baseSize; // in m_bytes
    };

    LinkSelection& m_selection;
    Shown m_shown;
    std::string m_bytes;
    std::vector<Held> m_held;
    std::vector<LinkRecord> m_records;
    std::vector<std::optional<std::string_view>> m_kept;
};

} // namespace velmora
