#include "LinkFileJobs.h"

#include "ExtractHtmlLinks.h"
#include "LinkListFile.h"

namespace velmora {
namespace {

constexpr std::uint64_t kReportEvery = 64 * 1024;
// A row's weight is its link as found, but with Absolute on it is written resolved, which a long
// base makes megabytes: a stop is also looked for after every so many bytes written, so that it
// takes effect within a row or two, whatever the rows cost.
constexpr std::uint64_t kWrittenBetweenChecks = 1024 * 1024;

} // namespace

ScanOutcome readLinkFile(const std::filesystem::path& path,
                         LinkTable& table,
                         ScanControl* control,
                         bool html,
                         InputKinds kinds)
{
    return html ? ExtractHtmlLinkTable(path, table, control, kinds)
                : ExtractLinkTable(path, table, control, kinds);
}

ScanOutcome writeLinkFile(const std::filesystem::path& target,
                          ExportFormat format,
                          std::size_t rows,
                          const RecordAt& recordAt,
                          const WeightAt& weightAt,
                          ScanControl* control,
                          bool& replaced)
{
    replaced = false;
    std::uint64_t total = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        total += weightAt(row);
    }
    if (control != nullptr) {
        control->started(total);
    }
    // Until commit() the old file stays in place; leaving early discards the temporary file.
    LinkExportFile file(target, format);
    std::uint64_t written = 0;
    std::uint64_t reported = 0;
    std::uint64_t bytesSinceCheck = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        const OutputRecord record = recordAt(row);
        file.add(record);
        written += weightAt(row);
        bytesSinceCheck += record.link.size() + record.text.size() + record.file.size();
        if (control != nullptr
            && (written - reported >= kReportEvery || bytesSinceCheck >= kWrittenBetweenChecks)) {
            reported = written;
            bytesSinceCheck = 0;
            if (!control->proceed(written)) {
                return ScanOutcome::Stopped;
            }
        }
    }
    if (control != nullptr && reported != written && !control->proceed(written)) {
        return ScanOutcome::Stopped;
    }
    replaced = file.commit();
    return ScanOutcome::Complete;
}

} // namespace velmora
