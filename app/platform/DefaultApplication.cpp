#include "DefaultApplication.h"

#ifdef Q_OS_WIN
#include <QFileInfo>
#include <qt_windows.h>

#include <shlwapi.h>
#else
#include <QMimeDatabase>
#include <QProcess>
#include <QStringList>
#endif

namespace velmora {

#ifdef Q_OS_WIN

bool hasDefaultApplication(const QString& file)
{
    const QString suffix = QStringLiteral(".") + QFileInfo(file).suffix();
    DWORD length = 0;
    // The program that the shell's "open" verb would start for the file's type.
    const HRESULT found = AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN,
                                            ASSOCSTR_EXECUTABLE,
                                            reinterpret_cast<LPCWSTR>(suffix.utf16()),
                                            L"open",
                                            nullptr,
                                            &length);
    return found == S_FALSE || found == S_OK;
}

#else

namespace {

// xdg-mime knows every desktop's way of choosing (mimeapps.list, the desktop's own tools).
bool xdgMimeHasDefault(const QString& mimeType)
{
    QProcess query;
    query.start(QStringLiteral("xdg-mime"),
                {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(5000)) {
        query.kill();
        query.waitForFinished();
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0
           && !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool hasDefaultApplication(const QString& file)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(file);
    // Programs may register an older name of the type, which the query does not translate.
    QStringList names = type.aliases();
    names.prepend(type.name());
    for (const QString& name : names) {
        if (xdgMimeHasDefault(name)) {
            return true;
        }
    }
    return false;
}

#endif

} // namespace velmora
