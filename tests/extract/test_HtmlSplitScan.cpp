#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ExtractHtmlLinks.h"
#include "FileAccess.h"
#include "HtmlLinkScanner.h"
#include "HtmlSplitScan.h"
#include "TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using velmora::HtmlAnchorTexts;
using velmora::HtmlLink;
using velmora::HtmlLinkScanner;
using velmora::HtmlSplit;
using velmora::ScanOutcome;

namespace {

struct Scan
{
    std::vector<std::string> links;
    std::vector<std::uint64_t> offsets;
    std::vector<std::string> texts;
    std::optional<std::string> base;
    bool operator==(const Scan&) const = default;
};

HtmlLinkScanner::Sink collectInto(Scan& scan)
{
    return [&scan](const HtmlLink& link) {
        scan.links.emplace_back(link.href);
        scan.offsets.push_back(link.offset);
        scan.texts.emplace_back(link.text);
    };
}

// One scanner that tracks every open element, as the front ends' links must be.
Scan scanWhole(std::string_view page, HtmlAnchorTexts texts)
{
    Scan scan;
    HtmlLinkScanner scanner(collectInto(scan), texts, velmora::HtmlOuterElements::Track);
    scanner.feed(page);
    scanner.finish();
    scan.base = scanner.baseHref();
    return scan;
}

// Reads from a page in memory, as a file would be read; `failAt` makes reads that reach that
// offset fail. Reads on the calling thread are slowed down, so that the helper gets ahead and
// the scanners meet in every way: otherwise, on a page this small, the calling thread would
// often read it all before the helper starts.
velmora::ReadAt readFrom(std::string_view page, std::uint64_t failAt = UINT64_MAX)
{
    const auto caller = std::this_thread::get_id();
    return [page, failAt, caller](std::uint64_t offset, std::span<char> buffer) -> std::size_t {
        if (std::this_thread::get_id() == caller) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (offset + buffer.size() > failAt && offset < page.size()) {
            throw velmora::ReadError("Cannot read file page.htm: Input/output error");
        }
        if (offset >= page.size()) {
            return 0;
        }
        const std::size_t count = std::min<std::size_t>(buffer.size(), page.size() - offset);
        std::memcpy(buffer.data(), page.data() + offset, count);
        return count;
    };
}

Scan scanSplit(std::string_view page, const HtmlSplit& split, HtmlAnchorTexts texts)
{
    Scan scan;
    const auto outcome = velmora::scanHtmlInTwo(
        readFrom(page), split, collectInto(scan), texts, nullptr, &scan.base);
    EXPECT_EQ(outcome, ScanOutcome::Complete);
    return scan;
}

// Pieces where a scanner started in the middle reads wrongly for a while: the cut falls in a
// comment, a script, a text mode, svg or math, an anchor whose text is read, or a long href.
const char* const kPieces[] = {
    R"(<p>Intro <a href="one.htm">One</a> and <a href='two.htm'>two</a>.</p>)",
    "<!-- <a href=in-comment.htm> <base href=http://wrong.example/> -->",
    R"(<script>var s = "<a href=in-script.htm>"; <!-- <script> </script> --></script>)",
    "<title><a href=in-title.htm></title><textarea><a href=x></textarea>",
    "<style>a { content: '<a href=in-style.htm>' }</style>",
    R"(<svg><a href="svg.htm">svg <![CDATA[ <a href=in-cdata.htm> ]]></a></svg>)",
    "<math><mi><a href=math-text.htm>mi</a></mi><annotation-xml encoding=text/html>"
    "<a href=annotation.htm>x</a></annotation-xml></math>",
    "<a href=\"long/"
    "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa.htm\">long</a>",
    "<a href=\"&#x2F;ref&amp;erences?a=1&lt;\">decoded &amp; text</a>",
    "<a href=unclosed.htm>text that runs on <b>bold</b> ",
    "<area href=area.htm><base href=http://base.example/dir/><a href=after-base.htm>",
    "<div title='a > b <a href=in-value.htm>'>quoted</div>",
};

// Pages made of the pieces in many orders, so that cuts fall everywhere in each.
std::vector<std::string> testPages()
{
    std::vector<std::string> pages;
    std::vector<std::size_t> order(std::size(kPieces));
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    for (int round = 0; round < 4; ++round) {
        std::string page;
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const std::size_t i : order) {
                page += kPieces[i];
                page += '\n';
            }
            std::rotate(order.begin(), order.begin() + 1 + round, order.end());
        }
        pages.push_back(page);
        std::reverse(order.begin(), order.end());
    }
    // A page that ends inside what it opened, and one that never leaves a comment.
    pages.push_back(pages.front() + "<script> <a href=never-closed.htm>");
    pages.push_back("<p><a href=first.htm>first</a><!--" + pages.back());
    return pages;
}

} // namespace

