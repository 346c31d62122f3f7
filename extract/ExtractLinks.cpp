/*
 * Reads a file block by block through the classic link scanner and passes on bare links or records
 * with offsets. StreamFile() does the reading for both scans, and each scan feeds its scanner from
 * the block callback. The list and table functions add only a sink that appends, and empty their
 * result when the scan does not complete.
 */
#include "ExtractLinks.h"

#include "ReadAhead.h"

namespace velmora {

ScanOutcome StreamFile(const std::filesystem::path& path,
                       const std::function<void(std::string_view block)>& consume,
                       ScanControl* control,
                       InputKinds kinds)
{
    return streamFile(path, kReadPlan, consume, control, kinds);
}

ScanOutcome ScanFile(const std::filesystem::path& path,
                     const LinkScanner::Sink& sink,
                     ScanControl* control,
                     InputKinds kinds)
{
    LinkScanner scanner(sink);
    const auto outcome = StreamFile(
        path, [&scanner](std::string_view block) { scanner.feed(block); }, control, kinds);
    // finish() tells the scanner that the input has ended, which is true only of a complete read;
    // a stopped one may break off in the middle of a link.
    if (outcome == ScanOutcome::Complete) {
        scanner.finish();
    }
    return outcome;
}

// The scanner's callback holds `this`, so the object must stay where it was built: a copy or move
// would still call into the old one. The offset is asked for inside the callback, while the
// scanner is still at the link it is handing on.
LinkRecordScanner::LinkRecordScanner(RecordSink sink)
    : m_sink(std::move(sink))
    , m_scanner([this](std::string_view link) {
        m_sink(LinkRecord{link, m_scanner.anchorOffset(), {}, {}});
    })
{ }

ScanOutcome ScanLinkRecords(const std::filesystem::path& path,
                            const LinkRecordScanner::RecordSink& sink,
                            ScanControl* control,
                            InputKinds kinds)
{
    LinkRecordScanner scanner(sink);
    const auto outcome = StreamFile(
        path, [&scanner](std::string_view block) { scanner.feed(block); }, control, kinds);
    if (outcome == ScanOutcome::Complete) {
        scanner.finish();
    }
    return outcome;
}

ScanOutcome ExtractLinkTable(const std::filesystem::path& path,
                             LinkTable& table,
                             ScanControl* control,
                             InputKinds kinds)
{
    table = {};
    const auto outcome = ScanLinkRecords(
        path,
        [&table](const LinkRecord& record) {
            // Link and offset are added as a pair, keeping one offset per row; texts stays empty,
            // which LinkTable::text() answers with an empty view.
            table.links.emplace_back(record.link);
            table.offsets.push_back(record.offset);
        },
        control,
        kinds);
    if (outcome != ScanOutcome::Complete) {
        table = {};
    }
    return outcome;
}

ScanOutcome ExtractLinks(const std::filesystem::path& path,
                         LinkList& list,
                         ScanControl* control,
                         InputKinds kinds)
{
    list.clear();
    const auto outcome = ScanFile(
        path, [&list](std::string_view link) { list.emplace_back(link); }, control, kinds);
    if (outcome != ScanOutcome::Complete) {
        list.clear();
    }
    return outcome;
}

} // namespace velmora
