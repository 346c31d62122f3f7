/*
 * Saves link lists into temporary directories and checks the bytes that reach the disk, the
 * permissions of the result and what is left behind. Most tests go through SaveLinkList(); the one
 * on readability drives AtomicOutputFile itself, so that it can look at the temporary file between
 * opening and commit(). Counting directory entries afterwards is how a forgotten temporary file
 * shows up. Failing saves must throw WriteError with an exact message and leave existing files
 * untouched.
 */
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "FileAccess.h"
#include "LinkListFile.h"
#include "TempDir.h"

using velmora::LinkList;
using velmora::SaveLinkList;
using velmora::WriteError;

namespace {

// Counts files and folders directly inside `dir`, without descending into subfolders.
std::size_t entriesIn(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

// Enough links to fill the writer's output block a few times over.
LinkList manyLinks()
{
    // The names with their line ends come to 3,288,890 bytes.
    LinkList links;
    for (int i = 0; i < 200'000; ++i) {
        links.push_back("page-" + std::to_string(i) + ".htm");
    }
    return links;
}

std::string crLfLines(const LinkList& links)
{
    std::string bytes;
    for (const auto& link : links) {
        bytes += link + "\r\n";
    }
    return bytes;
}

TEST(LinkListFile, WritesEveryLinkFollowedByCrLf)
{
    const struct
    {
        const char* name;
        LinkList links;
        std::string bytes;
    } cases[] = {
        {"three", {"a.htm", "b.htm", "c.htm"}, "a.htm\r\nb.htm\r\nc.htm\r\n"},
        {"one", {"only.htm"}, "only.htm\r\n"},
        {"non-ASCII bytes", {"caf\xC3\xA9.htm", "\xFF\xFE"}, "caf\xC3\xA9.htm\r\n\xFF\xFE\r\n"},
        {"empty list", {}, ""},
        {"several output blocks", manyLinks(), crLfLines(manyLinks())},
    };
    TempDir dir;
    // The cases share one file, so each save after the first replaces the previous result. A
    // shorter list, or the empty one, must leave none of the old bytes.
    for (const auto& c : cases) {
        const auto file = dir / "links.txt";
        SaveLinkList(file, c.links);
        EXPECT_EQ(readBytes(file), c.bytes) << c.name;
        EXPECT_EQ(entriesIn(dir.path()), 1u) << c.name << ": a temporary file was left behind";
    }
}

TEST(LinkListFile, ReplacesAnExistingFileKeepingItsPermissions)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX modes have no Windows meaning";
#endif
    TempDir dir;
    // At 30 bytes the old contents outlast the 9 new ones, so writing over them without truncation
    // would show.
    const auto file = dir.write("links.txt", "old contents that are longer\r\n");
    std::filesystem::permissions(file, std::filesystem::perms(0640));
    SaveLinkList(file, {"new.htm"});
    EXPECT_EQ(readBytes(file), "new.htm\r\n");
    EXPECT_EQ(std::filesystem::status(file).permissions(), std::filesystem::perms(0640));
}

// The one file in `dir` other than `except`.
[[maybe_unused]] std::filesystem::path temporaryIn(const std::filesystem::path& dir,
                                                   const std::filesystem::path& except)
{
    // Directory order is unspecified, so the answer is definite as long as there is just one other
    // entry. With none, the path returned is empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path() != except) {
            return entry.path();
        }
    }
    return {};
}

