#include "WorkControl.h"

namespace velmora {
namespace {

WorkControl::Factory& installedFactory()
{
    static WorkControl::Factory factory;
    return factory;
}

} // namespace

void WorkControl::started(std::uint64_t totalBytes)
{
    m_total.store(totalBytes, std::memory_order_relaxed);
}

bool WorkControl::proceed(std::uint64_t bytesDone)
{
    m_done.store(bytesDone, std::memory_order_relaxed);
    return !stopRequested();
}

void WorkControl::requestStop()
{
    m_stop.store(true, std::memory_order_relaxed);
}

std::unique_ptr<WorkControl> WorkControl::create()
{
    const auto& factory = installedFactory();
    return factory ? factory() : std::make_unique<WorkControl>();
}

void WorkControl::replaceFactory(Factory factory)
{
    installedFactory() = std::move(factory);
}

} // namespace velmora
