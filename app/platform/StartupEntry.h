#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QString>

namespace velmora {

// A start-up entry that could not be written. The message is the one the user sees:
// "Failed to set data for 'Velmora'".
class StartupEntryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The machine-wide entry that starts Velmora whenever a user logs on. On Windows the value
// "Velmora" under HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Run; elsewhere
// velmora.desktop in the autostart folder of the first $XDG_CONFIG_DIRS directory (/etc/xdg).
class StartupEntry
{
public:
    // The entry that starts `program`, an executable's full path.
    explicit StartupEntry(QString program);

    // The entry for the running executable, or for the program a test put in its place.
    static StartupEntry forThisProgram();
    // Makes forThisProgram() start `program`; an empty path restores the running executable.
    static void replaceProgram(const QString& program);

    bool exists() const;
    // Writes the entry, replacing an earlier one. Throws StartupEntryError when the entry is
    // refused or the program's path cannot be written into it.
    void enable() const;
    // Removes the entry if it is there. Failures are ignored: the entry may simply stay.
    void disable() const noexcept;

private:
    QString m_program;
};

// The pieces of the entries, apart so that they can be checked on any platform.

// The Windows value: the path in double quotes and with backslashes, so that the system cannot
// take the first word of a path with spaces ("C:\Program") for the program.
QString windowsRunValue(const QString& program);

// $XDG_CONFIG_DIRS/autostart: the first absolute directory of the list, /etc/xdg when there is
// none.
QString autostartFolder(const QByteArray& xdgConfigDirs);

// The desktop entry that starts `program`, in UTF-8. Nothing for a path that launchers could not
// start: not absolute, or holding "%" or a control character (launchers reject those even when
// escaped).
std::optional<QByteArray> desktopEntryText(const QString& program);

} // namespace velmora
