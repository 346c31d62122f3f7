#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::win32 {

// The suffix of the last name of `path` as Windows reads it: after the last dot, in lower case
// (A-Z), with trailing dots and blanks dropped first ("setup.EXE. " gives "exe"). Empty for none.
std::wstring fileSuffix(std::wstring_view path);

// The suffixes of PATHEXT (".COM;.EXE;.BAT;..."), in lower case without their dots.
std::vector<std::wstring> pathextSuffixes(std::wstring_view pathext);

// Whether Windows would start the file at `path` as a program rather than show it: its suffix
// is one of this process's PATHEXT (the system's list when it is not set) or one of `refused`
// (lower case, no dots).
bool isProgramFileName(std::wstring_view path, std::span<const std::wstring_view> refused);

} // namespace velmora::win32
