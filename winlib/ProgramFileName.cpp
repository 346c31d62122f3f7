/*
 * Decides from a file name alone whether Windows would run the file. isProgramFileName takes the
 * suffix from fileSuffix and looks for it first in the caller's list, then in the PATHEXT entries
 * split by pathextSuffixes. Both sides are lower-cased by the same ASCII rule, so plain equality
 * is enough to match them.
 */
#include "ProgramFileName.h"

#include <algorithm>

#include "Win32Error.h"

namespace velmora::win32 {
namespace {

// A PATHEXT that is not set counts as the list Windows sets by default.
constexpr std::wstring_view kDefaultPathext =
    L".COM;.EXE;.BAT;.CMD;.VBS;.VBE;.JS;.JSE;.WSF;.WSH;.MSC";

wchar_t lowerAscii(wchar_t c)
{
    return c >= L'A' && c <= L'Z' ? wchar_t(c - L'A' + L'a') : c;
}

std::wstring environmentPathext()
{
    std::wstring value(256, L'\0');
    for (;;) {
        const DWORD size = GetEnvironmentVariableW(L"PATHEXT", value.data(), DWORD(value.size()));
        // Zero comes back for a variable that is not set, and also for one set to nothing.
        if (size == 0) {
            return std::wstring(kDefaultPathext);
        }
        if (size < value.size()) {
            value.resize(size);
            return value;
        }
        // When the buffer is too small, the size returned includes the terminating zero, so the
        // next round fits unless the variable has grown meanwhile.
        value.resize(size);
    }
}

} // namespace

std::wstring fileSuffix(std::wstring_view path)
{
    // Without a separator find_last_of gives npos, and npos + 1 wraps to 0: the whole path is the
    // name.
    std::wstring_view name = path.substr(path.find_last_of(L"\\/") + 1);
    while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) {
        name.remove_suffix(1);
    }
    const auto dot = name.rfind(L'.');
    std::wstring suffix(dot == std::wstring_view::npos ? std::wstring_view()
                                                       : name.substr(dot + 1));
    std::transform(suffix.begin(), suffix.end(), suffix.begin(), lowerAscii);
    return suffix;
}

std::vector<std::wstring> pathextSuffixes(std::wstring_view pathext)
{
    std::vector<std::wstring> suffixes;
    while (!pathext.empty()) {
        const auto end = std::min(pathext.find(L';'), pathext.size());
        std::wstring_view entry = pathext.substr(0, end);
        // The last entry has no semicolon after it, so the step past one is capped at the end.
        pathext.remove_prefix(std::min(end + 1, pathext.size()));
        while (!entry.empty() && (entry.front() == L'.' || entry.front() == L' ')) {
            entry.remove_prefix(1);
        }
        while (!entry.empty() && entry.back() == L' ') {
            entry.remove_suffix(1);
        }
        // Empty entries, as in ".COM;;.EXE", are skipped.
        if (!entry.empty()) {
            std::wstring suffix(entry);
            std::transform(suffix.begin(), suffix.end(), suffix.begin(), lowerAscii);
            suffixes.push_back(std::move(suffix));
        }
    }
    return suffixes;
}

bool isProgramFileName(std::wstring_view path, std::span<const std::wstring_view> refused)
{
    const std::wstring suffix = fileSuffix(path);
    if (suffix.empty()) {
        return false;
    }
    if (std::find(refused.begin(), refused.end(), suffix) != refused.end()) {
        return true;
    }
    const auto programs = pathextSuffixes(environmentPathext());
    return std::find(programs.begin(), programs.end(), suffix) != programs.end();
}

} // namespace velmora::win32
