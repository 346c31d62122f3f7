#include "BulkMemory.h"

#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace velmora {
namespace {

constexpr std::size_t kHugePage = 2 << 20;

std::size_t alignmentFor(std::size_t bytes)
{
    return bytes >= kHugePage ? kHugePage : alignof(std::max_align_t);
}

} // namespace

BulkMemory::BulkMemory(std::size_t bytes)
    : m_size(bytes)
{
    if (bytes == 0) {
        return;
    }
    const std::size_t alignment = alignmentFor(bytes);
    // Whole huge pages, so that the last one is not left to small pages.
    const std::size_t rounded = (bytes + alignment - 1) / alignment * alignment;
    if (rounded < bytes) {
        throw std::bad_alloc();
    }
    m_data = static_cast<char*>(::operator new(rounded, std::align_val_t(alignment)));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (alignment == kHugePage) {
        // Only advice: where huge pages are off, the block works the same.
        ::madvise(m_data, rounded, MADV_HUGEPAGE);
    }
#endif
}

BulkMemory::~BulkMemory()
{
    if (m_data != nullptr) {
        ::operator delete(m_data, std::align_val_t(alignmentFor(m_size)));
    }
}

BulkMemory::BulkMemory(BulkMemory&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr))
    , m_size(std::exchange(other.m_size, 0))
{ }

BulkMemory& BulkMemory::operator=(BulkMemory&& other) noexcept
{
    if (this != &other) {
        BulkMemory gone(std::move(*this));
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

} // namespace velmora
