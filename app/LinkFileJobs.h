#pragma once

#include <filesystem>

#include "FileAccess.h"
#include "LinkStore.h"
#include "ScanControl.h"

// The window's two long jobs, written to run on a worker thread: no Qt, and nothing shared but
// their arguments.

namespace velmora {

// Empties `links`, then fills it with the links of the file at `path` through the scanner, in
// file order. Anything but a complete scan (no file, stopped, or a FileError thrown) leaves
// `links` empty. `kinds` says which kinds of file count (see InputFile::open).
ScanOutcome readLinkFile(const std::filesystem::path& path,
                         LinkStore& links,
                         ScanControl* control,
                         InputKinds kinds = InputKinds::Any);

// Writes `links` as a links list file at `target` (see LinkListFileWriter), telling `control` the
// bytes written every 64 KiB and at the end, before the file is put in place. A stop there or a
// FileError leaves any old file at `target` as it was, and no temporary file.
ScanOutcome
writeLinkFile(const std::filesystem::path& target, const LinkStore& links, ScanControl* control);

} // namespace velmora
