#include "ShellOpen.h"

#include <QDesktopServices>

namespace velmora {
namespace {

// QDesktopServices starts xdg-open (or the Windows shell's "open" verb) with the address as a
// single argument.
class DesktopShellOpen final : public ShellOpen
{
public:
    void open(const QUrl& target) override { QDesktopServices::openUrl(target); }
};

ShellOpen* replacement = nullptr;

} // namespace

ShellOpen& ShellOpen::current()
{
    static DesktopShellOpen desktop;
    return replacement != nullptr ? *replacement : desktop;
}

void ShellOpen::replace(ShellOpen* opener)
{
    replacement = opener;
}

} // namespace velmora
