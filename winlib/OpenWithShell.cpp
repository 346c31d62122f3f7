#include "OpenWithShell.h"

#include <string>

#include "Win32Error.h"

// clang-format off: needs windows.h before it
#include <shellapi.h>
#include <shlwapi.h>
// clang-format on

namespace velmora::win32 {

void openWithShell(std::wstring_view target)
{
    // The shell puts the target into a command line in double quotes ("%1"): one inside it would
    // end the argument there. Neither a Windows file name nor a fully encoded address has one.
    if (target.find(L'"') != std::wstring_view::npos) {
        throw Win32Error("Cannot open " + toUtf8(target), ERROR_INVALID_PARAMETER);
    }
    const std::wstring file(target);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The call returns once the handler is started, and shows no message box of its own: the
    // caller reports failures.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) {
        throw Win32Error("Cannot open " + toUtf8(target), GetLastError());
    }
}

bool hasOpenHandler(std::wstring_view suffix)
{
    const std::wstring type(suffix);
    DWORD length = 0;
    // The program that the shell's "open" verb would start for the type.
    const HRESULT found = AssocQueryStringW(
        ASSOCF_INIT_IGNOREUNKNOWN, ASSOCSTR_EXECUTABLE, type.c_str(), L"open", nullptr, &length);
    return found == S_FALSE || found == S_OK;
}

} // namespace velmora::win32
