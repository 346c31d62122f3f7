#pragma once

#include <QRect>
#include <QSize>
#include <QString>

namespace velmora {

// What the main window remembers per user from one run to the next, in the settings store's
// Setup key.
struct WindowSettings
{
    // The window's outer bounds, in screen pixels.
    int top = 15;
    int left = 15;
    // The minimum-size rule would raise anything lower at once.
    int height = 201;
    int width = 251;
    // Whether the Auto-Run toggle is shown down.
    bool autoRun = false;
    // Whether files are read as HTML (every link, as a browser sees it).
    bool html = false;
    // The list's Unique and Absolute toggles.
    bool unique = false;
    bool absolute = false;
    // The file last chosen in each file dialog, which the dialog starts from.
    QString openDialogFile;
    QString saveDialogFile;
    // The stored settings were there but could not be read: they are left as they are.
    bool storeUnreadable = false;

    // The stored settings. A value that is absent, or stored in a form that cannot be read,
    // keeps its default; with no stored "Run" the toggle shows whether the start-up entry
    // exists.
    static WindowSettings load();
    // Writes every value in a fixed order, stored at once. A refusal is not reported, and a
    // settings file that could not be read is left as it is.
    void save() const noexcept;

    // The outer bounds to show: the stored ones, grown to the window's minimum size already, for
    // a window system that places the frame (X11) keeps the stored top-left only for a window
    // not resized between its creation and its first appearance.
    QRect frame() const;
    void setFrame(const QRect& frame);
};

// The main window's minimum outer size: a height below 200 becomes 201, then a width below 250
// becomes 251.
QSize withMinimumSize(QSize outer);

} // namespace velmora
