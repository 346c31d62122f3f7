#include "RunEntry.h"

#include <algorithm>

#include "RegistryKey.h"

namespace velmora::win32 {

std::wstring runValueFor(std::wstring_view program)
{
    std::wstring path(program);
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return L'"' + path + L'"';
}

RunEntry::RunEntry(std::wstring_view keyPath)
    : m_keyPath(keyPath)
{ }

bool RunEntry::exists() const
{
    const auto key = RegistryKey::open(m_keyPath);
    return key && key->hasValue(kRunValueName);
}

void RunEntry::enable(std::wstring_view program) const
{
    try {
        RegistryKey::create(m_keyPath).writeString(kRunValueName, runValueFor(program));
    } catch (const Win32Error& error) {
        // Whichever step was refused, the user learns that the entry was not written.
        throw Win32Error("Failed to set data for '" + toUtf8(kRunValueName) + "'", error.code());
    }
}

void RunEntry::disable() const noexcept
{
    try {
        if (auto key = RegistryKey::open(m_keyPath)) {
            key->deleteValue(kRunValueName);
        }
    } catch (...) {
        // No right to change the machine's start-up list: the entry stays, unreported.
    }
}

} // namespace velmora::win32
