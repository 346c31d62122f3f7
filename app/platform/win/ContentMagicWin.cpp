// Windows opens a file by its name's type alone: there is no magic detector to ask.

#include "platform/ContentMagic.h"

namespace velmora {

QString magicMimeType(QFile&)
{
    return {};
}

} // namespace velmora
