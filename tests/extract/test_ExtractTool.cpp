// Runs the real velmora-extract executable.

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "HeldFile.h"
#include "TempDir.h"
#include "WideText.h"

namespace {

struct Run
{
    int status;
    std::string out;
    std::string err;
};

#ifdef _WIN32

HANDLE inheritableOutput(const std::filesystem::path& file)
{
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    return CreateFileW(file.c_str(),
                       GENERIC_WRITE,
                       FILE_SHARE_READ,
                       &inherited,
                       CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The tool lands beside the tests; the command line is UTF-8 here and goes to the tool as UTF-16,
// as a Windows shell would hand it over.
Run runTool(const TempDir& dir, const std::string& arguments)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const auto tool = std::filesystem::path(self).parent_path() / L"velmora-extract.exe";
    std::wstring commandLine = L"\"" + tool.wstring() + L"\" " + velmora::wideFromUtf8(arguments);

    const auto out = dir / "stdout";
    const auto err = dir / "stderr";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = inheritableOutput(out);
    startup.hStdError = inheritableOutput(err);
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessW(nullptr,
                                        commandLine.data(),
                                        nullptr,
                                        nullptr,
                                        TRUE,
                                        0,
                                        nullptr,
                                        dir.path().c_str(),
                                        &startup,
                                        &process);
    CloseHandle(startup.hStdOutput);
    CloseHandle(startup.hStdError);
    if (!started) {
        return {-1, "", "cannot start " + tool.string()};
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return {int(status), readBytes(out), readBytes(err)};
}

#else

Run runTool(const TempDir& dir, const std::string& arguments)
{
    const auto out = dir / "stdout";
    const auto err = dir / "stderr";
    const std::string command = "cd '" + dir.path().string() + "' && '" VELMORA_EXTRACT_PATH "' "
                                + arguments + " >'" + out.string() + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, readBytes(out), readBytes(err)};
}

// Standard output appended to `file` in the folder, as `>>file` asks of a shell.
Run runToolAppendingTo(const TempDir& dir, const std::string& arguments, const std::string& file)
{
    const auto err = dir / "stderr";
    const std::string command = "cd '" + dir.path().string() + "' && '" VELMORA_EXTRACT_PATH "' "
                                + arguments + " >>'" + file + "' 2>'" + err.string() + "'";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, "", readBytes(err)};
}

#endif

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
#ifdef _WIN32
    // Another program holds this one open and shares it with no one.
    const HeldFile held(dir.write("held.htm", "<a href=\"held.htm\">"), GENERIC_WRITE, 0);
    const std::string unreadable = "held.htm";
    const std::string reason = "Cannot open file held.htm: Permission denied";
#else
    const std::string unreadable = "/proc/self/mem";
    const std::string reason = "Cannot read file /proc/self/mem: Input/output error";
#endif
    const auto run = runTool(dir, "missing.htm folder good.htm " + unreadable);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "ok.htm\n");
    EXPECT_EQ(run.err,
              "velmora-extract: missing.htm: No such file or directory\n"
              "velmora-extract: folder: is a folder, not a file\n"
              "velmora-extract: "
                  + reason + "\n");
}

struct FailedOutputCase
{
    const char* name;
    const char* target;
    const char* reason; // the system's, as POSIX words it
};

std::ostream& operator<<(std::ostream& out, const FailedOutputCase& c)
{
    return out << c.name;
}

const FailedOutputCase kFailedOutputCases[] = {
    {"MissingFolder", "no/such/links.txt", "No such file or directory"},
    {"UnderARegularFile", "a.htm/links.txt", "Not a directory"},
    {"TargetIsAFolder", "folder", "Is a directory"},
};

class ExtractToolFailedOutput : public testing::TestWithParam<FailedOutputCase>
{ };

