#pragma once

#include <QTimer>
#include <QWidget>

class QProgressBar;
class QPushButton;

namespace velmora {

class BackgroundWork;

// The status bar's progress for long work: a bar of bytes done out of the total and a Cancel
// button, shown only once the work has lasted about half a second, so that quick work does not
// flicker. Esc cancels too, anywhere in the window, for as long as the work runs.
class WorkProgress final : public QWidget
{
    Q_OBJECT

public:
    // `parent` must already be inside the window whose Esc key should cancel.
    WorkProgress(BackgroundWork* work, QWidget* parent);

private:
    void workStarted();
    void workEnded();
    void showProgress();

    BackgroundWork* m_work;
    QProgressBar* m_bar;
    QPushButton* m_cancel;
    QAction* m_escape;
    QTimer m_showDelay;
    // The worker never calls into the window; the bar reads its progress a few times a second.
    QTimer m_poll;
};

} // namespace velmora
