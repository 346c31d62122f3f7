#include <QFile>

#include "platform/NativePath.h"

namespace velmora {

std::filesystem::path toNativePath(const QString& path)
{
    // The file system's bytes, in the encoding the system uses for names.
    return pathFromFileBytes(QFile::encodeName(path));
}

std::filesystem::path pathFromFileBytes(const QByteArray& bytes)
{
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

QByteArray fileBytesFromPath(const std::filesystem::path& path)
{
    return QByteArray::fromStdString(path.native());
}

} // namespace velmora
