#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "FileAccess.h"
#include "HeldFile.h"
#include "LinkListFile.h"
#include "TempDir.h"

using velmora::displayPath;
using velmora::pathFromUtf8;
using velmora::ReadError;
using velmora::WriteError;

namespace {

// The temporary file of every save is made this way: a name that is taken, even by a file made
// a moment ago by someone else, must fail rather than truncate that file.
TEST(FileAccess, NewFileNeverReplacesAnExistingOne)
{
    TempDir dir;
    const auto taken = dir.write("taken.txt", "kept");
    errno = 0;
    EXPECT_EQ(velmora::createNewFile(taken), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readBytes(taken), "kept");

    const auto freshPath = dir / "fresh.txt";
    auto fresh = velmora::createNewFile(freshPath);
    ASSERT_NE(fresh, nullptr);
    ASSERT_GE(std::fputs("new", fresh.get()), 0);
    fresh.reset();
    EXPECT_EQ(readBytes(freshPath), "new");
}

// File names outside any one code page, given as UTF-8 text, reach the file system unchanged and
// come back the same in messages.
TEST(FileAccess, Utf8NamesReachTheFileSystem)
{
    TempDir dir;
    for (const char* name :
         {"caf\xC3\xA9.htm", "\xE6\x97\xA5\xE6\x9C\xAC.htm", "\xF0\x9F\x98\x80"}) {
        const auto file = dir.path() / pathFromUtf8(name);
        velmora::SaveLinkList(file, {"a.htm"});
        EXPECT_EQ(readBytes(file), "a.htm\r\n") << name;
        EXPECT_TRUE(std::filesystem::exists(
            dir.path() / std::filesystem::path(reinterpret_cast<const char8_t*>(name))))
            << name;
        EXPECT_TRUE(displayPath(file).ends_with(name)) << displayPath(file);
    }
}

// A large file is read in several places at once, from two threads, by offset.
TEST(FileAccess, ReadsAtAnyPlace)
{
    TempDir dir;
    std::string contents;
    for (int i = 0; contents.size() < 200000; ++i) {
        contents += std::to_string(i) + ' ';
    }
    const auto file = dir.write("large.htm", contents);
    const auto input = velmora::InputFile::open(file);
    ASSERT_TRUE(input.has_value());
    EXPECT_EQ(input->regularSize(), contents.size());

    const auto readAll = [&](std::size_t first, std::size_t step) {
        std::string buffer(4096, '\0');
        for (std::size_t offset = first; offset < contents.size() + 8192; offset += step) {
            const std::size_t count = input->readAt(offset, buffer);
            const std::size_t expected =
                offset < contents.size() ? std::min(buffer.size(), contents.size() - offset) : 0;
            ASSERT_EQ(count, expected) << offset;
            ASSERT_EQ(buffer.substr(0, count),
                      contents.substr(std::min(offset, contents.size()), count))
                << offset;
        }
    };
    std::thread other(readAll, 1, 4093);
    readAll(0, 4099);
    other.join();
}

// A file is the same file by any name and as an open stream; another file with the same bytes is
// not. What has no contents to lose (a folder, a device, a pipe, nothing) has no identity.
TEST(FileAccess, RegularFileIdentity)
{
    using velmora::regularFileIdentity;
    TempDir dir;
    const auto page = dir.write("page.htm", "<a href=\"x.htm\">");
    dir.write("copy.htm", "<a href=\"x.htm\">");
    std::filesystem::create_hard_link(page, dir / "hard.htm");
    std::filesystem::create_directory(dir / "folder");

    const auto identity = regularFileIdentity(page);
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(regularFileIdentity(dir / "hard.htm"), identity);
    EXPECT_EQ(regularFileIdentity(dir / "folder" / ".." / "page.htm"), identity);
    EXPECT_NE(regularFileIdentity(dir / "copy.htm"), identity);
    {
        const velmora::FileHandle stream{std::fopen(page.string().c_str(), "rb")};
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(regularFileIdentity(stream.get()), identity);
    }
    EXPECT_EQ(regularFileIdentity(dir / "folder"), std::nullopt);
    EXPECT_EQ(regularFileIdentity(dir / "missing.htm"), std::nullopt);
#ifdef _WIN32
    EXPECT_EQ(regularFileIdentity(std::filesystem::path("NUL")), std::nullopt);
#else
    std::filesystem::create_symlink("page.htm", dir / "link.htm");
    EXPECT_EQ(regularFileIdentity(dir / "link.htm"), identity);
    EXPECT_EQ(regularFileIdentity(std::filesystem::path("/dev/null")), std::nullopt);
    // Nobody writes to this pipe: opening it would wait for ever.
    ASSERT_EQ(mkfifo((dir / "pipe.htm").c_str(), 0600), 0);
    EXPECT_EQ(regularFileIdentity(dir / "pipe.htm"), std::nullopt);
#endif
}

#ifdef _WIN32

std::size_t entriesIn(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                  std::filesystem::directory_iterator()));
}

// Another program holds the file open. A scan must not read a file that may change under it, and
// must say why; a save must fail and leave the held file as it was, with no trace of its own.
TEST(FileAccess, FileHeldByAnotherProgram)
{
    const struct
    {
        const char* name;
        DWORD access;
        DWORD sharing;
        bool readable;
    } cases[] = {
        {"read, shared for reading", GENERIC_READ, FILE_SHARE_READ, true},
        {"written, shared with no one", GENERIC_WRITE, 0, false},
        {"written, shared for reading", GENERIC_WRITE, FILE_SHARE_READ, false},
        {"read, shared with no one", GENERIC_READ, 0, false},
    };
    const std::string contents = "<a href=\"x.htm\">";
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.write("held.htm", contents);
        {
            const HeldFile held(file, c.access, c.sharing);
            ASSERT_TRUE(held.isHeld()) << c.name;
            try {
                EXPECT_EQ(velmora::InputFile::open(file).has_value(), c.readable) << c.name;
            } catch (const ReadError& error) {
                EXPECT_FALSE(c.readable) << c.name << ": " << error.what();
                EXPECT_EQ(std::string(error.what()),
                          "Cannot open file " + displayPath(file) + ": Permission denied");
            }
            try {
                velmora::SaveLinkList(file, {"new.htm"});
                ADD_FAILURE() << c.name << ": a held file was replaced";
            } catch (const WriteError& error) {
                EXPECT_EQ(std::string(error.what()), "Cannot create file " + displayPath(file));
            }
        }
        EXPECT_EQ(readBytes(file), contents) << c.name;
        EXPECT_EQ(entriesIn(dir.path()), 1u) << c.name;
    }
}

#endif

} // namespace
