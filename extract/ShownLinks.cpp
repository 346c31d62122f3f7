#include "ShownLinks.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "KeyedHash.h"
#include "LinkMatch.h"
#include "LinkResolver.h"

namespace velmora {

namespace {

// The first of equal links, kept as indices into the links themselves: a tenth of the memory of a
// set holding copies, for ten million links. The bits of a slot that no index needs hold part of
// the link's hash, so that a slot taken by another link rarely costs a look at that link (with
// Absolute on, resolving it). That lets the table be fuller, at two thirds at most.
class FirstOfEqual
{
public:
    explicit FirstOfEqual(std::size_t count)
        : m_slots(std::bit_ceil(std::max<std::size_t>(16, count + count / 2)), 0)
        , m_mask(m_slots.size() - 1)
        , m_indexBits(static_cast<unsigned>(std::bit_width(count)))
        , m_hashKey(processHashKey())
    { }

    // True when no link before `index` equals `link`; `linkAt` must not overwrite `link`.
    template <typename LinkAt>
    bool insert(std::uint32_t index, std::string_view link, LinkAt linkAt)
    {
        const std::uint64_t hash = linkHash(link, m_hashKey);
        // What the index leaves of the slot's 32 bits, from the hash's top (the slot's place
        // comes from its bottom); none for a table of 2^32 - 1 links.
        const std::uint64_t tag = m_indexBits >= 32 ? 0 : hash >> (32 + m_indexBits);
        const auto taken = static_cast<std::uint32_t>((tag << m_indexBits) | (index + 1U));
        const std::uint64_t indexMask = (std::uint64_t{1} << m_indexBits) - 1;
        for (std::size_t slot = hash & m_mask;; slot = (slot + 1) & m_mask) {
            const std::uint64_t held = m_slots[slot];
            if (held == 0) {
                m_slots[slot] = taken;
                return true;
            }
            if ((held >> m_indexBits) == tag
                && linkAt(static_cast<std::uint32_t>((held & indexMask) - 1)) == link) {
                return false;
            }
        }
    }

private:
    std::vector<std::uint32_t> m_slots; // the tag, then a link's index + 1; 0 is free
    std::size_t m_mask;
    unsigned m_indexBits; // enough for the count of links, plus one
    std::uint64_t m_hashKey;
};

} // namespace

// Tells a ScanControl, if any, of the rows gone through, and lets it stop the work, every 64 Ki
// rows and after every MiB of links looked at: with Absolute on, a long base makes each row a
// resolved link of megabytes, and a stop must not wait for thousands of them.
class RowProgress
{
public:
    RowProgress(ScanControl* control, std::uint64_t total)
        : m_control(control)
    {
        if (m_control != nullptr) {
            m_control->started(total);
        }
    }
    // Before each row, with the bytes of links looked at since the last call. False once the
    // control says stop.
    bool step(std::uint64_t bytes)
    {
        constexpr std::uint64_t kRowsBetweenChecks = 64 * 1024;
        constexpr std::uint64_t kBytesBetweenChecks = 1024 * 1024;
        m_bytes += bytes;
        if (++m_done % kRowsBetweenChecks != 0 && m_bytes < kBytesBetweenChecks) {
            return true;
        }
        m_bytes = 0;
        return m_control == nullptr || m_control->proceed(m_done);
    }

private:
    ScanControl* m_control;
    std::uint64_t m_done = 0;
    std::uint64_t m_bytes = 0;
};

namespace {

// Whether `text` starts with `start`, A-Z and a-z taken as equal.
bool startsWithIgnoringAsciiCase(std::string_view text, std::string_view start)
{
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c | 0x20) : c;
    };
    return text.size() >= start.size()
           && std::equal(start.begin(), start.end(), text.begin(), [&](char a, char b) {
                  return lower(a) == lower(b);
              });
}

// Whether a link resolved contains the filter's text. Most relative links resolve to the base's
// folder followed by the link as written; for those the answer comes from the link alone, where
// resolving ten million links would take seconds: the text lies in the folder, or the folder ends
// with the text's start and the link starts with its rest, or the link contains it.
class ResolvedMatch
{
public:
    ResolvedMatch(std::string_view text, std::string_view base, const std::string& documentUrl)
        : m_text(text)
        , m_base(base)
        , m_resolver(documentUrl)
    {
        const std::string prefix = m_resolver.joinPrefix(base);
        m_joins = !prefix.empty();
        m_inPrefix = containsIgnoringAsciiCase(prefix, text);
        for (std::size_t split = 1; split < text.size() && split <= prefix.size(); ++split) {
            if (startsWithIgnoringAsciiCase(prefix.substr(prefix.size() - split),
                                            text.substr(0, split))) {
                m_splits.push_back(split);
            }
        }
    }

    // `looked` grows by the bytes looked at.
    bool operator()(std::string_view link, std::uint64_t& looked)
    {
        looked += link.size();
        if (!m_joins || !LinkResolver::joinsPlainly(link)) {
            const std::string_view resolved = m_resolver.resolve(link, m_base);
            looked += resolved.size();
            return containsIgnoringAsciiCase(resolved, m_text);
        }
        if (m_inPrefix) {
            return true;
        }
        for (const std::size_t split : m_splits) {
            if (startsWithIgnoringAsciiCase(link, m_text.substr(split))) {
                return true;
            }
        }
        return containsIgnoringAsciiCase(link, m_text);
    }

private:
    std::string_view m_text;
    std::string_view m_base;
    LinkResolver m_resolver;
    bool m_joins = false;
    bool m_inPrefix = false;
    // Each length of the text's start that the folder ends with (shorter than the text).
    std::vector<std::size_t> m_splits;
};

} // namespace