// Whatever the segments and blocks, the links, their offsets and texts and the base are those
// of one scanner fed the whole page.
TEST(HtmlSplitScan, ReportsWhatOneScannerReports)
{
    const HtmlSplit splits[] = {{16, 16}, {48, 16}, {64, 32}, {160, 32}, {7, 7}, {512, 256}};
    for (const auto& page : testPages()) {
        for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
            const Scan whole = scanWhole(page, texts);
            for (const auto& split : splits) {
                SCOPED_TRACE(testing::Message()
                             << "segment " << split.segmentSize << ", block " << split.blockSize
                             << ", texts " << (texts == HtmlAnchorTexts::Collect));
                EXPECT_EQ(scanSplit(page, split, texts), whole);
            }
        }
    }
}

// The first <base href> counts wherever it lies: before or after the cut, behind a base that
// only a scanner starting mid-comment would see, or inside an anchor whose text is read.
TEST(HtmlSplitScan, TheFirstBaseWins)
{
    const std::string filler = std::string(200, 'x');
    std::vector<std::string> pages = {
        filler + "<base href=second-half/>" + filler + "<base href=later/>",
        "<base href=first-half/>" + filler + filler + "<base href=later/>",
        filler + "<a href=x>anchor <base href=in-anchor/></a>" + filler,
        filler + filler,
    };
    // A base in a comment, just before it ends, at every alignment to the blocks.
    for (std::size_t pad = 0; pad < 16; ++pad) {
        pages.push_back("<!--" + filler + std::string(pad, '-')
                        + "<base href=in-comment/>--><base href=real/>" + filler);
    }
    for (const auto& page : pages) {
        for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
            for (const HtmlSplit split :
                 {HtmlSplit{16, 16}, HtmlSplit{64, 64}, HtmlSplit{128, 128}}) {
                EXPECT_EQ(scanSplit(page, split, texts).base, scanWhole(page, texts).base)
                    << page << " in segments of " << split.segmentSize;
            }
        }
    }
}

// Scanners are kept from one scan for the next: nothing of one page's base may reach the next,
// not even through a segment that begins at the very end of a page and so reads nothing.
TEST(HtmlSplitScan, NoBaseFromAnEarlierPage)
{
    std::string withBase;
    while (withBase.size() < 256) {
        withBase += "<base href=earlier/>";
    }
    const std::string without = std::string(128, 'x');
    for (int round = 0; round < 20; ++round) {
        scanSplit(withBase, {16, 16}, HtmlAnchorTexts::Skip);
        EXPECT_EQ(scanSplit(without, {16, 16}, HtmlAnchorTexts::Skip).base, std::nullopt);
    }
}

TEST(HtmlSplitScan, ReadErrorsReachTheCaller)
{
    const std::string page = testPages().front();
    // Early (the calling thread's part), late (ahead, in the helper's part), and at the end.
    for (const std::uint64_t failAt : {std::uint64_t{40}, page.size() / 2, page.size() - 1}) {
        Scan scan;
        EXPECT_THROW(velmora::scanHtmlInTwo(readFrom(page, failAt),
                                            {64, 16},
                                            collectInto(scan),
                                            HtmlAnchorTexts::Skip,
                                            nullptr,
                                            nullptr),
                     velmora::ReadError)
            << failAt;
    }
}

TEST(HtmlSplitScan, StopsWhenAsked)
{
    struct StopAfter : velmora::ScanControl
    {
        int calls = 0;
        std::uint64_t last = 0;
        bool proceed(std::uint64_t bytesScanned) override
        {
            EXPECT_GE(bytesScanned, last); // progress never goes back
            last = bytesScanned;
            return ++calls < 5;
        }
    };
    const std::string page = testPages().front();
    StopAfter control;
    Scan scan;
    EXPECT_EQ(
        velmora::scanHtmlInTwo(
            readFrom(page), {64, 16}, collectInto(scan), HtmlAnchorTexts::Skip, &control, nullptr),
        ScanOutcome::Stopped);
    EXPECT_EQ(control.calls, 5);
    EXPECT_LT(control.last, page.size());
}

