#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "ExtractHtmlLinks.h"
#include "ExtractLinks.h"
#include "FileAccess.h"
#include "ReadAhead.h"
#include "TempDir.h"

using velmora::ExtractLinks;
using velmora::LinkList;
using velmora::ReadError;

namespace {

TEST(ExtractLinks, ListsTheLinksOfAFile)
{
    TempDir dir;
    const auto file = dir.write("page.htm", "<A HREF=\"One.htm\">1</A>\r\n<a href=\"two.htm\">");
    LinkList list{"left over"};
    EXPECT_EQ(ExtractLinks(file, list), velmora::ScanOutcome::Complete);
    EXPECT_EQ(list, (LinkList{"one.htm", "two.htm"}));
}

TEST(ExtractLinks, NoFileGivesAnEmptyListSilently)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.htm");
    for (const auto& path : {dir / "missing.htm", dir / "folder.htm", dir / "no" / "such.htm"}) {
        LinkList list{"left over"};
        EXPECT_EQ(ExtractLinks(path, list), velmora::ScanOutcome::NoFile) << path;
        EXPECT_TRUE(list.empty()) << path;
    }
}

// Tests run as root, who may read any file whatever its mode; these fail for root too.
TEST(ExtractLinks, UnreadableFileThrowsNamingFileAndReason)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links and /proc have no Windows meaning (see FileAccess's tests)";
#endif
    TempDir dir;
    const auto loop = dir / "loop.htm";
    std::filesystem::create_symlink(loop, loop);
    const struct
    {
        std::filesystem::path path;
        const char* reason;
    } cases[] = {
        {loop, "Too many levels of symbolic links"}, // cannot be opened
        {"/proc/self/mem", "Input/output error"},    // opens, but the read fails
    };
    for (const auto& c : cases) {
        LinkList list{"left over"};
        try {
            ExtractLinks(c.path, list);
            ADD_FAILURE() << "no error for " << c.path;
        } catch (const ReadError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_TRUE(list.empty()) << c.path;
    }
}

// Every byte of an anchor, in its marker and in its link, meets a read block's boundary once:
// the anchor before each boundary lies one byte further across it than the one before (read
// ahead, too, past the first 8 MiB). In between, anchors of many lengths.
TEST(ExtractLinks, ReadBufferBoundariesChangeNothing)
{
    constexpr std::size_t kBlock = velmora::kReadPlan.blockSize;
    std::string html;
    LinkList expected;
    std::vector<std::uint64_t> offsets;
    const auto addAnchor = [&](const std::string& link) {
        offsets.push_back(html.size());
        html += "<A href=\"" + link + "\">";
        expected.push_back(link);
    };
    const std::string straddling = "dir/straddling.htm";
    const std::size_t anchorSize = std::string("<A href=\"\">").size() + straddling.size();
    int i = 0;
    for (std::size_t before = 0; before <= anchorSize; ++before) {
        // `before` bytes of the anchor in one block, the rest in the next.
        const std::size_t start = (before + 1) * kBlock - before;
        while (html.size() + 256 < start) {
            html += std::string(static_cast<std::size_t>(i % 13), ' ');
            addAnchor("dir" + std::string(static_cast<std::size_t>(i % 97), 'x') + "/"
                      + std::to_string(i) + ".htm");
            html += "text</a>\n";
            ++i;
        }
        html.append(start - html.size(), ' ');
        addAnchor(straddling);
    }
    TempDir dir;
    LinkList list;
    const auto file = dir.write("big.htm", html);
    EXPECT_EQ(ExtractLinks(file, list), velmora::ScanOutcome::Complete);
    EXPECT_EQ(list, expected);
    // The window's table: the same links, each with its anchor's offset in the file.
    velmora::LinkTable table;
    EXPECT_EQ(velmora::ExtractLinkTable(file, table), velmora::ScanOutcome::Complete);
    EXPECT_EQ(table.links, expected);
    EXPECT_EQ(table.offsets, offsets);
    EXPECT_TRUE(table.texts.empty());
}

TEST(ExtractLinks, RegularFilesOnlyRefusesPipesAndDevicesWithoutWaiting)
{
#ifdef _WIN32
    GTEST_SKIP() << "named pipes made by mkfifo and /dev/zero have no Windows meaning";
#else
    TempDir dir;
    const auto fifo = dir / "pipe.htm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0); // no writer: a blocking open would wait for good
    for (const auto& path : {fifo, std::filesystem::path("/dev/zero")}) {
        LinkList list;
        try {
            ExtractLinks(path, list, nullptr, velmora::InputKinds::RegularOnly);
            ADD_FAILURE() << "no error for " << path;
        } catch (const ReadError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Cannot open file " + path.string() + ": not a regular file");
        }
    }
    LinkList list;
    EXPECT_EQ(ExtractLinks("/dev/null", list), velmora::ScanOutcome::Complete);
#endif
}

// Follows the scan's progress and stops it after a given number of blocks.
class StoppingControl final : public velmora::ScanControl
{
public:
    explicit StoppingControl(int blocks)
        : m_blocksLeft(blocks)
    { }

    void started(std::uint64_t fileSize) override { m_fileSize = fileSize; }
    bool proceed(std::uint64_t bytesScanned) override
    {
        EXPECT_GT(bytesScanned, m_lastScanned);
        m_lastScanned = bytesScanned;
        return --m_blocksLeft > 0;
    }

    std::uint64_t m_fileSize = 0;
    std::uint64_t m_lastScanned = 0;

private:
    int m_blocksLeft;
};

TEST(ExtractLinks, ControlSeesProgressAndStopsTheScanWithNothingListed)
{
    TempDir dir;
    const auto file = dir.write("big.htm", std::string(3'000'000, ' ') + "<a href=\"x\">");
    LinkList list;
    StoppingControl everything(1'000);
    EXPECT_EQ(ExtractLinks(file, list, &everything), velmora::ScanOutcome::Complete);
    EXPECT_EQ(everything.m_fileSize, 3'000'000U + 12U);
    EXPECT_EQ(everything.m_lastScanned, everything.m_fileSize);
    EXPECT_EQ(list, LinkList{"x"});

    StoppingControl firstBlockOnly(1);
    EXPECT_EQ(ExtractLinks(file, list, &firstBlockOnly), velmora::ScanOutcome::Stopped);
    EXPECT_LT(firstBlockOnly.m_lastScanned, firstBlockOnly.m_fileSize);
    EXPECT_TRUE(list.empty());
}

// The HTML mode over the same read buffers: anchors, comments and references cross every
// boundary, and the base comes out beside the links.
TEST(ExtractLinks, HtmlModeListsLinksAndBaseAcrossReadBuffers)
{
    std::string html = "<base href='http://example.com/'>";
    LinkList expected;
    for (int i = 0; html.size() < 1'200'000; ++i) {
        const std::string link =
            "d" + std::string(static_cast<std::size_t>(i % 89), 'x') + "/" + std::to_string(i);
        html += std::string(static_cast<std::size_t>(i % 11), ' ') + "<!-- <a href=no> -->";
        html += "<A class=c\nhref=\"" + link + "&amp;q\">t</A>";
        expected.push_back(link + "&q");
    }
    TempDir dir;
    const auto file = dir.write("big.htm", html);
    LinkList list;
    std::optional<std::string> base;
    EXPECT_EQ(velmora::ExtractHtmlLinks(file, list, base), velmora::ScanOutcome::Complete);
    EXPECT_EQ(list, expected);
    EXPECT_EQ(base, "http://example.com/");

    StoppingControl firstBlockOnly(1);
    EXPECT_EQ(velmora::ExtractHtmlLinks(file, list, base, &firstBlockOnly),
              velmora::ScanOutcome::Stopped);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(base, std::nullopt);

    EXPECT_EQ(velmora::ExtractHtmlLinks(dir / "missing.htm", list, base),
              velmora::ScanOutcome::NoFile);
    EXPECT_TRUE(list.empty());
}

} // namespace
