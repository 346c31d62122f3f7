#include "WorkProgress.h"

#include <algorithm>
#include <cstdint>

#include <QAction>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "BackgroundWork.h"

namespace velmora {

namespace {

constexpr int kShowAfterMs = 500;
constexpr int kPollMs = 50;
// Byte counts do not fit the bar's int range: it counts in thousandths.
constexpr int kSteps = 1000;

} // namespace

WorkProgress::WorkProgress(BackgroundWork* work, QWidget* parent)
    : QWidget(parent)
    , m_work(work)
    , m_bar(new QProgressBar(this))
    , m_cancel(new QPushButton(tr("Cancel"), this))
    , m_escape(new QAction(tr("Cancel"), parent->window()))
{
    setObjectName(QStringLiteral("WorkProgress"));
    m_bar->setObjectName(QStringLiteral("WorkProgressBar"));
    m_bar->setRange(0, kSteps);
    m_bar->setMaximumWidth(160);
    m_cancel->setObjectName(QStringLiteral("CancelButton"));
    m_cancel->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    layout->addWidget(m_cancel);
    hide();

    m_escape->setObjectName(QStringLiteral("CancelWorkAction"));
    m_escape->setShortcut(QKeySequence(Qt::Key_Escape));
    m_escape->setShortcutContext(Qt::WindowShortcut);
    m_escape->setEnabled(false);
    parent->window()->addAction(m_escape);

    m_showDelay.setSingleShot(true);
    m_showDelay.setInterval(kShowAfterMs);
    m_poll.setInterval(kPollMs);
    connect(&m_showDelay, &QTimer::timeout, this, &WorkProgress::showProgress);
    connect(&m_poll, &QTimer::timeout, this, &WorkProgress::showProgress);
    connect(m_cancel, &QPushButton::clicked, m_work, &BackgroundWork::requestStop);
    connect(m_escape, &QAction::triggered, m_work, &BackgroundWork::requestStop);
    connect(m_work, &BackgroundWork::started, this, &WorkProgress::workStarted);
    connect(m_work, &BackgroundWork::ended, this, &WorkProgress::workEnded);
}

void WorkProgress::workStarted()
{
    m_escape->setEnabled(true);
    m_cancel->setEnabled(true);
    m_showDelay.start();
}

void WorkProgress::workEnded()
{
    m_escape->setEnabled(false);
    m_showDelay.stop();
    m_poll.stop();
    hide();
}

void WorkProgress::showProgress()
{
    const auto* control = m_work->control();
    if (control == nullptr) {
        return;
    }
    const std::uint64_t total = control->totalBytes();
    if (total == 0) {
        // No size to measure against (a pipe): the bar just shows that something is going on.
        m_bar->setRange(0, 0);
    } else {
        const std::uint64_t done = std::min(control->bytesDone(), total);
        m_bar->setRange(0, kSteps);
        m_bar->setValue(static_cast<int>(done * kSteps / total));
    }
    // A stop asked for is on its way: a second click would do nothing.
    m_cancel->setEnabled(!control->stopRequested());
    if (isHidden()) {
        show();
        m_poll.start();
    }
}

} // namespace velmora
