#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string_view>
#include <vector>

#include "LinkList.h"

namespace velmora {

// Many byte strings (a file's links, or its anchors' texts) kept end to end in large blocks,
// with one 64-bit end offset each: about 8 bytes per entry beyond its bytes, where a std::string
// costs 32 and, past a few bytes, a heap block of its own. Blocks never move, so a view returned
// stays valid until clear() or the store's end, however many entries are added meanwhile.
class PackedLinks
{
public:
    class const_iterator
    {
    public:
        using iterator_concept = std::forward_iterator_tag;
        using iterator_category = std::input_iterator_tag;
        using value_type = std::string_view;
        using difference_type = std::ptrdiff_t;
        using reference = std::string_view;
        using pointer = void;

        const_iterator() = default;
        const_iterator(const PackedLinks* store, std::size_t index)
            : m_store(store)
            , m_index(index)
        { }

        std::string_view operator*() const { return (*m_store)[m_index]; }
        const_iterator& operator++()
        {
            ++m_index;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++m_index;
            return before;
        }
        bool operator==(const const_iterator& other) const { return m_index == other.m_index; }

    private:
        const PackedLinks* m_store = nullptr;
        std::size_t m_index = 0;
    };

    void push_back(std::string_view bytes);
    // The same as push_back(), for code written for a vector of strings.
    void emplace_back(std::string_view bytes) { push_back(bytes); }

    std::string_view operator[](std::size_t index) const;
    std::size_t size() const { return m_ends.size(); }
    bool empty() const { return m_ends.empty(); }
    // Frees every block.
    void clear();

    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }

    friend bool operator==(const PackedLinks& packed, const LinkList& list);

private:
    // Offsets are counted in slots of this size; a block is one slot, or as many as one long
    // entry needs. An entry never straddles two blocks.
    static constexpr unsigned kSlotBits = 20;
    static constexpr std::uint64_t kSlotSize = std::uint64_t{1} << kSlotBits;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<char*> m_slots;        // where each slot's bytes are
    std::vector<std::uint64_t> m_ends; // one per entry
};

} // namespace velmora
