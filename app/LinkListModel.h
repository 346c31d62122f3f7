#pragma once

#include <string_view>

#include <QAbstractListModel>

#include "LinkStore.h"

// The links shown in the main window's list. Each row keeps the link's exact bytes (for saving
// and opening); the text shown is decoded only for the rows on screen, so a list of millions of
// links costs little more than the links' bytes.
class LinkListModel final : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    void setLinks(velmora::LinkStore links);
    void clear();
    // Empties the list, handing its links to the caller.
    velmora::LinkStore takeLinks();
    const velmora::LinkStore& links() const { return m_links; }

    // UTF-8 where the bytes are valid UTF-8, otherwise byte for byte as Latin-1, so that every
    // byte shows as something.
    static QString displayText(std::string_view bytes);
    // What the list and its tool tip show: the whole link, or the start of a very long one
    // followed by an ellipsis and its length. Saving and copying take the whole bytes.
    static QString shownText(std::string_view bytes);
    static constexpr std::size_t kShownBytes = 2000;

private:
    velmora::LinkStore m_links;
};
