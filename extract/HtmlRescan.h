#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "HtmlLinkScanner.h"
#include "HtmlSplitScan.h"
#include "ScanControl.h"

namespace velmora {

// What a scan without the elements open outside svg and math had reported when it found that
// it needed them (HtmlLinkScanner::outerElementsNeeded()).
struct ReportedSoFar
{
    std::uint64_t links = 0; // links given to the sink
    std::uint64_t bytes = 0; // the last progress given to the ScanControl
};

// Reads the input again from its start, on the calling thread, with a scanner that tracks the
// elements open outside svg and math, and reports the links after those already reported.
// Progress does not go back: `control` hears of nothing new until the scan is past
// `reported.bytes`, though it may still stop the scan. `baseHref` is set as ScanHtmlFile() sets
// it. Rare (a page with an end tag in svg or math that closes nothing there) and linear: the
// input is read at most twice.
ScanOutcome rescanWithOuterElements(const ReadAt& read,
                                    const HtmlLinkScanner::Sink& sink,
                                    HtmlAnchorTexts texts,
                                    ScanControl* control,
                                    std::optional<std::string>* baseHref,
                                    const ReportedSoFar& reported);

} // namespace velmora
