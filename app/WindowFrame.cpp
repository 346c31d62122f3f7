#include "WindowFrame.h"

#include <algorithm>

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace velmora {
namespace {

// How much of a frame must be on a screen to count as reachable: a piece of its top edge (where
// the title bar is) at least this wide and this high.
constexpr int kTitleBand = 40;
constexpr int kReachableWidth = 100;
constexpr int kReachableHeight = 20;
// Where a window that had to be brought back goes: the settings' default position.
constexpr QPoint kHomeOffset(15, 15);

QSize frameThickness(const QWidget* window)
{
    return window->frameGeometry().size() - window->size();
}

// Applies a window's outer size again once the window is on the screen and its frame is known.
// Window systems add the frame late (X11 only when the window manager takes the window, after it
// was shown), so this waits for the first exposure.
class OuterSizeKeeper final : public QObject
{
    Q_OBJECT

public:
    OuterSizeKeeper(QWidget* window, const QSize& outer)
        : QObject(window)
        , m_window(window)
        , m_outer(outer)
        , m_thickness(frameThickness(window))
    {
        window->installEventFilter(this);
    }

    void keep(const QSize& outer)
    {
        m_outer = outer;
        m_thickness = frameThickness(m_window);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show) {
            m_window->removeEventFilter(this);
            m_handle = m_window->windowHandle();
            if (m_handle == nullptr) {
                deleteLater();
                return false;
            }
            m_handle->installEventFilter(this);
        } else if (watched == m_handle && event->type() == QEvent::Expose
                   && m_handle->isExposed()) {
            m_handle->removeEventFilter(this);
            // Only a frame that appeared since the size was applied calls for it again: the
            // user may be resizing already.
            if (frameThickness(m_window) != m_thickness) {
                setOuterSize(m_window, m_outer);
            }
            deleteLater();
        }
        return false;
    }

private:
    QWidget* m_window;
    QPointer<QWindow> m_handle;
    QSize m_outer;
    QSize m_thickness;
};

bool isReachable(const QRect& frame, const QList<QRect>& screens)
{
    const QRect band(frame.topLeft(), QSize(frame.width(), std::min(frame.height(), kTitleBand)));
    return std::any_of(screens.begin(), screens.end(), [&band](const QRect& screen) {
        const QRect seen = band.intersected(screen);
        return !seen.isEmpty() && seen.width() >= std::min(kReachableWidth, band.width())
               && seen.height() >= std::min(kReachableHeight, band.height());
    });
}

} // namespace

void setOuterSize(QWidget* window, const QSize& size)
{
    window->resize(size - frameThickness(window));
}

void setOuterFrame(QWidget* window, const QRect& frame)
{
    window->move(frame.topLeft());
    setOuterSize(window, frame.size());
    if (window->isVisible()) {
        return;
    }
    if (auto* keeper = window->findChild<OuterSizeKeeper*>(QString(), Qt::FindDirectChildrenOnly)) {
        keeper->keep(frame.size());
    } else {
        new OuterSizeKeeper(window, frame.size());
    }
}

QRect reachableFrame(const QRect& frame, const QList<QRect>& screens, const QRect& primaryArea)
{
    if (screens.isEmpty() || primaryArea.isEmpty() || isReachable(frame, screens)) {
        return frame;
    }
    const QSize size = frame.size().expandedTo(QSize(0, 0)).boundedTo(primaryArea.size());
    QRect home(primaryArea.topLeft() + kHomeOffset, size);
    if (home.right() > primaryArea.right()) {
        home.moveRight(primaryArea.right());
    }
    if (home.bottom() > primaryArea.bottom()) {
        home.moveBottom(primaryArea.bottom());
    }
    return home;
}

QRect reachableFrame(const QRect& frame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary == nullptr) {
        return frame;
    }
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        screens.append(screen->geometry());
    }
    return reachableFrame(frame, screens, primary->availableGeometry());
}

QRect fittedFrame(const QRect& frame, const QRect& area)
{
    if (area.isEmpty()) {
        return frame;
    }
    QRect fitted = frame;
    if (frame.width() > area.width()) {
        fitted.setLeft(area.left());
        fitted.setWidth(area.width());
    }
    if (frame.height() > area.height()) {
        fitted.setTop(area.top());
        fitted.setHeight(area.height());
    }
    return fitted;
}

QRect fittedFrame(const QRect& frame)
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary == nullptr ? frame : fittedFrame(frame, primary->availableVirtualGeometry());
}

} // namespace velmora

#include "WindowFrame.moc"
