#pragma once

#include <exception>
#include <functional>
#include <memory>

#include <QList>
#include <QObject>
#include <QPointer>

#include "ScanControl.h"
#include "WorkControl.h"

class QAction;
class QThread;

namespace velmora {

// One long job of a window at a time (reading a file, saving a list), run on a worker thread so
// that the window keeps painting and answering. While it runs, the hourglass shows and the
// commands that would disturb it are disabled; afterwards they are as they were.
class BackgroundWork final : public QObject
{
    Q_OBJECT

public:
    // Runs on the worker thread. It reports through the control and stops when proceed() says
    // so; what it throws is handed to Done.
    using Task = std::function<ScanOutcome(WorkControl& control)>;
    // Runs on this object's thread after the task, once the hourglass and the commands are back;
    // `failure` holds what the task threw, if anything.
    using Done = std::function<void(ScanOutcome outcome, std::exception_ptr failure)>;

    explicit BackgroundWork(QObject* parent = nullptr);
    // Stops a job still running and waits for it, without calling its Done.
    ~BackgroundWork() override;

    // Disabled while a job runs.
    void setHeldCommands(const QList<QAction*>& commands);

    // How the window looks while a job runs: the hourglass, or as it was (for work the user
    // goes on with meanwhile, such as the filter while typing).
    enum class Cursor { Busy, Unchanged };

    // Starts `task`; nothing else may be running.
    void start(Task task, Done done, Cursor cursor = Cursor::Busy);
    // True from start() until the job has ended; its Done runs after, and may start the next job.
    bool isRunning() const { return m_thread != nullptr; }
    // The running job's progress; nullptr when none runs.
    const WorkControl* control() const { return m_control.get(); }

    // The job stops at its next block; its Done follows as usual.
    void requestStop();
    // Stops the job and waits for it, for a window that is going away: ended() is emitted, but
    // the job's Done is not called, whatever the job's outcome.
    void stopAndDiscard();

Q_SIGNALS:
    void started();
    void ended();

private:
    void finish();
    void release();

    std::unique_ptr<QThread> m_thread;
    std::unique_ptr<WorkControl> m_control;
    Done m_done;
    // Written by the worker; read only after the thread has ended.
    ScanOutcome m_outcome = ScanOutcome::Complete;
    std::exception_ptr m_failure;

    QList<QPointer<QAction>> m_heldCommands;
    QList<bool> m_wasEnabled;
    bool m_cursorShown = false;
};

} // namespace velmora
