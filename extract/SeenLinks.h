#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The set of links seen so far, for listing each link once. The links' bytes are kept end to
// end in one block and the table holds only hashes and places, so a million distinct links cost
// little more than their bytes, with no allocation per link.
class SeenLinks
{
public:
    // Whether `link` is new; it is then remembered.
    bool insert(std::string_view link);
    void clear();
    std::size_t size() const { return m_count; }

private:
    struct Slot
    {
        std::uint64_t hash = 0;  // 0 marks an empty slot
        std::uint64_t place = 0; // where the link's length and bytes start in m_bytes
    };

    std::string_view bytesAt(std::uint64_t place) const;
    std::uint64_t store(std::string_view link);
    void grow();

    std::vector<Slot> m_slots;
    // Each link as its length (8 bytes) and its bytes, in blocks that never move, so that
    // growing copies nothing. A place is block index * kBlockSize + offset in the block.
    std::vector<std::string> m_blocks;
    std::size_t m_count = 0;
};

} // namespace velmora
