#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

// Where a link goes among 2^bits places: by its length and three of its words (the first, the
// middle and the last, where links differ most), folded by one multiplication.
std::size_t recentPlaceOf(std::string_view link, int bits);

// What a costly step (a regular expression, resolving a link) answered for the links met
// lately, by their bytes: a page's links repeat (its menus, its own sections), and a link met
// again is then answered by one comparison instead of the work. Two links sharing a place cost
// the work again, never a wrong answer: the place keeps the link's bytes. Where links hardly
// repeat, as on a site map, remembering only costs: it stops, until clear(), once too few are
// met again.
template <typename Answer>
class RecentAnswers
{
public:
    static constexpr std::size_t kLongest = 256; // longer links are not remembered

    // The answer remembered for `link`, or nothing: then work it out and put it in remember().
    const Answer* find(std::string_view link)
    {
        if (m_stopped || link.size() > kLongest) {
            return nullptr;
        }
        if (++m_lookups == kWindow) {
            m_stopped = m_hits < kFewestHits;
            m_lookups = 0;
            m_hits = 0;
        }
        Entry& entry = m_entries[recentPlaceOf(link, kPlaceBits)];
        if (entry.used && entry.link == link) {
            ++m_hits;
            return &entry.answer;
        }
        return nullptr;
    }

    // Where to put the answer for `link` after find() found none; nothing when it is not to be
    // remembered. Valid until the next call.
    Answer* remember(std::string_view link)
    {
        if (m_stopped || link.size() > kLongest) {
            return nullptr;
        }
        Entry& entry = m_entries[recentPlaceOf(link, kPlaceBits)];
        entry.link.assign(link);
        entry.used = true;
        return &entry.answer;
    }

    // Forgets every link, and tries remembering again.
    void clear()
    {
        for (Entry& entry : m_entries) {
            entry.used = false;
        }
        m_lookups = 0;
        m_hits = 0;
        m_stopped = false;
    }

private:
    static constexpr int kPlaceBits = 6;
    static constexpr std::uint32_t kWindow = 4096;
    static constexpr std::uint32_t kFewestHits = kWindow / 4; // in each window, or it stops

    struct Entry
    {
        std::string link;
        Answer answer{};
        bool used = false;
    };

    std::array<Entry, std::size_t{1} << kPlaceBits> m_entries;
    std::uint32_t m_lookups = 0;
    std::uint32_t m_hits = 0;
    bool m_stopped = false;
};

} // namespace velmora
