#pragma once

#include <filesystem>

#include <QFile>
#include <QString>

namespace velmora {

// A Qt file name as the scanner's file functions take it, without loss on either platform.
inline std::filesystem::path toNativePath(const QString& path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray encoded = QFile::encodeName(path);
    return std::filesystem::path(std::string(encoded.constData(), encoded.size()));
#endif
}

} // namespace velmora
