#include "HtmlRescan.h"

#include <algorithm>
#include <memory>

namespace velmora {

ScanOutcome rescanWithOuterElements(const ReadAt& read,
                                    const HtmlLinkScanner::Sink& sink,
                                    HtmlAnchorTexts texts,
                                    ScanControl* control,
                                    std::optional<std::string>* baseHref,
                                    const ReportedSoFar& reported)
{
    constexpr std::size_t kBlock = 128 * 1024;
    std::uint64_t seen = 0;
    HtmlLinkScanner scanner(
        [&](const HtmlLink& link) {
            if (seen++ >= reported.links) {
                sink(link);
            }
        },
        texts,
        HtmlOuterElements::Track);
    const auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
    for (std::uint64_t offset = 0;;) {
        const std::size_t count = read(offset, {buffer.get(), kBlock});
        if (count == 0) {
            break;
        }
        scanner.feed({buffer.get(), count});
        offset += count;
        if (control != nullptr && !control->proceed(std::max(offset, reported.bytes))) {
            return ScanOutcome::Stopped;
        }
    }
    scanner.finish();
    if (baseHref != nullptr) {
        *baseHref = scanner.baseHref();
    }
    return ScanOutcome::Complete;
}

} // namespace velmora
