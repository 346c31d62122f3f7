#include "LinkListView.h"

#include <algorithm>
#include <limits>

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

namespace velmora {

namespace {

// Pixel positions are ints: a list taller than that is cut there (some 100 million rows).
int clampToInt(qint64 value)
{
    return static_cast<int>(std::clamp<qint64>(value, 0, std::numeric_limits<int>::max()));
}

} // namespace

LinkListView::LinkListView(QWidget* parent)
    : QListView(parent)
{
    setUniformItemSizes(true);
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
}

void LinkListView::layOutPending() const
{
    const_cast<LinkListView*>(this)->executeDelayedItemsLayout();
}

int LinkListView::rowCount() const
{
    return model() == nullptr ? 0 : model()->rowCount(rootIndex());
}

int LinkListView::rowWidth() const
{
    return std::max(m_rowSize.width(), viewport()->width());
}

void LinkListView::doItemsLayout()
{
    // The first row sizes them all, as QListView does with equal item sizes; QListView's own
    // layout is left out, and with it its positions per row.
    m_rowSize = QSize(0, std::max(1, fontMetrics().height()));
    if (rowCount() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex first = model()->index(0, modelColumn(), rootIndex());
        const QSize hint = itemDelegateForIndex(first)->sizeHint(option, first);
        m_rowSize = QSize(hint.width(), std::max(1, hint.height()));
    }
    QAbstractItemView::doItemsLayout();
}

void LinkListView::updateGeometries()
{
    const QSize area = viewport()->size();
    const int height = clampToInt(qint64{rowCount()} * m_rowSize.height());
    verticalScrollBar()->setSingleStep(m_rowSize.height());
    verticalScrollBar()->setPageStep(area.height());
    verticalScrollBar()->setRange(0, std::max(0, height - area.height()));
    horizontalScrollBar()->setSingleStep(m_rowSize.height());
    horizontalScrollBar()->setPageStep(area.width());
    horizontalScrollBar()->setRange(0, std::max(0, m_rowSize.width() - area.width()));
    QAbstractItemView::updateGeometries();
}

int LinkListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int LinkListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

void LinkListView::scrollContentsBy(int dx, int dy)
{
    viewport()->scroll(dx, dy);
}

QRect LinkListView::rowsRect(int first, int last) const
{
    const qint64 top = qint64{first} * m_rowSize.height() - verticalOffset();
    const qint64 bottom = (qint64{last} + 1) * m_rowSize.height() - verticalOffset();
    // Kept within reach of ints: only the part near the viewport is ever drawn.
    const qint64 reach = std::numeric_limits<int>::max() / 4;
    const auto y = static_cast<int>(std::clamp<qint64>(top, -reach, reach));
    const auto end = static_cast<int>(std::clamp<qint64>(bottom, -reach, reach));
    return QRect(-horizontalOffset(), y, rowWidth(), end - y);
}

QRect LinkListView::visualRect(const QModelIndex& index) const
{
    layOutPending();
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()
        || index.column() != modelColumn() || index.row() >= rowCount()) {
        return {};
    }
    return rowsRect(index.row(), index.row());
}

std::pair<int, int> LinkListView::rowsBetween(int top, int bottom) const
{
    const qint64 height = m_rowSize.height();
    const qint64 first = std::max<qint64>(0, (qint64{top} + verticalOffset()) / height);
    const qint64 last =
        std::min<qint64>(rowCount() - 1, (qint64{bottom} + verticalOffset()) / height);
    return {static_cast<int>(std::min<qint64>(first, rowCount())), static_cast<int>(last)};
}

QModelIndex LinkListView::indexAt(const QPoint& point) const
{
    layOutPending();
    if (point.y() + qint64{verticalOffset()} < 0) {
        return {};
    }
    const auto [first, last] = rowsBetween(point.y(), point.y());
    if (first > last) {
        return {};
    }
    const QModelIndex index = model()->index(first, modelColumn(), rootIndex());
    return visualRect(index).contains(point) ? index : QModelIndex();
}

