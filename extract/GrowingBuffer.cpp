#include "GrowingBuffer.h"

#include <cstdlib>
#include <new>

namespace velmora {
namespace {

// Blocks up to this size are kept between values: most links are far smaller.
constexpr std::size_t kKeptCapacity = 64 * 1024;

} // namespace

GrowingBuffer::~GrowingBuffer()
{
    std::free(m_data);
}

char* GrowingBuffer::reserveMore(std::size_t count)
{
    const std::size_t needed = m_size + count;
    if (needed < m_size) {
        throw std::bad_alloc();
    }
    if (needed > m_capacity) {
        // Growing by half keeps the number of growths logarithmic; untouched room costs
        // address space, not memory.
        std::size_t capacity = m_capacity + m_capacity / 2;
        if (capacity < needed) {
            capacity = needed < 256 ? 256 : needed;
        }
        void* grown = std::realloc(m_data, capacity);
        if (grown == nullptr) {
            throw std::bad_alloc();
        }
        m_data = static_cast<char*>(grown);
        m_capacity = capacity;
    }
    return m_data + m_size;
}

void GrowingBuffer::clear()
{
    m_size = 0;
    if (m_capacity > kKeptCapacity) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
    }
}

} // namespace velmora
