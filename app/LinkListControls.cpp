#include "LinkListControls.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>

#include "ErrorReport.h"
#include "LinkListModel.h"

namespace velmora {

LinkListControls::LinkListControls(QListView* list, LinkListModel* model)
    : QObject(list)
    , m_list(list)
    , m_model(model)
{
    m_filterField = new QLineEdit(list->parentWidget());
    m_filterField->setObjectName(QStringLiteral("FilterEdit"));
    m_filterField->setPlaceholderText(tr("Filter links"));
    m_filterField->setClearButtonEnabled(true);
    m_filterField->hide();
    connect(m_filterField, &QLineEdit::textChanged, model, &LinkListModel::setFilter);

    // Esc is watched as a key, not a shortcut: the field takes it for itself otherwise.
    m_filterField->installEventFilter(this);

    const auto addAction = [list](const char* name, const QString& text, QKeySequence shortcut) {
        auto* action = new QAction(text, list);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        list->addAction(action);
        return action;
    };
    auto* copyAll = addAction(
        "CopyAllAction", tr("Copy all links"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    connect(copyAll, &QAction::triggered, this, velmora::reportingFailures(list, [this] {
                this->copyAll();
            }));
    auto* separator = new QAction(list);
    separator->setSeparator(true);
    list->addAction(separator);
    auto* filter = addAction("FilterAction", tr("Filter..."), QKeySequence::Find);
    connect(filter, &QAction::triggered, this, &LinkListControls::showFilter);
    m_unique = addAction("UniqueAction", tr("Unique links"), {});
    m_unique->setCheckable(true);
    connect(m_unique, &QAction::toggled, this, velmora::reportingFailures(list, [this] {
                m_model->setUnique(m_unique->isChecked());
            }));
    m_absolute = addAction("AbsoluteAction", tr("Absolute links"), {});
    m_absolute->setCheckable(true);
    connect(m_absolute, &QAction::toggled, this, velmora::reportingFailures(list, [this] {
                m_model->setAbsolute(m_absolute->isChecked());
            }));
    // So does a filter: the field shows the text whose rows are shown.
    connect(model, &LinkListModel::filterRestored, this, [this] {
        const QSignalBlocker blocker(m_filterField);
        m_filterField->setText(QString::fromStdString(m_model->filterText()));
    });
    // A toggle stopped on its way shows as it was.
    connect(model, &LinkListModel::togglesRestored, this, [this] {
        const QSignalBlocker uniqueBlocker(m_unique);
        const QSignalBlocker absoluteBlocker(m_absolute);
        m_unique->setChecked(m_model->unique());
        m_absolute->setChecked(m_model->absolute());
    });
}

bool LinkListControls::eventFilter(QObject* watched, QEvent* event)
{
    const bool escape =
        watched == m_filterField
        && (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
    // Claimed before the window's shortcuts see it: while the filter is worked out on the
    // worker, Esc would otherwise cancel that job instead.
    if (escape && event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (escape) {
        hideFilter();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void LinkListControls::showFilter()
{
    m_filterField->show();
    m_filterField->setFocus(Qt::ShortcutFocusReason);
    m_filterField->selectAll();
}

void LinkListControls::hideFilter()
{
    m_filterField->clear();
    m_filterField->hide();
    m_list->setFocus(Qt::OtherFocusReason);
}

void LinkListControls::copyAll()
{
    QString text;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (row > 0) {
            text += u'\n';
        }
        text += LinkListModel::displayText(m_model->shownLink(row));
    }
    QGuiApplication::clipboard()->setText(text);
}

} // namespace velmora
