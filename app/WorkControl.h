#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "ScanControl.h"

namespace velmora {

// The bridge between long work on a worker thread and the window: the worker reports its
// progress through the ScanControl calls, the window reads it and may ask the work to stop, each
// from its own thread, without locks.
class WorkControl : public ScanControl
{
public:
    void started(std::uint64_t totalBytes) override;
    bool proceed(std::uint64_t bytesDone) override;

    // From any thread; the work stops at its next block.
    virtual void requestStop();
    bool stopRequested() const { return m_stop.load(std::memory_order_relaxed); }

    std::uint64_t totalBytes() const { return m_total.load(std::memory_order_relaxed); }
    std::uint64_t bytesDone() const { return m_done.load(std::memory_order_relaxed); }

    using Factory = std::function<std::unique_ptr<WorkControl>()>;
    // A new control for one piece of work: a plain one, unless a test put a factory of its own
    // in place (to hold the work back block by block).
    static std::unique_ptr<WorkControl> create();
    // nullptr restores the plain control.
    static void replaceFactory(Factory factory);

private:
    std::atomic<std::uint64_t> m_total{0};
    std::atomic<std::uint64_t> m_done{0};
    std::atomic<bool> m_stop{false};
};

} // namespace velmora