// Even as root, who may write anywhere: the system's reason is said, and nothing is left behind.
TEST_P(ExtractToolFailedOutput, SaysWhyAndLeavesNoFile)
{
    TempDir dir;
    dir.write("a.htm", "<a href=\"a.htm\">");
    std::filesystem::create_directory(dir / "folder");
    const auto run = runTool(dir, std::string("-o ") + GetParam().target + " a.htm");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    const std::string message =
        std::string("velmora-extract: Cannot create file ") + GetParam().target + ": ";
#ifdef _WIN32
    // Windows words its reasons its own way.
    EXPECT_TRUE(run.err.starts_with(message) && run.err.size() > message.size() + 1) << run.err;
#else
    EXPECT_EQ(run.err, message + GetParam().reason + "\n");
#endif
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
        entries.push_back(entry.path().lexically_relative(dir.path()).generic_string());
    }
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"a.htm", "folder", "stderr", "stdout"}));
}

std::string failedOutputCaseName(const testing::TestParamInfo<FailedOutputCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ExtractToolFailedOutput,
                         testing::ValuesIn(kFailedOutputCases),
                         failedOutputCaseName);

// A write that fails mid-scan is the output's failure, not the input's: it is reported as such
// and ends the run, since nothing more can be written.
TEST(ExtractTool, WriteErrorWhileReadingEndsTheRun)
{
#ifdef _WIN32
    GTEST_SKIP() << "needs /dev/full";
#endif
    TempDir dir;
    // Several MiB of links, more than the output holds back before writing.
    std::string page;
    for (int i = 0; i < 300'000; ++i) {
        page += "<a href=\"page-" + std::to_string(i) + ".htm\">";
    }
    dir.write("big.htm", page);
    const auto run = runTool(dir, "-o /dev/full big.htm missing.htm");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmora-extract: Cannot write file /dev/full: No space left on device\n");
}

struct OutputIsInputCase
{
    const char* name;
    const char* arguments;
    const char* err;
    const char* appendTo = nullptr; // standard output appended to this file
    bool posixOnly = false;         // a shell's redirection or a symbolic link
};

std::ostream& operator<<(std::ostream& out, const OutputIsInputCase& c)
{
    return out << c.name;
}

const OutputIsInputCase kOutputIsInputCases[] = {
    {"SameName",
     "-o page.htm other.htm page.htm",
     "velmora-extract: page.htm is also the output file; nothing was written\n"},
    {"HardLink",
     "-o hard.htm page.htm",
     "velmora-extract: page.htm is also the output file; nothing was written\n"},
    {"SymbolicLink",
     "-o link.htm page.htm",
     "velmora-extract: page.htm is also the output file; nothing was written\n",
     nullptr,
     true},
    {"FoundInAFolder",
     "-r -o site/page.htm other.htm site",
     "velmora-extract: site/page.htm is also the output file; nothing was written\n",
     nullptr,
     true},
    {"StandardInput",
     "-o page.htm - < page.htm",
     "velmora-extract: standard input is also the output file; nothing was written\n",
     nullptr,
     true},
    {"StandardOutput",
     "other.htm page.htm",
     "velmora-extract: page.htm is also the output file; nothing was written\n",
     "page.htm",
     true},
    {"StandardInputAndOutput",
     "- < page.htm",
     "velmora-extract: standard input is also the output file; nothing was written\n",
     "page.htm",
     true},
    {"DeviceNameOfStandardOutput",
     "-o /dev/stdout page.htm",
     "velmora-extract: page.htm is also the output file; nothing was written\n",
     "page.htm",
     true},
};

class ExtractToolOutputIsInput : public testing::TestWithParam<OutputIsInputCase>
{ };

// Writing the list over one of the files it is read from would lose the page: the run is refused
// before anything is written, and the page stays as it was.
TEST_P(ExtractToolOutputIsInput, IsRefusedAndThePageKept)
{
    const auto& row = GetParam();
#ifdef _WIN32
    if (row.posixOnly || row.appendTo != nullptr) {
        GTEST_SKIP() << "written for a POSIX shell and symbolic links";
    }
#endif
    TempDir dir;
    const std::string page = "<a href=\"one.htm\"><a href=\"two.htm\">";
    dir.write("page.htm", page);
    dir.write("other.htm", "<a href=\"other.htm\">");
    std::filesystem::create_hard_link(dir / "page.htm", dir / "hard.htm");
    std::filesystem::create_directories(dir / "site");
    dir.write("site/page.htm", page);
    if (row.posixOnly) {
        std::filesystem::create_symlink("page.htm", dir / "link.htm");
    }
    const auto entries = [&dir] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path())) {
            names.push_back(entry.path().lexically_relative(dir.path()).generic_string());
        }
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = entries();

