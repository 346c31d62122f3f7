#pragma once

#include <QString>

namespace velmora {

// Whether the desktop has a program of its own choice for files of the type of `file` (judged
// by its name and content), so that opening it shows more than "no application found".
bool hasDefaultApplication(const QString& file);

} // namespace velmora
