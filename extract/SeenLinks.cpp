#include "SeenLinks.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "ByteWords.h"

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
constexpr std::size_t kGroup = 8;               // slots whose control bytes are read at once

std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

std::uint64_t load32(const char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The 128-bit product folded to 64 bits: one multiplication mixes every bit of both words.
std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// Eight bytes per multiplication, the last word read overlapping the one before it instead of
// byte by byte; every output bit depends on every input bit.
std::uint64_t hashOf(std::string_view bytes)
{
    constexpr std::uint64_t kWord = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t kFinal = 0xD6E8FEB86659FD93ULL;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t hash = 0x243F6A8885A308D3ULL;
    std::uint64_t last = 0;
    if (left >= 8) {
        for (; left > 8; p += 8, left -= 8) {
            hash = mix(hash ^ load64(p), kWord);
        }
        last = load64(p + left - 8);
    } else if (left >= 4) {
        last = (load32(p) << 32) | load32(p + left - 4);
    } else if (left > 0) {
        last = (std::uint64_t{static_cast<unsigned char>(p[0])} << 16)
               | (std::uint64_t{static_cast<unsigned char>(p[left / 2])} << 8)
               | static_cast<unsigned char>(p[left - 1]);
    }
    return mix(hash ^ last, kFinal ^ bytes.size());
}

std::uint32_t hash32Of(std::string_view bytes)
{
    const std::uint64_t hash = hashOf(bytes);
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

// The slot's index comes from the hash's low bits, its control byte from the top seven.
std::uint8_t controlOf(std::uint32_t hash)
{
    return static_cast<std::uint8_t>(0x80 | (hash >> 25));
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

// A record: the hash (4 bytes), the length (4 bytes, or kLongLink and 8 more), the bytes.
std::size_t headSize(std::size_t length)
{
    return length < kLongLink ? 8 : 16;
}

std::string_view linkIn(const char* record)
{
    const std::uint32_t length = load32u(record + 4);
    if (length != kLongLink) {
        return {record + 8, length};
    }
    return {record + 16, static_cast<std::size_t>(load64(record + 8))};
}

// A group's control bytes, the first slot's in the lowest byte.
std::uint64_t loadGroup(const std::uint8_t* control)
{
    return words::load(control);
}

// The high bit of each slot's byte equal to `control`. A byte just above a true match may be
// flagged too; callers compare hashes anyway.
std::uint64_t matchesOf(std::uint64_t group, std::uint8_t control)
{
    return words::equal(group, control);
}

std::uint64_t emptiesOf(std::uint64_t group)
{
    return ~group & words::kHighs;
}

} // namespace

std::uint32_t SeenLinks::store(std::uint32_t hash, std::string_view link)
{
    const std::size_t head = headSize(link.size());
    const std::size_t needed = (head + link.size() + kUnit - 1) / kUnit * kUnit;
    if (needed < link.size()) {
        throw std::bad_alloc();
    }
    if (m_blocks.empty() || m_blocks.back().used >= kLargestBlock
        || m_blocks.back().memory.size() - m_blocks.back().used < needed) {
        if (m_blocks.size() == kMaxBlocks) {
            throw std::length_error("too many distinct links");
        }
        // Blocks grow with the page, so that a page of a few links takes little memory.
        const std::size_t next = m_blocks.empty()
                                     ? kFirstBlock
                                     : std::min(m_blocks.back().memory.size() * 2, kLargestBlock);
        m_blocks.push_back({BulkMemory(std::max(next, needed)), 0});
    }
    Block& block = m_blocks.back();
    char* const record = block.memory.data() + block.used;
    store32(record, hash);
    if (head == 8) {
        store32(record + 4, static_cast<std::uint32_t>(link.size()));
    } else {
        store32(record + 4, kLongLink);
        const std::uint64_t length = link.size();
        std::memcpy(record + 8, &length, sizeof length);
    }
    if (!link.empty()) {
        std::memcpy(record + head, link.data(), link.size());
    }
    const auto place =
        static_cast<std::uint32_t>(((m_blocks.size() - 1) << kUnitBits) | (block.used / kUnit));
    block.used += needed;
    return place;
}

const char* SeenLinks::recordAt(std::uint32_t place) const
{
    const std::size_t unit = place & ((std::uint32_t{1} << kUnitBits) - 1);
    return m_blocks[place >> kUnitBits].memory.data() + unit * kUnit;
}

void SeenLinks::put(std::uint32_t hash, std::uint32_t place)
{
    const std::size_t mask = m_capacity - 1;
    for (std::size_t at = hash & mask & ~(kGroup - 1);; at = (at + kGroup) & mask) {
        if (const auto empties = emptiesOf(loadGroup(control() + at))) {
            const std::size_t slot = at + words::firstFlagged(empties);
            control()[slot] = controlOf(hash);
            store32(places() + slot * 4, place);
            return;
        }
    }
}

bool SeenLinks::insert(std::string_view link)
{
    // At most seven slots in eight used, so that a probe rarely reads a second group.
    if ((m_count + 1) * 8 > m_capacity * 7) {
        rebuild(m_capacity == 0 ? kFirstCapacity : m_capacity * 2);
    }
    const std::uint32_t hash = hash32Of(link);
    const std::uint8_t wanted = controlOf(hash);
    const std::size_t mask = m_capacity - 1;
    for (std::size_t at = hash & mask & ~(kGroup - 1);; at = (at + kGroup) & mask) {
        const std::uint64_t group = loadGroup(control() + at);
        for (auto matches = matchesOf(group, wanted); matches != 0; matches &= matches - 1) {
            const char* record =
                recordAt(load32u(places() + (at + words::firstFlagged(matches)) * 4));
            if (load32u(record) == hash && linkIn(record) == link) {
                return false;
            }
        }
        if (const auto empties = emptiesOf(group)) {
            const std::size_t slot = at + words::firstFlagged(empties);
            const std::uint32_t place = store(hash, link);
            control()[slot] = wanted;
            store32(places() + slot * 4, place);
            ++m_count;
            return true;
        }
    }
}

void SeenLinks::clear()
{
    m_table = {};
    m_capacity = 0;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_count = 0;
}

// A rebuild reads the links' records in the order they were stored, not the old table.
void SeenLinks::rebuild(std::size_t capacity)
{
    m_table = BulkMemory(capacity * 5);
    m_capacity = capacity;
    std::memset(control(), 0, capacity);
    for (std::size_t b = 0; b < m_blocks.size(); ++b) {
        const char* const start = m_blocks[b].memory.data();
        for (std::size_t offset = 0; offset < m_blocks[b].used;) {
            const char* const record = start + offset;
            put(load32u(record), static_cast<std::uint32_t>((b << kUnitBits) | (offset / kUnit)));
            const std::size_t length = linkIn(record).size();
            offset += (headSize(length) + length + kUnit - 1) / kUnit * kUnit;
        }
    }
}

} // namespace velmora