#ifdef _WIN32
    const auto run = runTool(dir, row.arguments);
#else
    const auto run = row.appendTo ? runToolAppendingTo(dir, row.arguments, row.appendTo)
                                  : runTool(dir, row.arguments);
#endif
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, row.err);
    for (const char* name : {"page.htm", "hard.htm", "site/page.htm"}) {
        EXPECT_EQ(readBytes(dir / name), page) << name;
    }
    auto after = entries();
    // Only the files the run's standard output and error went to may be new.
    std::erase_if(after, [&before](const std::string& name) {
        return (name == "stdout" || name == "stderr")
               && std::find(before.begin(), before.end(), name) == before.end();
    });
    EXPECT_EQ(after, before);
}

std::string outputIsInputCaseName(const testing::TestParamInfo<OutputIsInputCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ExtractToolOutputIsInput,
                         testing::ValuesIn(kOutputIsInputCases),
                         outputIsInputCaseName);

// Memory that runs out ends the run with one line and status 1, never an abort, and an output
// file's temporary file goes with it: a link that never ends, read as HTML and by the classic
// scanner, by a tool whose address space is held to 96 MiB.
TEST(ExtractTool, MemoryRunningOutEndsTheRunWithAMessage)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs ulimit";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
#else
    for (const std::string options : {"--html -", "-o links.txt -"}) {
        TempDir dir;
        const std::string command =
            "cd '" + dir.path().string()
            + "' && (ulimit -v 98304; { printf '<a href=\"'; head -c 300000000 /dev/zero"
              " | tr '\\0' x; } | '" VELMORA_EXTRACT_PATH "' "
            + options + " >out 2>err)";
        const int raw = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << options << ": " << raw;
        EXPECT_EQ(readBytes(dir / "err"), "velmora-extract: -: out of memory\n") << options;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            left.push_back(entry.path().filename().string());
        }
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string>{"err", "out"})) << options;
    }
#endif
}

// --unique keeps what tells resolved links apart in proportion to the page: a thousand relative
// links under a base of 256 KiB, a page of a quarter of a megabyte, are listed by a tool held to
// 96 MiB, where keeping each resolved link whole would take 128 MiB.
TEST(ExtractTool, UniqueAbsoluteUnderALongBaseTakesLittleMemory)
{
#if defined(_WIN32)
    GTEST_SKIP() << "needs ulimit";
#elif defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
#else
    TempDir dir;
    const std::string folder = "http://example.com/" + std::string(256 << 10, 'd') + "/";
    std::string page = "<base href=\"" + folder + "\">";
    for (int i = 0; i < 1000; ++i) {
        page += "<a href=\"p" + std::to_string(i % 500) + ".htm\">";
    }
    dir.write("long.htm", page);
    const std::string command = "cd '" + dir.path().string()
                                + "' && (ulimit -v 98304; { '" VELMORA_EXTRACT_PATH
                                  "' --html --absolute --unique long.htm 2>err; echo $? >status;"
                                  " } | md5sum >out)";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readBytes(dir / "status"), "0\n");
    EXPECT_EQ(readBytes(dir / "err"), "");
    std::string expected;
    for (int i = 0; i < 500; ++i) {
        expected += folder + "p" + std::to_string(i) + ".htm\n";
    }
    dir.write("expected", expected);
    const int sum =
        std::system(("cd '" + dir.path().string() + "' && md5sum <expected >expected.sum").c_str());
    ASSERT_EQ(sum, 0);
    EXPECT_EQ(readBytes(dir / "out"), readBytes(dir / "expected.sum"));
#endif
}

