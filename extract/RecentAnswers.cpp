#include "RecentAnswers.h"

#include <bit>

#include "ByteWords.h"

namespace velmora {

std::size_t recentPlaceOf(std::string_view link, int bits)
{
    std::uint64_t key = link.size();
    if (link.size() >= 8) {
        key ^= words::load(link.data())
               ^ std::rotl(words::load(link.data() + link.size() / 2 - 4), 21)
               ^ std::rotl(words::load(link.data() + link.size() - 8), 42);
    } else {
        for (const char c : link) {
            key = (key << 8) | static_cast<unsigned char>(c);
        }
    }
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

} // namespace velmora
