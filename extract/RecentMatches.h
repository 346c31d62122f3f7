#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace velmora {

class LinkMatch;

// What a costly LinkMatch (a regular expression) answered for the links met lately, by their
// bytes: a page's links repeat (its menus, its own sections), and a link met again is then
// answered by one comparison instead of a search. Where the links hardly repeat, as on a site
// map, remembering only costs: it stops for the rest of the file once too few are met again.
class RecentMatches
{
public:
    bool matches(std::string_view link, const LinkMatch& match);
    // Starts the next file: remembering is tried again there.
    void clear();

private:
    static constexpr int kEntryBits = 6;
    static constexpr std::size_t kEntries = std::size_t{1} << kEntryBits;
    static constexpr std::size_t kLongest = 256; // longer links are not remembered
    static constexpr std::uint32_t kWindow = 4096;
    static constexpr std::uint32_t kFewestHits = kWindow / 4; // in each window, or it stops

    struct Entry
    {
        std::string link;
        bool matches = false;
        bool used = false;
    };

    std::array<Entry, kEntries> m_entries;
    std::uint32_t m_lookups = 0;
    std::uint32_t m_hits = 0;
    bool m_stopped = false;
};

} // namespace velmora
