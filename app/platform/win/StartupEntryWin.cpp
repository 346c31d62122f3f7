// The start-up entry on Windows: the machine-wide Run value "Velmora", through Velmora's Win32
// layer.

#include <QDir>

#include "RunEntry.h"
#include "Win32Error.h"
#include "platform/StartupEntry.h"

namespace velmora {

bool StartupEntry::exists() const
{
    try {
        return win32::RunEntry().exists();
    } catch (const win32::Win32Error&) {
        return false; // a Run key that cannot be read starts nothing for Velmora
    }
}

void StartupEntry::enable() const
{
    try {
        win32::RunEntry().enable(QDir::toNativeSeparators(m_program).toStdWString());
    } catch (const win32::Win32Error& error) {
        throw StartupEntryError(error.what()); // "Failed to set data for 'Velmora'"
    }
}

void StartupEntry::disable() const noexcept
{
    win32::RunEntry().disable();
}

} // namespace velmora
