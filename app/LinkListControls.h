#pragma once

#include <QObject>

class QAction;
class QLineEdit;
class QListView;

namespace velmora {

class LinkListModel;

// What the user does with the list as a whole: the Unique and Absolute toggles, the filter field
// (Ctrl+F shows it, Esc clears and hides it) and Copy all. The actions live in the list's
// context menu; their shortcuts work anywhere in the window.
class LinkListControls final : public QObject
{
    Q_OBJECT

public:
    LinkListControls(QListView* list, LinkListModel* model);

    // Hidden until Ctrl+F; the window places it beside the list.
    QLineEdit* filterField() const { return m_filterField; }
    QAction* uniqueAction() const { return m_unique; }
    QAction* absoluteAction() const { return m_absolute; }

    void showFilter();
    void hideFilter();
    // Every shown link, one per line, to the clipboard.
    void copyAll();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* m_list;
    LinkListModel* m_model;
    QLineEdit* m_filterField;
    QAction* m_unique;
    QAction* m_absolute;
};

} // namespace velmora
