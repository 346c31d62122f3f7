#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "ExtractLinks.h"
#include "FileAccess.h"
#include "TempDir.h"

using velmora::ExtractLinks;
using velmora::FileError;
using velmora::LinkList;

namespace {

TEST(ExtractLinks, ListsTheLinksOfAFile)
{
    TempDir dir;
    const auto file = dir.write("page.htm", "<A HREF=\"One.htm\">1</A>\r\n<a href=\"two.htm\">");
    LinkList list{"left over"};
    EXPECT_EQ(ExtractLinks(file, list), 2);
    EXPECT_EQ(list, (LinkList{"one.htm", "two.htm"}));
}

TEST(ExtractLinks, NoFileGivesAnEmptyListSilently)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.htm");
    for (const auto& path : {dir / "missing.htm", dir / "folder.htm", dir / "no" / "such.htm"}) {
        LinkList list{"left over"};
        EXPECT_EQ(ExtractLinks(path, list), 0) << path;
        EXPECT_TRUE(list.empty()) << path;
    }
}

// Tests run as root, who may read any file whatever its mode; these fail for root too.
TEST(ExtractLinks, UnreadableFileThrowsNamingFileAndReason)
{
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
        } catch (const FileError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.path.string()), std::string::npos) << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_TRUE(list.empty()) << c.path;
    }
}

// Anchors of every length cross the read buffer's boundaries at every offset.
TEST(ExtractLinks, ReadBufferBoundariesChangeNothing)
{
    std::string html;
    LinkList expected;
    for (int i = 0; html.size() < 1'200'000; ++i) {
        const std::string link = "dir" + std::string(static_cast<std::size_t>(i % 97), 'x') + "/"
                                 + std::to_string(i) + ".htm";
        html += std::string(static_cast<std::size_t>(i % 13), ' ') + "<A href=\"" + link
                + "\">text</a>\n";
        expected.push_back(link);
    }
    TempDir dir;
    LinkList list;
    EXPECT_EQ(ExtractLinks(dir.write("big.htm", html), list), static_cast<int>(expected.size()));
    EXPECT_EQ(list, expected);
}

} // namespace
