#include "SelectionBatch.h"

namespace velmora {
namespace {

constexpr std::size_t kBatch = 32;
// A record this large goes straight through: a look-up's wait for memory is little beside its
// bytes, and a batch of them, with their resolved forms, would hold 64 times its size.
constexpr std::size_t kLargestHeld = 16 * 1024;

} // namespace

SelectionBatch::SelectionBatch(LinkSelection& selection, Shown shown)
    : m_selection(selection)
    , m_shown(std::move(shown))
{
    m_held.reserve(kBatch);
}

void SelectionBatch::add(const LinkRecord& record)
{
    const bool large = record.link.size() + record.text.size() + record.base.size() > kLargestHeld;
    if (large) {
        flush();
    }
    // Nothing held means nothing to keep in order with: straight through, while that pays.
    if (large || (m_held.empty() && !m_selection.batchingPays())) {
        if (const auto link = m_selection.select(record)) {
            m_shown(*link, record);
        }
        return;
    }
    const auto keep = [this](std::string_view bytes) {
        m_bytes.append(bytes);
        return m_bytes.size() - bytes.size();
    };
    const std::size_t link = keep(record.link);
    const std::size_t text = keep(record.text);
    const std::size_t base = keep(record.base);
    m_held.push_back({record.offset,
                      link,
                      record.link.size(),
                      text,
                      record.text.size(),
                      base,
                      record.base.size()});
    if (m_held.size() == kBatch) {
        flush();
    }
}

void SelectionBatch::flush()
{
    if (m_held.empty()) {
        return;
    }
    // Views are taken once every record's bytes are in, as appending may move them.
    const std::string_view bytes = m_bytes;
    m_records.clear();
    for (const Held& held : m_held) {
        m_records.push_back({bytes.substr(held.link, held.linkSize),
                             held.offset,
                             bytes.substr(held.text, held.textSize),
                             bytes.substr(held.base, held.baseSize)});
    }
    m_kept.resize(m_records.size());
    m_selection.selectBatch(m_records, m_kept.data());
    // Cleared before handing over, so that a sink that throws leaves nothing to hand over twice.
    m_held.clear();
    for (std::size_t i = 0; i < m_records.size(); ++i) {
        if (m_kept[i]) {
            m_shown(*m_kept[i], m_records[i]);
        }
    }
    m_bytes.clear();
}

} // namespace velmora
