#include "ExtractLinks.h"

#include <vector>

#include "FileAccess.h"

namespace velmora {
namespace {

// Large enough to amortise each read, small enough to stay in the cache while it is scanned.
constexpr std::size_t kReadBufferSize = 128 * 1024;

} // namespace

bool ScanFile(const std::filesystem::path& path, const LinkScanner::Sink& sink)
{
    auto file = InputFile::open(path);
    if (!file) {
        return false;
    }
    LinkScanner scanner(sink);
    std::vector<char> buffer(kReadBufferSize);
    while (const std::size_t count = file->read(buffer)) {
        scanner.feed({buffer.data(), count});
    }
    scanner.finish();
    return true;
}

int ExtractLinks(const std::filesystem::path& path, LinkList& list)
{
    list.clear();
    ScanFile(path, [&list](std::string_view link) { list.emplace_back(link); });
    return static_cast<int>(list.size());
}

} // namespace velmora
