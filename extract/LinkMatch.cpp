#include "LinkMatch.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "ByteWords.h"

#if defined(__SSE2__)
#define VELMORA_LINK_MATCH_SSE2 1
#include <emmintrin.h>
#endif

#if defined(VELMORA_HAVE_RE2)
#include <re2/filtered_re2.h>
#include <re2/re2.h>
#include <re2/set.h>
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
    // A pattern of pages would bury the reason: its start is enough to know it by.
    constexpr std::size_t kMostShown = 64;
    const std::string shown =
        expression.size() <= kMostShown ? expression : expression.substr(0, kMostShown - 3) + "...";
    return InvalidPattern("invalid regular expression '" + shown + "': " + why);
}

} // namespace

#if defined(VELMORA_HAVE_RE2)

// RE2 runs in time linear in the link, with no recursion: a link of megabytes cannot make it
// backtrack or run out of stack. Latin-1 mode matches bytes, as the links are bytes: a pattern
// written in UTF-8 matches the same bytes in a link.
//
// The search runs on RE2's DFA, which builds its states as the links need them and keeps them
// in a cache of fixed size. A plain RE2 object gives that cache a sixth of its budget, and under
// RE2's default a pattern whose states outgrow it (a thousand alternatives, say) rebuilds them
// for every link, or, when one link fills the cache twice, leaves the DFA for the NFA, whose
// every byte costs a step per instruction of the pattern: a long pattern takes seconds a link.
// So every pattern gets kAutomatonMemory, and a pattern longer than kMostInstructions is refused
// when read. A long pattern then searches through an RE2::Set of itself alone: a set's DFA gets
// the whole budget and never gives way to the NFA, it only empties its cache when full, so that
// states met again are built once (the budget holds a thousand of the largest pattern's states).
// A short pattern keeps the plain object, whose search first skips to a literal prefix the
// pattern starts with; where its DFA gives way to the NFA, the NFA costs no more than building
// a state per byte.
//
// Most links cannot match a pattern that names some text: RE2 says which strings a match must
// contain (in any letter case), and a link containing none of the needed ones is turned down
// without running RE2, whose fixed cost per search is most of what a short link costs.
class LinkMatch::Regex
{
public:
    explicit Regex(const std::string& expression)
        : m_re(std::make_unique<RE2>(expression, options()))
    {
        if (!m_re->ok()) {
            std::string why = m_re->error();
            if (m_re->error_code() == RE2::ErrorBadEscape
                || m_re->error_code() == RE2::ErrorBadPerlOp) {
                why += " (backreferences and lookaround are not supported)";
            }
            if (m_re->error_code() == RE2::ErrorPatternTooLarge) {
                why = tooLarge();
            }
            throw invalidPattern(expression, why);
        }
        if (m_re->ProgramSize() > kMostInstructions) {
            throw invalidPattern(expression, tooLarge());
        }
        if (m_re->ProgramSize() > kMostForPlainSearch) {
            m_set = std::make_unique<RE2::Set>(options(), RE2::UNANCHORED);
            std::string error;
            if (m_set->Add(expression, &error) != 0 || !m_set->Compile()) {
                throw invalidPattern(expression, tooLarge());
            }
            m_re.reset();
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
        const re2::StringPiece text(link.data(), link.size());
        if (m_set) {
            return m_set->Match(text, nullptr);
        }
        return m_re->Match(text, 0, link.size(), RE2::UNANCHORED, nullptr, 0);
    }

private:
    static constexpr std::int64_t kAutomatonMemory = std::int64_t{64} << 20;
    static constexpr int kMostInstructions = 16384;
    static constexpr int kMostForPlainSearch = 1024;

    static RE2::Options options()
    {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingLatin1);
        options.set_log_errors(false);
        options.set_never_capture(true);
        options.set_max_mem(kAutomatonMemory);
        return options;
    }

