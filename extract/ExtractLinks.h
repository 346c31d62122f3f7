#pragma once

#include <filesystem>

#include "LinkList.h"
#include "LinkScanner.h"

namespace velmora {

// Streams the file at `path` through `sink` (see LinkScanner). Returns false, having read
// nothing, when no file is there (a missing path or a folder). Throws FileError when the file
// is there but cannot be opened or read.
bool ScanFile(const std::filesystem::path& path, const LinkScanner::Sink& sink);

// Empties `list`, then fills it with the links of the file at `path`, in file order. Returns the
// number of links; 0, with nothing reported, when no file is there. Throws FileError when the
// file is there but cannot be opened or read (`list` is empty by then).
int ExtractLinks(const std::filesystem::path& path, LinkList& list);

} // namespace velmora
