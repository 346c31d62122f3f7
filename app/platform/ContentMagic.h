#pragma once

#include <QFile>
#include <QString>

namespace velmora {

// The type that the system's magic file detector (`file --mime-type`) gives the open `file`'s
// contents, as xdg-open asks it on a desktop that has no detector of its own; empty where the
// system has no such detector or it gives no answer.
QString magicMimeType(QFile& file);

} // namespace velmora
