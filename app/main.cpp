#include <cstdio>
#include <cstdlib>

#include "CommandLine.h"
#include "MainU.h"
#include "VelmoraApplication.h"
#include "about/InfoUnit.h"

namespace {

// Without a display the toolkit would abort with a message few users understand.
bool reportMissingDisplay()
{
#if defined(Q_OS_LINUX) || defined(Q_OS_FREEBSD)
    const auto isSet = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (!isSet("DISPLAY") && !isSet("WAYLAND_DISPLAY") && !isSet("QT_QPA_PLATFORM")) {
        std::fputs("velmora: no graphical display was found (DISPLAY and WAYLAND_DISPLAY are "
                   "unset).\n"
                   "Start Velmora from your desktop, or under a virtual display with\n"
                   "  xvfb-run -a velmora\n"
                   "or list a file's links without a window with\n"
                   "  velmora-extract FILE\n",
                   stderr);
        return true;
    }
#endif
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (reportMissingDisplay()) {
        return 1;
    }
    velmora::VelmoraApplication application(argc, argv);
    const velmora::CommandLine commandLine(application.arguments());
    velmora::TMainForm mainForm;
    mainForm.setInfoForm(new velmora::TInfoForm(&mainForm));
    mainForm.show();
    commandLine.openFileIn(mainForm);
    return application.exec();
}
