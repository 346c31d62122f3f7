// Programs elsewhere than on Windows: the mark for execution, besides the names and types that
// every system refuses.

#include <filesystem>
#include <system_error>

#include <QFile>

#include "platform/NativePath.h"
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
    if (refusedProgramSuffixes().contains(suffixOf(path)) || hasProgramType(path)) {
        return true;
    }
    using std::filesystem::perms;
    std::error_code error;
    const auto status = std::filesystem::status(pathFromFileBytes(file.canonicalPath), error);
    return error
           || (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec))
                  != perms::none;
}

} // namespace velmora
