#include "LinkListModel.h"

#include <QFileInfo>
#include <QStringDecoder>

#include "BackgroundWork.h"
#include "LinkResolver.h"
#include "platform/NativePath.h"

namespace velmora {

int LinkListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

QVariant LinkListModel::data(const QModelIndex& index, int role) const
{
    // The tool tip shows a link too long for the list's width in full.
    if ((role != Qt::DisplayRole && role != Qt::ToolTipRole)
        || !checkIndex(index, CheckIndexOption::IndexIsValid)) {
        return {};
    }
    return shownText(shownLink(index.row()));
}

QString LinkListModel::shownText(std::string_view bytes)
{
    if (bytes.size() <= kShownBytes) {
        return displayText(bytes);
    }
    // Laying out a link of millions of characters would keep the window busy for seconds (and
    // a gigabyte one crashes the text layout), so only its start is shown.
    std::size_t cut = kShownBytes;
    // Not inside a UTF-8 sequence: back up over its continuation bytes.
    while (cut > kShownBytes - 4 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) {
        --cut;
    }
    return displayText(bytes.substr(0, cut))
           + QStringLiteral("\u2026 (%1 bytes in all)").arg(qulonglong(bytes.size()));
}

template <typename Change>
void LinkListModel::changeShown(Change change)
{
    beginResetModel();
    change();
    endResetModel();
    Q_EMIT shownChanged();
}

void LinkListModel::setTable(std::shared_ptr<const velmora::LinkTable> table,
                             velmora::ShownLinks shown,
                             const QString& sourceFile)
{
    changeShown([&] {
        m_table = std::move(table);
        m_sourceFile = sourceFile;
        m_shown = std::move(shown);
    });
}

void LinkListModel::clear()
{
    auto table = std::make_shared<velmora::LinkTable>();
    auto shown = prepareShown();
    shown->reset(table.get(), std::string());
    setTable(std::move(table), std::move(*shown), {});
}

std::unique_ptr<velmora::ShownLinks> LinkListModel::prepareShown() const
{
    auto shown = std::make_unique<velmora::ShownLinks>();
    shown->setUnique(m_unique);
    shown->setAbsolute(m_absolute);
    shown->setFilter(m_filter);
    return shown;
}

std::string LinkListModel::documentUrl(const QString& sourceFile)
{
    return sourceFile.isEmpty()
               ? std::string()
               : velmora::fileUrl(velmora::toNativePath(QFileInfo(sourceFile).absoluteFilePath()));
}

std::shared_ptr<const velmora::LinkTable> LinkListModel::takeTable()
{
    std::shared_ptr<const velmora::LinkTable> taken;
    changeShown([&] {
        taken = std::exchange(m_table, std::make_shared<velmora::LinkTable>());
        m_sourceFile.clear();
        m_shown.reset(m_table.get(), std::string());
    });
    return taken;
}

void LinkListModel::setUnique(bool unique)
{
    if (unique != m_unique) {
        m_unique = unique;
        rebuildShown();
    }
}

void LinkListModel::setAbsolute(bool absolute)
{
    if (absolute != m_absolute) {
        m_absolute = absolute;
        rebuildShown();
    }
}

bool LinkListModel::workedOutAtOnce() const
{
    const std::size_t rows = m_table->size();
    if (rows >= kLinksWorkedOutAtOnce) {
        return false;
    }
    // A link resolved against a <base href> of a megabyte is a megabyte long: a few thousand of
    // them would hold the window for seconds, where a job can be cancelled.
    const std::size_t baseSize = m_table->base.size() + std::size_t(m_sourceFile.size());
    return !m_absolute || rows * baseSize < kBytesJoinedAtOnce;
}

void LinkListModel::rebuildShown()
{
    // With neither Unique nor the filter, the rows are the table's, whatever Absolute says.
    const bool atOnce = !m_unique && m_filter.empty();
    if (atOnce || m_work == nullptr || m_work->isRunning() || workedOutAtOnce()) {
        changeShown([this] {
            m_shown.setUnique(m_unique);
            m_shown.setAbsolute(m_absolute);
        });
        return;
    }
    // Unique or Absolute on ten million links takes seconds. The toggles, Open and the filter
    // wait for the job, so the table and the filter stay as they are meanwhile.
    std::shared_ptr<velmora::ShownLinks> next = prepareShown();
    m_work->start(
        [next, table = m_table, url = documentUrl(m_sourceFile)](velmora::WorkControl& control) {
            return next->reset(table.get(), url, &control) ? velmora::ScanOutcome::Complete
                                                           : velmora::ScanOutcome::Stopped;
        },
        [this, next](velmora::ScanOutcome outcome, const std::exception_ptr& failure) {
            if (!failure && outcome == velmora::ScanOutcome::Complete) {
                changeShown([&] { m_shown = std::move(*next); });
                return;
            }
            // The rows shown are those before the toggle; so are the toggles.
            m_unique = m_shown.unique();
            m_absolute = m_shown.absolute();
            Q_EMIT togglesRestored();
            if (failure) {
                std::rethrow_exception(failure);
            }
        });
}

void LinkListModel::setFilter(const QString& text)
{
    std::string filter = text.toStdString();
    if (filter == m_filter) {
        return;
    }
    m_filter = std::move(filter);
    if (m_filtering) {
        // Its end starts the job for the text now typed.
        m_work->requestStop();
        return;
    }
    applyFilter();
}

void LinkListModel::applyFilter()
{
    if (m_filter == m_shown.filterText()) {
        return;
    }
    // An empty text shows the rows at once, and a short list is filtered within a keystroke.
    if (m_filter.empty() || m_work == nullptr || m_work->isRunning() || workedOutAtOnce()) {
        changeShown([this] { m_shown.setFilter(m_filter); });
        return;
    }
    // Ten million links take a quarter of a second or more. The worker reads the rows shown,
    // which nothing changes meanwhile: the toggles, Open and Save wait for the job.
    auto next = std::make_shared<velmora::ShownLinks::Filtered>();
    m_filtering = true;
    m_work->start(
        [this, next, text = m_filter](velmora::WorkControl& control) {
            return m_shown.filtered(text, *next, &control) ? velmora::ScanOutcome::Complete
                                                           : velmora::ScanOutcome::Stopped;
        },
        [this, next, text = m_filter](velmora::ScanOutcome outcome,
                                      const std::exception_ptr& failure) {
            m_filtering = false;
            // Stopped by the user (Cancel) rather than by a new text, or failed: the filter
            // stays as shown.
            if (failure || (outcome != velmora::ScanOutcome::Complete && m_filter == text)) {
                m_filter = m_shown.filterText();
                Q_EMIT filterRestored();
                if (failure) {
                    std::rethrow_exception(failure);
                }
                return;
            }
            if (outcome == velmora::ScanOutcome::Complete) {
                changeShown([&] { m_shown.setFiltered(std::move(*next)); });
            }
            applyFilter();
        },
        BackgroundWork::Cursor::Unchanged);
}

std::string_view LinkListModel::shownLink(int row) const
{
    return m_shown.link(static_cast<std::size_t>(row));
}

std::string_view LinkListModel::foundLink(int row) const
{
    return m_table->links[m_shown.index(static_cast<std::size_t>(row))];
}

velmora::OutputRecord LinkListModel::shownRecord(int row, velmora::ShownLinks::Reader& reader) const
{
    const std::size_t index = m_shown.index(static_cast<std::size_t>(row));
    return {reader.link(static_cast<std::size_t>(row)),
            m_table->text(index),
            m_table->offsets[index],
            {}};
}

std::uint64_t LinkListModel::shownWeight(int row) const
{
    constexpr std::uint64_t kLineEndSize = 2; // CR LF
    const std::size_t index = m_shown.index(static_cast<std::size_t>(row));
    return m_table->links[index].size() + m_table->text(index).size() + kLineEndSize;
}

QString LinkListModel::statusText() const
{
    const QString found = tr("%1 links found").arg(m_table->size());
    if (m_shown.size() == m_table->size()) {
        return found;
    }
    return tr("%1, %2 of %3 links shown").arg(found).arg(m_shown.size()).arg(m_table->size());
}

QString LinkListModel::displayText(std::string_view bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (utf8.hasError()) {
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    }
    return text;
}

} // namespace velmora
