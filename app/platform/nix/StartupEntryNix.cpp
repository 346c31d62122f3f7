// The start-up entry elsewhere than on Windows: an XDG autostart file for every user.

#include <string>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "platform/StartupEntry.h"

namespace velmora {
namespace {

constexpr auto kEntryName = "Velmora";
constexpr auto kEntryFile = "velmora.desktop";

constexpr QFile::Permissions kReadableByAll =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kOpenToAll =
    kReadableByAll | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

[[noreturn]] void refuse()
{
    throw StartupEntryError(std::string("Failed to set data for '") + kEntryName + "'");
}

QString entryPath()
{
    return QDir(autostartFolder(qgetenv("XDG_CONFIG_DIRS"))).filePath(QLatin1String(kEntryFile));
}

// Every user's login reads the entry, so folders made for it are open to all (0755) whatever
// the umask.
bool makeFoldersOpenToAll(const QString& path)
{
    QStringList missing;
    for (QFileInfo folder(path); !folder.exists();) {
        missing.prepend(folder.absoluteFilePath());
        const QString parent = folder.absolutePath();
        if (parent == folder.absoluteFilePath()) {
            break;
        }
        folder = QFileInfo(parent);
    }
    for (const QString& folder : missing) {
        if (!QDir().mkdir(folder) || !QFile::setPermissions(folder, kOpenToAll)) {
            return false;
        }
    }
    return QFileInfo(path).isDir();
}

} // namespace

bool StartupEntry::exists() const
{
    return QFileInfo(entryPath()).isFile();
}

void StartupEntry::enable() const
{
    const auto text = desktopEntryText(m_program);
    if (!text) {
        refuse();
    }
    const QString path = entryPath();
    if (!makeFoldersOpenToAll(QFileInfo(path).absolutePath())) {
        refuse();
    }
    // Written beside the target and renamed over it: a login starting meanwhile reads either
    // the old entry or the new one, never half of one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(*text) != text->size()
        || !file.setPermissions(kReadableByAll) || !file.commit()) {
        refuse();
    }
}

void StartupEntry::disable() const noexcept
{
    // A refusal is not reported: the entry simply stays, which exists() then tells.
    QFile::remove(entryPath());
}

} // namespace velmora
