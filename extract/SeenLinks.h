#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "BulkMemory.h"

namespace velmora {

// The set of links seen so far, for listing each link once. Each link's hash, length and bytes
// are kept end to end in blocks that never move; the table holds one control byte and one place
// per slot. A million distinct links cost little more than their bytes, with no allocation per
// link.
//
// A lookup reads the control bytes first, eight slots at a time: they hold 7 bits of each link's
// hash, so a new link is almost always known to be new from them alone. At one byte a slot they
// stay in the cache on a page of a million distinct links, where reading a wider table would
// cost a trip to main memory per link.
class SeenLinks
{
public:
    // Whether `link` is new; it is then remembered.
    bool insert(std::string_view link);
    void clear();
    std::size_t size() const { return m_count; }

private:
    struct Block
    {
        BulkMemory memory;
        std::size_t used = 0;
    };

    std::uint32_t store(std::uint32_t hash, std::string_view link);
    const char* recordAt(std::uint32_t place) const;
    void put(std::uint32_t hash, std::uint32_t place);
    void rebuild(std::size_t capacity);

    std::uint8_t* control() const { return reinterpret_cast<std::uint8_t*>(m_table.data()); }
    char* places() const { return m_table.data() + m_capacity; }

    // m_capacity control bytes (0 when the slot is empty, else 0x80 | the hash's top 7 bits),
    // then m_capacity places of 4 bytes: where the slot's link is in m_blocks.
    BulkMemory m_table;
    std::size_t m_capacity = 0;
    std::vector<Block> m_blocks;
    std::size_t m_count = 0;
};

} // namespace velmora
