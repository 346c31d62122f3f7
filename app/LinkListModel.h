#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <QAbstractListModel>
#include <QString>

#include "ExtractLinks.h"
#include "LinkWriters.h"
#include "ShownLinks.h"

namespace velmora {

class BackgroundWork;

// The links shown in the main window's list. The model keeps the file's links as found, with
// their exact bytes (for saving and opening), and shows those that the Unique and Absolute
// toggles and the filter let through; the text shown is decoded only for the rows on screen, so
// a list of millions of links costs little more than the links themselves.
class LinkListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Unique and Absolute on a long list are worked out on `work`, so that the window answers
    // meanwhile; without one, and on short lists, at once.
    void setWork(BackgroundWork* work) { m_work = work; }

    // The links of `sourceFile`, the HTML file they were found in (empty when unknown), shown
    // as `shown` says; `shown` was reset() to `table` (see prepareShown).
    void setTable(std::shared_ptr<const velmora::LinkTable> table,
                  velmora::ShownLinks shown,
                  const QString& sourceFile);
    void clear();
    // Rows to show by the toggles and the filter as they are now, to be worked out (away from
    // the window's thread, for a long list) with ShownLinks::reset().
    std::unique_ptr<velmora::ShownLinks> prepareShown() const;
    // What relative links of `sourceFile` resolve against.
    static std::string documentUrl(const QString& sourceFile);
    // Empties the list, handing its links to the caller (freeing millions of links takes a
    // while, so the window does it away from its thread).
    std::shared_ptr<const velmora::LinkTable> takeTable();
    // Every link found, as found.
    const velmora::PackedLinks& links() const { return m_table->links; }

    bool unique() const { return m_unique; }
    bool absolute() const { return m_absolute; }
    void setUnique(bool unique);
    void setAbsolute(bool absolute);
    // Links containing `text`, ignoring the letter case of A-Z; empty shows every link. On a
    // long list the rows are worked out on the work given, the list showing the last rows
    // until they are ready; a text typed meanwhile stops that job and starts its own.
    void setFilter(const QString& text);
    // True while the filter's rows are worked out on the worker.
    bool filtering() const { return m_filtering; }
    const std::string& filterText() const { return m_filter; }

    // The link shown at `row`, resolved when Absolute is on: valid until the next call (see
    // ShownLinks::link()), and for the window's thread only.
    std::string_view shownLink(int row) const;
    // The link at `row` as found in the file, for opening it.
    std::string_view foundLink(int row) const;
    // Reads the rows shown on another thread, for an export; the rows must not change meanwhile.
    velmora::ShownLinks::Reader shownReader() const { return velmora::ShownLinks::Reader(m_shown); }
    // What an export writes for `row`, its link read through `reader`: valid until the reader's
    // next call.
    velmora::OutputRecord shownRecord(int row, velmora::ShownLinks::Reader& reader) const;
    // What `row` stands for in an export's progress: its bytes as found and a line end (a link
    // resolved, a CSV or a JSON file is longer, but in step). From any thread, as shownRecord().
    std::uint64_t shownWeight(int row) const;
    // "N links found", and how many are shown when not all are.
    QString statusText() const;

    // UTF-8 where the bytes are valid UTF-8, otherwise byte for byte as Latin-1, so that every
    // byte shows as something.
    static QString displayText(std::string_view bytes);
    // What the list and its tool tip show: the whole link, or the start of a very long one
    // followed by an ellipsis and its length. Saving and copying take the whole bytes.
    static QString shownText(std::string_view bytes);
    static constexpr std::size_t kShownBytes = 2000;

Q_SIGNALS:
    // The rows shown changed (a new file, a toggle, the filter).
    void shownChanged();
    // A toggle worked out on the worker was stopped: Unique and Absolute are as before it.
    void togglesRestored();
    // A filter worked out on the worker was stopped: the filter is as before it (filterText()).
    void filterRestored();

private:
    template <typename Change>
    void changeShown(Change change);

    // Lists shorter than this are worked out at once: a toggle then takes a few milliseconds.
    static constexpr std::size_t kLinksWorkedOutAtOnce = 32 * 1024;
    // ... unless Absolute joins them to a base so long that the joined bytes pass this.
    static constexpr std::size_t kBytesJoinedAtOnce = 16 * 1024 * 1024;

    // Whether the rows shown may be worked out on the window's thread, without a job.
    bool workedOutAtOnce() const;

    void rebuildShown();
    // Shows the rows of m_filter, if it is not what is shown yet.
    void applyFilter();

    std::shared_ptr<const velmora::LinkTable> m_table = std::make_shared<velmora::LinkTable>();
    QString m_sourceFile;
    velmora::ShownLinks m_shown;
    bool m_unique = false;
    bool m_absolute = false;
    std::string m_filter; // as typed: shown, or on its way
    bool m_filtering = false;
    BackgroundWork* m_work = nullptr;
};

} // namespace velmora
