#pragma once

#include <QFile>

namespace velmora {

// Whether the bytes of the open `file` are those of something a desktop runs, whatever its
// name says: a native program (ELF, PE, Mach-O), a Java class, a script ("#!"), a launcher
// (a desktop entry, a Windows shortcut), or a Java archive (a zip whose entries hold a manifest
// or classes, as a Java handler reads it from its directory at the end, or whose first entry
// is marked as a Java archive's, as `file`'s magic reads it). An archive that cannot be read
// through (a directory past what Velmora reads, or in ZIP64 form) counts as one: a handler
// might read it where Velmora cannot. A file that cannot be read counts too.
bool hasProgramContent(QFile& file);

} // namespace velmora
