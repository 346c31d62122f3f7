#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkMatch.h"
#include "LinkResolver.h"
#include "ShownLinks.h"

using velmora::LinkTable;
using velmora::ShownLinks;
using Links = std::vector<std::string>;

namespace {

constexpr const char* kDocument = "file:///d/page.htm";

LinkTable tableOf(const Links& links, std::string base = {})
{
    LinkTable table;
    for (const auto& link : links) {
        table.links.push_back(link);
        table.offsets.push_back(table.offsets.size());
    }
    table.base = std::move(base);
    return table;
}

Links shownOf(const ShownLinks& shown)
{
    Links links;
    for (std::size_t row = 0; row < shown.size(); ++row) {
        links.emplace_back(shown.link(row));
    }
    return links;
}

struct ShownCase
{
    const char* name;
    bool unique;
    bool absolute;
    std::string filter;
    Links links;
    Links expected;
    std::string base;
};

std::ostream& operator<<(std::ostream& out, const ShownCase& c)
{
    return out << c.name;
}

class ShownLinksCases : public testing::TestWithParam<ShownCase>
{ };

// Set before the table, as the window prepares a list, and toggled on a list already shown:
// both must show the same rows.
TEST_P(ShownLinksCases, showsTheLinksTheSettingsLetThrough)
{
    const auto& c = GetParam();
    const LinkTable table = tableOf(c.links, c.base);

    ShownLinks prepared;
    prepared.setUnique(c.unique);
    prepared.setAbsolute(c.absolute);
    prepared.setFilter(c.filter);
    ASSERT_TRUE(prepared.reset(&table, kDocument));
    EXPECT_EQ(shownOf(prepared), c.expected);

    ShownLinks toggled;
    ASSERT_TRUE(toggled.reset(&table, kDocument));
    toggled.setFilter(c.filter);
    toggled.setAbsolute(c.absolute);
    toggled.setUnique(c.unique);
    EXPECT_EQ(shownOf(toggled), c.expected);
}

const ShownCase kCases[] = {
    {"Absolute",
     false,
     true,
     "",
     {"one.htm", "sub/two.htm", "http://e.org/x", "/root.htm"},
     {"file:///d/one.htm", "file:///d/sub/two.htm", "http://e.org/x", "/root.htm"},
     ""},
    {"UniqueComparesLinksAsWritten",
     true,
     false,
     "",
     {"one.htm", "./one.htm", "one.htm"},
     {"one.htm", "./one.htm"},
     ""},
    {"UniqueWithAbsoluteComparesResolvedLinks",
     true,
     true,
     "",
     {"one.htm", "./one.htm", "sub/../one.htm", "file:///d/one.htm", "two.htm"},
     {"file:///d/one.htm", "file:///d/two.htm"},
     ""},
    {"FilterSeesLinkAsWritten",
     false,
     false,
     "/D/",
     {"one.htm", "file:///d/x.htm"},
     {"file:///d/x.htm"},
     ""},
    {"FilterWithAbsoluteMatchesResolvedLink",
     false,
     true,
     "/D/",
     {"one.htm", "http://e.org/x", "sub/two.htm"},
     {"file:///d/one.htm", "file:///d/sub/two.htm"},
     ""},
    {"AllThreeAgainstPageBase",
     true,
     true,
     "example",
     {"a.htm", "/b.htm", "http://example.com/s/a.htm", "http://other.org/", "/b.htm"},
     {"http://example.com/s/a.htm", "http://example.com/b.htm"},
     "http://example.com/s/"},
    // With Absolute on, most relative links are matched without resolving them: the text may
    // span the folder and the link, lie in the folder alone, or start again within its own start.
    {"FilterSpansFolderAndLink",
     false,
     true,
     "/d/o",
     {"one.htm", "two.htm", "d/o.htm", "sub/one.htm"},
     {"file:///d/one.htm", "file:///d/d/o.htm"},
     ""},
    {"FilterWithinFolder",
     false,
     true,
     "FILE:///D",
     {"one.htm", "http://e.org/x", "/root.htm", "../up.htm", "a?b#c"},
     {"file:///d/one.htm", "file:///d/a?b#c"},
     ""},
    {"FilterRepeatsItsStart",
     false,
     true,
     "/D/D/",
     {"d/x.htm", "x/d/d/y.htm", "y.htm", "d"},
     {"file:///d/d/x.htm", "file:///d/x/d/d/y.htm"},
     ""},
    {"FilterOnDotSegmentsSeesThemResolved",
     false,
     true,
     "d/x",
     {"x/../y.htm", "./x.htm", "x/./y.htm"},
     {"file:///d/x.htm", "file:///d/x/y.htm"},
     ""},
    {"FilterSpansPageBaseAndLink",
     false,
     true,
     "S/A",
     {"a.htm", "b/a.htm", "http://x.org/s/a", "/s/a.htm"},
     {"http://example.com/s/a.htm", "http://x.org/s/a", "http://example.com/s/a.htm"},
     "http://example.com/s/"},
};

std::string caseName(const testing::TestParamInfo<ShownCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, ShownLinksCases, testing::ValuesIn(kCases), caseName);

// Thousands of links written two ways: the lookup of each meets many others in its table, and
// each must be compared resolved, not with itself.
TEST(ShownLinks, uniqueWithAbsoluteOnManyLinks)
{
    Links links;
    Links expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string name = "p" + std::to_string(i % 1000) + ".htm";
        links.push_back(i % 2 == 0 ? name : "./" + name);
        if (i < 1000) {
            expected.push_back("file:///d/" + name);
        }
    }
    const LinkTable table = tableOf(links);
    ShownLinks shown;
    shown.setUnique(true);
    shown.setAbsolute(true);
    ASSERT_TRUE(shown.reset(&table, kDocument));
    EXPECT_EQ(shownOf(shown), expected);
}