// A device is written in place and a symbolic link keeps pointing at the new contents: neither
// may be replaced by the renamed temporary file.
TEST(ExtractTool, DevicesAndLinksStayWhatTheyAre)
{
#ifdef _WIN32
    GTEST_SKIP()
        << "symbolic links and /dev/null have no Windows meaning (see NulIsWrittenInPlace)";
#endif
    TempDir dir;
    dir.write("a.htm", "<a href=\"a.htm\">");
    std::filesystem::create_symlink("real.txt", dir / "link.txt");
    EXPECT_EQ(runTool(dir, "-o /dev/null a.htm").status, 0);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    // A device read and written at once loses nothing: it is no input's output file.
    const auto run = runTool(dir, "-o /dev/null /dev/null a.htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(runTool(dir, "-o link.txt a.htm").status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(readBytes(dir / "real.txt"), "a.htm\r\n");
}

// The same files, read as HTML: the anchors the classic marker misses, none from comments or
// scripts, references decoded; with -o as with standard output.
TEST(ExtractTool, HtmlModeListsLinksAsABrowserSeesThem)
{
    TempDir dir;
    dir.write("a.htm",
              "<a class=\"x\" href=\"One.htm?a=1&amp;b=2\"> <!-- <a href=\"no.htm\"> -->\n"
              "<script>'<a href=\"no.htm\">'</script><A\nHREF = 'mailto:me@example.com'>");
    dir.write("b.htm", "<area href=two.htm><a href=\"cut.htm\"");
    const auto run = runTool(dir, "--html a.htm missing.htm b.htm");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "One.htm?a=1&b=2\nmailto:me@example.com\ntwo.htm\n");
    EXPECT_EQ(run.err, "velmora-extract: missing.htm: No such file or directory\n");
    EXPECT_EQ(runTool(dir, "-o links.txt --html b.htm").status, 0);
    EXPECT_EQ(readBytes(dir / "links.txt"), "two.htm\r\n");
}

