#include "PackedLinks.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

constexpr std::uint64_t roundUp(std::uint64_t offset, std::uint64_t step)
{
    return (offset + step - 1) / step * step;
}

} // namespace

void PackedLinks::push_back(std::string_view bytes)
{
    std::uint64_t start = m_ends.empty() ? 0 : m_ends.back();
    // The last block ends at the last slot's end, and the entries so far reach into that slot.
    const std::uint64_t blockEnd = m_slots.size() << kSlotBits;
    if (bytes.size() > blockEnd - start) {
        // The rest of the block stays unused: the entry starts a new block at the next slot.
        start = blockEnd;
        const std::uint64_t blockSize = std::max(kSlotSize, roundUp(bytes.size(), kSlotSize));
        // Not zeroed: pages never written to cost no memory.
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        for (std::uint64_t slot = 0; slot < blockSize; slot += kSlotSize) {
            m_slots.push_back(m_blocks.back().get() + slot);
        }
    }
    if (!bytes.empty()) {
        std::memcpy(
            m_slots[start >> kSlotBits] + (start & (kSlotSize - 1)), bytes.data(), bytes.size());
    }
    m_ends.push_back(start + bytes.size());
}

std::string_view PackedLinks::operator[](std::size_t index) const
{
    const std::uint64_t end = m_ends[index];
    std::uint64_t start = index == 0 ? 0 : m_ends[index - 1];
    if (end == start) {
        return {};
    }
    // Within a block, an entry never crosses into the next slot (a long entry's block has room
    // only in its last slot after it); one that seems to did not fit the previous block's rest,
    // and so starts the next block.
    const std::uint64_t slotEnd = roundUp(start, kSlotSize);
    if (end > slotEnd) {
        start = slotEnd;
    }
    return {m_slots[start >> kSlotBits] + (start & (kSlotSize - 1)),
            static_cast<std::size_t>(end - start)};
}

void PackedLinks::clear()
{
    m_ends = decltype(m_ends)();
    m_slots = decltype(m_slots)();
    m_blocks = decltype(m_blocks)();
}

bool operator==(const PackedLinks& packed, const LinkList& list)
{
    return std::equal(packed.begin(), packed.end(), list.begin(), list.end());
}

} // namespace velmora
