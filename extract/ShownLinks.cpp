#include "ShownLinks.h"

#include "LinkMatch.h"
#include "LinkResolver.h"
#include "SeenLinks.h"

namespace velmora {

void ShownLinks::reset(const LinkTable* table, std::string documentUrl)
{
    m_table = table;
    m_documentUrl = std::move(documentUrl);
    rebuild();
}

void ShownLinks::setUnique(bool unique)
{
    if (unique != m_unique) {
        m_unique = unique;
        rebuild();
    }
}

void ShownLinks::setAbsolute(bool absolute)
{
    if (absolute != m_absolute) {
        m_absolute = absolute;
        rebuild();
    }
}

void ShownLinks::setFilter(std::string text)
{
    if (text == m_filter) {
        return;
    }
    // Every link containing the new text contains the old one: only shown rows can match.
    const bool narrowing = text.find(m_filter) != std::string::npos;
    m_filter = std::move(text);
    if (narrowing) {
        const auto shown = std::move(m_shown);
        filter(shown);
    } else {
        filter(m_kept);
    }
}

std::string_view ShownLinks::link(std::size_t row) const
{
    return linkAt(m_shown[row]);
}

std::string_view ShownLinks::linkAt(std::uint32_t index) const
{
    return m_absolute ? std::string_view(m_resolved[index])
                      : std::string_view(m_table->links[index]);
}

void ShownLinks::rebuild()
{
    m_resolved.clear();
    m_kept.clear();
    m_shown.clear();
    if (m_table == nullptr) {
        return;
    }
    const std::size_t count = m_table->size();
    if (m_absolute) {
        LinkResolver resolver(m_documentUrl);
        m_resolved.reserve(count);
        for (const auto& link : m_table->links) {
            m_resolved.emplace_back(resolver.resolve(link, m_table->base));
        }
        m_resolved.shrink_to_fit();
    }
    m_kept.reserve(count);
    SeenLinks seen;
    for (std::uint32_t index = 0; index < count; ++index) {
        if (!m_unique || seen.insert(linkAt(index))) {
            m_kept.push_back(index);
        }
    }
    filter(m_kept);
}

void ShownLinks::filter(const std::vector<std::uint32_t>& from)
{
    std::vector<std::uint32_t> shown;
    if (m_filter.empty()) {
        shown = from;
    } else {
        for (const std::uint32_t index : from) {
            if (containsIgnoringAsciiCase(linkAt(index), m_filter)) {
                shown.push_back(index);
            }
        }
    }
    m_shown = std::move(shown);
}

} // namespace velmora
