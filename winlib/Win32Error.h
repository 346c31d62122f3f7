#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace velmora::win32 {

// A Win32 call that failed. The message is the one the user sees ("Failed to set data for
// 'Velmora'"); code() is the system's error (ERROR_ACCESS_DENIED, ...).
class Win32Error : public std::runtime_error
{
public:
    Win32Error(const std::string& message, DWORD code)
        : std::runtime_error(message)
        , m_code(code)
    { }

    DWORD code() const { return m_code; }

private:
    DWORD m_code;
};

// UTF-8 for messages; names and paths from the system are well-formed UTF-16 in practice.
std::string toUtf8(std::wstring_view text);

} // namespace velmora::win32
