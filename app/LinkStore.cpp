#include "LinkStore.h"

#include <algorithm>
#include <cstring>

namespace velmora {
namespace {

// Large enough that allocations are rare, small enough that the unused end of the last block
// does not matter.
constexpr std::size_t kBlockSize = 1024 * 1024;

} // namespace

LinkStore LinkStore::fromList(const LinkList& links)
{
    LinkStore store;
    for (const auto& link : links) {
        store.append(link);
    }
    return store;
}

LinkList LinkStore::toList() const
{
    return {m_index.begin(), m_index.end()};
}

void LinkStore::append(std::string_view link)
{
    if (link.size() > m_freeSize) {
        // A link longer than a block gets a block of its own size.
        const std::size_t size = std::max(kBlockSize, link.size());
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        m_free = m_blocks.back().get();
        m_freeSize = size;
    }
    if (!link.empty()) {
        std::memcpy(m_free, link.data(), link.size());
    }
    m_index.emplace_back(m_free, link.size());
    m_free += link.size();
    m_freeSize -= link.size();
}

void LinkStore::clear()
{
    *this = LinkStore();
}

} // namespace velmora