// `</div>` inside the svg closes the div around it, and the svg with it: the style after it is
// raw text. Each link is listed once, resolved against the base seen before it, from a file
// (read again from the start at that end tag) as from standard input.
TEST(ExtractTool, HtmlModeKnowsTheElementsAroundSvg)
{
    TempDir dir;
    dir.write("a.htm",
              "<a href=one.htm>one</a><div><svg><g></div><style><a href=no.htm></style>"
              "<base href=http://b.example/><a href=two.htm>two</a>");
    const auto run = runTool(dir, "--html a.htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "one.htm\ntwo.htm\n");
#ifndef _WIN32
    // Written for POSIX paths and a shell that redirects.
    EXPECT_EQ(runTool(dir, "--html --absolute a.htm").out,
              "file://" + dir.path().generic_string() + "/one.htm\nhttp://b.example/two.htm\n");
    const std::string json = "[\n{\"link\": \"one.htm\", \"text\": \"one\", \"offset\": 0},\n"
                             "{\"link\": \"two.htm\", \"text\": \"two\", \"offset\": 101}\n]\n";
    EXPECT_EQ(runTool(dir, "--html --format=json a.htm").out, json);
    EXPECT_EQ(runTool(dir, "--html --format=json - < a.htm").out, json);
#endif
}

// The same pages for every option: a.htm has duplicates, a root-relative link and a comma.
void writePages(const TempDir& dir)
{
    dir.write(
        "a.htm",
        "<a href=\"one.htm\"><a href=\"Two.htm\"> <a href=\"one.htm\"><a href=\"/root.htm\">\n"
        "<a href=\"http://h.example/x,y\">");
    dir.write("b.htm", "<A HREF=b.htm>");
    dir.write("formula.htm", "<a href=\"=HYPERLINK(1)\"><a href='-x;y'>");
    std::filesystem::create_directories(dir / "site/sub");
    std::filesystem::create_directories(dir / "site/z");
    dir.write("site/z/last.HTML", "<a href=z.htm>");
    dir.write("site/sub/in.htm", "<a href=in.htm>");
    dir.write("site/first.htm", "<a href=first.htm>");
    dir.write("site/notes.txt", "<a href=not-html.htm>");
}

struct OptionCase
{
    const char* name;
    const char* arguments;
    std::string out; // "{DIR}" stands for the pages' folder
    int status = 0;
    std::string err = {};
};

std::ostream& operator<<(std::ostream& out, const OptionCase& c)
{
    return out << c.name;
}

const OptionCase kOptionCases[] = {
    {"Plain", "a.htm", "one.htm\ntwo.htm\none.htm\n/root.htm\nhttp://h.example/x,y\n"},
    {"Unique", "--unique a.htm", "one.htm\ntwo.htm\n/root.htm\nhttp://h.example/x,y\n"},
    {"Absolute",
     "--absolute a.htm",
     "file://{DIR}/one.htm\nfile://{DIR}/two.htm\nfile://{DIR}/one.htm\n/root.htm\n"
     "http://h.example/x,y\n"},
    {"UniqueAbsoluteMatch", "--unique --absolute --match=ONE a.htm", "file://{DIR}/one.htm\n"},
    {"Match", "--match ONE a.htm", "one.htm\none.htm\n"},
    {"MatchRegex", "--match-regex '^t|,y$' a.htm", "two.htm\nhttp://h.example/x,y\n"},
    {"Csv",
     "--format=csv a.htm",
     "link,text,offset\r\none.htm,,0\r\ntwo.htm,,18\r\none.htm,,37\r\n/root.htm,,55\r\n"
     "\"http://h.example/x,y\",,76\r\n"},
    {"CsvOfTwoFilesHasFileColumn",
     "--format csv --unique --match=o a.htm b.htm",
     "link,text,offset,file\r\none.htm,,0,a.htm\r\ntwo.htm,,18,a.htm\r\n"
     "/root.htm,,55,a.htm\r\n"},
    {"CsvCellsAreNeverFormulas",
     "--format=csv formula.htm",
     "link,text,offset\r\n'=hyperlink(1),,0\r\n\"'-x;y\",,24\r\n"},
    {"CsvRawCells",
     "--format=csv --csv-raw formula.htm",
     "link,text,offset\r\n=hyperlink(1),,0\r\n-x;y,,24\r\n"},
    {"Json",
     "--format=json --match-regex=two a.htm",
     "[\n{\"link\": \"two.htm\", \"text\": \"\", \"offset\": 18}\n]\n"},
    {"JsonWithFileName",
     "--format=json -H --match-regex=two a.htm",
     "[\n{\"link\": \"two.htm\", \"text\": \"\", \"offset\": 18, \"file\": \"a.htm\"}\n]\n"},
    {"WithFileName",
     "-H --match=htm a.htm b.htm",
     "a.htm\tone.htm\na.htm\ttwo.htm\na.htm\tone.htm\na.htm\t/root.htm\nb.htm\tb.htm\n"},
    {"UniqueWithinEachFile", "--unique b.htm b.htm", "b.htm\nb.htm\n"},
    {"RecursiveInSortedPathOrder",
     "-rH site",
     "site/first.htm\tfirst.htm\nsite/sub/in.htm\tin.htm\nsite/z/last.HTML\tz.htm\n"},
    {"RecursiveFileOperandIsRead", "-r b.htm site/notes.txt", "b.htm\nnot-html.htm\n"},
    {"FolderWithoutRecursive",
     "site b.htm",
     "b.htm\n",
     1,
     "velmora-extract: site: is a folder, not a file\n"},
    {"StandardInput",
     "b.htm - < a.htm",
     "b.htm\none.htm\ntwo.htm\none.htm\n/root.htm\nhttp://h.example/x,y\n"},
    {"StandardInputHasNoLocation", "-H --absolute --match=two - < a.htm", "-\ttwo.htm\n"},
    {"UnreadableAmongMany",
     "-H missing.htm b.htm",
     "b.htm\tb.htm\n",
     1,
     "velmora-extract: missing.htm: No such file or directory\n"},
};

class ExtractToolOptions : public testing::TestWithParam<OptionCase>
{ };

TEST_P(ExtractToolOptions, ListsWhatTheOptionsAskFor)
{
#ifdef _WIN32
    // These rows are written for a POSIX shell (quotes, a pipe) and "/" in listed paths.
    for (const std::string_view posixOnly : {"MatchRegex",
                                             "RecursiveInSortedPathOrder",
                                             "StandardInput",
                                             "StandardInputHasNoLocation"}) {
        if (GetParam().name == posixOnly) {
            GTEST_SKIP() << "written for a POSIX shell and POSIX path separators";
        }
    }
#endif
    TempDir dir;
    writePages(dir);
    const auto run = runTool(dir, GetParam().arguments);
    std::string out = GetParam().out;
    // The folder as a file URL's path: "/tmp/x", or "/C:/Users/x" on Windows.
    std::string folder = dir.path().generic_string();
    if (!folder.starts_with('/')) {
        folder.insert(0, "/");
    }
    for (auto at = out.find("{DIR}"); at != std::string::npos; at = out.find("{DIR}")) {
        out.replace(at, 5, folder);
    }
    EXPECT_EQ(run.status, GetParam().status);
    EXPECT_EQ(run.out, out);
    EXPECT_EQ(run.err, GetParam().err);
}

std::string optionCaseName(const testing::TestParamInfo<OptionCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases,
                         ExtractToolOptions,
                         testing::ValuesIn(kOptionCases),
                         optionCaseName);

// Exports to a file appear whole: CSV rows end in CR LF there too, and the list format is the
// links list file of old.
TEST(ExtractTool, ExportsToAFile)
{
    TempDir dir;
    writePages(dir);
    EXPECT_EQ(runTool(dir, "--unique -o u.txt a.htm").status, 0);
    EXPECT_EQ(readBytes(dir / "u.txt"),
              "one.htm\r\ntwo.htm\r\n/root.htm\r\nhttp://h.example/x,y\r\n");
    EXPECT_EQ(runTool(dir, "--format=csv -o b.csv b.htm").status, 0);
    EXPECT_EQ(readBytes(dir / "b.csv"), "link,text,offset\r\nb.htm,,0\r\n");
    EXPECT_EQ(runTool(dir, "--format=csv --csv-raw -o f.csv formula.htm").status, 0);
    EXPECT_EQ(readBytes(dir / "f.csv"), "link,text,offset\r\n=hyperlink(1),,0\r\n-x;y,,24\r\n");
    EXPECT_EQ(runTool(dir, "--format=json -o b.json b.htm").status, 0);
    EXPECT_EQ(readBytes(dir / "b.json"),
              "[\n{\"link\": \"b.htm\", \"text\": \"\", \"offset\": 0}\n]\n");
}

// Bytes that are not UTF-8 cannot go into CSV or JSON as they are: they are replaced, and the
// user is told, without failing.
TEST(ExtractTool, SaysWhenBytesWereReplaced)
{
    TempDir dir;
    dir.write("latin1.htm", "<a href=\"caf\xE9\">");
    const auto run = runTool(dir, "--format=json latin1.htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[\n{\"link\": \"caf\xEF\xBF\xBD\", \"text\": \"\", \"offset\": 0}\n]\n");
    EXPECT_EQ(run.err, "velmora-extract: bytes that are not UTF-8 were written as U+FFFD\n");
    EXPECT_EQ(runTool(dir, "latin1.htm").out, "caf\xE9\n");
}

TEST(ExtractTool, UnreadableFolderIsReportedAndTheRestListed)
{
#ifdef _WIN32
    GTEST_SKIP() << "POSIX folder permissions have no Windows meaning";
#else
    if (geteuid() == 0) {
        GTEST_SKIP() << "root reads every folder";
    }
#endif
    TempDir dir;
    writePages(dir);
    std::filesystem::create_directories(dir / "site/locked");
    std::filesystem::permissions(dir / "site/locked", std::filesystem::perms::none);
    const auto run = runTool(dir, "-r site");
    std::filesystem::permissions(dir / "site/locked", std::filesystem::perms::owner_all);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "first.htm\nin.htm\nz.htm\n");
    EXPECT_EQ(run.err, "velmora-extract: cannot read folder site/locked: Permission denied\n");
}

