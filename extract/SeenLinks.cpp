#include "SeenLinks.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

constexpr std::size_t kFirstTableSize = 1024; // a power of two
constexpr std::uint64_t kBlockSize = std::uint64_t{1} << 32;
constexpr std::size_t kBlockBytes = 1 << 20; // what a block holds unless a link is longer

// 64-bit FNV-1a over eight bytes at a time, then mixed: fast on short links, and well spread
// over the table's low bits.
std::uint64_t hashOf(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        hash = (hash ^ word) * 0x100000001b3ULL;
        hash ^= hash >> 29;
    }
    std::uint64_t tail = 0;
    if (i < bytes.size()) {
        std::memcpy(&tail, bytes.data() + i, bytes.size() - i);
    }
    hash = (hash ^ tail) * 0x100000001b3ULL;
    hash ^= hash >> 32;
    hash *= 0xd6e8feb86659fd93ULL;
    hash ^= hash >> 32;
    // Never 0, the mark of an empty slot; the table's index comes from the low bits.
    return hash | (std::uint64_t{1} << 63);
}

} // namespace

std::string_view SeenLinks::bytesAt(std::uint64_t place) const
{
    const std::string& block = m_blocks[place / kBlockSize];
    const char* at = block.data() + place % kBlockSize;
    std::uint64_t length = 0;
    std::memcpy(&length, at, sizeof length);
    return {at + sizeof length, static_cast<std::size_t>(length)};
}

std::uint64_t SeenLinks::store(std::string_view link)
{
    const std::uint64_t length = link.size();
    const std::size_t needed = sizeof length + link.size();
    if (m_blocks.empty() || m_blocks.back().capacity() - m_blocks.back().size() < needed) {
        m_blocks.emplace_back().reserve(std::max(kBlockBytes, needed));
    }
    std::string& block = m_blocks.back();
    const std::uint64_t place = (m_blocks.size() - 1) * kBlockSize + block.size();
    block.append(reinterpret_cast<const char*>(&length), sizeof length);
    block.append(link);
    return place;
}

bool SeenLinks::insert(std::string_view link)
{
    // Kept at most half full, so probes stay short.
    if ((m_count + 1) * 2 > m_slots.size()) {
        grow();
    }
    const std::uint64_t hash = hashOf(link);
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
        Slot& slot = m_slots[i];
        if (slot.hash == 0) {
            slot.hash = hash;
            slot.place = store(link);
            ++m_count;
            return true;
        }
        if (slot.hash == hash && bytesAt(slot.place) == link) {
            return false;
        }
    }
}

void SeenLinks::clear()
{
    m_slots.clear();
    m_blocks.clear();
    m_count = 0;
}

void SeenLinks::grow()
{
    std::vector<Slot> old(m_slots.empty() ? kFirstTableSize : m_slots.size() * 2);
    old.swap(m_slots);
    const std::size_t mask = m_slots.size() - 1;
    for (const Slot& slot : old) {
        if (slot.hash == 0) {
            continue;
        }
        std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
        while (m_slots[i].hash != 0) {
            i = (i + 1) & mask;
        }
        m_slots[i] = slot;
    }
}

} // namespace velmora
