#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "HtmlLinkScanner.h"
#include "ScanControl.h"

// A large file read as HTML on two threads, with the links of one scanner fed the whole file.
//
// The file is cut into segments. The calling thread scans the even ones, a helper thread the
// odd ones, each odd segment with a scanner that starts there in a fresh state, which may be
// wrong (the cut may fall in a comment, a script or an svg). At the end of its segment, the
// calling thread's scanner reads on into the next one up to the first block boundary where
// both scanners are at rest (HtmlLinkScanner::atRest()): from there on a scanner reads as a
// fresh one would, so the helper's links after that point are the right ones, and its scanner
// goes on with the segment after. Where no such boundary comes, the calling thread reads the
// segment itself and the helper's work on it is dropped: the links are right either way, only
// the time differs.

namespace velmora {

// Fills the front of `buffer` with the input's bytes from `offset` on; returns the number of
// bytes read, short only at the end of the input. Called from both threads at once.
using ReadAt = std::function<std::size_t(std::uint64_t offset, std::span<char> buffer)>;

struct HtmlSplit
{
    std::uint64_t segmentSize; // a multiple of blockSize
    std::size_t blockSize;     // bytes per read; the scanners can meet after each block
};

// How a file of `size` bytes is best split, or nothing when a second thread would not pay (a
// small file, a single processor).
std::optional<HtmlSplit> htmlSplitFor(std::uint64_t size);

// Reports the links of the input through `sink` exactly as one HtmlLinkScanner fed all of it
// would, tracking every open element: in document order, on the calling thread. A page that
// needs the elements open outside svg and math is read once more, from its start, on the
// calling thread (rescanWithOuterElements()). `control` is asked on the calling thread
// after each block, with the bytes whose links are known. The helper's links wait in memory
// for their turn, at most a few segments' worth. Errors of `read` and of `sink` reach the
// caller; `baseHref` is set as ScanHtmlFile() sets it.
ScanOutcome scanHtmlInTwo(const ReadAt& read,
                          const HtmlSplit& split,
                          const HtmlLinkScanner::Sink& sink,
                          HtmlAnchorTexts texts,
                          ScanControl* control,
                          std::optional<std::string>* baseHref);

} // namespace velmora
