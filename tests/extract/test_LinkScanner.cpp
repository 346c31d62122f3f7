#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "ByteSearch.h"
#include "LinkScanner.h"

using velmora::ByteSearch;
using velmora::LinkScanner;
using Links = std::vector<std::string>;

namespace {

// Feeds `input` to `scanner` in chunks of `chunkSize` bytes (the whole input at once for 0).
// Each chunk is copied into a buffer of exactly its size, so AddressSanitizer sees any read past
// its end.
void feedInChunks(LinkScanner& scanner, std::string_view input, std::size_t chunkSize)
{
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
}

Links scan(std::string_view input, std::size_t chunkSize = 0)
{
    Links links;
    LinkScanner scanner([&links](std::string_view link) { links.emplace_back(link); });
    feedInChunks(scanner, input, chunkSize);
    return links;
}

using Offsets = std::vector<std::uint64_t>;

// The offset of each reported link's anchor.
Offsets scanOffsets(std::string_view input, std::size_t chunkSize = 0)
{
    Offsets offsets;
    LinkScanner* self = nullptr;
    LinkScanner scanner([&](std::string_view) { offsets.push_back(self->anchorOffset()); });
    self = &scanner;
    feedInChunks(scanner, input, chunkSize);
    return offsets;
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
    {"ControlBytesKept", "<a href=a\x01\vb> <a href=\"c\x01\fd\">", {"a\x01\vb", "c\x01\fd"}},
    {"FormFeedEndsUnquotedValue", "<a href=a\fb>", {"a"}},
    // The 'O' ends one 64-byte stretch of the value and the ':' starts the next.
    {"MailtoAcrossSixtyFourBytes",
     "<a href=\"" + std::string(58, 'x') + "MAILTO:y\">" + std::string(64, ' '),
     {}},
    {"LongLinkLoweredPastSixtyFourBytes",
     "<a href=" + std::string(70, 'x') + "ABC>",
     {std::string(70, 'x') + "abc"}},
};

// Puts a byte-search implementation in use for one test, then the fastest one again: every
// implementation the processor runs must pass every test, not only the one chosen for it.
class UsingByteSearch
{
public:
    explicit UsingByteSearch(const ByteSearch* search) { velmora::useByteSearch(*search); }
    ~UsingByteSearch() { velmora::useByteSearch(*velmora::availableByteSearches().back()); }
    UsingByteSearch(const UsingByteSearch&) = delete;
    UsingByteSearch& operator=(const UsingByteSearch&) = delete;
};

const auto kByteSearches = testing::ValuesIn(velmora::availableByteSearches());

class LinkScannerTable : public testing::TestWithParam<std::tuple<ScanCase, const ByteSearch*>>
{
protected:
    const ScanCase& row() const { return std::get<0>(GetParam()); }

private:
    UsingByteSearch m_search{std::get<1>(GetParam())};
};

TEST_P(LinkScannerTable, ListsExactLinks)
{
    EXPECT_EQ(scan(row().input), row().expected);
}

// Chunk boundaries must not change anything: cut every case at every size.
TEST_P(LinkScannerTable, SameLinksForEveryChunkSize)
{
    const auto& input = row().input;
    for (std::size_t size = 1; size <= input.size(); ++size) {
        EXPECT_EQ(scan(input, size), row().expected) << "chunk size " << size;
    }
}

std::string caseName(const testing::TestParamInfo<LinkScannerTable::ParamType>& row)
{
    return std::string(std::get<0>(row.param).name) + "_" + std::get<1>(row.param)->name;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         LinkScannerTable,
                         testing::Combine(testing::ValuesIn(kCases), kByteSearches),
                         caseName);

class LinkScannerProperty : public testing::TestWithParam<const ByteSearch*>
{
private:
    UsingByteSearch m_search{GetParam()};
};

// Random HTML-like text dense in near-markers: whole and chunked scans agree.
TEST_P(LinkScannerProperty, ChunkedEqualsWholeOnRandomInput)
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
        const Offsets wholeOffsets = scanOffsets(input);
        for (std::size_t size = 1; size <= input.size(); ++size) {
            ASSERT_EQ(scan(input, size), whole)
                << "input " << testing::PrintToString(input) << ", chunk size " << size;
            ASSERT_EQ(scanOffsets(input, size), wholeOffsets)
                << "input " << testing::PrintToString(input) << ", chunk size " << size;
        }
    }
}

std::string searchName(const testing::TestParamInfo<const ByteSearch*>& row)
{
    return row.param->name;
}

INSTANTIATE_TEST_SUITE_P(ByteSearches, LinkScannerProperty, kByteSearches, searchName);

struct OffsetCase
{
    const char* name;
    std::string input;
    Offsets expected;
};

std::ostream& operator<<(std::ostream& out, const OffsetCase& c)
{
    return out << c.name;
}

const OffsetCase kOffsetCases[] = {
    {"FirstByte", R"(<a href="x">)", {0}},
    {"AfterText", R"(ab <A HREF=y> <a href='z'>)", {3, 14}},
    {"DroppedLinksSkipped", R"(<a href="mailto:q"><a href="">.<a href=k>)", {31}},
    {"LessThanBeforeMarker", R"(<<a<a href="x">)", {3}},
    {"LinkAcrossTheRest", R"(<a href="<a href='x'>)", {0}},
    {"LongGapBetween",
     std::string(200, '.') + "<a href=p>" + std::string(100, '<') + "<a href=q",
     {200, 310}},
};

class LinkScannerOffsets : public testing::TestWithParam<OffsetCase>
{ };

// Each link's anchor offset is counted across chunks, whatever their size.
TEST_P(LinkScannerOffsets, OffsetOfEachAnchorForEveryChunkSize)
{
    const auto& input = GetParam().input;
    EXPECT_EQ(scanOffsets(input), GetParam().expected);
    for (std::size_t size = 1; size <= input.size(); ++size) {
        EXPECT_EQ(scanOffsets(input, size), GetParam().expected) << "chunk size " << size;
    }
}

std::string offsetCaseName(const testing::TestParamInfo<OffsetCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         LinkScannerOffsets,
                         testing::ValuesIn(kOffsetCases),
                         offsetCaseName);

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

// Offsets start again at zero with each new input.
TEST(LinkScannerReuse, OffsetsCountFromEachInputsStart)
{
    Offsets offsets;
    LinkScanner* self = nullptr;
    LinkScanner scanner([&](std::string_view) { offsets.push_back(self->anchorOffset()); });
    self = &scanner;
    scanner.feed("....<a href=a>");
    scanner.finish();
    scanner.feed("..<a href=b>");
    scanner.finish();
    EXPECT_EQ(offsets, (Offsets{4, 2}));
}

} // namespace