#ifdef _WIN32

// NUL takes the list like /dev/null: no file of that name, nor a temporary one, is left behind.
TEST(ExtractTool, NulIsWrittenInPlace)
{
    TempDir dir;
    dir.write("a.htm", "<a href=\"a.htm\">");
    for (const char* device : {"NUL", "nul"}) {
        const auto run = runTool(dir, std::string("-o ") + device + " a.htm");
        EXPECT_EQ(run.status, 0) << device;
        EXPECT_EQ(run.err, "") << device;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            const auto name = entry.path().filename();
            EXPECT_TRUE(name == "a.htm" || name == "stdout" || name == "stderr")
                << device << ": " << velmora::utf8FromWide(name.native());
        }
    }
}

#endif

// Names outside any one code page, on the command line, in -o and in messages, arrive whole.
TEST(ExtractTool, FileNamesKeepEveryCharacter)
{
    const std::string japanese = "\xE6\x97\xA5\xE6\x9C\xAC";
    const std::string smiley = "\xF0\x9F\x98\x80";
    TempDir dir;
    const auto input = dir.path() / std::filesystem::path(u8"\u65E5\u672C\U0001F600.htm");
    std::ofstream(input, std::ios::binary) << "<a href=\"caf\xC3\xA9.htm\">";

    auto run = runTool(dir, japanese + smiley + ".htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "caf\xC3\xA9.htm\n");

    run = runTool(dir, "-o " + smiley + ".txt " + japanese + smiley + ".htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readBytes(dir.path() / std::filesystem::path(u8"\U0001F600.txt")),
              "caf\xC3\xA9.htm\r\n");

    run = runTool(dir, japanese + ".htm");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "velmora-extract: " + japanese + ".htm: No such file or directory\n");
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
        {"--help", 0, "Usage: velmora-extract [OPTION]... FILE...", ""},
        {"--version", 0, "velmora-extract " VELMORA_VERSION "\n", ""},
        {"", 2, "", "velmora-extract: no input file\n"},
        {"-o", 2, "", "velmora-extract: option -o needs a file name\n"},
        {"-x a.htm", 2, "", "velmora-extract: unknown option -x\n"},
        {"--match-regex [ a.htm", 2, "", "velmora-extract: invalid regular expression '[': "},
        // Double quotes read the same in a POSIX shell and on the Windows command line.
        {"--match-regex \"(a)\\1\" a.htm",
         2,
         "",
         "velmora-extract: invalid regular expression '(a)\\1': "},
        {"--match-regex",
         2,
         "",
         "velmora-extract: option --match-regex needs a regular expression\n"},
        {"--match", 2, "", "velmora-extract: option --match needs a text\n"},
        {"--match x --match-regex y a.htm",
         2,
         "",
         "velmora-extract: options --match and --match-regex cannot be combined\n"},
        {"--format=xml a.htm", 2, "", "velmora-extract: option --format needs list, csv or json\n"},
        {"--format", 2, "", "velmora-extract: option --format needs list, csv or json\n"},
        {"--csv-raw a.htm", 2, "", "velmora-extract: option --csv-raw needs --format=csv\n"},
        {"--format=json --csv-raw a.htm",
         2,
         "",
         "velmora-extract: option --csv-raw needs --format=csv\n"},
    };
    for (const auto& c : cases) {
        const auto run = runTool(dir, c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments;
        EXPECT_EQ(run.out.substr(0, std::string(c.outStart).size()), c.outStart) << c.arguments;
        EXPECT_EQ(run.err.substr(0, std::string(c.errStart).size()), c.errStart) << c.arguments;
    }
}

