#include "HtmlForeignElements.h"

#include <algorithm>
#include <cassert>

namespace velmora {

std::uint64_t HtmlForeignElements::keyOf(std::string_view name, std::uint64_t cut)
{
    // FNV-1a over the kept name, then the hash of what was cut off mixed in.
    std::uint64_t key = 0xcbf29ce484222325U;
    for (const char c : name) {
        key = (key ^ static_cast<unsigned char>(c)) * 0x100000001b3U;
    }
    return (key ^ cut) * 0x9e3779b97f4a7c15U;
}

void HtmlForeignElements::open(std::string_view name, std::uint64_t cut)
{
    assert(name.size() <= kNameCapacity);
    if (m_unnamed != 0 || m_elements.size() == kNamedLimit) {
        ++m_unnamed;
        return;
    }
    Element element{};
    element.length = static_cast<std::uint8_t>(std::min(name.size(), kNameCapacity));
    std::copy_n(name.data(), element.length, element.name.data());
    element.cut = cut;
    m_elements.push_back(element);
    ++m_openByKey[keyOf(name, cut)];
}

void HtmlForeignElements::popNamed()
{
    const Element& element = m_elements.back();
    const auto count = m_openByKey.find(keyOf(element.nameView(), element.cut));
    if (--count->second == 0) {
        m_openByKey.erase(count);
    }
    m_elements.pop_back();
}

bool HtmlForeignElements::close(std::string_view name, std::uint64_t cut)
{
    if (m_unnamed != 0) {
        --m_unnamed;
        return true;
    }
    if (!m_openByKey.contains(keyOf(name, cut))) {
        return false;
    }
    for (std::size_t i = m_elements.size(); i-- > 0;) {
        if (m_elements[i].nameView() == name && m_elements[i].cut == cut) {
            while (m_elements.size() > i) {
                popNamed();
            }
            return true;
        }
    }
    return false; // another name with the same key
}

void HtmlForeignElements::clear()
{
    m_elements.clear();
    m_openByKey.clear();
    m_unnamed = 0;
}

} // namespace velmora
