#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>

#include "ExtractLinks.h"
#include "FileAccess.h"
#include "LinkWriters.h"
#include "ScanControl.h"

// The window's two long jobs, written to run on a worker thread: no Qt, and nothing shared but
// their arguments.

namespace velmora {

// Empties `table`, then fills it with the links of the file at `path`, read as HTML when `html`
// is set (see ExtractHtmlLinkTable) and by the classic scanner otherwise (see ExtractLinkTable).
// Anything but a complete scan (no file, stopped, or a ReadError thrown) leaves `table` empty.
// `kinds` says which kinds of file count (see InputFile::open).
ScanOutcome readLinkFile(const std::filesystem::path& path,
                         LinkTable& table,
                         ScanControl* control,
                         bool html,
                         InputKinds kinds = InputKinds::Any);

// What an export writes for its row `row`; called from the thread writing the file, so what it
// reads must not change meanwhile.
using RecordAt = std::function<OutputRecord(std::size_t row)>;

// What row `row` stands for in the progress of a save, in bytes: quick to tell without making
// the record (an absolute link need not be resolved for it), and in step with what is written.
using WeightAt = std::function<std::uint64_t(std::size_t row)>;

// Writes `rows` records as a file of `format` at `target` (see LinkExportFile), telling
// `control` the rows' weights written every 64 KiB, after every MiB of the records' bytes, and at
// the end, before the file is put in place. A stop there or a WriteError leaves any old file at
// `target` as it was, and no temporary file. `replaced` tells whether bytes that are not UTF-8 had
// to be replaced.
ScanOutcome writeLinkFile(const std::filesystem::path& target,
                          ExportFormat format,
                          std::size_t rows,
                          const RecordAt& recordAt,
                          const WeightAt& weightAt,
                          ScanControl* control,
                          bool& replaced);

} // namespace velmora
