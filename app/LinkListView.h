#pragma once

#include <QListView>

namespace velmora {

// The main window's list: one column of rows of one height, as QListView shows a list of equal
// items, but with each row's place worked out from its number. QListView keeps a position per
// row, which for ten million links is 80 MB and a pass over every row, in one piece, each time
// the rows change; this view holds nothing per row, so showing a list costs the same at any
// length. Rows are as wide as the view or as the first row's text, whichever is wider, and scroll
// sideways beyond that.
class LinkListView final : public QListView
{
    Q_OBJECT

public:
    explicit LinkListView(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;

protected:
    void updateGeometries() override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Lays the rows out now if a change to them is waiting for it, as QListView does before it
    // answers where a row is.
    void layOutPending() const;
    int rowCount() const;
    // The rows' width, laid out (at least the viewport's).
    int rowWidth() const;
    // The rows from `top` to `bottom` (viewport coordinates) that exist, as [first, last];
    // first > last when none.
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    QRect rowsRect(int first, int last) const;

    QSize m_rowSize{0, 1}; // of the first row, as the delegate sizes it
};

} // namespace velmora
