#include "BulkMemory.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora {
namespace {

#if defined(__linux__)

constexpr std::size_t kHugePage = 2 << 20;

// Whole pages, so that the last huge page is not left to small ones.
std::size_t roundedSize(std::size_t bytes, std::size_t alignment)
{
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    if (rounded < bytes) {
        throw std::bad_alloc();
    }
    return rounded;
}

// Large blocks are mapped directly: fresh mappings are cleared by the system, and start on a
// huge page so that every page of them can be one. Nothing when mapping fails.
char* mapHugePages(std::size_t bytes)
{
    const std::size_t rounded = roundedSize(bytes, kHugePage);
    if (rounded + kHugePage < rounded) {
        throw std::bad_alloc();
    }
    void* const mapped = ::mmap(
        nullptr, rounded + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const std::size_t tail = start + kHugePage - aligned; tail > 0) {
        ::munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    }
#if defined(MADV_HUGEPAGE)
    // Only advice: where huge pages are off, the block works the same.
    ::madvise(reinterpret_cast<void*>(aligned), rounded, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<char*>(aligned);
}

#endif

} // namespace

BulkMemory::BulkMemory(std::size_t bytes)
    : m_size(bytes)
{
    if (bytes == 0) {
        return;
    }
#if defined(__linux__)
    if (bytes >= kHugePage) {
        m_data = mapHugePages(bytes);
        if (m_data == nullptr) {
            m_size = 0;
            throw std::bad_alloc();
        }
        m_mapped = true;
        return;
    }
#endif
    m_data = static_cast<char*>(::operator new(bytes));
}

BulkMemory BulkMemory::zeroed(std::size_t bytes)
{
    BulkMemory memory(bytes);
    if (!memory.m_mapped && bytes > 0) {
        std::memset(memory.m_data, 0, bytes);
    }
    return memory;
}

BulkMemory::~BulkMemory()
{
    if (m_data == nullptr) {
        return;
    }
#if defined(__linux__)
    if (m_mapped) {
        ::munmap(m_data, roundedSize(m_size, kHugePage));
        return;
    }
#endif
    ::operator delete(m_data);
}

BulkMemory::BulkMemory(BulkMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
    , m_mapped(std::exchange(other.m_mapped, false))
{ }

BulkMemory& BulkMemory::operator=(BulkMemory&& other) noexcept
{
    if (this != &other) {
        BulkMemory gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_mapped = std::exchange(other.m_mapped, false);
    }
    return *this;
}

} // namespace velmora
