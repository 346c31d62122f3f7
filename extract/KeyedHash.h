#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmora {

// Tables keyed by what a page chooses (its links, its element names) place entries by a hash.
// A hostile page could be written to put thousands of entries in one place and make every
// look-up walk them all, so these hashes are keyed: with a key drawn when the process starts,
// nobody can know which entries collide.

// The key of this process, drawn once from the system's source of randomness.
std::uint64_t processHashKey();

namespace keyed_hash {

inline std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline std::uint64_t load32(const char* p)
{
    std::uint32_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The 128-bit product folded to 64 bits: one multiplication mixes every bit of both words.
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b)
{
    __extension__ using Wide = unsigned __int128;
    const Wide product = static_cast<Wide>(a) * b;
    return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

} // namespace keyed_hash

// A hash of a link's bytes, for the tables that tell links apart (--unique, the window's Unique).
// Eight bytes per multiplication, the last word read overlapping the one before it instead of
// byte by byte; every output bit depends on every input bit and on the key, which starts the
// chain. Inline: it is most of what a new link costs those tables.
inline std::uint64_t linkHash(std::string_view bytes, std::uint64_t key)
{
    using keyed_hash::load32;
    using keyed_hash::load64;
    using keyed_hash::mix;
    constexpr std::uint64_t kWord = 0x9E3779B97F4A7C15ULL;
    constexpr std::uint64_t kFinal = 0xD6E8FEB86659FD93ULL;
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    std::uint64_t hash = mix(key ^ 0x243F6A8885A308D3ULL, kWord);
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

} // namespace velmora
