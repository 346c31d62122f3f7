#include "LinkMatch.h"

#include <cstring>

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

} // namespace

bool containsIgnoringAsciiCase(std::string_view haystack, std::string_view needle)
{
    if (needle.empty()) {
        return true;
    }
    if (needle.size() > haystack.size()) {
        return false;
    }
    // Candidates are found by the first byte alone; for a letter, setting the case bit folds
    // exactly its two cases together.
    const char first = toLowerAscii(needle[0]);
    const char caseBit = isAsciiLetter(first) ? 0x20 : 0;
    const auto rest = needle.substr(1);
    const char* p = haystack.data();
    const char* const last = p + (haystack.size() - needle.size());
    for (; p <= last; ++p) {
        if (static_cast<char>(*p | caseBit) != first) {
            continue;
        }
        std::size_t i = 0;
        while (i < rest.size() && toLowerAscii(p[1 + i]) == toLowerAscii(rest[i])) {
            ++i;
        }
        if (i == rest.size()) {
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
    try {
        match.m_regex = std::make_shared<const std::regex>(expression, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
        throw InvalidPattern("invalid regular expression '" + expression + "': " + error.what());
    }
    return match;
}

bool LinkMatch::matches(std::string_view link) const
{
    if (m_regex) {
        return std::regex_search(link.begin(), link.end(), *m_regex);
    }
    return containsIgnoringAsciiCase(link, m_text);
}

} // namespace velmora
