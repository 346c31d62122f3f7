#include "LinkSelection.h"

namespace velmora {

LinkSelection::LinkSelection(SelectionOptions options)
    : m_options(std::move(options))
{ }

void LinkSelection::startFile(std::string documentUrl)
{
    m_resolver = LinkResolver(std::move(documentUrl));
    m_seen.clear();
    m_stem = SeenLinks::kNoStem;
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

std::uint32_t LinkSelection::stemOf(const LinkRecord& record)
{
    if (!m_options.unique || !m_options.absolute) {
        return SeenLinks::kNoStem;
    }
    if (m_stem == SeenLinks::kNoStem || record.base != m_stemBase) {
        m_stemBase.assign(record.base);
        // The base as resolved, without its fragment: what most links resolved against it
        // start with, as far as its folder or further.
        m_stem = m_seen.addStem(m_resolver.resolve({}, record.base));
    }
    return m_stem;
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
    const std::uint32_t stem = stemOf(record);
    const std::string_view link = shownForm(record);
    if (!matches(link)) {
        return std::nullopt;
    }
    if (m_options.unique && !m_seen.insert(link, stem)) {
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
    m_stems.clear();
    if (m_options.absolute) {
        // Each resolved link is copied out, as the resolver's view lasts one call; views into
        // the copies are taken once all are in.
        for (const LinkRecord& record : records) {
            m_stems.push_back(stemOf(record));
            m_resolvedAt.push_back(m_resolved.size());
            m_resolved.append(shownForm(record));
        }
        m_resolvedAt.push_back(m_resolved.size());
    }
    m_candidates.clear();
    m_candidateOf.clear();
    m_candidateStems.clear();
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
            m_candidateStems.push_back(m_options.absolute ? m_stems[i] : SeenLinks::kNoStem);
        }
    }
    if (!m_options.unique) {
        return;
    }
    if (m_isNewSize < m_candidates.size()) {
        m_isNew = std::make_unique<bool[]>(m_candidates.size());
        m_isNewSize = m_candidates.size();
    }
    m_seen.insertBatch(m_candidates, m_isNew.get(), m_candidateStems);
    for (std::size_t j = 0; j < m_candidates.size(); ++j) {
        if (!m_isNew[j]) {
            shown[m_candidateOf[j]] = std::nullopt;
        }
    }
}

} // namespace velmora
