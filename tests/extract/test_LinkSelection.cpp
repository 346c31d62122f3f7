#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkSelection.h"

using velmora::LinkMatch;
using velmora::LinkSelection;
using velmora::SelectionOptions;
using Links = std::vector<std::string>;

namespace {

// The links a file's links become under `options`.
Links select(const SelectionOptions& options,
             const Links& links,
             const std::string& documentUrl = "file:///d/page.htm")
{
    LinkSelection selection(options);
    selection.startFile(documentUrl);
    Links shown;
    std::uint64_t offset = 0;
    for (const auto& link : links) {
        if (const auto kept = selection.select({link, offset++, {}, {}})) {
            shown.emplace_back(*kept);
        }
    }
    return shown;
}

struct SelectionCase
{
    const char* name;
    SelectionOptions options;
    Links links;
    Links expected;
};

std::ostream& operator<<(std::ostream& out, const SelectionCase& c)
{
    return out << c.name;
}

SelectionOptions unique()
{
    SelectionOptions options;
    options.unique = true;
    return options;
}

SelectionOptions absolute(bool unique = false)
{
    SelectionOptions options;
    options.absolute = true;
    options.unique = unique;
    return options;
}

SelectionOptions matching(LinkMatch match, bool absolute = false)
{
    SelectionOptions options;
    options.match = std::move(match);
    options.absolute = absolute;
    return options;
}

const SelectionCase kCases[] = {
    {"NoOptionsKeepEverything", {}, {"b", "a", "b"}, {"b", "a", "b"}},
    {"UniqueKeepsFirstPlace", unique(), {"b", "a", "b", "c", "a"}, {"b", "a", "c"}},
    {"UniqueComparesExactBytes", unique(), {"a", "a ", "A", "a\xE9"}, {"a", "a ", "A", "a\xE9"}},
    {"AbsoluteResolves", absolute(), {"x.htm", "http://h/"}, {"file:///d/x.htm", "http://h/"}},
    {"UniqueAfterResolving",
     absolute(true),
     {"x.htm", "./x.htm", "file:///d/x.htm"},
     {"file:///d/x.htm"}},
    {"SubstringIgnoresAsciiCase",
     matching(LinkMatch::substring("PaGe")),
     {"page1", "other", "my-PAGE", "pag"},
     {"page1", "my-PAGE"}},
    {"SubstringNonLettersExact",
     matching(LinkMatch::substring("a@1")),
     {"A@1", "a`1", "xa@1"},
     {"A@1", "xa@1"}},
    {"SubstringNonAsciiExact",
     matching(LinkMatch::substring("\xC3\xA9")),
     {"caf\xC3\xA9", "CAF\xC3\x89"},
     {"caf\xC3\xA9"}},
    {"EmptySubstringMatchesAll", matching(LinkMatch::substring("")), {"a", "b"}, {"a", "b"}},
    {"MatchSeesTheResolvedLink",
     matching(LinkMatch::substring("file:"), true),
     {"x.htm", "http://h/"},
     {"file:///d/x.htm"}},
    {"RegexSearchesAnywhere",
     matching(LinkMatch::regex(R"(\.html?$)")),
     {"a.htm", "b.html", "c.htm#x", "d.HTM"},
     {"a.htm", "b.html"}},
    {"RegexAlternation",
     matching(LinkMatch::regex("^(https?|ftp):")),
     {"http://a", "ftp://b", "mailto:c", "xhttp://d"},
     {"http://a", "ftp://b"}},
};

class LinkSelectionTable : public testing::TestWithParam<SelectionCase>
{ };

TEST_P(LinkSelectionTable, KeepsTheRightLinks)
{
    EXPECT_EQ(select(GetParam().options, GetParam().links), GetParam().expected);
}

std::string caseName(const testing::TestParamInfo<SelectionCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkSelectionTable, testing::ValuesIn(kCases), caseName);

// Each file's links are listed once within that file.
TEST(LinkSelection, UniqueStartsAfreshForEachFile)
{
    LinkSelection selection(unique());
    selection.startFile({});
    EXPECT_TRUE(selection.select({"a", 0, {}, {}}));
    EXPECT_FALSE(selection.select({"a", 9, {}, {}}));
    selection.startFile({});
    EXPECT_TRUE(selection.select({"a", 0, {}, {}}));
}

TEST(LinkMatch, BadRegexSaysWhy)
{
    try {
        LinkMatch::regex("(unclosed");
        FAIL() << "no error";
    } catch (const velmora::InvalidPattern& error) {
        EXPECT_TRUE(
            std::string(error.what()).starts_with("invalid regular expression '(unclosed': "))
            << error.what();
    }
}

// Enough distinct links to grow the table many times, each still found exactly once.
TEST(SeenLinks, ManyDistinctLinksEachOnce)
{
    velmora::SeenLinks seen;
    for (int i = 0; i < 100000; ++i) {
        ASSERT_TRUE(seen.insert("https://example.com/page-" + std::to_string(i))) << i;
    }
    for (int i = 0; i < 100000; i += 7) {
        ASSERT_FALSE(seen.insert("https://example.com/page-" + std::to_string(i))) << i;
    }
    EXPECT_EQ(seen.size(), 100000u);
    EXPECT_TRUE(seen.insert(std::string("\0", 1)));
    EXPECT_TRUE(seen.insert(""));
    EXPECT_FALSE(seen.insert(""));
}

// Links are kept in blocks of a few MiB: one longer than a block gets one of its own, and the
// links stored after it are still found. Links that differ only past the hash's whole words, or
// only in length, stay apart.
TEST(SeenLinks, LongAndNearlyEqualLinks)
{
    velmora::SeenLinks seen;
    const std::string huge(9 << 20, 'x');
    const std::string nearly = huge.substr(0, huge.size() - 1) + "y";
    const char* const others[] = {"abcdefgh", "abcdefghi", "abcdefgi", "abc", "abd", "abcd", "ab"};
    EXPECT_TRUE(seen.insert(huge));
    EXPECT_TRUE(seen.insert(nearly));
    for (const char* other : others) {
        EXPECT_TRUE(seen.insert(other)) << other;
    }
    EXPECT_FALSE(seen.insert(huge));
    EXPECT_FALSE(seen.insert(nearly));
    for (const char* other : others) {
        EXPECT_FALSE(seen.insert(other)) << other;
    }
    EXPECT_EQ(seen.size(), 2 + std::size(others));
    seen.clear();
    EXPECT_EQ(seen.size(), 0u);
    EXPECT_TRUE(seen.insert(huge));
}

} // namespace