TEST(LinkListFile, NewBytesAreNeverMoreReadableThanTheFileTheyReplace)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX modes and the umask have no Windows meaning";
#else
    TempDir dir;
    const auto privateFile = dir.write("private.txt", "secret\r\n");
    std::filesystem::permissions(privateFile, std::filesystem::perms(0600));
    {
        velmora::AtomicOutputFile output(privateFile);
        output.write("new secret\r\n");
        const auto temporary = temporaryIn(dir.path(), privateFile);
        ASSERT_FALSE(temporary.empty());
        // Checked after the write but before commit(), while the new bytes exist under the
        // temporary name.
        EXPECT_EQ(std::filesystem::status(temporary).permissions(), std::filesystem::perms(0600));
        output.commit();
    }
    EXPECT_EQ(std::filesystem::status(privateFile).permissions(), std::filesystem::perms(0600));

    // A new file is private while it is written and gets what the umask allows at the end.
    const mode_t previous = umask(027);
    const auto newFile = dir / "new.txt";
    {
        velmora::AtomicOutputFile output(newFile);
        const auto temporary = temporaryIn(dir.path(), privateFile);
        EXPECT_EQ(std::filesystem::status(temporary).permissions(), std::filesystem::perms(0600));
        output.commit();
    }
    // The umask belongs to the whole process, so it is put back for the tests that follow. It had
    // to stay in force through commit(): 0666 without the bits of 027 is the 0640 expected below.
    umask(previous);
    EXPECT_EQ(std::filesystem::status(newFile).permissions(), std::filesystem::perms(0640));
#endif
}

TEST(LinkListFile, SavesUnderANameAtTheSystemsLimit)
{
    TempDir dir;
    // 251 and 4 characters make 255, the usual limit for one file name, so a temporary name made
    // by lengthening this one would be refused.
    const auto file = dir / (std::string(251, 'n') + ".txt");
    SaveLinkList(file, {"a.htm"});
    EXPECT_EQ(readBytes(file), "a.htm\r\n");
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(LinkListFile, RefusedTargetsReportCannotCreateAndLeaveNoTrace)
{
    TempDir dir;
    std::filesystem::create_directory(dir / "folder.txt");
    // The file inside shows that the folder was neither replaced nor emptied.
    const auto inFolder = dir.write("folder.txt/keep", "kept");
    for (const auto& target : {dir / "missing" / "links.txt", dir / "folder.txt"}) {
        try {
            SaveLinkList(target, {"a.htm"});
            ADD_FAILURE() << "no error for " << target;
        } catch (const WriteError& error) {
            EXPECT_EQ(std::string(error.what()), "Cannot create file " + target.string());
        }
    }
    EXPECT_EQ(entriesIn(dir.path()), 1u);
    EXPECT_EQ(readBytes(inFolder), "kept");
}

// A save that runs out of space must fail loudly and leave the previous file as it was.
TEST(LinkListFile, FullDiskFailsAndKeepsTheOldFile)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs a small tmpfs, which Windows does not have";
#endif
    TempDir dir;
    const auto mountPoint = dir / "tiny";
    std::filesystem::create_directory(mountPoint);
    const std::string mount =
        "mount -t tmpfs -o size=64k tmpfs '" + mountPoint.string() + "' 2>/dev/null";
    // A failed mount skips the test, as without the small file system the save would not run out
    // of space.
    if (std::system(mount.c_str()) != 0) {
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root and mount rights)";
    }
    // Locals are destroyed in reverse order, so the unmount runs before the destructor of `dir`,
    // also when the test leaves early.
    struct Unmount
    {
        std::string command;
        ~Unmount() { static_cast<void>(std::system(command.c_str())); }
    } unmount{"umount '" + mountPoint.string() + "'"};

    const auto file = mountPoint / "links.txt";
    const std::string old = "old.htm\r\n";
    // Written after mounting, so that the old file lies on the small file system.
    dir.write("tiny/links.txt", old);
    // Each line takes 43 bytes with its CR LF, 860,000 in all, against the 65,536 that fit.
    const LinkList many(20'000, "http://example.com/a/rather/long/link.htm");
    try {
        SaveLinkList(file, many);
        ADD_FAILURE() << "a save into a full file system reported success";
    } catch (const WriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write file " + file.string() + ": No space left on device");
    }
    EXPECT_EQ(readBytes(file), old);
    EXPECT_EQ(entriesIn(mountPoint), 1u);
}

} // namespace
