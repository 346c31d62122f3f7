#include "platform/NativePath.h"

namespace velmora {

std::filesystem::path toNativePath(const QString& path)
{
    // Windows names are UTF-16, as QString is.
    return std::filesystem::path(path.toStdWString());
}

std::filesystem::path pathFromFileBytes(const QByteArray& bytes)
{
    const bool drive = bytes.size() >= 3 && bytes[0] == '/' && bytes[2] == ':';
    return toNativePath(QString::fromUtf8(drive ? bytes.mid(1) : bytes));
}

QByteArray fileBytesFromPath(const std::filesystem::path& path)
{
    return QString::fromStdWString(path.generic_wstring()).toUtf8();
}

} // namespace velmora
