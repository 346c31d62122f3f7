#include "ProgramFile.h"

#include <filesystem>
#include <system_error>

#include <QMimeDatabase>

#include "ContentMagic.h"
#include "NativePath.h"
#include "ProgramContent.h"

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
    QStringLiteral("application/x-java-jnlp-file"),
};

// Names that `file`'s magic gives programs and scripts but the shared MIME database does not
// know; scripts are "text/x-script.LANGUAGE" there besides.
const QStringList kMagicProgramTypes = {
    QStringLiteral("application/x-dosexec"),
    QStringLiteral("application/x-mach-binary"),
    QStringLiteral("application/x-java-applet"),
    QStringLiteral("application/x-bytecode.python"),
    QStringLiteral("text/x-shellscript"),
    QStringLiteral("text/x-msdos-batch"),
};

bool isProgramType(const QMimeType& type)
{
    for (const QString& program : kProgramTypes) {
        if (type.inherits(program)) {
            return true;
        }
    }
    return false;
}

bool isMagicProgramType(const QString& name)
{
    return kMagicProgramTypes.contains(name) || name.startsWith(u"text/x-script.");
}

} // namespace

const QStringList& refusedProgramSuffixes()
{
    return kProgramSuffixes;
}

bool hasProgramType(const QString& name, QFile& content)
{
    // Each detector a desktop may ask must see no program: the shared MIME database by name
    // first (as GIO and KDE do), by every type the name may mean, and by content alone;
    // `file`'s magic (xdg-open's fallback); and the marks that Velmora reads itself.
    const QMimeDatabase database;
    QList<QMimeType> types = database.mimeTypesForFileName(name);
    if (!content.seek(0)) {
        return true;
    }
    types << database.mimeTypeForFileNameAndData(name, &content);
    if (!content.seek(0)) {
        return true;
    }
    types << database.mimeTypeForData(&content);
    const QString magic = magicMimeType(content);
    if (!magic.isEmpty()) {
        if (isMagicProgramType(magic)) {
            return true;
        }
        types << database.mimeTypeForName(magic);
    }
    for (const QMimeType& type : types) {
        if (isProgramType(type)) {
            return true;
        }
    }
    return hasProgramContent(content);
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
