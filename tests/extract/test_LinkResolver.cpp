#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkResolver.h"

namespace {

struct ResolveCase
{
    const char* name;
    std::string link;
    std::string base; // the page's <base href>
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const ResolveCase& c)
{
    return out << c.name;
}

const std::string kPage = "file:///home/ann/site/docs/page.htm";

const ResolveCase kCases[] = {
    {"BesideThePage", "a.htm", "", "file:///home/ann/site/docs/a.htm"},
    {"IntoAFolder", "sub/b.htm?q=1#top", "", "file:///home/ann/site/docs/sub/b.htm?q=1#top"},
    {"UpAndDotSegments", "../img/./x/../p.jpg", "", "file:///home/ann/site/img/p.jpg"},
    {"DotsInNamesKept", ".hidden/x..y/...", "", "file:///home/ann/site/docs/.hidden/x..y/..."},
    {"DotSegmentAmongDottedNames",
     ".hidden/.../x..y/.",
     "",
     "file:///home/ann/site/docs/.hidden/.../x..y/"},
    {"AboveTheRootStopsThere", "../../../../../x.htm", "", "file:///x.htm"},
    {"FragmentOnly", "#part", "", "file:///home/ann/site/docs/page.htm#part"},
    {"QueryOnly", "?sort=up", "", "file:///home/ann/site/docs/page.htm?sort=up"},
    {"AbsoluteUnchanged", "https://example.com/a/../b", "", "https://example.com/a/../b"},
    {"OtherSchemeUnchanged", "javascript:go()", "", "javascript:go()"},
    {"SchemeInAnyCaseUnchanged", "HTTPS://h/a/../b", "", "HTTPS://h/a/../b"},
    {"FileSchemeWithSlashUnchanged", "FILE:///c/x.htm", "", "FILE:///c/x.htm"},
    {"SchemeAfterBlanksAsWritten", " mailto:x\t", "", " mailto:x\t"},
    {"SchemeBrokenByATab", "ht\ttp://h/", "", "ht\ttp://h/"},
    {"RootRelativeWithoutBaseAsWritten", "/top.htm", "", "/top.htm"},
    {"NetworkPathWithoutBaseAsWritten", "//host/x.htm", "", "//host/x.htm"},
    {"BackslashesAndBlanks", " sub\\c.htm?a\\b ", "", "file:///home/ann/site/docs/sub/c.htm?a\\b"},
    {"TabsInsideDropped", "s\tub/d.htm", "", "file:///home/ann/site/docs/sub/d.htm"},
    {"DrivePath", "c:\\dir\\e.htm", "", "file:///c:/dir/e.htm"},
    {"FileSchemeWithoutSlashIsRelative", "file:f.htm", "", "file:///home/ann/site/docs/f.htm"},
    {"BytesKept", "caf\xC3\xA9 1.htm", "", "file:///home/ann/site/docs/caf\xC3\xA9 1.htm"},
    {"AgainstTheBase", "b/c.htm", "http://example.com/a/x.htm", "http://example.com/a/b/c.htm"},
    {"RootRelativeAgainstTheBase", "/c.htm", "http://example.com/a/", "http://example.com/c.htm"},
    {"NetworkPathAgainstTheBase",
     "//cdn.example/x.js",
     "https://example.com/",
     "https://cdn.example/x.js"},
    {"BaseWithoutPath", "c.htm", "http://example.com", "http://example.com/c.htm"},
    {"RelativeBaseAgainstThePage", "c.htm", "../other/", "file:///home/ann/site/other/c.htm"},
    {"QuestionMarkInFragment",
     "folder/x.htm#a?b#c",
     "",
     "file:///home/ann/site/docs/folder/x.htm#a?b#c"},
    {"DotSegmentsInTheBase", "y.htm", "http://h/a/./b/", "http://h/a/b/y.htm"},
    {"EmptyQueryKept", "x.htm?", "", "file:///home/ann/site/docs/x.htm?"},
    {"DotSegmentBeforeQuery", "x/.?q", "", "file:///home/ann/site/docs/x/?q"},
    {"DotDotBeforeFragment", "x/y/..#f", "", "file:///home/ann/site/docs/x/#f"},
    {"DotsInQueryKept", "x?a/../b", "", "file:///home/ann/site/docs/x?a/../b"},
    {"FragmentOnlyDropsTheBaseFragment",
     "#new",
     "http://h/a/./p?q=1#old",
     "http://h/a/./p?q=1#new"},
    {"QueryOnlyDropsTheBaseQuery", "?new", "http://h/a/p?q=1#old", "http://h/a/p?new"},
};

class LinkResolverTable : public testing::TestWithParam<ResolveCase>
{ };

TEST_P(LinkResolverTable, ResolvesAsTheWindowOpensLinks)
{
    velmora::LinkResolver resolver(kPage);
    EXPECT_EQ(resolver.resolve(GetParam().link, GetParam().base), GetParam().expected);
}

std::string caseName(const testing::TestParamInfo<ResolveCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkResolverTable, testing::ValuesIn(kCases), caseName);

// A link with a blank before it is cleaned and resolved the long way; without it, most take a
// shorter way. Every short link of the bytes that matter must come out the same either way.
TEST(LinkResolver, ShortWayAgreesWithTheLongWay)
{
    const std::string bases[] = {
        "", "http://h/a/b/p.htm?q=1#f", "http://h/a/./b/", "mailto:x", "mailto:x/y/z"};
    // Every link of up to 6 of these bytes, then a few longer climbs, and bytes that clean()
    // changes or dot segments on either side of an 8-byte boundary.
    const std::string alphabet = "a./?#";
    std::vector<std::string> links = {""};
    for (std::size_t shorter = 0; shorter < links.size(); ++shorter) {
        if (links[shorter].size() < 6) {
            for (const char c : alphabet) {
                links.push_back(links[shorter] + c);
            }
        }
    }
    links.insert(links.end(),
                 {"../../a",
                  "../../../../a?b",
                  "../a/../b",
                  "abcdefg\\h",
                  "abcdefgh\tij",
                  "abcdefg\r",
                  "abcdefg/./x",
                  "abcdefgh/.",
                  "abcdefghijklmno/..#x",
                  "abcdefghijklmno?/../\\"});
    for (const auto& base : bases) {
        velmora::LinkResolver resolver(kPage);
        for (const auto& link : links) {
            if (link.empty() || (link.starts_with('/') && base.empty())) {
                continue; // as written, blank and all
            }
            const std::string shortWay(resolver.resolve(link, base));
            ASSERT_EQ(shortWay, resolver.resolve(" " + link, base)) << link << " against " << base;
        }
    }
}

// Standard input has no location: only a base can make its relative links absolute.
TEST(LinkResolver, UnknownLocationKeepsRelativeLinks)
{
    velmora::LinkResolver resolver;
    EXPECT_EQ(resolver.resolve("a.htm"), "a.htm");
    EXPECT_EQ(resolver.resolve("a.htm", "http://example.com/d/"), "http://example.com/d/a.htm");
    EXPECT_EQ(resolver.resolve("a.htm", "relative/"), "a.htm");
}

// A base that changes mid-page is read again, not taken from the last one.
TEST(LinkResolver, FollowsAChangingBase)
{
    velmora::LinkResolver resolver(kPage);
    EXPECT_EQ(resolver.resolve("x", "http://one.example/"), "http://one.example/x");
    EXPECT_EQ(resolver.resolve("x", "http://two.example/"), "http://two.example/x");
    EXPECT_EQ(resolver.resolve("x"), "file:///home/ann/site/docs/x");
}

// The resolver keeps its base split between links; a moved one must not read the old copy.
TEST(LinkResolver, WorksAfterBeingMoved)
{
    auto first = std::make_unique<velmora::LinkResolver>("file:///d/p.htm");
    EXPECT_EQ(first->resolve("a"), "file:///d/a");
    velmora::LinkResolver second = std::move(*first);
    first.reset();
    EXPECT_EQ(second.resolve("b"), "file:///d/b");
}

TEST(LinkResolver, FileUrlEscapesWhatAPathMayHold)
{
#ifndef _WIN32 // a path from the root is made absolute on a drive there
    EXPECT_EQ(velmora::fileUrl("/home/ann/my site/caf\xC3\xA9#1%.htm"),
              "file:///home/ann/my%20site/caf%C3%A9%231%25.htm");
#endif
    EXPECT_TRUE(velmora::fileUrl("relative.htm").starts_with("file:///"));
    EXPECT_TRUE(velmora::fileUrl("relative.htm").ends_with("/relative.htm"));
}

} // namespace
