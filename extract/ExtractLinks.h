#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "FileAccess.h"
#include "LinkList.h"
#include "LinkRecord.h"
#include "LinkScanner.h"
#include "PackedLinks.h"
#include "ScanControl.h"

namespace velmora {

// Reads the file at `path` from start to end, handing its bytes to `consume` block by block.
// Throws ReadError when the file is there but cannot be opened or read.
ScanOutcome StreamFile(const std::filesystem::path& path,
                       const std::function<void(std::string_view block)>& consume,
                       ScanControl* control = nullptr,
                       InputKinds kinds = InputKinds::Any);

// Streams the file at `path` through `sink` (see LinkScanner). Throws ReadError when the file is
// there but cannot be opened or read.
ScanOutcome ScanFile(const std::filesystem::path& path,
                     const LinkScanner::Sink& sink,
                     ScanControl* control = nullptr,
                     InputKinds kinds = InputKinds::Any);

// The classic scanner with each link handed on as a LinkRecord (link and offset; no text, no
// base), the form every option and writer takes.
class LinkRecordScanner
{
public:
    using RecordSink = std::function<void(const LinkRecord& record)>;

    explicit LinkRecordScanner(RecordSink sink);

    void feed(std::string_view chunk) { m_scanner.feed(chunk); }
    void finish() { m_scanner.finish(); }

private:
    RecordSink m_sink;
    LinkScanner m_scanner;
};

// Streams the file at `path` through `sink` as LinkRecords. Throws ReadError when the file is
// there but cannot be opened or read.
ScanOutcome ScanLinkRecords(const std::filesystem::path& path,
                            const LinkRecordScanner::RecordSink& sink,
                            ScanControl* control = nullptr,
                            InputKinds kinds = InputKinds::Any);

// The links of one file as the window keeps them: each link's bytes and its anchor's offset,
// and, where a scanner has them, the anchors' texts and the page's base.
// The bytes are packed (see PackedLinks): ten million links cost little more than their bytes.
struct LinkTable
{
    PackedLinks links;
    std::vector<std::uint64_t> offsets; // one per link
    PackedLinks texts;                  // one per link, or none at all (classic mode)
    std::string base;                   // the page's <base href>, empty when none

    std::size_t size() const { return links.size(); }
    std::string_view text(std::size_t row) const
    {
        return texts.empty() ? std::string_view() : texts[row];
    }
};

// Empties `table`, then fills it with the links of the file at `path` (see ExtractLinks).
ScanOutcome ExtractLinkTable(const std::filesystem::path& path,
                             LinkTable& table,
                             ScanControl* control = nullptr,
                             InputKinds kinds = InputKinds::Any);

// Empties `list`, then fills it with the links of the file at `path`, in file order. No file
// there is not a failure: the outcome says so and `list` stays empty. A stopped scan leaves
// `list` empty too. Throws ReadError when the file is there but cannot be opened or read
// (`list` is empty by then).
ScanOutcome ExtractLinks(const std::filesystem::path& path,
                         LinkList& list,
                         ScanControl* control = nullptr,
                         InputKinds kinds = InputKinds::Any);

} // namespace velmora
