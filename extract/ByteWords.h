#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace velmora::words {

// Searches eight bytes at a time in a 64-bit word, for the short strings that links are, where
// a call to memchr costs more than the search.

constexpr std::uint64_t kLows = 0x0101010101010101ULL;
constexpr std::uint64_t kHighs = 0x8080808080808080ULL;

// Eight bytes from `p`, the first in the lowest byte on any machine.
inline std::uint64_t load(const void* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = __builtin_bswap64(word);
    }
    return word;
}

// The high bit of each byte below `limit` (at most 0x80). Exact for the lowest such byte and
// for whether there is one; a byte above a flagged one may be flagged too.
constexpr std::uint64_t below(std::uint64_t word, unsigned char limit)
{
    return (word - kLows * limit) & ~word & kHighs;
}

// The high bit of each byte equal to `byte`, as exact as below().
constexpr std::uint64_t equal(std::uint64_t word, unsigned char byte)
{
    return below(word ^ (kLows * byte), 1);
}

// The index of the lowest flagged byte; `flags` must not be 0.
inline std::size_t firstFlagged(std::uint64_t flags)
{
    return static_cast<std::size_t>(std::countr_zero(flags)) / 8;
}

} // namespace velmora::words