// A pattern of many alternatives, within the size the matcher is given room for, picks the
// right links; one beyond it is refused as a usage error before any file is read.
TEST(ExtractTool, MatchRegexSizeBound)
{
#ifdef _WIN32
    GTEST_SKIP() << "the Windows matcher has no size bound, and its command line holds 32,767 "
                    "characters";
#else
    // 3,000 distinct words of 6 to 11 letters; the pattern names the even ones.
    std::vector<std::string> words;
    std::uint32_t seed = 26;
    while (words.size() < 3000) {
        std::string word;
        seed = seed * 1103515245u + 12345u;
        for (unsigned length = 6 + (seed >> 16) % 6; word.size() < length;) {
            seed = seed * 1103515245u + 12345u;
            word += static_cast<char>('a' + (seed >> 16) % 26);
        }
        if (std::find(words.begin(), words.end(), word) == words.end()) {
            words.push_back(word);
        }
    }
    std::string pattern;
    std::string page;
    std::string expected;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string link = "https://" + words[i] + ".example/p.htm";
        page += "<a href=\"" + link + "\">\n";
        if (i % 2 == 0) {
            pattern += (pattern.empty() ? "" : "|") + words[i];
            expected += link + "\n";
        }
    }
    TempDir dir;
    dir.write("a.htm", page);
    auto run = runTool(dir, "--match-regex '" + pattern + "' a.htm");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected);
    EXPECT_EQ(run.err, "");

    run = runTool(dir, "--match-regex '" + std::string(65536, 'a') + "' a.htm");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err,
              "velmora-extract: invalid regular expression '" + std::string(61, 'a')
                  + "...': too large: more than 16384 instructions when compiled, about one per "
                    "byte of text it names\n"
                    "Try 'velmora-extract --help' for more information.\n");
