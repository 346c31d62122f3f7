#pragma once

#include <cstddef>
#include <string_view>

namespace velmora {

// The bytes of one value being read, which may be as large as the whole input. It grows with
// realloc(), which moves large blocks by remapping their pages rather than copying them, so a
// value of any size needs about its own size in memory, never twice that during a growth.
class GrowingBuffer
{
public:
    GrowingBuffer() = default;
    ~GrowingBuffer();
    GrowingBuffer(const GrowingBuffer&) = delete;
    GrowingBuffer& operator=(const GrowingBuffer&) = delete;

    // Room for `count` more bytes after the current ones; write them, then call commit().
    // Throws std::bad_alloc when there is no memory for them.
    char* reserveMore(std::size_t count);
    // Makes the buffer `size` bytes long (at most what was reserved).
    void resize(std::size_t size) { m_size = size; }
    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }
    char* data() { return m_data; }
    // Valid until the next change of the buffer.
    std::string_view view() const { return {m_data, m_size}; }
    // Empties the buffer; a large block goes back to the system rather than waiting for a value
    // as large as the last one.
    void clear();

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

} // namespace velmora
