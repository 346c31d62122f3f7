// The desktop's opener elsewhere than on Windows: xdg-open, through Qt.

#include <QDesktopServices>

#include "platform/ShellOpen.h"

namespace velmora {
namespace {

// QDesktopServices starts xdg-open with the address as a single argument.
class DesktopShellOpen final : public ShellOpen
{
public:
    void open(const QUrl& target) override { QDesktopServices::openUrl(target); }
};

} // namespace

ShellOpen& ShellOpen::desktop()
{
    static DesktopShellOpen opener;
    return opener;
}

} // namespace velmora
