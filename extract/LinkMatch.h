#pragma once

#include <memory>
#include <regex>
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
    // Links in which an ECMAScript regular expression finds a match. Throws InvalidPattern.
    static LinkMatch regex(const std::string& expression);

    bool matches(std::string_view link) const;

private:
    std::string m_text;
    std::shared_ptr<const std::regex> m_regex;
};

} // namespace velmora
