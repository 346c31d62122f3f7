#pragma once

#include <cstddef>

namespace velmora {

// A block of memory for tables that grow to tens of megabytes, such as the links seen on a page
// of a million links. Large blocks are asked of the system in huge pages where it offers them:
// touching fresh memory a small page at a time costs more than all the work done in it.
// The bytes are not initialised. Move-only.
class BulkMemory
{
public:
    BulkMemory() = default;
    // Throws std::bad_alloc.
    explicit BulkMemory(std::size_t bytes);
    ~BulkMemory();
    BulkMemory(BulkMemory&& other) noexcept;
    BulkMemory& operator=(BulkMemory&& other) noexcept;
    BulkMemory(const BulkMemory&) = delete;
    BulkMemory& operator=(const BulkMemory&) = delete;

    char* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    char* m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace velmora
