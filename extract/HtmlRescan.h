#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "HtmlLinkScanner.h"
#include "HtmlSplitScan.h"
#include "ScanControl.h"

namespace velmora {

// What a scan without the elements open outside svg and math had done when it found that it
// needed them (HtmlLinkScanner::outerElementsNeeded()).
struct ReportedSoFar
{
    std::uint64_t links = 0;    // links given to the sink
    std::uint64_t bytes = 0;    // the last progress given to the ScanControl
    std::uint64_t neededBy = 0; // how far it had read then: the end of that block
};

// The ScanControl of a first reading that skips the elements outside svg and math: passes
// progress on to `control` (if any), and stops the reading as soon as `scanner` (if any) needs
// those elements, noting in `reported` how far it got.
class StopForOuterElements final : public ScanControl
{
public:
    StopForOuterElements(const HtmlLinkScanner* scanner,
                         ScanControl* control,
                         ReportedSoFar& reported)
        : m_scanner(scanner)
        , m_control(control)
        , m_reported(reported)
    { }

    bool proceed(std::uint64_t bytesScanned) override
    {
        // Until the scanner needs them, where it is counts as where it would need them: the
        // end of the input, when only its end makes it need them.
        m_reported.neededBy = bytesScanned;
        if (m_scanner != nullptr && m_scanner->outerElementsNeeded()) {
            return false;
        }
        m_reported.bytes = bytesScanned;
        return m_control == nullptr || m_control->proceed(bytesScanned);
    }

private:
    const HtmlLinkScanner* m_scanner;
    ScanControl* m_control;
    ReportedSoFar& m_reported;
};

// A link read again, with the page's first `<base href>` read before it, if any.
using LinkAfterBase =
    std::function<void(const HtmlLink& link, const std::optional<std::string>& baseSoFar)>;

// Reads the input again from its start, on the calling thread, in blocks of `blockSize` bytes,
// with a scanner that tracks the elements open outside svg and math, and reports the links
// after those already reported.
//
// That scanner goes only as far as it is needed: once it is past the place where they were
// needed and at rest (HtmlLinkScanner::atRest()), a scanner that skips them reads on, as fast
// as the first scan, until it needs them again; then the tracking one catches up from where it
// stopped. The input is read at most twice by each kind of scanner, and a page whose end tags
// in svg all come early is read mostly at the untracked speed.
//
// Progress does not go back: `control` hears of nothing new until the scan is past
// `reported.bytes`, though it may still stop the scan. `baseHref` is set as ScanHtmlFile() sets
// it.
ScanOutcome rescanWithOuterElements(const ReadAt& read,
                                    std::size_t blockSize,
                                    const LinkAfterBase& sink,
                                    HtmlAnchorTexts texts,
                                    ScanControl* control,
                                    std::optional<std::string>* baseHref,
                                    const ReportedSoFar& reported);

} // namespace velmora
