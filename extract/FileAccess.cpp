#include "FileAccess.h"

#include <cerrno>
#include <random>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "WideText.h"

namespace velmora {
namespace {

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

std::FILE* openForReading(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Other programs may read the file meanwhile, but not change it under the scan.
    return _wfsopen(path.c_str(), L"rb", _SH_DENYWR);
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

// Fails with EEXIST instead of replacing a file that is already there.
std::FILE* createExclusively(const std::filesystem::path& path)
{
#ifdef _WIN32
    // msvcrt ignores fopen's "x" and would truncate the file: only _O_EXCL refuses a taken name.
    int descriptor = -1;
    if (_wsopen_s(&descriptor,
                  path.c_str(),
                  _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY,
                  _SH_DENYWR,
                  _S_IREAD | _S_IWRITE)
        != 0) {
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (file == nullptr) {
        _close(descriptor);
    }
    return file;
#else
    return std::fopen(path.c_str(), "wbx");
#endif
}

std::FILE* createInPlace(const std::filesystem::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"wb");
#else
    return std::fopen(path.c_str(), "wb");
#endif
}

bool syncToDisk(std::FILE* file)
{
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return fsync(fileno(file)) == 0;
#endif
}

// A device or pipe (/dev/null, a terminal, NUL, CON) has no contents to protect and must never
// be replaced by a renamed file: it is written in place.
bool isDevice(const std::filesystem::path& path)
{
#ifdef _WIN32
    // The file system library sees no type in Windows' device names; the handle knows it.
    const HANDLE handle = CreateFileW(path.c_str(),
                                      0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
#else
    std::error_code error;
    const auto type = std::filesystem::status(path, error).type();
    return type == std::filesystem::file_type::character || type == std::filesystem::file_type::fifo
           || type == std::filesystem::file_type::block
           || type == std::filesystem::file_type::socket;
#endif
}

std::filesystem::path temporaryNameFor(const std::filesystem::path& target)
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string suffix(12, '0');
    for (auto& c : suffix) {
        c = kHex[generator() % 16];
    }
    // Put together as a path: a name turned into a narrow string would not survive on Windows.
    std::filesystem::path name = ".";
    name += target.filename();
    name += "." + suffix + ".tmp";
    return target.parent_path() / name;
}

} // namespace

void FileCloser::operator()(std::FILE* file) const noexcept
{
    std::fclose(file);
}

std::string displayPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return utf8FromWide(path.native());
#else
    return path.string();
#endif
}

std::filesystem::path pathFromUtf8(std::string_view text)
{
#ifdef _WIN32
    return std::filesystem::path(wideFromUtf8(text));
#else
    return std::filesystem::path(text);
#endif
}

FileHandle createNewFile(const std::filesystem::path& path)
{
    return FileHandle{createExclusively(path)};
}

void useBinaryMode([[maybe_unused]] std::FILE* stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

std::optional<InputFile> InputFile::open(const std::filesystem::path& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found
        || status.type() == std::filesystem::file_type::directory) {
        return std::nullopt;
    }
    // Anything else (including a status error such as a symlink loop) is a file that is
    // there; opening it tells whether it can be read.
    FileHandle file{openForReading(path)};
    if (!file) {
        const int reason = errno;
        throw FileError("Cannot open file " + displayPath(path) + ": " + systemReason(reason));
    }
    // Reads come in large blocks; stdio's own buffer would only add a copy.
    std::setvbuf(file.get(), nullptr, _IONBF, 0);
    return InputFile(std::move(file), path);
}

InputFile::InputFile(FileHandle file, std::filesystem::path path)
    : m_file(std::move(file))
    , m_path(std::move(path))
{ }

std::size_t InputFile::read(std::span<char> buffer)
{
    errno = 0;
    const std::size_t count = std::fread(buffer.data(), 1, buffer.size(), m_file.get());
    if (count < buffer.size() && std::ferror(m_file.get())) {
        const int reason = errno != 0 ? errno : EIO;
        throw FileError("Cannot read file " + displayPath(m_path) + ": " + systemReason(reason));
    }
    return count;
}

AtomicOutputFile::AtomicOutputFile(std::filesystem::path target)
    : m_target(std::move(target))
{
    if (isDevice(m_target)) {
        m_file.reset(createInPlace(m_target));
        if (!m_file) {
            throw FileError("Cannot create file " + displayPath(m_target));
        }
        return;
    }
    // Through a symbolic link, replace the file it points to and keep the link.
    std::error_code error;
    for (int depth = 0;
         depth < 40
         && std::filesystem::is_symlink(std::filesystem::symlink_status(m_target, error));
         ++depth) {
        const auto linked = std::filesystem::read_symlink(m_target, error);
        if (error) {
            break;
        }
        m_target = linked.is_absolute() ? linked : m_target.parent_path() / linked;
    }
    for (int attempt = 0; attempt < 16 && !m_file; ++attempt) {
        m_temporary = temporaryNameFor(m_target);
        errno = 0;
        m_file.reset(createExclusively(m_temporary));
        if (!m_file && errno != EEXIST) {
            break;
        }
    }
    if (!m_file) {
        throw FileError("Cannot create file " + displayPath(m_target));
    }
}

AtomicOutputFile::~AtomicOutputFile()
{
    discard();
}

void AtomicOutputFile::write(std::string_view bytes)
{
    if (!m_file) {
        throw FileError("Cannot write file " + displayPath(m_target) + ": the write was cancelled");
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size()) {
        fail("Cannot write file " + displayPath(m_target), errno);
    }
}

void AtomicOutputFile::commit()
{
    if (!m_file) {
        throw FileError("Cannot write file " + displayPath(m_target) + ": the write was cancelled");
    }
    // A full disk often shows only here, when the last buffered bytes go out: every step is
    // checked before the temporary file may replace the target.
    errno = 0;
    if (std::fflush(m_file.get()) != 0 || std::ferror(m_file.get())) {
        fail("Cannot write file " + displayPath(m_target), errno);
    }
    if (!m_temporary.empty() && !syncToDisk(m_file.get())) {
        fail("Cannot write file " + displayPath(m_target), errno);
    }
    errno = 0;
    if (std::fclose(m_file.release()) != 0) {
        fail("Cannot write file " + displayPath(m_target), errno);
    }

    if (m_temporary.empty()) {
        return; // a device, written in place (see the constructor)
    }
    std::error_code error;
    const auto targetStatus = std::filesystem::status(m_target, error);
    if (targetStatus.type() == std::filesystem::file_type::regular) {
        // Replacing a file keeps its permissions, as saving in place would.
        std::filesystem::permissions(m_temporary, targetStatus.permissions(), error);
    }
    std::filesystem::rename(m_temporary, m_target, error);
    if (error) {
        discard();
        throw FileError("Cannot create file " + displayPath(m_target));
    }
    m_temporary.clear();
}

void AtomicOutputFile::fail(const std::string& message, int error)
{
    discard();
    throw FileError(message + ": " + systemReason(error != 0 ? error : EIO));
}

void AtomicOutputFile::discard() noexcept
{
    m_file.reset();
    if (!m_temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
        m_temporary.clear();
    }
}

} // namespace velmora
