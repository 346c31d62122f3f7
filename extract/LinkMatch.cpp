#include "LinkMatch.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "ByteWords.h"

#if defined(VELMORA_HAVE_RE2)
#include <re2/filtered_re2.h>
#include <re2/re2.h>
#else
#include <regex>
#endif

namespace velmora {
namespace {

constexpr char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool isAsciiLetter(char c)
{
    return toLowerAscii(c) >= 'a' && toLowerAscii(c) <= 'z';
}

InvalidPattern invalidPattern(const std::string& expression, const std::string& why)
{
    return InvalidPattern("invalid regular expression '" + expression + "': " + why);
}

} // namespace

#if defined(VELMORA_HAVE_RE2)

// RE2 runs in time linear in the link, with no recursion: a link of megabytes cannot make it
// backtrack or run out of stack. Latin-1 mode matches bytes, as the links are bytes: a pattern
// written in UTF-8 matches the same bytes in a link.
//
// Most links cannot match a pattern that names some text: RE2 says which strings a match must
// contain (in any letter case), and a link containing none of the needed ones is turned down
// without running RE2, whose fixed cost per search is most of what a short link costs.
class LinkMatch::Regex
{
public:
    explicit Regex(const std::string& expression)
        : m_re(expression, options())
    {
        if (!m_re.ok()) {
            std::string why = m_re.error();
            if (m_re.error_code() == RE2::ErrorBadEscape
                || m_re.error_code() == RE2::ErrorBadPerlOp) {
                why += " (backreferences and lookaround are not supported)";
            }
            throw invalidPattern(expression, why);
        }
        findNeededStrings(expression);
    }

    bool search(std::string_view link) const
    {
        if (!m_needed.empty()) {
            unsigned found = 0;
            for (std::size_t i = 0; i < m_needed.size(); ++i) {
                if (containsIgnoringAsciiCase(link, m_needed[i])) {
                    found |= 1u << i;
                }
            }
            if (!m_mayMatch[found]) {
                return false;
            }
        }
        return m_re.Match(re2::StringPiece(link.data(), link.size()),
                          0,
                          link.size(),
                          RE2::UNANCHORED,
                          nullptr,
                          0);
    }

private:
    static RE2::Options options()
    {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_log_errors(false);
        options.set_never_capture(true);
        return options;
    }

    // RE2 gives the strings, lowered, and tells for any set of them found whether a match is
    // still possible; that answer is asked here once for every set. Only ASCII strings are
    // used, so that finding them ignoring ASCII case is exactly what RE2 asks for.
    void findNeededStrings(const std::string& expression)
    {
        constexpr std::size_t kMostStrings = 6; // 64 sets to ask about
        re2::FilteredRE2 filter(3);
        int id = 0;
        if (filter.Add(expression, options(), &id) != RE2::NoError) {
            return;
        }
        std::vector<std::string> strings;
        filter.Compile(&strings);
        const auto isAscii = [](const std::string& text) {
            return std::all_of(text.begin(), text.end(), [](char c) {
                return static_cast<unsigned char>(c) < 0x80;
            });
        };
        if (strings.empty() || strings.size() > kMostStrings
            || !std::all_of(strings.begin(), strings.end(), isAscii)) {
            return;
        }
        m_mayMatch.assign(std::size_t{1} << strings.size(), false);
        std::vector<int> found;
        std::vector<int> mayMatch;
        for (std::size_t set = 0; set < m_mayMatch.size(); ++set) {
            found.clear();
            for (std::size_t i = 0; i < strings.size(); ++i) {
                if (set & (std::size_t{1} << i)) {
                    found.push_back(static_cast<int>(i));
                }
            }
            mayMatch.clear();
            filter.AllPotentials(found, &mayMatch);
            m_mayMatch[set] = !mayMatch.empty();
        }
        m_needed = std::move(strings);
    }

    RE2 m_re;
    std::vector<std::string> m_needed; // at most 6, so that a set of them fits in an index
    std::vector<bool> m_mayMatch;      // by the set of needed strings a link contains
};

bool LinkMatch::regexIsLinear()
{
    return true;
}

#else

// libstdc++'s breadth-first matcher: no backtracking, so no recursion as deep as the link, but
// each start position is tried in turn.
class LinkMatch::Regex
{
public:
    explicit Regex(const std::string& expression)
    {
        try {
            m_re =
                std::regex(expression, std::regex::ECMAScript | std::regex_constants::__polynomial);
            // Should a backreference get past reading, matching would throw: find out now.
            std::regex_search("", m_re);
        } catch (const std::regex_error& error) {
            // The breadth-first mode refuses backreferences as too complex.
            std::string why = error.what();
            if (error.code() == std::regex_constants::error_complexity
                || error.code() == std::regex_constants::error_backref) {
                why += " (backreferences are not supported)";
            }
            throw invalidPattern(expression, why);
        }
    }

    bool search(std::string_view link) const
    {
        return std::regex_search(link.begin(), link.end(), m_re);
    }

private:
    std::regex m_re;
};

bool LinkMatch::regexIsLinear()
{
    return false;
}

#endif

bool containsIgnoringAsciiCase(std::string_view haystack, std::string_view needle)
{
    if (needle.empty()) {
        return true;
    }
    if (needle.size() > haystack.size()) {
        return false;
    }
    // Candidates are found by the first byte alone, eight bytes at a time; for a letter,
    // setting the case bit folds exactly its two cases together.
    const char first = toLowerAscii(needle[0]);
    const char caseBit = isAsciiLetter(first) ? 0x20 : 0;
    const auto rest = needle.substr(1);
    const auto isAt = [&](const char* p) {
        if (static_cast<char>(*p | caseBit) != first) {
            return false;
        }
        for (std::size_t i = 0; i < rest.size(); ++i) {
            if (toLowerAscii(p[1 + i]) != toLowerAscii(rest[i])) {
                return false;
            }
        }
        return true;
    };
    const char* p = haystack.data();
    const char* const end = p + haystack.size();
    const char* const last = end - needle.size();
    const std::uint64_t fold = words::kLows * static_cast<unsigned char>(caseBit);
    for (; p + 8 <= end && p <= last; p += 8) {
        // Flags each byte equal to `first`, and may flag one above a true match too.
        const auto word = words::load(p) | fold;
        for (auto flags = words::equal(word, first); flags != 0; flags &= flags - 1) {
            const char* candidate = p + words::firstFlagged(flags);
            if (candidate > last) {
                return false;
            }
            if (isAt(candidate)) {
                return true;
            }
        }
    }
    for (; p <= last; ++p) {
        if (isAt(p)) {
            return true;
        }
    }
    return false;
}

LinkMatch LinkMatch::substring(std::string text)
{
    LinkMatch match;
    match.m_text = std::move(text);
    return match;
}

LinkMatch LinkMatch::regex(const std::string& expression)
{
    LinkMatch match;
    match.m_regex = std::make_shared<const Regex>(expression);
    return match;
}

bool LinkMatch::matches(std::string_view link) const
{
    if (m_regex) {
        return m_regex->search(link);
    }
    return containsIgnoringAsciiCase(link, m_text);
}

} // namespace velmora
