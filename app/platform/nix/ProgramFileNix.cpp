// Programs elsewhere than on Windows: the mark for execution, besides the names and types that
// every system refuses.

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProgramFile.h"

namespace velmora {
namespace {

// The suffix of the last name as Windows reads it: trailing dots and blanks are dropped there.
QString suffixOf(const QString& path)
{
    QString name = path.mid(path.lastIndexOf(u'/') + 1);
    while (!name.isEmpty() && (name.back() == u'.' || name.back() == u' ')) {
        name.chop(1);
    }
    const auto dot = name.lastIndexOf(u'.');
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

} // namespace

bool isProgramFile(const LocalFile& file)
{
    if (file.kind == LocalFile::Kind::Folder) {
        return false; // folders carry the mark too, but opening one only shows it
    }
    const QString path = QFile::decodeName(file.canonicalPath);
    if (refusedProgramSuffixes().contains(suffixOf(path))) {
        return true;
    }
    // The mark and the contents are read through one descriptor, so that they are one file's;
    // a pipe put in its place meanwhile cannot hold the check up.
    const int descriptor =
        ::open(file.canonicalPath.constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        return true;
    }
    QFile content;
    if (!content.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return true;
    }
    struct stat status = {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        return true;
    }
    return hasProgramType(path, content);
}

} // namespace velmora
