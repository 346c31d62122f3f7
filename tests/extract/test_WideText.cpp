#include <string>

#include <gtest/gtest.h>

#include "WideText.h"

using velmora::utf8FromWide;
using velmora::wideFromUtf8;

namespace {

// Windows file names are UTF-16 code units, well-formed or not; each must come back unchanged.
TEST(WideText, EveryNameSurvivesTheRoundTrip)
{
    const struct
    {
        const char* name;
        std::wstring wide;
        std::string utf8;
    } cases[] = {
        {"ASCII", L"links.txt", "links.txt"},
        {"two bytes", L"caf\x00E9.htm", "caf\xC3\xA9.htm"},
        {"three bytes", L"\x65E5\x672C.htm", "\xE6\x97\xA5\xE6\x9C\xAC.htm"},
        {"surrogate pair", L"\xD83D\xDE00", "\xF0\x9F\x98\x80"},
        {"lone high surrogate", L"a\xD800", "a\xED\xA0\x80"},
        {"lone low surrogate", L"\xDC00z", "\xED\xB0\x80z"},
        {"reversed pair", L"\xDE00\xD83D", "\xED\xB8\x80\xED\xA0\xBD"},
        {"empty", L"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8FromWide(c.wide), c.utf8) << c.name;
        EXPECT_EQ(wideFromUtf8(c.utf8), c.wide) << c.name;
    }
}

TEST(WideText, BrokenUtf8BecomesReplacementCharacters)
{
    const struct
    {
        const char* name;
        std::string utf8;
        std::wstring wide;
    } cases[] = {
        {"stray continuation byte", "a\x80z", L"a\xFFFDz"},
        {"invalid byte", "\xFF", L"\xFFFD"},
        {"overlong slash", "\xC0\xAF", L"\xFFFD\xFFFD"},
        {"overlong three bytes", "\xE0\x80\xAF", L"\xFFFD\xFFFD\xFFFD"},
        {"cut short at the end", "\xE6\x97", L"\xFFFD\xFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(wideFromUtf8(c.utf8), c.wide) << c.name;
    }
}

} // namespace
