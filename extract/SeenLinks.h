#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BulkMemory.h"

namespace velmora {

// The set of links seen so far, for listing each link once. Each link's length and bytes are
// kept end to end in blocks that never move; the table holds 8 bytes a slot: the link's 32-bit
// hash and where its bytes are. A million distinct links cost little more than their bytes,
// with no allocation per link.
//
// Resolved links all start with much of their page's base, which a page may make as long as it
// likes: kept whole, a thousand links under a base of a megabyte would take a gigabyte. So a link
// may be inserted with a stem (addStem(), the base as resolved): only the bytes after the start
// they share are kept, beside the stem's number. Links are still told apart by all their bytes,
// whatever their stems, so the answers are those of whole links.
//
// A slot's hash tells a new link from a kept one without reading the kept link's bytes, so a
// new link costs one read of the table: on a page of a million distinct links that read is a
// trip to main memory, which insertBatch() makes for many links at once.
class SeenLinks
{
public:
    // Links are hashed with the process's key (see KeyedHash.h).
    SeenLinks();
    // With a key of the caller's: for tests and benchmarks that need to know which links collide.
    explicit SeenLinks(std::uint64_t hashKey);

    static constexpr std::uint32_t kNoStem = 0xFFFFFFFF;

    // Keeps `stem` until clear(), for links that start with much of it; returns its number for
    // insert(). The same bytes given again get the same number.
    std::uint32_t addStem(std::string_view stem);

    // Whether `link` is new; it is then remembered, without the start it shares with `stem`.
    bool insert(std::string_view link, std::uint32_t stem = kNoStem);
    // What insert() would answer for each link in turn, into `isNew` (as many as `links`), with
    // the stems in `stems` (one per link; none when empty).
    void insertBatch(std::span<const std::string_view> links,
                     bool* isNew,
                     std::span<const std::uint32_t> stems = {});
    // Forgets every link and stem, keeping the memory for the next file's.
    void clear();
    std::size_t size() const { return m_count; }
    // Whether the table is still small enough to stay in the processor's cache, so that a
    // look-up costs no wait for memory and batching them gains nothing.
    bool fitsInCache() const { return m_capacity <= kCachedSlots; }

private:
    static constexpr std::size_t kCachedSlots = std::size_t{1} << 15; // 256 KiB of table

    struct Block
    {
        BulkMemory memory;
        std::size_t used = 0;
    };

    std::uint32_t hashOf(std::string_view link) const;
    void reserveFor(std::size_t count);
    bool insertHashed(std::string_view link, std::uint32_t hash, std::uint32_t stem);
    std::uint32_t store(std::string_view link, std::uint32_t stem);
    std::uint32_t storeRecord(std::size_t size);
    char* recordData(std::uint32_t place);
    const char* recordAt(std::uint32_t place) const;
    // Whether the record at `record` holds `link`.
    bool holds(const char* record, std::string_view link) const;
    void rebuild(std::size_t capacity);
    // The first slot of the link's group: its hash's top bits.
    std::size_t groupOf(std::uint32_t hash) const { return (hash >> m_shift) & ~std::size_t{7}; }
    std::uint64_t* slots() const { return reinterpret_cast<std::uint64_t*>(m_table.data()); }

    std::uint64_t m_hashKey;
    // m_capacity slots, each the hash in the low 32 bits and the place of the link's record in
    // m_blocks in the high 32 bits; 0 when empty (no record is at place 0). A link's group
    // is its hash's top bits, so a bigger table is filled in order from a smaller one.
    BulkMemory m_table;
    std::size_t m_capacity = 0;
    int m_shift = 32;
    std::vector<Block> m_blocks;
    std::size_t m_current = 0; // the block being filled
    std::size_t m_count = 0;
    std::vector<std::string> m_stems;
};

} // namespace velmora
