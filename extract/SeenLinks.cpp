#include "SeenLinks.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>

#include "KeyedHash.h"

namespace velmora {
namespace {

constexpr std::size_t kFirstCapacity = 1024; // slots; a power of two
// Records start on 8-byte units; a place is a block's index above the unit's index in it.
constexpr std::size_t kUnit = 8;
constexpr int kUnitBits = 19;                 // so blocks hold records from 2^19 units in
constexpr std::size_t kFirstBlock = 64 << 10; // bytes
constexpr std::size_t kLargestBlock = kUnit << kUnitBits; // 4 MiB, unless a link is longer
constexpr std::size_t kMaxBlocks = std::size_t{1} << (32 - kUnitBits);
constexpr std::uint32_t kLongLink = 0xFFFFFFFF; // the length field of a link of 4 GiB or more
constexpr std::size_t kBatch = 32;              // links whose slots are fetched together
constexpr std::size_t kGroup = 8;               // slots in a cache line

std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint32_t load32u(const char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

void store32(char* p, std::uint32_t word)
{
    std::memcpy(p, &word, sizeof word);
}

// A record: the length (4 bytes, or kLongLink and 8 more), then the bytes.
std::size_t headSize(std::size_t length)
{
    return length < kLongLink ? 4 : 12;
}

std::size_t recordSize(std::size_t length)
{
    return (headSize(length) + length + kUnit - 1) / kUnit * kUnit;
}

std::string_view linkIn(const char* record)
{
    const std::uint32_t length = load32u(record);
    if (length != kLongLink) {
        return {record + 4, length};
    }
    return {record + 12, static_cast<std::size_t>(load64(record + 4))};
}

std::uint64_t slotValue(std::uint32_t hash, std::uint32_t place)
{
    return (std::uint64_t{place} << 32) | hash;
}

} // namespace

std::uint32_t SeenLinks::store(std::string_view link)
{
    const std::size_t head = headSize(link.size());
    const std::size_t needed = recordSize(link.size());
    if (needed < link.size()) {
        throw std::bad_alloc();
    }
    const auto fits = [needed](const Block& block) {
        return block.used < kLargestBlock && block.memory.size() - block.used >= needed;
    };
    if (m_blocks.empty() || !fits(m_blocks[m_current])) {
        const std::size_t next = m_blocks.empty() ? 0 : m_current + 1;
        if (next == kMaxBlocks) {
            throw std::length_error("too many distinct links");
        }
        // Blocks kept from an earlier file are used again; blocks grow with the page, so that
        // a page of a few links takes little memory.
        if (next == m_blocks.size() || m_blocks[next].memory.size() < needed) {
            const std::size_t size =
                next == 0 ? kFirstBlock
                          : std::min(m_blocks[next - 1].memory.size() * 2, kLargestBlock);
            Block block{BulkMemory(std::max(size, needed)), 0};
            if (next == m_blocks.size()) {
                m_blocks.push_back(std::move(block));
            } else {
                m_blocks[next] = std::move(block);
            }
        }
        m_current = next;
        // No record is at place 0: a slot holding 0 is empty.
        m_blocks[next].used = next == 0 ? kUnit : 0;
        if (!fits(m_blocks[next])) {
            return store(link);
        }
    }
    Block& block = m_blocks[m_current];
    char* const record = block.memory.data() + block.used;
    if (head == 4) {
        store32(record, static_cast<std::uint32_t>(link.size()));
    } else {
        store32(record, kLongLink);
        const std::uint64_t length = link.size();
        std::memcpy(record + 4, &length, sizeof length);
    }
    if (!link.empty()) {
        std::memcpy(record + head, link.data(), link.size());
    }
    const auto place = static_cast<std::uint32_t>((m_current << kUnitBits) | (block.used / kUnit));
    block.used += needed;
    return place;
}

const char* SeenLinks::recordAt(std::uint32_t place) const
{
    const std::size_t unit = place & ((std::uint32_t{1} << kUnitBits) - 1);
    return m_blocks[place >> kUnitBits].memory.data() + unit * kUnit;
}

// At most half the slots used, so that a new link's probe seldom goes past its first slot.
void SeenLinks::reserveFor(std::size_t count)
{
    if (count * 2 > m_capacity) {
        std::size_t capacity = std::max(m_capacity, kFirstCapacity);
        while (count * 2 > capacity) {
            capacity *= 2;
        }
        if (capacity > (std::size_t{1} << 32)) {
            throw std::length_error("too many distinct links");
        }
        rebuild(capacity);
    }
}

// Slots are filled in groups of one cache line, each from its first slot on: an empty slot
// means no later one holds the link.
bool SeenLinks::insertHashed(std::string_view link, std::uint32_t hash)
{
    const std::size_t mask = m_capacity - 1;
    for (std::size_t group = groupOf(hash);; group = (group + kGroup) & mask) {
        for (std::size_t at = group; at < group + kGroup; ++at) {
            const std::uint64_t slot = slots()[at];
            if (slot == 0) {
                slots()[at] = slotValue(hash, store(link));
                ++m_count;
                return true;
            }
            if (static_cast<std::uint32_t>(slot) == hash
                && linkIn(recordAt(static_cast<std::uint32_t>(slot >> 32))) == link) {
                return false;
            }
        }
    }
}

SeenLinks::SeenLinks()
    : SeenLinks(processHashKey())
{ }

SeenLinks::SeenLinks(std::uint64_t hashKey)
    : m_hashKey(hashKey)
{ }

std::uint32_t SeenLinks::hashOf(std::string_view link) const
{
    const std::uint64_t hash = linkHash(link, m_hashKey);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

bool SeenLinks::insert(std::string_view link)
{
    reserveFor(m_count + 1);
    return insertHashed(link, hashOf(link));
}

void SeenLinks::insertBatch(std::span<const std::string_view> links, bool* isNew)
{
    std::uint32_t hashes[kBatch];
    for (std::size_t first = 0; first < links.size(); first += kBatch) {
        const auto batch = links.subspan(first, std::min(kBatch, links.size() - first));
        // Grown first, so that the slots fetched are the slots used.
        reserveFor(m_count + batch.size());
        for (std::size_t i = 0; i < batch.size(); ++i) {
            hashes[i] = hashOf(batch[i]);
            __builtin_prefetch(slots() + groupOf(hashes[i]));
        }
        for (std::size_t i = 0; i < batch.size(); ++i) {
            isNew[first + i] = insertHashed(batch[i], hashes[i]);
        }
    }
}

void SeenLinks::clear()
{
    m_table = {};
    m_capacity = 0;
    m_shift = 32;
    m_current = 0;
    if (!m_blocks.empty()) {
        m_blocks[0].used = kUnit;
    }
    m_count = 0;
}

// The slots are read in order; since a link's group is its hash's top bits, they are
// written nearly in order too, and neither the links' records nor random places are read.
void SeenLinks::rebuild(std::size_t capacity)
{
    const BulkMemory old = std::move(m_table);
    const auto* const oldSlots = reinterpret_cast<const std::uint64_t*>(old.data());
    const std::size_t oldCapacity = m_capacity;
    m_table = BulkMemory::zeroed(capacity * sizeof(std::uint64_t));
    m_capacity = capacity;
    m_shift = 32 - std::countr_zero(capacity);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < oldCapacity; ++i) {
        if (const std::uint64_t slot = oldSlots[i]) {
            std::size_t at = groupOf(static_cast<std::uint32_t>(slot));
            while (slots()[at] != 0) {
                at = (at + 1) & mask;
            }
            slots()[at] = slot;
        }
    }
}

} // namespace velmora
