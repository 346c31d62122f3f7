#pragma once

#include <string_view>

namespace velmora::win32 {

// Hands `target` (an address, or a file's path) to its default handler through the shell's
// "open" verb, as one argument that no command interpreter parses. Throws Win32Error when the
// shell finds no handler or cannot start it, and for a target with a double quote (an address
// must be fully percent-encoded). Anything that must not be opened has to be refused
// before: this only opens. The calling thread should have COM initialised, as for every shell
// call (Qt does so for its GUI thread).
void openWithShell(std::wstring_view target);

// Whether the shell's "open" verb has a program for files with `suffix` (".htm").
bool hasOpenHandler(std::wstring_view suffix);

} // namespace velmora::win32
