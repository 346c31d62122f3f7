#pragma once

#ifdef _WIN32

#include <filesystem>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// A file that another program keeps open with the given access, sharing it with others only as
// `sharing` allows (0: not at all), as editors, viewers and virus scanners do.
class HeldFile
{
public:
    HeldFile(const std::filesystem::path& file, DWORD access, DWORD sharing)
        : m_handle(CreateFileW(file.c_str(),
                               access,
                               sharing,
                               nullptr,
                               OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL,
                               nullptr))
    { }
    ~HeldFile()
    {
        if (isHeld()) {
            CloseHandle(m_handle);
        }
    }
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    bool isHeld() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};

#endif
