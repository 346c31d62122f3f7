#include "KeyedHash.h"

#include <chrono>
#include <cstring>
#include <random>

namespace velmora {
namespace {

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

std::uint64_t drawKey()
{
    std::uint64_t key = 0;
    try {
        std::random_device device;
        key = (std::uint64_t{device()} << 32) ^ device();
    } catch (const std::exception&) {
        // No source of randomness: the clock still keeps the key from being known in advance.
    }
    const auto now = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return mix(key ^ now, 0x9E3779B97F4A7C15ULL);
}

} // namespace

// Eight bytes per multiplication, the last word read overlapping the one before it instead of
// byte by byte; every output bit depends on every input bit and on the key, which starts the
// chain.
std::uint64_t linkHash(std::string_view bytes, std::uint64_t key)
{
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

std::uint64_t processHashKey()
{
    static const std::uint64_t key = drawKey();
    return key;
}

} // namespace velmora