    static std::string tooLarge()
    {
        return "too large: more than " + std::to_string(kMostInstructions)
               + " instructions when compiled, about one per byte of text it names";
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

    std::unique_ptr<RE2> m_re;         // a short pattern
    std::unique_ptr<RE2::Set> m_set;   // or a long one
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

namespace {

// A needle to find ignoring ASCII case. Candidates are found by the needle's first two bytes
// together, 16 bytes at a time where SSE2 is, else eight: links mostly repeat a few letters
// ("http", ".html"), so the first byte alone finds many places a match cannot start. Setting
// the case bit folds exactly a letter's two cases together, so a byte compared that way is
// equal to the lowered letter only where it is that letter in either case.
class CaselessNeedle
{
public:
    explicit CaselessNeedle(std::string_view needle)
        : m_needle(needle)
    {
        if (needle.size() >= 2) {
            m_first = toLowerAscii(needle[0]);
            m_second = toLowerAscii(needle[1]);
            m_firstBit = isAsciiLetter(m_first) ? 0x20 : 0;
            m_secondBit = isAsciiLetter(m_second) ? 0x20 : 0;
        }
    }

    bool isIn(std::string_view haystack) const
    {
        const std::size_t size = m_needle.size();
        if (size == 0) {
            return true;
        }
        if (size > haystack.size()) {
            return false;
        }
        if (size == 1) {
            return isInByBytes(haystack);
        }
        const char* const data = haystack.data();
        const std::size_t last = haystack.size() - size; // the last place a match can start
#if defined(VELMORA_LINK_MATCH_SSE2)
        constexpr std::size_t kBlock = 16;
        // A block reads 17 bytes: its 16 starts and the byte after the last one.
        if (haystack.size() < kBlock + 1) {
            return isInByBytes(haystack);
        }
        const __m128i first = _mm_set1_epi8(m_first);
        const __m128i second = _mm_set1_epi8(m_second);
        const __m128i firstBit = _mm_set1_epi8(m_firstBit);
        const __m128i secondBit = _mm_set1_epi8(m_secondBit);
        const auto candidates = [&](std::size_t at) {
            const auto* p = reinterpret_cast<const __m128i*>(data + at);
            const __m128i a = _mm_or_si128(_mm_loadu_si128(p), firstBit);
            const __m128i b = _mm_or_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at + 1)), secondBit);
            return static_cast<unsigned>(_mm_movemask_epi8(
                _mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, second))));
        };
        const std::size_t lastBlock = haystack.size() - (kBlock + 1);
        for (std::size_t at = 0;; at += kBlock) {
            // The last block is moved back to end at the haystack's end; the starts it shares
            // with the block before were already turned down and are again.
            if (at > lastBlock) {
                at = lastBlock;
            }
            for (unsigned flags = candidates(at); flags != 0; flags &= flags - 1) {
                const std::size_t start = at + static_cast<std::size_t>(std::countr_zero(flags));
                if (start > last) {
                    return false;
                }
                if (restIsAt(data + start)) {
                    return true;
                }
            }
            if (at == lastBlock) {
                return false;
            }
        }
#else
        // Eight starts a word; a word reads nine bytes, so the last starts go byte by byte.
        const std::uint64_t firstBit = words::kLows * static_cast<unsigned char>(m_firstBit);
        const std::uint64_t secondBit = words::kLows * static_cast<unsigned char>(m_secondBit);
        std::size_t at = 0;
        for (; at + 9 <= haystack.size() && at <= last; at += 8) {
            // equal() may flag a byte above a true match: each candidate is checked in full.
            const auto flags = words::equal(words::load(data + at) | firstBit, m_first)
                               & words::equal(words::load(data + at + 1) | secondBit, m_second);
            for (auto rest = flags; rest != 0; rest &= rest - 1) {
                const std::size_t start = at + words::firstFlagged(rest);
                if (start > last) {
                    return false;
                }
                if (isAt(data + start)) {
                    return true;
                }
            }
        }
        for (; at <= last; ++at) {
            if (isAt(data + at)) {
                return true;
            }
        }
        return false;
#endif
    }

private:
    // Whether the needle's bytes past its first two are at `p` onwards.
    bool restIsAt(const char* p) const
    {
        for (std::size_t i = 2; i < m_needle.size(); ++i) {
            if (toLowerAscii(p[i]) != toLowerAscii(m_needle[i])) {
                return false;
            }
        }
        return true;
    }

    bool isAt(const char* p) const
    {
        for (std::size_t i = 0; i < m_needle.size(); ++i) {
            if (toLowerAscii(p[i]) != toLowerAscii(m_needle[i])) {
                return false;
            }
        }
        return true;
    }

    bool isInByBytes(std::string_view haystack) const
    {
        for (std::size_t at = 0; at + m_needle.size() <= haystack.size(); ++at) {
            if (isAt(haystack.data() + at)) {
                return true;
            }
        }
        return false;
    }

    std::string_view m_needle;
    char m_first = 0;
    char m_second = 0;
    char m_firstBit = 0;
    char m_secondBit = 0;
};

} // namespace

bool containsIgnoringAsciiCase(std::string_view haystack, std::string_view needle)
{
    return CaselessNeedle(needle).isIn(haystack);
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
