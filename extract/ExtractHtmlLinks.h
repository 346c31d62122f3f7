#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "ExtractLinks.h"
#include "FileAccess.h"
#include "HtmlLinkScanner.h"
#include "LinkList.h"
#include "ScanControl.h"

namespace velmora {

// Streams the file at `path` through `sink`, reading it as HTML (see HtmlLinkScanner). When
// `baseHref` is given, it receives the page's first `<base href>` (none if the scan did not
// complete). `texts` says whether the links come with their anchors' texts. Throws ReadError
// when the file is there but cannot be opened or read. A large file is read on two threads
// (see HtmlSplitScan.h); the sink and `control` are still called on the calling thread, in
// document order. A page that needs the elements open outside svg and math is read twice (see
// HtmlRescan.h).
ScanOutcome ScanHtmlFile(const std::filesystem::path& path,
                         const HtmlLinkScanner::Sink& sink,
                         ScanControl* control = nullptr,
                         std::optional<std::string>* baseHref = nullptr,
                         InputKinds kinds = InputKinds::Any,
                         HtmlAnchorTexts texts = HtmlAnchorTexts::Skip);

// Empties `list` and `baseHref`, then fills them with the links of the file at `path` read as
// HTML, in document order, and its first `<base href>`. Missing files, stops and failures
// leave both empty, as ExtractLinks() does.
ScanOutcome ExtractHtmlLinks(const std::filesystem::path& path,
                             LinkList& list,
                             std::optional<std::string>& baseHref,
                             ScanControl* control = nullptr,
                             InputKinds kinds = InputKinds::Any);

// Empties `table`, then fills it with the links of the file at `path` read as HTML, their tags'
// offsets, their anchors' texts and the page's first `<base href>` (see ExtractHtmlLinks).
ScanOutcome ExtractHtmlLinkTable(const std::filesystem::path& path,
                                 LinkTable& table,
                                 ScanControl* control = nullptr,
                                 InputKinds kinds = InputKinds::Any);

} // namespace velmora
