// Differential fuzz target: the scanner must report the same links however its input is cut and
// whichever byte-search implementation it uses, and every link must obey the listing rules.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ByteSearch.h"
#include "LinkScanner.h"

namespace {

std::vector<std::string> scan(std::string_view input, std::size_t chunkSize)
{
    std::vector<std::string> links;
    velmora::LinkScanner scanner([&links](std::string_view link) { links.emplace_back(link); });
    for (std::size_t offset = 0; offset < input.size(); offset += chunkSize) {
        scanner.feed(input.substr(offset, chunkSize));
    }
    scanner.finish();
    return links;
}

bool obeysRules(const std::string& link)
{
    for (const char c : link) {
        if (c == '\r' || c == '\n' || (c >= 'A' && c <= 'Z')) {
            return false;
        }
    }
    return !link.empty() && link.find('@') == std::string::npos
           && link.find("mailto:") == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the chunk size; the rest is the input.
    const std::size_t chunkSize = 1 + data[0] % 16;
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    // The plain implementation is the reference; each one the processor runs, whole and cut,
    // must agree with it.
    const auto searches = velmora::availableByteSearches();
    velmora::useByteSearch(*searches.front());
    const auto whole = scan(input, input.size() + 1);
    for (const velmora::ByteSearch* search : searches) {
        velmora::useByteSearch(*search);
        if (scan(input, input.size() + 1) != whole || scan(input, chunkSize) != whole) {
            std::abort();
        }
    }
    for (const auto& link : whole) {
        if (!obeysRules(link)) {
            std::abort();
        }
    }
    return 0;
}
