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
    if (outcome == ScanOutcome::Complete) {
        scanner.finish();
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
