#include "LinkSelection.h"

namespace velmora {

LinkSelection::LinkSelection(SelectionOptions options)
    : m_options(std::move(options))
{ }

void LinkSelection::startFile(std::string documentUrl)
{
    m_resolver = LinkResolver(std::move(documentUrl));
    m_seen.clear();
    m_recentResolved.clear();
    m_recentBase.clear();
    m_recentMatches.clear();
}

std::string_view LinkSelection::shownForm(const LinkRecord& record)
{
    if (!m_options.absolute) {
        return record.link;
    }
    // A base longer than any link remembered is not compared with each link's: its resolved
    // links are worked out afresh.
    if (record.base.size() > RecentAnswers<std::string>::kLongest) {
        return m_resolver.resolve(record.link, record.base);
    }
    if (record.base != m_recentBase) {
        m_recentResolved.clear();
        m_recentBase.assign(record.base);
    }
    if (const std::string* known = m_recentResolved.find(record.link)) {
        return *known;
    }
    const std::string_view resolved = m_resolver.resolve(record.link, record.base);
    if (std::string* slot = m_recentResolved.remember(record.link)) {
        slot->assign(resolved);
        return *slot;
    }
    return resolved;
}

bool LinkSelection::matches(std::string_view link)
{
    if (m_options.match.matchesEverything()) {
        return true;
    }
    if (!m_options.match.isCostly()) {
        return m_options.match.matches(link);
    }
    if (const bool* known = m_recentMatches.find(link)) {
        return *known;
    }
    const bool answer = m_options.match.matches(link);
    if (bool* slot = m_recentMatches.remember(link)) {
        *slot = answer;
    }
    return answer;
}

std::optional<std::string_view> LinkSelection::select(const LinkRecord& record)
{
    const std::string_view link = shownForm(record);
    if (!matches(link)) {
        return std::nullopt;
    }
    if (m_options.unique && !m_seen.insert(link)) {
        return std::nullopt;
    }
    return link;
}

void LinkSelection::selectBatch(std::span<const LinkRecord> records,
                                std::optional<std::string_view>* shown)
{
    const auto count = records.size();
    m_resolved.clear();
    m_resolvedAt.clear();
    if (m_options.absolute) {
        // Each resolved link is copied out, as the resolver's view lasts one call; views into
        // the copies are taken once all are in.
        for (const LinkRecord& record : records) {
            m_resolvedAt.push_back(m_resolved.size());
            m_resolved.append(shownForm(record));
        }
        m_resolvedAt.push_back(m_resolved.size());
    }
    m_candidates.clear();
    m_candidateOf.clear();
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view link =
            m_options.absolute ? std::string_view(m_resolved)
                                     .substr(m_resolvedAt[i], m_resolvedAt[i + 1] - m_resolvedAt[i])
                               : records[i].link;
        shown[i] = std::nullopt;
        if (matches(link)) {
            shown[i] = link;
            m_candidates.push_back(link);
            m_candidateOf.push_back(i);
        }
    }
    if (!m_options.unique) {
        return;
    }
    if (m_isNewSize < m_candidates.size()) {
        m_isNew = std::make_unique<bool[]>(m_candidates.size());
        m_isNewSize = m_candidates.size();
    }
    m_seen.insertBatch(m_candidates, m_isNew.get());
    for (std::size_t j = 0; j < m_candidates.size(); ++j) {
        if (!m_isNew[j]) {
            shown[m_candidateOf[j]] = std::nullopt;
        }
    }
}

} // namespace velmora
