// The magic file detector elsewhere than on Windows: libmagic, the library behind `file`.

#include <memory>

#include <QFile>

#include <magic.h>
#include <unistd.h>

#include "platform/ContentMagic.h"

namespace velmora {

QString magicMimeType(QFile& file)
{
    // Compressed files are not looked into: the desktop's opener does not either.
    const std::unique_ptr<magic_set, decltype(&magic_close)> cookie(
        magic_open(MAGIC_MIME_TYPE | MAGIC_ERROR), &magic_close);
    if (!cookie || magic_load(cookie.get(), nullptr) != 0) {
        return {};
    }
    // The detector reads from the descriptor's place; the file's own buffer is left behind.
    if (!file.seek(0) || ::lseek(file.handle(), 0, SEEK_SET) != 0) {
        return {};
    }
    const char* type = magic_descriptor(cookie.get(), file.handle());
    return type != nullptr ? QString::fromLatin1(type) : QString();
}

} // namespace velmora