#endif
}

#ifndef _WIN32

// `velmora-extract -o links.txt slow.htm`, where slow.htm is a pipe the test holds open: the tool
// is surely midway, with its temporary file made, until the pipe is closed.
class MidwayRun
{
public:
    // `ignored`: signals the tool inherits as ignored, as from nohup.
    MidwayRun(const TempDir& dir, std::initializer_list<int> ignored = {})
    {
        const auto fifo = dir / "slow.htm";
        if (mkfifo(fifo.c_str(), 0600) != 0) {
            ADD_FAILURE() << "cannot make " << fifo;
            return;
        }
        m_child = fork();
        if (m_child == 0) {
            // The signals that dump core would leave a core file in the test's folder.
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            for (const int signal : ignored) {
                std::signal(signal, SIG_IGN);
            }
            execl(VELMORA_EXTRACT_PATH,
                  VELMORA_EXTRACT_PATH,
                  "-o",
                  (dir / "links.txt").c_str(),
                  fifo.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        if (m_child < 0) {
            ADD_FAILURE() << "cannot start the tool";
            return;
        }
        // Opening the pipe for writing waits until the tool has opened it for reading, which
        // it does after making its output.
        m_writer = open(fifo.c_str(), O_WRONLY);
        EXPECT_GE(m_writer, 0);
        EXPECT_EQ(write(m_writer, "<a href=\"x\">", 12), 12);
    }
    ~MidwayRun() { finish(); }

    // Whether the tool runs, midway; only then may it be sent a signal.
    bool running() const { return m_child > 0 && m_writer >= 0; }
    void send(int signal) const
    {
        if (running()) {
            kill(m_child, signal);
        }
    }

    // Closes the pipe and returns how the tool ended, as waitpid() tells it.
    int finish()
    {
        if (m_writer >= 0) {
            close(m_writer);
            m_writer = -1;
        }
        if (m_child > 0) {
            waitpid(m_child, &m_status, 0);
            m_child = -1;
        }
        return m_status;
    }

private:
    pid_t m_child = -1;
    int m_writer = -1;
    int m_status = -1;
};

std::vector<std::string> namesIn(const TempDir& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Every signal that ends a process unless it is caught, the faults that dump core included.
std::vector<int> signalsThatEndTheProcess()
{
    std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,    SIGTRAP, SIGABRT, SIGBUS,
                                SIGFPE,  SIGUSR1, SIGSEGV, SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM,
                                SIGXCPU, SIGXFSZ, SIGIO,   SIGVTALRM, SIGPROF, SIGSYS};
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
    signals.push_back(SIGRTMIN);
    signals.push_back(SIGRTMAX);
    return signals;
}

// The tool still dies of the signal, so that its caller sees how it ended, but takes its
// temporary file with it.
TEST(ExtractTool, SignalMidwayLeavesNoTemporaryFile)
{
    for (const int signal : signalsThatEndTheProcess()) {
        SCOPED_TRACE(strsignal(signal));
        TempDir dir;
        MidwayRun tool(dir);
        ASSERT_TRUE(tool.running());
        tool.send(signal);
        const int status = tool.finish();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"slow.htm"});
    }
}

// A signal ignored when the tool starts (under nohup, or SIGPIPE by the caller's choice) is still
// ignored: the run goes on and the list is saved.
TEST(ExtractTool, SignalsIgnoredAtStartStayIgnored)
{
    TempDir dir;
    MidwayRun tool(dir, {SIGHUP, SIGPIPE});
    ASSERT_TRUE(tool.running());
    tool.send(SIGHUP);
    tool.send(SIGPIPE);
    const int status = tool.finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readBytes(dir / "links.txt"), "x\r\n");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"links.txt", "slow.htm"}));
}

#endif

} // namespace
