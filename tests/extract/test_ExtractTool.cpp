// Runs the real velmora-extract executable.

#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempDir.h"

namespace {

struct Run
{
    int status;
    std::string out;
    std::string err;
};

Run runTool(const TempDir& dir, const std::string& arguments)
{
    const auto out = dir / "stdout";
    const auto err = dir / "stderr";
    const std::string command = "cd '" + dir.path().string() + "' && '" VELMORA_EXTRACT_PATH "' "
                                + arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(out), readBytes(err)};
}

TEST(ExtractTool, PrintsTheLinksOfEveryFileInOrder)
{
    TempDir dir;
    dir.write("a.htm", "<a href=\"One.htm\"> <a href=\"caf\xC3\xA9\">");
    dir.write("b.htm", "<A HREF='two.htm'>");
    const auto run = runTool(dir, "a.htm b.htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "one.htm\ncaf\xC3\xA9\ntwo.htm\n");
    EXPECT_EQ(run.err, "");
}

TEST(ExtractTool, WritesALinksListFile)
{
    TempDir dir;
    dir.write("a.htm", "<a href=\"a.htm\"><a href=\"b.htm\"><a href=\"c.htm\">");
    const auto run = runTool(dir, "-o links.txt a.htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(readBytes(dir / "links.txt"), "a.htm\r\nb.htm\r\nc.htm\r\n");
}

TEST(ExtractTool, ReportsEachBadFileAndGoesOn)
{
    TempDir dir;
    dir.write("good.htm", "<a href=\"ok.htm\">");
    std::filesystem::create_directory(dir / "folder");
    const auto run = runTool(dir, "missing.htm folder good.htm /proc/self/mem");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ok.htm\n");
    EXPECT_EQ(run.err,
              "velmora-extract: missing.htm: No such file or directory\n"
              "velmora-extract: folder: is a folder, not a file\n"
              "velmora-extract: Cannot read file /proc/self/mem: Input/output error\n");
}

TEST(ExtractTool, FailedOutputLeavesNoFile)
{
    TempDir dir;
    dir.write("a.htm", "<a href=\"a.htm\">");
    const auto run = runTool(dir, "-o no/such/links.txt a.htm");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmora-extract: Cannot create file no/such/links.txt\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "no"));
}

// A device is written in place and a symbolic link keeps pointing at the new contents: neither
// may be replaced by the renamed temporary file.
TEST(ExtractTool, DevicesAndLinksStayWhatTheyAre)
{
    TempDir dir;
    dir.write("a.htm", "<a href=\"a.htm\">");
    std::filesystem::create_symlink("real.txt", dir / "link.txt");
    EXPECT_EQ(runTool(dir, "-o /dev/null a.htm").status, 0);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    EXPECT_EQ(runTool(dir, "-o link.txt a.htm").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readBytes(dir / "real.txt"), "a.htm\r\n");
}

TEST(ExtractTool, CommandLine)
{
    TempDir dir;
    const struct
    {
        const char* arguments;
        int status;
        const char* outStart;
        const char* errStart;
    } cases[] = {
        {"--help", 0, "Usage: velmora-extract [-o OUT] FILE...", ""},
        {"--version", 0, "velmora-extract " VELMORA_VERSION "\n", ""},
        {"", 2, "", "velmora-extract: no input file\n"},
        {"-o", 2, "", "velmora-extract: option -o needs a file name\n"},
        {"-x a.htm", 2, "", "velmora-extract: unknown option -x\n"},
    };
    for (const auto& c : cases) {
        const auto run = runTool(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.out.substr(0, std::string(c.outStart).size()), c.outStart) << c.arguments;
        EXPECT_EQ(run.err.substr(0, std::string(c.errStart).size()), c.errStart) << c.arguments;
    }
}

// The tool reads its input from a pipe that nobody writes to yet, so it is surely midway, with
// its temporary file made, when the signal comes.
TEST(ExtractTool, SignalMidwayLeavesNoTemporaryFile)
{
    for (const int signal : {SIGINT, SIGTERM}) {
        TempDir dir;
        const auto fifo = dir / "slow.htm";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl(VELMORA_EXTRACT_PATH,
                  VELMORA_EXTRACT_PATH,
                  "-o",
                  (dir / "links.txt").c_str(),
                  fifo.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        // Opening the pipe for writing waits until the tool has opened it for reading.
        const int writer = open(fifo.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        ASSERT_EQ(write(writer, "<a href=\"x\">", 13), 13);
        // The output is created before the first input is opened; give up after 10 s.
        for (int i = 0; i < 1000
                        && std::distance(std::filesystem::directory_iterator(dir.path()),
                                         std::filesystem::directory_iterator())
                               < 2;
             ++i) {
            usleep(10'000);
        }
        kill(child, signal);
        int status = 0;
        waitpid(child, &status, 0);
        close(writer);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "signal " << signal;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{"slow.htm"}) << "signal " << signal;
    }
}

} // namespace
