#include "KeyedHash.h"

#include <chrono>
#include <exception>
#include <random>

namespace velmora {
namespace {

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
    return keyed_hash::mix(key ^ now, 0x9E3779B97F4A7C15ULL);
}

} // namespace

std::uint64_t processHashKey()
{
    static const std::uint64_t key = drawKey();
    return key;
}

} // namespace velmora
