#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "LinkList.h"

namespace velmora {

// The links of one file in file order, packed for lists of millions: the bytes go into large
// blocks, so a link costs its own length plus a 16-byte index entry, where a std::string costs
// 32 bytes plus a heap allocation of its own. Neither the blocks nor the index ever move while
// the store grows, so no growth step needs twice the memory.
class LinkStore
{
public:
    LinkStore() = default;
    LinkStore(LinkStore&&) noexcept = default;
    LinkStore& operator=(LinkStore&&) noexcept = default;
    LinkStore(const LinkStore&) = delete;
    LinkStore& operator=(const LinkStore&) = delete;

    static LinkStore fromList(const LinkList& links);
    LinkList toList() const;

    void append(std::string_view link);
    void clear();

    std::size_t size() const { return m_index.size(); }
    bool empty() const { return m_index.empty(); }
    // The view stays valid until the store is cleared or destroyed.
    std::string_view operator[](std::size_t row) const { return m_index[row]; }

    auto begin() const { return m_index.begin(); }
    auto end() const { return m_index.end(); }

private:
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char* m_free = nullptr;
    std::size_t m_freeSize = 0;
    std::deque<std::string_view> m_index;
};

} // namespace velmora
