/*
 * Converts UTF-16 to UTF-8 in two calls, the first measuring the output and the second filling it.
 */
#include "Win32Error.h"

namespace velmora::win32 {

std::string toUtf8(std::wstring_view text)
{
    // WideCharToMultiByte fails for a length of zero.
    if (text.empty()) {
        return {};
    }
    const int size = WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(size), '\0');
    WideCharToMultiByte(
        CP_UTF8, 0, text.data(), int(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}

} // namespace velmora::win32
