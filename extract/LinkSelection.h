#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "LinkMatch.h"
#include "LinkRecord.h"
#include "LinkResolver.h"
#include "RecentAnswers.h"
#include "SeenLinks.h"

namespace velmora {

// What the user asked to do with the links of a file, besides listing them all as written.
struct SelectionOptions
{
    bool unique = false;   // each link once, at its first place in the file
    bool absolute = false; // each link resolved (see LinkResolver)
    LinkMatch match;       // only the links it lets through
};

// Applies SelectionOptions to a stream of links, one file at a time. Links are resolved first,
// so that uniqueness and matching see what is shown. Memory: the links seen, when unique,
// which grows with the page's bytes, however long its base.
class LinkSelection
{
public:
    explicit LinkSelection(SelectionOptions options);

    // Starts the next file: every link is new again, and relative links resolve against
    // `documentUrl` (empty when the file's location is unknown).
    void startFile(std::string documentUrl);

    // The link as it is to be shown, or nothing when the options leave it out. The view is
    // valid until the next call.
    std::optional<std::string_view> select(const LinkRecord& record);

    // What select() would answer for each record in turn, into `shown` (as many as `records`).
    // With --unique, the links' look-ups in the links seen overlap (see SelectionBatch). The
    // views are valid until the next call.
    void selectBatch(std::span<const LinkRecord> records, std::optional<std::string_view>* shown);

    const SelectionOptions& options() const { return m_options; }
    // Whether selectBatch() gains over select(): with --unique, once the links seen have
    // outgrown the processor's cache.
    bool batchingPays() const { return m_options.unique && !m_seen.fitsInCache(); }

private:
    // The link as shown: resolved with --absolute. Valid until the next call.
    std::string_view shownForm(const LinkRecord& record);
    // What the links seen keep the shown form of the record's link after (see
    // SeenLinks::addStem()): with --absolute, its base as resolved. Call before shownForm(),
    // which it makes invalid.
    std::uint32_t stemOf(const LinkRecord& record);
    bool matches(std::string_view link);

    SelectionOptions m_options;
    // The resolved forms and the answers of a regular expression, for links met again.
    RecentAnswers<std::string> m_recentResolved;
    std::string m_recentBase; // the base they were resolved against
    RecentAnswers<bool> m_recentMatches;
    LinkResolver m_resolver;
    SeenLinks m_seen;
    // The base whose stem was added last, and its number.
    std::string m_stemBase;
    std::uint32_t m_stem = SeenLinks::kNoStem;
    // selectBatch()'s room: the resolved links, and the links that get as far as uniqueness.
    std::string m_resolved;
    std::vector<std::size_t> m_resolvedAt;
    std::vector<std::string_view> m_candidates;
    std::vector<std::size_t> m_candidateOf;
    std::vector<std::uint32_t> m_stems;
    std::vector<std::uint32_t> m_candidateStems;
    std::unique_ptr<bool[]> m_isNew;
    std::size_t m_isNewSize = 0;
};

} // namespace velmora
