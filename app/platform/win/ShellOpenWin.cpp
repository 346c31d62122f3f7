// The desktop's opener on Windows: the shell's "open" verb, through Velmora's Win32 layer.

#include <QDir>

#include "OpenWithShell.h"
#include "Win32Error.h"
#include "platform/ShellOpen.h"

namespace velmora {
namespace {

class WindowsShellOpen final : public ShellOpen
{
public:
    void open(const QUrl& target) override
    {
        // A file by its path, as the shell knows it; an address fully encoded, so that it holds
        // no blank or double quote.
        const QString text = target.isLocalFile() ? QDir::toNativeSeparators(target.toLocalFile())
                                                  : target.toString(QUrl::FullyEncoded);
        try {
            win32::openWithShell(text.toStdWString());
        } catch (const win32::Win32Error&) {
            // The outcome is not examined: the shell shows no message, and neither does Velmora.
        }
    }
};

} // namespace

ShellOpen& ShellOpen::desktop()
{
    static WindowsShellOpen opener;
    return opener;
}

} // namespace velmora
