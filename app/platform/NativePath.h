#pragma once

#include <filesystem>

#include <QByteArray>
#include <QString>

namespace velmora {

// A Qt file name as the scanner's file functions take it, without loss on either system.
std::filesystem::path toNativePath(const QString& path);

// A file name as the file system's bytes (UTF-8 on Windows, where a file URL's "/c:/dir" names
// "c:/dir"), and back.
std::filesystem::path pathFromFileBytes(const QByteArray& bytes);
QByteArray fileBytesFromPath(const std::filesystem::path& path);

} // namespace velmora
