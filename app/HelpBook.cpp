#include "HelpBook.h"

#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "platform/DefaultApplication.h"

namespace velmora {

HelpBook::HelpBook(QStringList folders, ViewerCheck hasViewer)
    : m_folders(std::move(folders))
    , m_hasViewer(std::move(hasViewer))
{ }

HelpBook HelpBook::forThisProgram()
{
    const QDir programFolder(QCoreApplication::applicationDirPath());
    return HelpBook(
        {programFolder.path(),
         QDir::cleanPath(programFolder.filePath(QStringLiteral(VELMORA_DOCS_FROM_BIN)))},
        hasDefaultApplication);
}

QUrl HelpBook::entryPage() const
{
    const QString chm = find(QStringLiteral("velmora.chm"));
    if (!chm.isEmpty() && m_hasViewer(chm)) {
        return QUrl::fromLocalFile(chm);
    }
    const QString pages = find(QStringLiteral("html/index.htm"));
    if (!pages.isEmpty()) {
        return QUrl::fromLocalFile(pages);
    }
    // With no pages beside it, the help file is all there is: the desktop may still offer a
    // program for it.
    return chm.isEmpty() ? QUrl() : QUrl::fromLocalFile(chm);
}

QString HelpBook::find(const QString& relativePath) const
{
    for (const QString& folder : m_folders) {
        const QString path = QDir(folder).filePath(relativePath);
        if (QFileInfo(path).isFile()) {
            return QFileInfo(path).absoluteFilePath();
        }
    }
    return {};
}

} // namespace velmora
