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
    const bool narrowing = !m_filter.empty() && text.find(m_filter) != std::string::npos;
    m_filter = std::move(text);
    if (narrowing) {
        const auto shown = std::move(m_shown);
        filter(shown.size(), [&shown](std::size_t row) { return shown[row]; });
    } else {
        filter(keptSize(), [this](std::size_t row) { return keptIndex(row); });
    }
}

std::size_t ShownLinks::size() const
{
    return m_filter.empty() ? keptSize() : m_shown.size();
}

std::size_t ShownLinks::index(std::size_t row) const
{
    return m_filter.empty() ? keptIndex(row) : m_shown[row];
}

std::string_view ShownLinks::link(std::size_t row) const
{
    return linkAt(index(row));
}

std::size_t ShownLinks::keptSize() const
{
    if (m_table == nullptr) {
        return 0;
    }
    return m_unique ? m_kept.size() : m_table->size();
}

std::size_t ShownLinks::keptIndex(std::size_t row) const
{
    return m_unique ? m_kept[row] : row;
}

std::string_view ShownLinks::linkAt(std::size_t index) const
{
    return m_absolute ? m_resolved[index] : m_table->links[index];
}

void ShownLinks::rebuild()
{
    m_resolved.clear();
    m_kept = {};
    m_shown = {};
    if (m_table == nullptr) {
        return;
    }
    const std::size_t count = m_table->size();
    if (m_absolute) {
        LinkResolver resolver(m_documentUrl);
        for (const std::string_view link : m_table->links) {
            m_resolved.push_back(resolver.resolve(link, m_table->base));
        }
    }
    if (m_unique) {
        SeenLinks seen;
        for (std::uint32_t index = 0; index < count; ++index) {
            if (seen.insert(linkAt(index))) {
                m_kept.push_back(index);
            }
        }
        m_kept.shrink_to_fit();
    }
    filter(keptSize(), [this](std::size_t row) { return keptIndex(row); });
}

template <typename IndexAt>
void ShownLinks::filter(std::size_t count, IndexAt indexAt)
{
    std::vector<std::uint32_t> shown;
    if (!m_filter.empty()) {
        for (std::size_t row = 0; row < count; ++row) {
            const auto index = static_cast<std::uint32_t>(indexAt(row));
            if (containsIgnoringAsciiCase(linkAt(index), m_filter)) {
                shown.push_back(index);
            }
        }
        shown.shrink_to_fit();
    }
    m_shown = std::move(shown);
}

} // namespace velmora
