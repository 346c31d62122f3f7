#include "ExtractLinks.h"

#include <system_error>
#include <vector>

#include "FileAccess.h"

namespace velmora {
namespace {

// Large enough to amortise each read, small enough to stay in the cache while it is scanned.
constexpr std::size_t kReadBufferSize = 128 * 1024;

std::uint64_t sizeOf(const std::filesystem::path& path)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return error ? 0 : size;
}

} // namespace

ScanOutcome StreamFile(const std::filesystem::path& path,
                       const std::function<void(std::string_view block)>& consume,
                       ScanControl* control,
                       InputKinds kinds)
{
    auto file = InputFile::open(path, kinds);
    if (!file) {
        return ScanOutcome::NoFile;
    }
    if (control != nullptr) {
        control->started(sizeOf(path));
    }
    std::vector<char> buffer(kReadBufferSize);
    std::uint64_t total = 0;
    while (const std::size_t count = file->read(buffer)) {
        consume({buffer.data(), count});
        total += count;
        if (control != nullptr && !control->proceed(total)) {
            return ScanOutcome::Stopped;
        }
    }
    return ScanOutcome::Complete;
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
