#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

#include "FileAccess.h"
#include "LinkList.h"
#include "LinkScanner.h"
#include "ScanControl.h"

namespace velmora {

// Reads the file at `path` from start to end, handing its bytes to `consume` block by block.
// Throws FileError when the file is there but cannot be opened or read.
ScanOutcome StreamFile(const std::filesystem::path& path,
                       const std::function<void(std::string_view block)>& consume,
                       ScanControl* control = nullptr,
                       InputKinds kinds = InputKinds::Any);

// Streams the file at `path` through `sink` (see LinkScanner). Throws FileError when the file is
// there but cannot be opened or read.
ScanOutcome ScanFile(const std::filesystem::path& path,
                     const LinkScanner::Sink& sink,
                     ScanControl* control = nullptr,
                     InputKinds kinds = InputKinds::Any);

// Empties `list`, then fills it with the links of the file at `path`, in file order. No file
// there is not a failure: the outcome says so and `list` stays empty. A stopped scan leaves
// `list` empty too. Throws FileError when the file is there but cannot be opened or read
// (`list` is empty by then).
ScanOutcome ExtractLinks(const std::filesystem::path& path,
                         LinkList& list,
                         ScanControl* control = nullptr,
                         InputKinds kinds = InputKinds::Any);

} // namespace velmora
