#include "HtmlRescan.h"

#include <algorithm>
#include <memory>

namespace velmora {

ScanOutcome rescanWithOuterElements(const ReadAt& read,
                                    std::size_t blockSize,
                                    const LinkAfterBase& sink,
                                    HtmlAnchorTexts texts,
                                    ScanControl* control,
                                    std::optional<std::string>* baseHref,
                                    const ReportedSoFar& reported)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(blockSize);
    std::uint64_t passed = reported.links; // links the sink has had
    std::uint64_t progress = reported.bytes;
    const auto proceed = [&](std::uint64_t offset) {
        progress = std::max(progress, offset);
        return control == nullptr || control->proceed(progress);
    };
    const auto finished = [&](const HtmlLinkScanner& scanner) {
        if (baseHref != nullptr) {
            *baseHref = scanner.baseHref();
        }
        return ScanOutcome::Complete;
    };

    // The tracking scanner reads every byte from the start; of its links, those the sink had
    // already are passed over.
    std::uint64_t trackedLinks = 0;
    const HtmlLinkScanner* trackedScanner = nullptr;
    HtmlLinkScanner tracked(
        [&](const HtmlLink& link) {
            if (trackedLinks++ == passed) {
                sink(link, trackedScanner->baseHref());
                ++passed;
            }
        },
        texts,
        HtmlOuterElements::Track);
    trackedScanner = &tracked;
    std::uint64_t trackedAt = 0;
    std::uint64_t neededBy = reported.neededBy;
    for (;;) {
        // The tracking scanner catches up, until it is past where it was needed and at rest.
        for (;;) {
            const std::size_t count = read(trackedAt, {buffer.get(), blockSize});
            if (count == 0) {
                tracked.finish();
                return finished(tracked);
            }
            tracked.feed({buffer.get(), count});
            trackedAt += count;
            if (!proceed(trackedAt)) {
                return ScanOutcome::Stopped;
            }
            if (trackedAt >= neededBy && tracked.atRest()) {
                break;
            }
        }
        // From there a scanner that skips the elements outside reads as it would, until it
        // needs them. Its links are all new.
        const HtmlLinkScanner* quickScanner = nullptr;
        HtmlLinkScanner quick(
            [&](const HtmlLink& link) {
                // The tracking scanner read everything before this one's start.
                const auto& base =
                    tracked.baseHref() ? tracked.baseHref() : quickScanner->baseHref();
                sink(link, base);
                ++passed;
            },
            texts);
        quickScanner = &quick;
        quick.startAt(trackedAt);
        for (std::uint64_t quickAt = trackedAt;;) {
            const std::size_t count = read(quickAt, {buffer.get(), blockSize});
            if (count == 0) {
                quick.finish();
                if (!quick.outerElementsNeeded()) {
                    // The first base read by the tracking scanner comes before any of its.
                    return finished(tracked.baseHref() ? tracked : quick);
                }
                neededBy = quickAt;
                break;
            }
            quick.feed({buffer.get(), count});
            quickAt += count;
            if (quick.outerElementsNeeded()) {
                neededBy = quickAt;
                break;
            }
            if (!proceed(quickAt)) {
                return ScanOutcome::Stopped;
            }
        }
    }
}

} // namespace velmora
