#include "VelmoraApplication.h"

#include <QIcon>

#include "ErrorReport.h"

namespace velmora {

VelmoraApplication::VelmoraApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // The title is set as the application name, not the display name: Qt would append a display
    // name to every window caption ("Velmora - index.htm - Velmora").
    setApplicationName(QStringLiteral("Velmora"));
    setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    setWindowIcon(QIcon(QStringLiteral(":/icons/velmora.svg")));
}

bool VelmoraApplication::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runReportingFailures(activeWindow(), [&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace velmora