// An end tag in svg that only an element open outside can close: the scan that skips those
// elements stops there, and the page is read again with them, wherever that end tag lies (in
// the calling thread's part or ahead, in the helper's) and however many there are, with the
// links reported once each and progress that never goes back.
TEST(HtmlSplitScan, ReadsAgainWhereTheElementsOutsideDecide)
{
    struct Progress : velmora::ScanControl
    {
        std::uint64_t last = 0;
        bool proceed(std::uint64_t bytesScanned) override
        {
            EXPECT_GE(bytesScanned, last);
            last = bytesScanned;
            return true;
        }
    };
    const std::string outside = "<div><svg><g></div><style><a href=in-style.htm></style>"
                                "<span><svg></x><a href=in-svg.htm>s</a></svg></span>";
    const std::string page = testPages().front();
    // Between pieces: at the start, a third of the way, near the end, at the end, and at all
    // of those at once.
    std::vector<std::size_t> places;
    for (std::size_t at : {std::size_t{0}, page.size() / 3, page.size() - 200, page.size()}) {
        places.push_back(at == 0 ? 0 : page.rfind('\n', at - 1) + 1);
    }
    std::vector<std::string> pages;
    std::string everywhere;
    for (std::size_t i = 0; i < places.size(); ++i) {
        pages.push_back(page.substr(0, places[i]) + outside + page.substr(places[i]));
        everywhere +=
            page.substr(i == 0 ? 0 : places[i - 1], places[i] - (i == 0 ? 0 : places[i - 1]))
            + outside;
    }
    pages.push_back(everywhere + page.substr(places.back()));
    for (const auto& withOutside : pages) {
        for (const auto texts : {HtmlAnchorTexts::Skip, HtmlAnchorTexts::Collect}) {
            const Scan whole = scanWhole(withOutside, texts);
            ASSERT_EQ(std::count(whole.links.begin(), whole.links.end(), "in-style.htm"), 0);
            ASSERT_GE(std::count(whole.links.begin(), whole.links.end(), "in-svg.htm"), 1);
            for (const HtmlSplit split : {HtmlSplit{64, 16}, HtmlSplit{160, 32}}) {
                SCOPED_TRACE(testing::Message()
                             << withOutside.size() << " bytes, segment " << split.segmentSize);
                Scan scan;
                Progress progress;
                EXPECT_EQ(velmora::scanHtmlInTwo(readFrom(withOutside),
                                                 split,
                                                 collectInto(scan),
                                                 texts,
                                                 &progress,
                                                 &scan.base),
                          ScanOutcome::Complete);
                EXPECT_EQ(scan, whole);
                EXPECT_EQ(progress.last, withOutside.size());
            }
        }
    }
    // A small file is read on one thread, and read again the same way.
    const TempDir dir;
    for (const auto& small : {outside + page, pages.back()}) {
        velmora::LinkTable table;
        ASSERT_EQ(velmora::ExtractHtmlLinkTable(dir.write("small.htm", small), table),
                  ScanOutcome::Complete);
        const Scan whole = scanWhole(small, HtmlAnchorTexts::Collect);
        EXPECT_EQ(std::vector<std::string>(table.links.begin(), table.links.end()), whole.links);
        EXPECT_EQ(table.offsets, whole.offsets);
        EXPECT_EQ(std::vector<std::string>(table.texts.begin(), table.texts.end()), whole.texts);
        EXPECT_EQ(table.base, whole.base.value_or(""));
    }
}

// What cannot be read twice is read with the elements outside tracked from its start.
TEST(HtmlSplitScan, APipeIsReadOnceWithTheElementsOutside)
{
#ifdef _WIN32
    GTEST_SKIP() << "named pipes made by mkfifo have no Windows meaning";
#else
    const TempDir dir;
    const auto fifo = dir / "pipe.htm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&fifo] {
        std::ofstream(fifo, std::ios::binary)
            << "<a href=one.htm>one</a><div><svg><g></div><style><a href=no.htm></style>"
               "<a href=two.htm>two</a>";
    });
    velmora::LinkTable table;
    auto outcome = ScanOutcome::NoFile;
    EXPECT_NO_THROW(outcome = velmora::ExtractHtmlLinkTable(fifo, table));
    writer.join();
    EXPECT_EQ(outcome, ScanOutcome::Complete);
    EXPECT_EQ(std::vector<std::string>(table.links.begin(), table.links.end()),
              (std::vector<std::string>{"one.htm", "two.htm"}));
#endif
}

// A file large enough to be split goes through the split scan, read from two threads.
TEST(HtmlSplitScan, LargeFileAsWhole)
{
    std::string page;
    const auto pages = testPages();
    while (page.size() < 9 * 1024 * 1024) {
        page += pages[page.size() % pages.size()];
    }
    ASSERT_TRUE(velmora::htmlSplitFor(page.size()) || std::thread::hardware_concurrency() < 2);
    const TempDir dir;
    const auto path = dir.write("large.htm", page);

    velmora::LinkTable table;
    ASSERT_EQ(velmora::ExtractHtmlLinkTable(path, table), ScanOutcome::Complete);
    const Scan whole = scanWhole(page, HtmlAnchorTexts::Collect);
    EXPECT_EQ(std::vector<std::string>(table.links.begin(), table.links.end()), whole.links);
    EXPECT_EQ(table.offsets, whole.offsets);
    EXPECT_EQ(std::vector<std::string>(table.texts.begin(), table.texts.end()), whole.texts);
    EXPECT_EQ(table.base, whole.base.value_or(""));
}
