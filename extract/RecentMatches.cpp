#include "RecentMatches.h"

#include <bit>
#include <cstring>

#include "LinkMatch.h"

namespace velmora {
namespace {

std::uint64_t load64(const char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// Which entry a link goes to: its length and three of its words (the first, the middle and the
// last, where links differ most), folded by one multiplication. Two links sharing an entry
// cost a search, never a wrong answer: entries are compared byte by byte.
std::size_t entryOf(std::string_view link, int bits)
{
    std::uint64_t key = link.size();
    if (link.size() >= 8) {
        key ^= load64(link.data()) ^ std::rotl(load64(link.data() + link.size() / 2 - 4), 21)
               ^ std::rotl(load64(link.data() + link.size() - 8), 42);
    } else {
        for (const char c : link) {
            key = (key << 8) | static_cast<unsigned char>(c);
        }
    }
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ULL) >> (64 - bits));
}

} // namespace

bool RecentMatches::matches(std::string_view link, const LinkMatch& match)
{
    if (m_stopped || link.size() > kLongest) {
        return match.matches(link);
    }
    if (++m_lookups == kWindow) {
        m_stopped = m_hits < kFewestHits;
        m_lookups = 0;
        m_hits = 0;
    }
    Entry& entry = m_entries[entryOf(link, kEntryBits)];
    if (entry.used && entry.link == link) {
        ++m_hits;
        return entry.matches;
    }
    entry.link.assign(link);
    entry.matches = match.matches(link);
    entry.used = true;
    return entry.matches;
}

void RecentMatches::clear()
{
    for (Entry& entry : m_entries) {
        entry.used = false;
    }
    m_lookups = 0;
    m_hits = 0;
    m_stopped = false;
}

} // namespace velmora
