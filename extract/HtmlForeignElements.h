#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velmora {

// The elements open in foreign content, from the outermost svg or math element in, as a
// browser's tree builder holds them: enough to tell which element an end tag closes there, and
// so when the foreign content ends. Names come as the tokenizer keeps them: lower-cased, cut
// at kNameCapacity bytes, with a hash of what was cut off (HtmlTokenizer::tagNameCut()).
//
// Memory is bounded whatever the page: beyond kNamedLimit open elements, further ones are
// counted, not named, and an end tag then closes the innermost of them, whatever its name.
class HtmlForeignElements
{
public:
    static constexpr std::size_t kNameCapacity = 16;
    static constexpr std::size_t kNamedLimit = 1024;

    bool empty() const { return m_elements.empty(); }
    // How many elements are open.
    std::size_t depth() const { return m_elements.size() + m_unnamed; }

    void open(std::string_view name, std::uint64_t cut = 0);
    // Closes the innermost open element of that name and every element opened inside it, as an
    // end tag does in foreign content; closes nothing and returns false when none is open.
    bool close(std::string_view name, std::uint64_t cut = 0);
    void clear();

private:
    struct Element
    {
        std::array<char, kNameCapacity> name;
        std::uint8_t length;
        std::uint64_t cut;

        std::string_view nameView() const { return {name.data(), length}; }
    };

    static std::uint64_t keyOf(std::string_view name, std::uint64_t cut);
    void popNamed();

    std::vector<Element> m_elements;
    // How many elements of each name are open, so that an end tag that closes nothing (a common
    // stray) costs no walk through the elements.
    std::unordered_map<std::uint64_t, std::uint32_t> m_openByKey;
    std::size_t m_unnamed = 0;
};

} // namespace velmora
