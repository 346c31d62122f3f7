#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace velmora {

// A top-level window's outer bounds: title bar and borders included, as the settings keep them.
// QWidget's own move() takes the outer position but resize() the inner size.

// Puts the window's outer frame at `frame`. The frame's thickness is known only once the window
// is on the screen, so for a window not shown yet the outer size is applied again when it first
// appears.
void setOuterFrame(QWidget* window, const QRect& frame);
void setOuterSize(QWidget* window, const QSize& size);

// `frame` when enough of its top edge lies on one of `screens` for its title bar to be taken
// hold of; otherwise the same size, cut down to `primaryArea`, near that area's top-left corner.
QRect reachableFrame(const QRect& frame, const QList<QRect>& screens, const QRect& primaryArea);
// The same for the screens attached now (their full areas; the primary one's work area).
QRect reachableFrame(const QRect& frame);

// `frame` cut down to `area` where it is larger: along each side longer than the area's it takes
// the area's length and starts where the area does. The rest of the frame is left as it is.
QRect fittedFrame(const QRect& frame, const QRect& area);
// The same for the work area of the screens attached now, taken together, so that a window may
// still span them.
QRect fittedFrame(const QRect& frame);

} // namespace velmora
