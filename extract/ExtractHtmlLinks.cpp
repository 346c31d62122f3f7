/*
 * Reads an HTML file into links, either handed to a sink one at a time or gathered in a list or
 * table. A size for which htmlSplitFor() gives a split goes to the two-part scan; any other input
 * is streamed once through a scanner, and scanned again if that scanner turns out to need the
 * outer elements. The two gathering functions sit on top of ScanHtmlFile() and keep their results
 * only when the scan is complete.
 */
#include "ExtractHtmlLinks.h"

#include "ExtractLinks.h"
#include "HtmlRescan.h"
#include "HtmlSplitScan.h"
#include "ReadAhead.h"

namespace velmora {
ScanOutcome ScanHtmlFile(const std::filesystem::path& path,
                         const HtmlLinkScanner::Sink& sink,
                         ScanControl* control,
                         std::optional<std::string>* baseHref,
                         InputKinds kinds,
                         HtmlAnchorTexts texts)
{
    // Emptied before the file is opened, so a missing file or a failure to open cannot leave the
    // caller with the base of an earlier page.
    if (baseHref != nullptr) {
        baseHref->reset();
    }
    auto file = InputFile::open(path, kinds);
    if (!file) {
        return ScanOutcome::NoFile;
    }
    const std::uint64_t size = file->regularSize();
    if (control != nullptr) {
        control->started(size);
    }
    const ReadAt readAt = [&file](std::uint64_t offset, std::span<char> buffer) {
        return file->readAt(offset, buffer);
    };
    if (const auto split = htmlSplitFor(size)) {
        return scanHtmlInTwo(readAt, *split, sink, texts, control, baseHref);
    }
    // Read without the elements open outside svg and math until a page needs them, and then
    // again; what cannot be read twice (a pipe, a device) is read with them from the start.
    ReportedSoFar reported;
    HtmlLinkScanner scanner(
        [&sink, &reported](const HtmlLink& link) {
            sink(link);
            // Counted only once the sink has returned. The rescan is given this count, since by
            // then the sink already holds these links: after 12 links it starts with
            // reported.links at 12.
            ++reported.links;
        },
        texts,
        file->isRegular() ? HtmlOuterElements::Skip : HtmlOuterElements::Track);
    // Stands in for the caller's control during streaming, so that the scanner's need for outer
    // elements can end the read as well as the caller's own stop.
    StopForOuterElements watch(&scanner, control, reported);
    auto outcome = streamBlocks([&file](std::span<char> buffer) { return file->read(buffer); },
                                size,
                                kReadPlan,
                                [&scanner](std::string_view block) { scanner.feed(block); },
                                &watch);
    if (outcome == ScanOutcome::Complete) {
        scanner.finish();
    }
    // Asked whatever the outcome, and before it is returned, because an end brought about by the
    // watch is not the caller's stop. It also comes after finish(), so a need found only there
    // still counts.
    if (scanner.outerElementsNeeded()) {
        return rescanWithOuterElements(
            readAt,
            kReadPlan.blockSize,
            [&sink](const HtmlLink& link, const auto&) { sink(link); },
            texts,
            control,
            baseHref,
            reported);
    }
    if (outcome == ScanOutcome::Complete && baseHref != nullptr) {
        *baseHref = scanner.baseHref();
    }
    return outcome;
}

ScanOutcome ExtractHtmlLinks(const std::filesystem::path& path,
                             LinkList& list,
                             std::optional<std::string>& baseHref,
                             ScanControl* control,
                             InputKinds kinds)
{
    list.clear();
    baseHref.reset();
    try {
        const auto outcome = ScanHtmlFile(
            path,
            [&list](const HtmlLink& link) { list.emplace_back(link.href); },
            control,
            &baseHref,
            kinds);
        if (outcome != ScanOutcome::Complete) {
            list.clear();
        }
        return outcome;
    } catch (...) {
        // Links gathered before the failure are dropped, so the caller's handler never sees part
        // of a page.
        list.clear();
        throw;
    }
}

ScanOutcome ExtractHtmlLinkTable(const std::filesystem::path& path,
                                 LinkTable& table,
                                 ScanControl* control,
                                 InputKinds kinds)
{
    table = {};
    std::optional<std::string> base;
    try {
        const auto outcome = ScanHtmlFile(
            path,
            [&table](const HtmlLink& link) {
                // The three columns grow together, so row 2 of each belongs to the third link. If
                // one append throws, the handler below empties the table and no uneven columns get
                // out.
                table.links.emplace_back(link.href);
                table.offsets.push_back(link.offset);
                table.texts.emplace_back(link.text);
            },
            control,
            &base,
            kinds,
            HtmlAnchorTexts::Collect);
        if (outcome != ScanOutcome::Complete) {
            table = {};
            return outcome;
        }
        // A page without a base and one whose base is empty both end up as an empty string here.
        table.base = base.value_or(std::string());
        return outcome;
    } catch (...) {
        table = {};
        throw;
    }
}

} // namespace velmora
