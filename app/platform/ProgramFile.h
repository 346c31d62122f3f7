#pragma once

#include <QByteArray>

namespace velmora {

// Whether the local file at `path` (the file system's bytes) is marked as a program that the
// desktop could start rather than show.
bool isMarkedExecutable(const QByteArray& path);

} // namespace velmora
