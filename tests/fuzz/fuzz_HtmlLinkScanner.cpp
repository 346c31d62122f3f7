// Differential fuzz target for the HTML mode: the links (with their offsets, and their anchors'
// texts when collected) and the base must not depend on where the input is cut, nor on whether
// it is scanned in segments on two threads; collecting the texts must not change the links, and
// every link must be cleaned as a URL parser would. A scanner that skips the elements open
// outside svg and math reports the same links as one that tracks them, or a first part of them
// when it says it needed them.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "HtmlByteSearch.h"
#include "HtmlLinkScanner.h"
#include "HtmlSplitScan.h"

namespace {

struct Result
{
    std::vector<std::pair<std::string, std::uint64_t>> links;
    std::vector<std::string> texts;
    std::optional<std::string> base;
    bool operator==(const Result&) const = default;
};

Result scan(std::string_view input,
            std::size_t chunkSize,
            velmora::HtmlAnchorTexts texts,
            velmora::HtmlOuterElements outer = velmora::HtmlOuterElements::Track,
            bool* outerNeeded = nullptr)
{
    Result result;
    velmora::HtmlLinkScanner scanner(
        [&result](const velmora::HtmlLink& link) {
            result.links.emplace_back(link.href, link.offset);
            result.texts.emplace_back(link.text);
        },
        texts,
        outer);
    for (std::size_t offset = 0; offset < input.size(); offset += chunkSize) {
        scanner.feed(input.substr(offset, chunkSize));
    }
    scanner.finish();
    result.base = scanner.baseHref();
    if (outerNeeded != nullptr) {
        *outerNeeded = scanner.outerElementsNeeded();
    } else if (scanner.outerElementsNeeded()) {
        std::abort();
    }
    return result;
}

// Whether a scan that skipped the elements outside agrees with one that tracked them.
bool agrees(const Result& skipped, bool outerNeeded, const Result& tracked)
{
    if (!outerNeeded) {
        return skipped == tracked;
    }
    const auto startsWith = [](const auto& whole, const auto& front) {
        return front.size() <= whole.size()
               && std::equal(front.begin(), front.end(), whole.begin());
    };
    return startsWith(tracked.links, skipped.links) && startsWith(tracked.texts, skipped.texts);
}

Result scanSplit(std::string_view input, const velmora::HtmlSplit& split)
{
    Result result;
    velmora::scanHtmlInTwo(
        [input](std::uint64_t offset, std::span<char> buffer) -> std::size_t {
            if (offset >= input.size()) {
                return 0;
            }
            return input.copy(buffer.data(), buffer.size(), offset);
        },
        split,
        [&result](const velmora::HtmlLink& link) {
            result.links.emplace_back(link.href, link.offset);
            result.texts.emplace_back(link.text);
        },
        velmora::HtmlAnchorTexts::Collect,
        nullptr,
        &result.base);
    return result;
}

bool isClean(std::string_view link)
{
    const auto edge = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    return !link.empty() && !edge(link.front()) && !edge(link.back())
           && link.find_first_of("\t\n\r") == std::string_view::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    // The first byte picks the chunk size and the split's blocks and segments; the rest is the
    // input.
    const std::size_t chunkSize = 1 + data[0] % 16;
    const std::size_t blockSize = 1 + ((data[0] >> 4) & 3u) * 4;
    const velmora::HtmlSplit split{blockSize * (1 + ((data[0] >> 6) & 3u) * 3), blockSize};
    const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);
    using velmora::HtmlAnchorTexts;
    using velmora::HtmlOuterElements;
    const auto whole = scan(input, input.size() + 1, HtmlAnchorTexts::Skip);
    const auto withTexts = scan(input, input.size() + 1, HtmlAnchorTexts::Collect);
    // Every fast lane the processor has reads the whole input alike (the chunks below are too
    // short for any).
    for (const auto width : velmora::html::availableLaneWidths()) {
        velmora::html::laneWidthLimit = width;
        const bool same = scan(input, input.size() + 1, HtmlAnchorTexts::Skip) == whole;
        velmora::html::laneWidthLimit = velmora::html::LaneWidth::Avx512;
        if (!same) {
            std::abort();
        }
    }
    bool wholeNeeded = false;
    bool chunkedNeeded = false;
    const auto skippedWhole =
        scan(input, input.size() + 1, HtmlAnchorTexts::Skip, HtmlOuterElements::Skip, &wholeNeeded);
    const auto skippedChunked =
        scan(input, chunkSize, HtmlAnchorTexts::Collect, HtmlOuterElements::Skip, &chunkedNeeded);
    if (scan(input, chunkSize, HtmlAnchorTexts::Skip) != whole
        || !agrees(skippedWhole, wholeNeeded, whole)
        || !agrees(skippedChunked, chunkedNeeded, withTexts) || wholeNeeded != chunkedNeeded
        || scan(input, chunkSize, HtmlAnchorTexts::Collect) != withTexts
        || withTexts.links != whole.links
        || withTexts.base != whole.base
        // Threads are costly under the sanitizers: the split scan gets one input in 16.
        || (data[0] % 16 == 0 && scanSplit(input, split) != withTexts)) {
        std::abort();
    }
    for (const auto& [link, offset] : whole.links) {
        if (!isClean(link) || offset >= input.size() || input[offset] != '<') {
            std::abort();
        }
    }
    return 0;
}
