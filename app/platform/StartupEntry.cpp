#include "StartupEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace velmora {
namespace {

QString& replacementProgram()
{
    static QString program;
    return program;
}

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

} // namespace velmora
