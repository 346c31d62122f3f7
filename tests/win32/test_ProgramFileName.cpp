/*
 * Checks how the suffix of a path is read and which suffixes make a file a program. The second
 * answer depends on PATHEXT as well as on the list passed in, so those tests hold a Pathext object
 * that fixes the variable for their scope.
 */
#include <array>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "ProgramFileName.h"
#include "Win32Error.h"

using velmora::win32::fileSuffix;
using velmora::win32::isProgramFileName;
using velmora::win32::pathextSuffixes;

namespace {

// Sets PATHEXT for one test and restores it.
class Pathext
{
public:
    explicit Pathext(const wchar_t* value)
    {
        wchar_t old[1024];
        const DWORD size = GetEnvironmentVariableW(L"PATHEXT", old, 1024);
        // The call returns the length without the terminator when the value fits, 0 when there is
        // none, and the size needed when 1024 characters are too few.
        m_had = size > 0 && size < 1024;
        if (m_had) {
            m_old.assign(old, size);
        }
        SetEnvironmentVariableW(L"PATHEXT", value);
    }
    // A null pointer deletes the variable, so a PATHEXT that was unset is unset again, not left
    // empty.
    ~Pathext() { SetEnvironmentVariableW(L"PATHEXT", m_had ? m_old.c_str() : nullptr); }

private:
    bool m_had = false;
    std::wstring m_old;
};

constexpr std::array<std::wstring_view, 3> kRefused = {L"lnk", L"url", L"hta"};

TEST(ProgramFileName, SuffixAsWindowsReadsIt)
{
    const struct
    {
        const char* name;
        const wchar_t* path;
        const wchar_t* suffix;
    } cases[] = {
        {"plain", L"C:\\dir\\page.htm", L"htm"},
        {"upper case", L"C:\\dir\\SETUP.EXE", L"exe"},
        {"trailing dots and blanks", L"C:\\dir\\setup.exe. . ", L"exe"},
        {"dot in a folder only", L"C:\\dir.exe\\readme", L""},
        {"forward slashes", L"C:/dir.exe/run.bat", L"bat"},
        {"two suffixes", L"page.htm.exe", L"exe"},
        {"no name", L"C:\\dir\\", L""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileSuffix(c.path), c.suffix) << c.name;
    }
    // The empty entry between two semicolons is dropped, and ".Bat " loses its dot, blank and
    // capital to become "bat"; the order stays.
    EXPECT_EQ(pathextSuffixes(L".COM;.EXE;;.Bat ;.PY"),
              (std::vector<std::wstring>{L"com", L"exe", L"bat", L"py"}));
}

TEST(ProgramFileName, ProgramsArePathextAndRefusedSuffixes)
{
    // The object needs a name: a temporary would restore the variable before the loop ran.
    const Pathext pathext(L".COM;.EXE;.BAT;.CMD;.VBS;.JS;.WSF;.MSC;.PY");
    const struct
    {
        const wchar_t* path;
        bool program;
    } cases[] = {
        {L"C:\\Program Files\\tool.exe", true},
        {L"C:\\tools\\SCRIPT.Py", true},    // from PATHEXT, in any case
        {L"C:\\tools\\run.bat. ", true},    // Windows drops the trailing dot and blank
        {L"C:\\Users\\me\\link.lnk", true}, // refused by Velmora, not in PATHEXT
        {L"C:\\Users\\me\\app.hta", true},
        {L"C:\\Users\\me\\page.htm", false},
        {L"C:\\Users\\me\\notes.txt", false},
        {L"C:\\Users\\me\\exe", false},
        {L"C:\\Users\\me\\archive.exe.zip", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isProgramFileName(c.path, kRefused), c.program) << velmora::win32::toUtf8(c.path);
    }
}

TEST(ProgramFileName, UnsetPathextMeansTheSystemsList)
{
    // Null removes the variable. Neither com nor cmd is in kRefused, so both must be found without
    // PATHEXT.
    const Pathext pathext(nullptr);
    EXPECT_TRUE(isProgramFileName(L"C:\\x\\tool.com", kRefused));
    EXPECT_TRUE(isProgramFileName(L"C:\\x\\tool.cmd", kRefused));
    EXPECT_FALSE(isProgramFileName(L"C:\\x\\page.html", kRefused));
}

} // namespace
