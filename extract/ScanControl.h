#pragma once

#include <cstdint>

namespace velmora {

// Lets a caller follow a long scan and stop it, for example from a window that must stay
// responsive. The scan calls it on the thread it runs on.
class ScanControl
{
public:
    virtual ~ScanControl() = default;

    // Once, before the first block, with the file's size in bytes (0 when it has none, such as a
    // pipe).
    virtual void started(std::uint64_t fileSize) { static_cast<void>(fileSize); }
    // After each block has been scanned, with the bytes scanned so far. Returning false stops
    // the scan there: what was reported so far is incomplete.
    virtual bool proceed(std::uint64_t bytesScanned) = 0;
};

// How a scan of a file ended.
enum class ScanOutcome {
    NoFile,   // no file was there (a missing path or a folder); nothing was read
    Complete, // the whole file was scanned
    Stopped,  // a ScanControl stopped the scan before the end
};

} // namespace velmora
