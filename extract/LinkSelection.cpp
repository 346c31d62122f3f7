#include "LinkSelection.h"

namespace velmora {

LinkSelection::LinkSelection(SelectionOptions options)
    : m_options(std::move(options))
{ }

void LinkSelection::startFile(std::string documentUrl)
{
    m_resolver = LinkResolver(std::move(documentUrl));
    m_seen.clear();
}

std::optional<std::string_view> LinkSelection::select(const LinkRecord& record)
{
    const std::string_view link =
        m_options.absolute ? m_resolver.resolve(record.link, record.base) : record.link;
    if (!m_options.match.matches(link)) {
        return std::nullopt;
    }
    if (m_options.unique && !m_seen.insert(link)) {
        return std::nullopt;
    }
    return link;
}

} // namespace velmora
