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
constexpr std::uint32_t kStemmed = 0xFFFFFFFE;  // the length field of a record kept after a stem
// A stemmed record's head: the mark, the stem's number, how much of it, the rest's length.
constexpr std::size_t kStemmedHead = 24;
constexpr std::size_t kBatch = 32; // links whose slots are fetched together
constexpr std::size_t kGroup = 8;  // slots in a cache line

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

// A record: the length (4 bytes, or kLongLink and 8 more), then the bytes; or kStemmed, then
// the rest of kStemmedHead, then the bytes after the stem.
std::size_t headSize(std::size_t length)
{
    return length < kStemmed ? 4 : 12;
}

std::size_t recordSize(std::size_t head, std::size_t length)
{
    const std::size_t size = (head + length + kUnit - 1) / kUnit * kUnit;
    if (size < length) {
        throw std::bad_alloc();
    }
    return size;
}

void store64(char* p, std::uint64_t word)
{
    std::memcpy(p, &word, sizeof word);
}

// How many bytes `a` and `b` share from their start: 64 at a time, as a stem may be megabytes.
std::size_t sharedStart(std::string_view a, std::string_view b)
{
    constexpr std::size_t kStep = 64;
    const std::size_t most = std::min(a.size(), b.size());
    std::size_t shared = 0;
    while (shared + kStep <= most
           && std::memcmp(a.data() + shared, b.data() + shared, kStep) == 0) {
        shared += kStep;
    }
    while (shared < most && a[shared] == b[shared]) {
        ++shared;
    }
    return shared;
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

std::uint32_t SeenLinks::store(std::string_view link, std::uint32_t stem)
{
    const std::size_t shared = stem == kNoStem ? 0 : sharedStart(link, m_stems[stem]);
    // A stem shorter than the head it needs is not worth it.
    if (shared > kStemmedHead) {
        const std::string_view rest = link.substr(shared);
        const std::uint32_t place = storeRecord(recordSize(kStemmedHead, rest.size()));
        char* const record = recordData(place);
        store32(record, kStemmed);
        store32(record + 4, stem);
        store64(record + 8, shared);
        store64(record + 16, rest.size());
        if (!rest.empty()) {
            std::memcpy(record + kStemmedHead, rest.data(), rest.size());
        }
        return place;
    }
    const std::size_t head = headSize(link.size());
    const std::uint32_t place = storeRecord(recordSize(head, link.size()));
    char* const record = recordData(place);
    if (head == 4) {
        store32(record, static_cast<std::uint32_t>(link.size()));
    } else {
        store32(record, kLongLink);
        store64(record + 4, link.size());
    }
    if (!link.empty()) {
        std::memcpy(record + head, link.data(), link.size());
    }
    return place;
}

// Room for a record of `needed` bytes; returns its place.
std::uint32_t SeenLinks::storeRecord(std::size_t needed)
{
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
            return storeRecord(needed);
        }
    }
    Block& block = m_blocks[m_current];
    const auto place = static_cast<std::uint32_t>((m_current << kUnitBits) | (block.used / kUnit));
    block.used += needed;
    return place;
}

char* SeenLinks::recordData(std::uint32_t place)
{
    return const_cast<char*>(recordAt(place));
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

bool SeenLinks::holds(const char* record, std::string_view link) const
{
    if (load32u(record) != kStemmed) {
        return linkIn(record) == link;
    }
    const std::string& stem = m_stems[load32u(record + 4)];
    const std::size_t shared = load64(record + 8);
    const std::size_t rest = load64(record + 16);
    return link.size() == shared + rest && std::memcmp(link.data(), stem.data(), shared) == 0
           && (rest == 0 || std::memcmp(link.data() + shared, record + kStemmedHead, rest) == 0);
}

// Slots are filled in groups of one cache line, each from its first slot on: an empty slot
// means no later one holds the link.
bool SeenLinks::insertHashed(std::string_view link, std::uint32_t hash, std::uint32_t stem)
{
    const std::size_t mask = m_capacity - 1;
    for (std::size_t group = groupOf(hash);; group = (group + kGroup) & mask) {
        for (std::size_t at = group; at < group + kGroup; ++at) {
            const std::uint64_t slot = slots()[at];
            if (slot == 0) {
                slots()[at] = slotValue(hash, store(link, stem));
                ++m_count;
                return true;
            }
            if (static_cast<std::uint32_t>(slot) == hash
                && holds(recordAt(static_cast<std::uint32_t>(slot >> 32)), link)) {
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

std::uint32_t SeenLinks::addStem(std::string_view stem)
{
    // A page has a base or two: the stems are few.
    const auto known = std::find(m_stems.begin(), m_stems.end(), stem);
    if (known != m_stems.end()) {
        return static_cast<std::uint32_t>(known - m_stems.begin());
    }
    if (m_stems.size() >= kNoStem) {
        return kNoStem;
    }
    m_stems.emplace_back(stem);
    return static_cast<std::uint32_t>(m_stems.size() - 1);
}

bool SeenLinks::insert(std::string_view link, std::uint32_t stem)
{
    reserveFor(m_count + 1);
    return insertHashed(link, hashOf(link), stem);
}

void SeenLinks::insertBatch(std::span<const std::string_view> links,
                            bool* isNew,
                            std::span<const std::uint32_t> stems)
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
            isNew[first + i] =
                insertHashed(batch[i], hashes[i], stems.empty() ? kNoStem : stems[first + i]);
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
    m_stems.clear();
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
