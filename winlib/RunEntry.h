#pragma once

#include <string>
#include <string_view>

namespace velmora::win32 {

// The machine-wide list of programs that Windows starts whenever a user logs on.
inline constexpr std::wstring_view kMachineRunKey =
    L"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::wstring_view kRunValueName = L"Velmora";

// The value that starts `program`: its path with backslashes, in double quotes, so that the
// system cannot take the first word of a path with spaces ("C:\Program") for the program.
std::wstring runValueFor(std::wstring_view program);

// The value "Velmora" of a Run key: kMachineRunKey, or another key in tests.
class RunEntry
{
public:
    explicit RunEntry(std::wstring_view keyPath = kMachineRunKey);

    bool exists() const;
    // Writes the entry for `program`, replacing an earlier one. Throws Win32Error "Failed to set
    // data for 'Velmora'" when the key cannot be made or refuses the value.
    void enable(std::wstring_view program) const;
    // Removes the entry if it is there. Failures are ignored: the entry may simply stay.
    void disable() const noexcept;

private:
    std::wstring m_keyPath;
};

} // namespace velmora::win32
