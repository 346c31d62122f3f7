#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "LinkScanner.h"

using velmora::LinkScanner;
using Links = std::vector<std::string>;

namespace {

// Feeds `input` in chunks of `chunkSize` bytes (the whole input at once for 0). Each chunk is
// copied into a buffer of exactly its size, so AddressSanitizer sees any read past its end.
Links scan(std::string_view input, std::size_t chunkSize = 0)
{
    Links links;
    LinkScanner scanner([&links](std::string_view link) { links.emplace_back(link); });
    if (chunkSize == 0) {
        chunkSize = input.size();
    }
    for (std::size_t offset = 0; offset < input.size(); offset += chunkSize) {
        const auto piece = input.substr(offset, chunkSize);
        auto buffer = std::make_unique<char[]>(piece.size());
        std::copy(piece.begin(), piece.end(), buffer.get());
        scanner.feed({buffer.get(), piece.size()});
    }
    scanner.finish();
    return links;
}

struct ScanCase
{
    const char* name;
    std::string input;
    Links expected;
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c)
{
    return out << c.name;
}

using namespace std::string_literals;

const ScanCase kCases[] = {
    {"MarkerAnyCaseLinkLowered", R"(<A HREF="Page.HTM">x</A>)", {"page.htm"}},
    {"FileOrder", R"(<a href="a.htm">a</a><a href="b.htm">b</a>)", {"a.htm", "b.htm"}},
    {"DuplicatesKept", R"(<a href="a.htm">a</a><a href="a.htm">a</a>)", {"a.htm", "a.htm"}},
    {"MailEmptyAndAtDropped",
     R"(<a href="mailto:info"> <a href="user@host/page"> <a href="">)",
     {}},
    {"MailtoAnywhereDropped", R"(<a href="x?go=MAILTO:y">)", {}},
    {"UnquotedStopsAtGreaterThan", R"(<a href=page.htm>p</a><img src="x.gif">)", {"page.htm"}},
    {"UnquotedStopsAtSpace", "<a href=page.htm\ttitle=\"t\">", {"page.htm"}},
    {"SingleQuotes", R"(<a href='page.htm'>p</a> <a href="q.htm">q</a>)", {"page.htm", "q.htm"}},
    {"OtherQuoteInsideValue",
     R"(<a href="it's.htm"><a href='say "hi".htm'>)",
     {"it's.htm", "say \"hi\".htm"}},
    {"SpaceAfterEquals", R"(<a href= "sp.htm">)", {"sp.htm"}},
    {"AllWhiteSpaceAfterEquals", "<a href= \t\r\n\f\"ws.htm\">", {"ws.htm"}},
    {"OnlyTheExactMarker", R"(<a  href="x"> <a class="c" href="y"> <ahref="z">)", {}},
    {"MarkerAfterBrokenMarker", R"(<a<a href="x">)", {"x"}},
    {"LineBreaksRemoved",
     "<a href=\"multi\nline\"> <a href=\"two\r\nlines\">",
     {"multiline", "twolines"}},
    {"TabsRemovedAsBrowsersDo", "<a href=\"ta\tb.htm\"> <a href=\"mail\tto:victim\">", {"tab.htm"}},
    {"LongLinkWithTabAndBreaks",
     "<a href=\"" + std::string(40, 'x') + "\t" + std::string(20, 'y') + "\r\n"
         + std::string(17, 'z') + "\">",
     {std::string(40, 'x') + std::string(20, 'y') + std::string(17, 'z')}},
    {"UnclosedQuoteRunsToEnd", R"(text <a href="open)", {"open"}},
    {"QuotedValueRunsToMatchingQuote", R"(<a href="x.htm <a href="y.htm">)", {"x.htm <a href="}},
    {"UnquotedRunsToEnd", "<a href=last", {"last"}},
    {"MarkerAtEnd", "text <a href=", {}},
    {"MarkerAndSpaceAtEnd", "text <a href= \n", {}},
    {"EmptyUnquotedValue", "<a href=>x</a>", {}},
    {"EmptyInput", "", {}},
    {"NulIsOrdinary", "abc\0<a href=\"x\">"s, {"x"}},
    {"NulInsideLink", "<a href=\"a\0b\">"s, {"a\0b"s}},
    {"HighBytesKept", "<a href=\"caf\xC3\xA9.HTM\xFF\">", {"caf\xC3\xA9.htm\xFF"}},
    {"ShortAfterLongLink",
     "<a href=\"docs/reference/chapter-twelve/section-four/index.html\">x</a> | "
     "<a href=\"b.htm\">b</a></body></html>\r\n",
     {"docs/reference/chapter-twelve/section-four/index.html", "b.htm"}},
    {"ValueDoesNotSpanAnchors", R"(<a href="a"><a href='b'><a href=c>)", {"a", "b", "c"}},
};

class LinkScannerTable : public testing::TestWithParam<ScanCase>
{ };

TEST_P(LinkScannerTable, ListsExactLinks)
{
    EXPECT_EQ(scan(GetParam().input), GetParam().expected);
}

// Chunk boundaries must not change anything: cut every case at every size.
TEST_P(LinkScannerTable, SameLinksForEveryChunkSize)
{
    const auto& input = GetParam().input;
    for (std::size_t size = 1; size <= input.size(); ++size) {
        EXPECT_EQ(scan(input, size), GetParam().expected) << "chunk size " << size;
    }
}

std::string caseName(const testing::TestParamInfo<ScanCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkScannerTable, testing::ValuesIn(kCases), caseName);

// Random HTML-like text dense in near-markers: whole and chunked scans agree.
TEST(LinkScannerProperty, ChunkedEqualsWholeOnRandomInput)
{
    static const char* const kPieces[] = {"<a href=",
                                          "<A HREF=",
                                          "<a  href=",
                                          "<a",
                                          "<",
                                          "\"",
                                          "'",
                                          " ",
                                          "\r\n",
                                          ">",
                                          "x",
                                          "Y@",
                                          "mailto:",
                                          "\t",
                                          "=",
                                          "h",
                                          "\0"};
    std::mt19937 random(20261215);
    for (int round = 0; round < 200; ++round) {
        std::string input;
        const int pieces = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < pieces; ++i) {
            const char* piece = kPieces[random() % std::size(kPieces)];
            input += (*piece == '\0') ? std::string(1, '\0') : std::string(piece);
        }
        const Links whole = scan(input);
        for (std::size_t size = 1; size <= input.size(); ++size) {
            ASSERT_EQ(scan(input, size), whole)
                << "input " << testing::PrintToString(input) << ", chunk size " << size;
        }
    }
}

TEST(LinkScannerReuse, FinishStartsANewInput)
{
    Links links;
    LinkScanner scanner([&links](std::string_view link) { links.emplace_back(link); });
    scanner.feed("<a href=\"one");
    scanner.finish();
    scanner.feed("two\"> <a hr");
    scanner.finish();
    scanner.feed("ef=\"three\">");
    scanner.finish();
    EXPECT_EQ(links, Links{"one"});
}

} // namespace