template <typename IndexAt>
bool ShownLinks::matching(const std::string& text,
                          std::size_t count,
                          IndexAt indexAt,
                          RowProgress& progress,
                          std::vector<std::uint32_t>& rows) const
{
    const auto pass = [&](auto matches) {
        std::vector<std::uint32_t> shown;
        // Grown as it goes, the rows would be copied again and again.
        shown.reserve(count);
        std::uint64_t looked = 0;
        for (std::size_t row = 0; row < count; ++row) {
            if (!progress.step(std::exchange(looked, 0))) {
                return false;
            }
            const auto index = static_cast<std::uint32_t>(indexAt(row));
            if (matches(m_table->links[index], looked)) {
                shown.push_back(index);
            }
        }
        shown.shrink_to_fit();
        rows = std::move(shown);
        return true;
    };
    if (m_absolute) {
        return pass(ResolvedMatch(text, m_table->base, m_documentUrl));
    }
    return pass([&text](std::string_view link, std::uint64_t& looked) {
        looked += link.size();
        return containsIgnoringAsciiCase(link, text);
    });
}

bool ShownLinks::reset(const LinkTable* table, std::string documentUrl, ScanControl* control)
{
    m_table = table;
    m_documentUrl = std::move(documentUrl);
    m_resolver = LinkResolver(m_documentUrl);
    return rebuild(control);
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
    Filtered rows;
    filtered(std::move(text), rows);
    setFiltered(std::move(rows));
}

bool ShownLinks::filtered(std::string text, Filtered& out, ScanControl* control) const
{
    Filtered result;
    result.m_text = std::move(text);
    if (result.m_text.empty() || m_table == nullptr) {
        out = std::move(result);
        return true;
    }
    // Every link containing the new text contains the old one: only shown rows can match.
    const bool narrowing = !m_filter.empty() && result.m_text.find(m_filter) != std::string::npos;
    const std::size_t count = narrowing ? m_shown.size() : keptSize();
    RowProgress progress(control, count);
    const bool done = narrowing ? matching(
                          result.m_text,
                          count,
                          [this](std::size_t row) { return m_shown[row]; },
                          progress,
                          result.m_rows)
                                : matching(
                                    result.m_text,
                                    count,
                                    [this](std::size_t row) { return keptIndex(row); },
                                    progress,
                                    result.m_rows);
    if (done) {
        out = std::move(result);
    }
    return done;
}

void ShownLinks::setFiltered(Filtered filtered)
{
    m_filter = std::move(filtered.m_text);
    m_shown = std::move(filtered.m_rows);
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
    return linkAt(index(row), m_resolver);
}

ShownLinks::Reader::Reader(const ShownLinks& shown)
    : m_shown(&shown)
    , m_resolver(shown.m_documentUrl)
{ }

std::string_view ShownLinks::Reader::link(std::size_t row)
{
    return m_shown->linkAt(m_shown->index(row), m_resolver);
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

std::string_view ShownLinks::linkAt(std::size_t index, LinkResolver& resolver) const
{
    const std::string_view link = m_table->links[index];
    return m_absolute ? resolver.resolve(link, m_table->base) : link;
}

bool ShownLinks::rebuild(ScanControl* control)
{
    m_kept = {};
    m_shown = {};
    if (m_table == nullptr) {
        return true;
    }
    const std::size_t count = m_table->size();
    const int passes = int{m_unique} + int{!m_filter.empty()};
    // Nothing to go through leaves the control as the work before left it.
    RowProgress progress(passes > 0 ? control : nullptr,
                         std::uint64_t{count} * static_cast<std::uint64_t>(passes));
    const auto stopped = [this] {
        m_table = nullptr;
        m_kept = {};
        m_shown = {};
        return false;
    };
    if (m_unique) {
        std::vector<std::uint32_t> kept;
        // Reserved whole, its pages are touched only as it fills: grown step by step, it would
        // hold an old and a new copy at once, beside the set, at the list's peak.
        kept.reserve(count);
        {
            FirstOfEqual seen(count);
            // Absolute links are compared resolved: the one looked up stays in `resolver` while
            // those it meets are resolved in `probe`.
            LinkResolver resolver(m_documentUrl);
            LinkResolver probe(m_documentUrl);
            std::uint64_t looked = 0; // bytes of links as shown, since the last step
            const auto linkOf = [this, &probe, &looked](std::uint32_t index) {
                const std::string_view link = linkAt(index, probe);
                looked += link.size();
                return link;
            };
            for (std::uint32_t index = 0; index < count; ++index) {
                if (!progress.step(std::exchange(looked, 0))) {
                    return stopped();
                }
                const std::string_view link = linkAt(index, resolver);
                looked += link.size();
                if (seen.insert(index, link, linkOf)) {
                    kept.push_back(index);
                }
            }
        }
        // Copied to its size once the set is gone.
        kept.shrink_to_fit();
        m_kept = std::move(kept);
    }
    if (!m_filter.empty()
        && !matching(
            m_filter,
            keptSize(),
            [this](std::size_t row) { return keptIndex(row); },
            progress,
            m_shown)) {
        return stopped();
    }
    return true;
}

} // namespace velmora
