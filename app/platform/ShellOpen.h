#pragma once

#include <QUrl>

namespace velmora {

// Hands a path or address to the desktop's default handler (a browser, the mail program, the
// help viewer). The handler gets the address as one argument; no shell ever parses it. The
// outcome is not examined.
class ShellOpen
{
public:
    virtual ~ShellOpen() = default;
    virtual void open(const QUrl& target) = 0;

    // The opener in use: the desktop's, unless a test replaced it.
    static ShellOpen& current();
    // Puts `replacement` in place of the desktop's opener; nullptr restores it. The caller keeps
    // ownership.
    static void replace(ShellOpen* replacement);

private:
    // The system's own opener (one source per system).
    static ShellOpen& desktop();
};

} // namespace velmora
