#include "StartupEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

#include "SettingsStore.h"

namespace velmora {
namespace {

constexpr auto kEntryName = "Velmora";

QString& replacementProgram()
{
    static QString program;
    return program;
}

#ifdef Q_OS_WIN

constexpr auto kRunKey = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";

#else

constexpr auto kEntryFile = "velmora.desktop";

constexpr QFile::Permissions kReadableByAll =
    QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kOpenToAll =
    kReadableByAll | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

[[noreturn]] void refuse()
{
    throw SettingsError(std::string("Failed to set data for '") + kEntryName + "'");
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

#endif

} // namespace

QString windowsRunValue(const QString& program)
{
    QString path = program;
    path.replace(u'/', u'\\');
    return u'"' + path + u'"';
}

QString autostartFolder(const QByteArray& xdgConfigDirs)
{
    QString first = QStringLiteral("/etc/xdg");
    for (const QByteArray& dir : xdgConfigDirs.split(':')) {
        // Relative directories are invalid in the list and are skipped.
        if (dir.startsWith('/')) {
            first = QFile::decodeName(dir);
            break;
        }
    }
    return QDir(first).filePath(QStringLiteral("autostart"));
}

std::optional<QByteArray> desktopEntryText(const QString& program)
{
    if (!program.startsWith(u'/')) {
        return std::nullopt;
    }
    // One argument in double quotes, with the four characters that keep a meaning there escaped.
    QString exec = QStringLiteral("\"");
    for (const QChar c : program) {
        if (c == u'%' || c.category() == QChar::Other_Control) {
            return std::nullopt;
        }
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\') {
            exec += u'\\';
        }
        exec += c;
    }
    exec += u'"';
    // The key file's string escapes are undone before the quoting: every backslash is doubled
    // once more, so a backslash in the path is written as four.
    exec.replace(u'\\', QStringLiteral("\\\\"));
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Velmora\n"
                          "Exec=%1\n")
        .arg(exec)
        .toUtf8();
}

StartupEntry::StartupEntry(QString program)
    : m_program(std::move(program))
{ }

StartupEntry StartupEntry::forThisProgram()
{
    const QString& replacement = replacementProgram();
    return StartupEntry(replacement.isEmpty() ? QCoreApplication::applicationFilePath()
                                              : replacement);
}

void StartupEntry::replaceProgram(const QString& program)
{
    replacementProgram() = program;
}

#ifdef Q_OS_WIN

bool StartupEntry::exists() const
{
    const auto key =
        SettingsStore::openRegistryKey(QLatin1String(kRunKey), SettingsStore::Open::IfExists);
    return key && key->hasValue(QLatin1String(kEntryName));
}

void StartupEntry::enable() const
{
    auto key =
        SettingsStore::openRegistryKey(QLatin1String(kRunKey), SettingsStore::Open::Creating);
    key->writeString(QLatin1String(kEntryName), windowsRunValue(m_program));
}

void StartupEntry::disable() const noexcept
{
    try {
        auto key =
            SettingsStore::openRegistryKey(QLatin1String(kRunKey), SettingsStore::Open::IfExists);
        if (key && key->hasValue(QLatin1String(kEntryName))) {
            key->deleteValue(QLatin1String(kEntryName));
        }
    } catch (...) {
        // No right to change the machine's start-up list: the entry stays, unreported.
    }
}

#else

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

#endif

} // namespace velmora
