// The desktop's default programs on Windows: the shell's file associations, through Velmora's
// Win32 layer.

#include <QFileInfo>

#include "OpenWithShell.h"
#include "platform/DefaultApplication.h"

namespace velmora {

bool hasDefaultApplication(const QString& file)
{
    return win32::hasOpenHandler((QStringLiteral(".") + QFileInfo(file).suffix()).toStdWString());
}

} // namespace velmora