// A narrower text searches only the rows left, resolved again.
TEST(ShownLinks, filterNarrowsAbsoluteLinks)
{
    const LinkTable table = tableOf({"a/one.htm", "b/one.htm", "a/two.htm", "http://a/one"});
    ShownLinks shown;
    ASSERT_TRUE(shown.reset(&table, kDocument));
    shown.setAbsolute(true);
    shown.setFilter("file:///d/a");
    EXPECT_EQ(shownOf(shown), (Links{"file:///d/a/one.htm", "file:///d/a/two.htm"}));
    shown.setFilter("file:///d/a/o");
    EXPECT_EQ(shownOf(shown), Links{"file:///d/a/one.htm"});
    EXPECT_EQ(shown.index(0), 0U);
}

// The filter with Absolute on shows exactly the links whose resolved form contains the text,
// for every text cut from a resolved link, whatever the base and however the link is written.
TEST(ShownLinks, filterWithAbsoluteAgreesWithResolving)
{
    const Links links{"one.htm",
                      "sub/two.htm?q=1#top",
                      "a",
                      "x/../y.htm",
                      "./z",
                      "a/.",
                      "..",
                      "...",
                      "/root.htm",
                      "//host/p",
                      "?only",
                      "#frag",
                      "",
                      "c:/dos.htm",
                      "file:near.htm",
                      "http://e.org/x",
                      "back\\slash",
                      " padded ",
                      "tab\tin",
                      "q?x/../y"};
    const std::string bases[] = {
        "", "http://e.com/s/", "http://e.com", "../up/", "http://e.com/a/./b/", "mailto:x"};
    for (const auto& base : bases) {
        const LinkTable table = tableOf(links, base);
        velmora::LinkResolver resolver(kDocument);
        Links resolved;
        std::set<std::string> texts;
        for (const auto& link : links) {
            resolved.emplace_back(resolver.resolve(link, base));
            const std::string& full = resolved.back();
            for (std::size_t start = 0; start < full.size(); ++start) {
                for (std::size_t length = 1; length <= 8 && start + length <= full.size();
                     ++length) {
                    texts.insert(full.substr(start, length));
                }
            }
        }
        ShownLinks shown;
        shown.setAbsolute(true);
        ASSERT_TRUE(shown.reset(&table, kDocument));
        for (const auto& text : texts) {
            Links expected;
            for (const auto& link : resolved) {
                if (velmora::containsIgnoringAsciiCase(link, text)) {
                    expected.push_back(link);
                }
            }
            shown.setFilter({});
            shown.setFilter(text);
            ASSERT_EQ(shownOf(shown), expected) << "base '" << base << "', text '" << text << "'";
        }
    }
}

