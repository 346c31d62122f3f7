#pragma once

#include <functional>

#include <QString>
#include <QStringList>
#include <QUrl>

namespace velmora {

// Finds Velmora's help and picks the form the desktop can show: the compiled help file
// velmora.chm where some program opens it, else the same pages as plain HTML (html/index.htm),
// which any web browser shows.
class HelpBook
{
public:
    // Whether the desktop has a program for files such as the one given.
    using ViewerCheck = std::function<bool(const QString& file)>;

    // Looks in `folders` in order: the first folder that holds a form gives that form.
    HelpBook(QStringList folders, ViewerCheck hasViewer);

    // The folder of the executable (the build tree, a copied folder), then the documentation
    // folder of an installed Velmora, found from the executable so that any prefix works.
    static HelpBook forThisProgram();

    // The page to hand to the desktop; empty when no help is there at all.
    QUrl entryPage() const;

private:
    QString find(const QString& relativePath) const;

    QStringList m_folders;
    ViewerCheck m_hasViewer;
};

} // namespace velmora
