// Programs on Windows: what PATHEXT names, besides the names and types that every system refuses.
// Windows has no mark for execution: it starts a file by its type.

#include <string_view>
#include <vector>

#include <QFile>
#include <QString>

#include "ProgramFileName.h"
#include "platform/ProgramFile.h"

namespace velmora {

bool isProgramFile(const LocalFile& file)
{
    if (file.kind == LocalFile::Kind::Folder) {
        return false;
    }
    const QString path = QString::fromUtf8(file.canonicalPath);
    std::vector<std::wstring> suffixes;
    for (const QString& suffix : refusedProgramSuffixes()) {
        suffixes.push_back(suffix.toStdWString());
    }
    const std::vector<std::wstring_view> refused(suffixes.begin(), suffixes.end());
    if (win32::isProgramFileName(path.toStdWString(), refused)) {
        return true;
    }
    QFile content(path);
    return !content.open(QIODevice::ReadOnly) || hasProgramType(path, content);
}

} // namespace velmora
