// The desktop's default programs elsewhere than on Windows, as xdg-mime tells them.

#include <QMimeDatabase>
#include <QProcess>
#include <QStringList>

#include "platform/DefaultApplication.h"

namespace velmora {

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

} // namespace velmora
