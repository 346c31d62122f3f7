#pragma once

#include <optional>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

namespace velmora {

// A local file or folder as the desktop will open it.
struct LocalFile
{
    enum class Kind {
        Folder,
        Regular,
        Other, // a device, pipe or socket
    };

    // Absolute, with "." and ".." and repeated or trailing separators folded and symbolic
    // links resolved: the one name under which it is checked and opened. The file system's
    // bytes.
    QByteArray canonicalPath;
    Kind kind = Kind::Other;
};

// What the absolute local `path` (the file system's bytes) names. The path is first simplified
// as the desktop simplifies it ("." and ".." folded by name, so "missing/../x" is "x"); nothing
// when nothing is there.
std::optional<LocalFile> inspectLocalFile(const QByteArray& path);

// Whether the desktop could start `file` rather than show it: a program, library, script,
// installer or launcher, known by its mark, its name or its contents.
bool isProgramFile(const LocalFile& file);

// The parts of the check that are the same on every system.

// Suffixes of programs, scripts, installers and launchers that Velmora never opens, on any
// system: lower case, without the dot.
const QStringList& refusedProgramSuffixes();
// Whether the file named `name`, open as `content`, is of a type that desktops run, known by
// its name or its contents to any detector a desktop may ask.
bool hasProgramType(const QString& name, QFile& content);

} // namespace velmora
