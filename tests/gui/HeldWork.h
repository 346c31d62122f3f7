#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <QtGlobal>

#include "WorkControl.h"

// Holds back every job the window starts (reading a file, saving the list) after each block, on
// the worker thread, until the test lets it go on; so a test sees the window while the job runs,
// whatever the speed of the machine. A stop asked for lets the held block go at once. Make it
// before the window, so that it outlives the window's jobs.
class HeldWork
{
public:
    HeldWork()
    {
        velmora::WorkControl::replaceFactory([this] { return std::make_unique<Control>(*this); });
    }
    ~HeldWork()
    {
        releaseAll();
        velmora::WorkControl::replaceFactory(nullptr);
    }
    HeldWork(const HeldWork&) = delete;
    HeldWork& operator=(const HeldWork&) = delete;

    // Blocks that the jobs have finished so far (each is held there until released).
    int blocksReached() const { return m_reached.load(); }
    void releaseBlock()
    {
        change([this] { ++m_released; });
    }
    void releaseAll()
    {
        change([this] { m_all = true; });
    }

private:
    class Control final : public velmora::WorkControl
    {
    public:
        explicit Control(HeldWork& held)
            : m_held(held)
        { }
        bool proceed(std::uint64_t bytesDone) override
        {
            WorkControl::proceed(bytesDone);
            std::unique_lock lock(m_held.m_mutex);
            const int block = ++m_held.m_reached;
            m_held.m_changed.notify_all();
            // A window that waits for the job on its own thread would never let the test go on.
            if (!m_held.m_changed.wait_for(lock, std::chrono::seconds(60), [&] {
                    return m_held.m_all || m_held.m_released >= block || stopRequested();
                })) {
                qFatal("a held job was never let go on: does the window wait for it?");
            }
            return !stopRequested();
        }
        void requestStop() override
        {
            WorkControl::requestStop();
            m_held.change([] {});
        }

    private:
        HeldWork& m_held;
    };

    template <typename Change>
    void change(Change change)
    {
        {
            const std::lock_guard lock(m_mutex);
            change();
        }
        m_changed.notify_all();
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::atomic<int> m_reached{0};
    int m_released = 0;
    bool m_all = false;
};
