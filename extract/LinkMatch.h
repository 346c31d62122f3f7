#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

// A regular expression the user gave that cannot be read; the message says why.
class InvalidPattern : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Whether `haystack` contains `needle`, A-Z and a-z taken as equal; other bytes must be equal.
bool containsIgnoringAsciiCase(std::string_view haystack, std::string_view needle);

// Which links a --match or --match-regex lets through.
class LinkMatch
{
public:
    // Every link.
    LinkMatch() = default;
    // Links containing `text`, ignoring ASCII letter case.
    static LinkMatch substring(std::string text);
    // Links in which a regular expression finds a match. The syntax is what ECMAScript and RE2
    // share, without backreferences or lookaround, and it is matched byte by byte. Throws
    // InvalidPattern.
    static LinkMatch regex(const std::string& expression);
    // Whether regex() takes time linear in a link's length. Where it does not (Windows, which
    // has no non-backtracking engine), it still never runs out of stack, but a hostile link
    // can take time quadratic in its length.
    static bool regexIsLinear();

    bool matches(std::string_view link) const;
    // Whether matches() costs more than finding the link's bytes again: a regular expression.
    bool isCostly() const { return m_regex != nullptr; }
    // Whether every link matches: no text and no expression was given.
    bool matchesEverything() const { return m_regex == nullptr && m_text.empty(); }

    class Regex;

private:
    std::string m_text;
    std::shared_ptr<const Regex> m_regex;
};

} // namespace velmora
