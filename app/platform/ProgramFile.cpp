#include "ProgramFile.h"

#include <filesystem>
#include <system_error>

#include <QMimeDatabase>

#include "NativePath.h"

namespace velmora {
namespace {

// Types that Windows (or, for the last ones, a Linux or macOS desktop) starts instead of
// showing: programs, scripts, installers and shortcuts that lead to anything.
const QStringList kProgramSuffixes = {
    QStringLiteral("exe"),      QStringLiteral("com"),         QStringLiteral("bat"),
    QStringLiteral("cmd"),      QStringLiteral("scr"),         QStringLiteral("pif"),
    QStringLiteral("lnk"),      QStringLiteral("url"),         QStringLiteral("ps1"),
    QStringLiteral("psm1"),     QStringLiteral("vbs"),         QStringLiteral("vbe"),
    QStringLiteral("js"),       QStringLiteral("jse"),         QStringLiteral("wsf"),
    QStringLiteral("wsh"),      QStringLiteral("msi"),         QStringLiteral("msp"),
    QStringLiteral("hta"),      QStringLiteral("jar"),         QStringLiteral("cpl"),
    QStringLiteral("msc"),      QStringLiteral("reg"),         QStringLiteral("inf"),
    QStringLiteral("scf"),      QStringLiteral("application"), QStringLiteral("appref-ms"),
    QStringLiteral("py"),       QStringLiteral("pyw"),         QStringLiteral("desktop"),
    QStringLiteral("kdelnk"),   QStringLiteral("sh"),          QStringLiteral("run"),
    QStringLiteral("appimage"), QStringLiteral("command"),
};

// Content types that desktops run or hand to an interpreter; their subtypes (shell, Python and
// Perl scripts, AppImages, themes) inherit from them.
const QStringList kProgramTypes = {
    QStringLiteral("application/x-executable"),
    QStringLiteral("application/x-pie-executable"),
    QStringLiteral("application/x-sharedlib"),
    QStringLiteral("application/x-shellscript"),
    QStringLiteral("application/x-desktop"),
    QStringLiteral("application/x-ms-dos-executable"),
    QStringLiteral("application/x-msdownload"),
    QStringLiteral("application/vnd.microsoft.portable-executable"),
    QStringLiteral("application/x-msi"),
    QStringLiteral("application/x-ms-shortcut"),
    QStringLiteral("application/x-java-archive"),
};

} // namespace

const QStringList& refusedProgramSuffixes()
{
    return kProgramSuffixes;
}

bool hasProgramType(const QString& path)
{
    // By name and by content: a script or launcher needs neither its suffix nor its mark.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchDefault);
    for (const QString& program : kProgramTypes) {
        if (type.inherits(program)) {
            return true;
        }
    }
    return false;
}

std::optional<LocalFile> inspectLocalFile(const QByteArray& path)
{
    // By name first, as the desktop does: "missing/../x" and "file.txt/../x" both mean "x" there,
    // although the system would refuse to walk through them.
    std::filesystem::path simplified = pathFromFileBytes(path).lexically_normal();
    if (!simplified.has_filename() && simplified.has_relative_path()) {
        simplified = simplified.parent_path(); // "dir/" names "dir"; "script.sh/" names the file
    }
    if (!simplified.is_absolute()) {
        return std::nullopt;
    }
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::canonical(simplified, error);
    if (error) {
        return std::nullopt;
    }
    const auto type = std::filesystem::status(canonical, error).type();
    if (error) {
        return std::nullopt;
    }
    LocalFile file;
    file.canonicalPath = fileBytesFromPath(canonical);
    file.kind = type == std::filesystem::file_type::directory ? LocalFile::Kind::Folder
                : type == std::filesystem::file_type::regular ? LocalFile::Kind::Regular
                                                              : LocalFile::Kind::Other;
    return file;
}

} // namespace velmora
