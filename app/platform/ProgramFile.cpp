#include "ProgramFile.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace velmora {

bool isMarkedExecutable([[maybe_unused]] const QByteArray& path)
{
#ifdef Q_OS_WIN
    // Windows has no such mark: it starts a file by its type, which the caller checks by suffix.
    return false;
#else
    using std::filesystem::perms;
    std::error_code error;
    const auto status =
        std::filesystem::status(std::string(path.constData(), std::size_t(path.size())), error);
    // Folders carry the mark too, but opening one only shows it.
    return status.type() == std::filesystem::file_type::regular
           && (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec))
                  != perms::none;
#endif
}

} // namespace velmora