// A filter worked out apart shows nothing until it is put in place, and one stopped on its way
// leaves what was worked out before.
TEST(ShownLinks, filteredApartAndStopped)
{
    const LinkTable table = tableOf({"one.htm", "two.htm", "three.htm"});
    ShownLinks shown;
    ASSERT_TRUE(shown.reset(&table, kDocument));
    ShownLinks::Filtered rows;
    ASSERT_TRUE(shown.filtered("O", rows));
    EXPECT_EQ(shown.size(), 3U);
    shown.setFiltered(std::move(rows));
    EXPECT_EQ(shownOf(shown), (Links{"one.htm", "two.htm"}));
    EXPECT_EQ(shown.filterText(), "O");

    struct Stop final : velmora::ScanControl
    {
        void started(std::uint64_t) override { }
        bool proceed(std::uint64_t) override { return false; }
    };
    Stop stop;
    ShownLinks many;
    const LinkTable manyLinks = tableOf(Links(70000, "one.htm"));
    ASSERT_TRUE(many.reset(&manyLinks, kDocument));
    ShownLinks::Filtered kept;
    ASSERT_TRUE(many.filtered("o", kept));
    EXPECT_FALSE(many.filtered("one", kept, &stop));
    many.setFiltered(std::move(kept));
    EXPECT_EQ(many.size(), 70000U);
    EXPECT_EQ(many.filterText(), "o");
}

// With Absolute on, a long base makes every row a resolved link of its length: a stop is heard
// after a megabyte or so of them, not after 65,536 rows, for Unique and for the filter alike.
TEST(ShownLinks, stopHeardWithinAFewLongRows)
{
    struct StopAtOnce final : velmora::ScanControl
    {
        std::uint64_t rowsAtStop = 0;
        bool proceed(std::uint64_t rows) override
        {
            rowsAtStop = rows;
            return false;
        }
    };
    const std::string base = "http://h/" + std::string(300'000, 'd') + "/";
    Links plain, dotted;
    for (int i = 0; i < 100; ++i) {
        plain.push_back("p" + std::to_string(i) + ".htm");
        dotted.push_back("./p" + std::to_string(i) + ".htm");
    }
    const LinkTable plainTable = tableOf(plain, base);
    ShownLinks unique;
    unique.setUnique(true);
    unique.setAbsolute(true);
    StopAtOnce stop;
    EXPECT_FALSE(unique.reset(&plainTable, kDocument, &stop));
    EXPECT_LE(stop.rowsAtStop, 5U);

    // Links that need resolving to be matched (a plain join is matched without).
    const LinkTable dottedTable = tableOf(dotted, base);
    ShownLinks filtered;
    filtered.setAbsolute(true);
    ASSERT_TRUE(filtered.reset(&dottedTable, kDocument));
    ShownLinks::Filtered rows;
    StopAtOnce stopFilter;
    EXPECT_FALSE(filtered.filtered("p7", rows, &stopFilter));
    EXPECT_LE(stopFilter.rowsAtStop, 5U);
}

// A reader's link stays as it was while the list's own link() resolves other rows.
TEST(ShownLinks, readerResolvesApart)
{
    const LinkTable table = tableOf({"one.htm", "two.htm"});
    ShownLinks shown;
    shown.setAbsolute(true);
    ASSERT_TRUE(shown.reset(&table, kDocument));
    ShownLinks::Reader reader(shown);
    const std::string_view read = reader.link(0);
    EXPECT_EQ(shown.link(1), "file:///d/two.htm");
    EXPECT_EQ(read, "file:///d/one.htm");
    EXPECT_EQ(reader.link(1), "file:///d/two.htm");
}

} // namespace