void LinkListView::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    layOutPending();
    const QRect rect = visualRect(index);
    if (!rect.isValid()) {
        return;
    }
    const QRect area = viewport()->rect();
    QScrollBar* vertical = verticalScrollBar();
    switch (hint) {
        case EnsureVisible:
            if (rect.top() < area.top()) {
                vertical->setValue(vertical->value() + rect.top() - area.top());
            } else if (rect.bottom() > area.bottom()) {
                vertical->setValue(vertical->value()
                                   + std::min(rect.bottom() - area.bottom(), rect.top()));
            }
            break;
        case PositionAtTop:
            vertical->setValue(vertical->value() + rect.top());
            break;
        case PositionAtBottom:
            vertical->setValue(vertical->value() + rect.bottom() - area.bottom());
            break;
        case PositionAtCenter:
            vertical->setValue(vertical->value() + rect.center().y() - area.center().y());
            break;
    }
    // As QListView does: a row scrolled sideways comes back to its start.
    if (rect.left() < area.left()) {
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + rect.left());
    }
}

QModelIndex LinkListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    layOutPending();
    Q_UNUSED(modifiers);
    const int rows = rowCount();
    if (rows == 0) {
        return {};
    }
    const QModelIndex current = currentIndex();
    if (!current.isValid()) {
        return model()->index(0, modelColumn(), rootIndex());
    }
    const int page = std::max(1, viewport()->height() / m_rowSize.height());
    qint64 row = current.row();
    switch (cursorAction) {
        case MoveUp:
        case MovePrevious:
            --row;
            break;
        case MoveDown:
        case MoveNext:
            ++row;
            break;
        case MovePageUp:
            row -= page;
            break;
        case MovePageDown:
            row += page;
            break;
        case MoveHome:
            row = 0;
            break;
        case MoveEnd:
            row = rows - 1;
            break;
        case MoveLeft:
        case MoveRight:
            break;
    }
    row = std::clamp<qint64>(row, 0, rows - 1);
    return model()->index(static_cast<int>(row), modelColumn(), rootIndex());
}

void LinkListView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    layOutPending();
    QItemSelection selection;
    const QRect rows = rect.normalized();
    if (rows.right() >= -horizontalOffset() && rows.left() < rowWidth() - horizontalOffset()) {
        const auto [first, last] = rowsBetween(rows.top(), rows.bottom());
        if (first <= last && rows.bottom() + qint64{verticalOffset()} >= 0) {
            selection.select(model()->index(first, modelColumn(), rootIndex()),
                             model()->index(last, modelColumn(), rootIndex()));
        }
    }
    selectionModel()->select(selection, command);
}

QRegion LinkListView::visualRegionForSelection(const QItemSelection& selection) const
{
    layOutPending();
    QRegion region;
    const QRect area = viewport()->rect();
    for (const QItemSelectionRange& range : selection) {
        if (range.parent() != rootIndex() || range.left() > modelColumn()
            || range.right() < modelColumn()) {
            continue;
        }
        const QRect rect = rowsRect(range.top(), range.bottom()).intersected(area);
        if (!rect.isEmpty()) {
            region += rect;
        }
    }
    return region;
}

void LinkListView::paintEvent(QPaintEvent* event)
{
    // As QListView paints a list: each row in view, through its delegate, with the state the
    // style draws from (selected, current with focus, under the mouse, enabled).
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    QPainter painter(viewport());
    const QRect dirty = event->rect();
    const auto [first, last] = rowsBetween(dirty.top(), dirty.bottom());
    const QModelIndex current = currentIndex();
    const QModelIndex hover = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    const bool focus = (hasFocus() || viewport()->hasFocus()) && current.isValid();
    const QStyle::State state = option.state;
    const bool enabled = state.testFlag(QStyle::State_Enabled);
    QItemSelectionModel* selections = selectionModel();
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
        option.rect = rowsRect(row, row);
        option.state = state;
        if (selections != nullptr && selections->isSelected(index)) {
            option.state |= QStyle::State_Selected;
        }
        if (enabled) {
            const bool rowEnabled = model()->flags(index).testFlag(Qt::ItemIsEnabled);
            option.state.setFlag(QStyle::State_Enabled, rowEnabled);
            option.palette.setCurrentColorGroup(rowEnabled ? QPalette::Normal : QPalette::Disabled);
        }
        if (focus && index == current) {
            option.state |= QStyle::State_HasFocus;
        }
        option.state.setFlag(QStyle::State_MouseOver,
                             index == hover && viewport()->testAttribute(Qt::WA_Hover)
                                 && viewport()->underMouse());
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

} // namespace velmora
