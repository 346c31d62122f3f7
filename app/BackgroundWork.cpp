#include "BackgroundWork.h"

#include <QAction>
#include <QApplication>
#include <QThread>

namespace velmora {

BackgroundWork::BackgroundWork(QObject* parent)
    : QObject(parent)
{
    setObjectName(QStringLiteral("BackgroundWork"));
}

BackgroundWork::~BackgroundWork()
{
    if (m_thread) {
        m_done = nullptr;
        m_control->requestStop();
        m_thread->wait();
        m_thread.reset();
        release();
    }
}

void BackgroundWork::setHeldCommands(const QList<QAction*>& commands)
{
    m_heldCommands.clear();
    for (QAction* command : commands) {
        m_heldCommands.append(command);
    }
}

void BackgroundWork::start(Task task, Done done, Cursor cursor)
{
    Q_ASSERT(!isRunning());
    m_control = WorkControl::create();
    m_done = std::move(done);
    m_outcome = ScanOutcome::Complete;
    m_failure = nullptr;

    m_wasEnabled.clear();
    for (const auto& command : m_heldCommands) {
        m_wasEnabled.append(command && command->isEnabled());
        if (command) {
            command->setEnabled(false);
        }
    }
    if (cursor == Cursor::Busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorShown = true;
    }

    m_thread.reset(QThread::create([this, task = std::move(task), control = m_control.get()] {
        try {
            m_outcome = task(*control);
        } catch (...) {
            m_failure = std::current_exception();
        }
    }));
    // Queued: finished() comes from the worker thread, finish() runs on this one.
    connect(m_thread.get(), &QThread::finished, this, &BackgroundWork::finish);
    m_thread->start();
    Q_EMIT started();
}

void BackgroundWork::requestStop()
{
    if (m_control) {
        m_control->requestStop();
    }
}

void BackgroundWork::stopAndDiscard()
{
    if (!m_thread) {
        return;
    }
    m_done = nullptr;
    m_control->requestStop();
    finish();
}

void BackgroundWork::finish()
{
    // The queued finished() of a job that stopAndDiscard() already took is let go here.
    if (!m_thread) {
        return;
    }
    m_thread->wait();
    m_thread.reset();
    release();
    Q_EMIT ended();
    m_control.reset();
    const Done done = std::move(m_done);
    m_done = nullptr;
    if (done) {
        done(m_outcome, std::exchange(m_failure, nullptr));
    }
}

void BackgroundWork::release()
{
    for (qsizetype i = 0; i < m_heldCommands.size() && i < m_wasEnabled.size(); ++i) {
        if (m_heldCommands[i]) {
            m_heldCommands[i]->setEnabled(m_wasEnabled[i]);
        }
    }
    if (m_cursorShown) {
        QApplication::restoreOverrideCursor();
        m_cursorShown = false;
    }
}

} // namespace velmora
