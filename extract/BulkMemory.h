#pragma once

#include <cstddef>

namespace velmora {

// A block of memory for tables that grow to tens of megabytes, such as the links seen on a page
// of a million links. Large blocks are asked of the system in huge pages where it offers them:
// touching fresh memory a small page at a time costs more than all the work done in it.
// Move-only.
class BulkMemory
{
public:
    BulkMemory() = default;
    // The bytes are not initialised. Throws std::bad_alloc.
    explicit BulkMemory(std::size_t bytes);
    // Every byte 0. Large blocks come from the system already cleared, so are not written
    // twice. Throws std::bad_alloc.
    static BulkMemory zeroed(std::size_t bytes);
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
    bool m_mapped = false; // asked of the system directly, and given back the same way
};

} // namespace velmora
