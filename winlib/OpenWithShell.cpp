#include "OpenWithShell.h"

#include <string>

#include "Win32Error.h"

// clang-format off: needs windows.h before it
#include <shellapi.h>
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

} // namespace velmora::win32
