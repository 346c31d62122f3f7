#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>

#include "FileAccess.h"
#include "ScanControl.h"

// How a file's bytes reach a scan: in blocks of a fixed size and, for a large file, read ahead
// on a second thread into a small ring of such blocks while the calling thread scans the current
// one, so that reading and scanning overlap instead of adding up.

namespace velmora {

struct ReadPlan
{
    std::size_t blockSize;       // bytes asked for in each read
    std::size_t ringBlocks;      // blocks of the ring, the one being scanned included: two or more
    std::uint64_t readAheadFrom; // a smaller file is read on the calling thread alone
};

// Chosen with bench_scanner's BM_ReadPlan and BM_SmallFile: each hand-over between the threads
// costs tens of microseconds on a virtual machine, so blocks are large; a ring of three keeps
// both threads busy (two or 2 MiB blocks measured no better); below 4 MiB the second thread
// costs as much as it saves.
inline constexpr ReadPlan kReadPlan{1024 * 1024, 3, 4 * 1024 * 1024};

// Fills the front of `buffer` and returns the number of bytes read, 0 at the end of the input.
// Throws on a read error.
using ReadBlock = std::function<std::size_t(std::span<char> buffer)>;
using ConsumeBlock = std::function<void(std::string_view block)>;

// Hands `consume` the bytes of `read` block by block, on the calling thread, and asks `control`
// after each block whether to go on. Reads ahead when `size` (the input's expected size) is at
// least plan.readAheadFrom. Whatever ends the scan early (a stop, an exception from `consume` or
// `control`) also ends the reading before this returns; an error of `read` reaches the caller
// once the blocks read before it have been consumed.
ScanOutcome streamBlocks(const ReadBlock& read,
                         std::uint64_t size,
                         const ReadPlan& plan,
                         const ConsumeBlock& consume,
                         ScanControl* control);

// StreamFile (see ExtractLinks.h) with a given plan. Only a regular file has a size: a pipe or a
// device is read ahead only by a plan that reads everything ahead.
ScanOutcome streamFile(const std::filesystem::path& path,
                       const ReadPlan& plan,
                       const ConsumeBlock& consume,
                       ScanControl* control,
                       InputKinds kinds = InputKinds::Any);

} // namespace velmora
