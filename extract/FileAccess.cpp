#include "FileAccess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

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
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "WideText.h"

namespace velmora {
namespace {

std::string systemReason(int error)
{
    return std::generic_category().message(error);
}

// Sets errno to EINVAL for an input of a kind not accepted.
std::FILE* openForReading(const std::filesystem::path& path, InputKinds kinds)
{
#ifdef _WIN32
    // Other programs may read the file meanwhile, but not change it under the scan.
    std::FILE* file = _wfsopen(path.c_str(), L"rb", _SH_DENYWR);
    if (file != nullptr && kinds == InputKinds::RegularOnly) {
        struct _stat64 status = {};
        if (_fstat64(_fileno(file), &status) != 0 || (status.st_mode & _S_IFMT) != _S_IFREG) {
            std::fclose(file);
            errno = EINVAL;
            return nullptr;
        }
    }
    return file;
#else
    if (kinds == InputKinds::Any) {
        return std::fopen(path.c_str(), "rb");
    }
    // Not blocking, so that opening a pipe cannot wait for a writer; what was opened is then
    // checked, not what the name said a moment before.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status = {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return nullptr;
    }
    std::FILE* file =
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? fdopen(fd, "rb") : nullptr;
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        errno = reason;
    }
    return file;
#endif
}

#ifdef _WIN32
using FileMode = int;
#else
using FileMode = mode_t;
#endif

// Fails with EEXIST instead of replacing a file that is already there. On POSIX the file gets
// exactly `mode` from the start, so that nobody may read what is written over a private file.
std::FILE* createExclusively(const std::filesystem::path& path, [[maybe_unused]] FileMode mode)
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
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = fchmod(fd, mode) == 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        const int reason = errno;
        ::close(fd);
        ::unlink(path.c_str());
        errno = reason;
    }
    return file;
#endif
}

#ifndef _WIN32
// The process's umask, read without changing it (umask() can only be read by setting it, which
// would race with other threads creating files).
mode_t currentUmask()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8)) & 0777;
        }
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}
#endif

// The temporary files of this process that a signal must not leave behind. Slots hold the paths'
// text, which stays valid while their AtomicOutputFile lives.
[[maybe_unused]] std::array<std::atomic<const char*>, 8> pendingTemporaries{};

void rememberTemporary(const std::filesystem::path& path) noexcept
{
#ifndef _WIN32
    for (auto& slot : pendingTemporaries) {
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, path.c_str())) {
            return;
        }
    }
#else
    static_cast<void>(path);
#endif
}

void forgetTemporary(const std::filesystem::path& path) noexcept
{
#ifndef _WIN32
    for (auto& slot : pendingTemporaries) {
        const char* expected = path.c_str();
        slot.compare_exchange_strong(expected, nullptr);
    }
#else
    static_cast<void>(path);
#endif
}

#ifndef _WIN32
// Every signal whose default action ends the process (with a core dump or without) and that can
// be caught. The faults are among them: a crash midway must not leave a temporary file either,
// and the handler does nothing a fault could make unsafe (atomic loads and unlink()).
std::vector<int> signalsThatEndTheProcess()
{
    std::vector<int> signals = {
        SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS, SIGFPE,    SIGUSR1, SIGSEGV,
        SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGSYS, SIGVTALRM, SIGPROF,
    };
    // Where these exist. SIGPOLL rather than SIGIO: where the two differ, SIGIO is ignored.
#ifdef SIGPOLL
    signals.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    signals.push_back(SIGPWR);
#endif
#ifdef SIGEMT
    signals.push_back(SIGEMT);
#endif
#ifdef SIGRTMIN
    // SIGRTMIN already leaves out those the C library keeps for its threads.
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) {
        signals.push_back(signal);
    }
#endif
    return signals;
}

extern "C" void removeTemporariesAndDie(int signal)
{
    for (auto& slot : pendingTemporaries) {
        if (const char* path = slot.load()) {
            ::unlink(path);
        }
    }
    // Die of the same signal, so that the caller sees how the program ended.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
#endif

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

// A short name, whatever the target's: a target name near the system's limit must still be
// saved.
std::filesystem::path temporaryNameFor(const std::filesystem::path& target)
{
    static std::mt19937_64 generator{std::random_device{}()};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string name = ".velmora-000000000000.tmp";
    for (std::size_t i = 9; i < 21; ++i) {
        name[i] = kHex[generator() % 16];
    }
    return target.parent_path() / name;
}

} // namespace

WriteError::WriteError(const std::string& message, const std::string& reason)
    : FileError(message)
    , m_reason(std::make_shared<const std::string>(reason))
{ }

const std::string& WriteError::reason() const noexcept
{
    static const std::string none;
    return m_reason ? *m_reason : none;
}

std::string WriteError::withReason() const
{
    return reason().empty() ? std::string(what()) : what() + (": " + reason());
}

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
    return FileHandle{createExclusively(path, 0600)};
}

void removeTemporaryFilesOnSignals()
{
#ifndef _WIN32
    for (const int signal : signalsThatEndTheProcess()) {
        // An ignored signal was ignored on purpose by whoever started the program (nohup, or
        // SIGPIPE so that a closed pipe is an error to report): it must not start ending it.
        struct sigaction current = {};
        if (sigaction(signal, nullptr, &current) != 0 || current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action = {};
        action.sa_handler = removeTemporariesAndDie;
        sigemptyset(&action.sa_mask);
        sigaction(signal, &action, nullptr);
    }
#endif
}

namespace {

#ifdef _WIN32
std::optional<FileIdentity> regularFileIdentity(HANDLE handle)
{
    BY_HANDLE_FILE_INFORMATION information = {};
    if (handle == INVALID_HANDLE_VALUE || GetFileType(handle) != FILE_TYPE_DISK
        || !GetFileInformationByHandle(handle, &information)
        || (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::nullopt;
    }
    return FileIdentity{information.dwVolumeSerialNumber,
                        (std::uint64_t{information.nFileIndexHigh} << 32)
                            | information.nFileIndexLow};
}
#else
std::optional<FileIdentity> regularFileIdentity(const struct stat& status)
{
    if (!S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(status.st_dev),
                        static_cast<std::uint64_t>(status.st_ino)};
}
#endif

} // namespace

std::optional<FileIdentity> regularFileIdentity(const std::filesystem::path& path)
{
#ifdef _WIN32
    // Attributes only, which no share mode denies: a file another program holds is looked at.
    const HANDLE handle = CreateFileW(path.c_str(),
                                      FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr,
                                      OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS,
                                      nullptr);
    const auto identity = regularFileIdentity(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        CloseHandle(handle);
    }
    return identity;
#else
    struct stat status = {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return regularFileIdentity(status);
#endif
}

std::optional<FileIdentity> regularFileIdentity(std::FILE* stream)
{
#ifdef _WIN32
    const int descriptor = _fileno(stream);
    if (descriptor < 0) {
        return std::nullopt;
    }
    return regularFileIdentity(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)));
#else
    struct stat status = {};
    if (fstat(fileno(stream), &status) != 0) {
        return std::nullopt;
    }
    return regularFileIdentity(status);
#endif
}

void useBinaryMode([[maybe_unused]] std::FILE* stream)
{
#ifdef _WIN32
    _setmode(_fileno(stream), _O_BINARY);
#endif
}

std::optional<InputFile> InputFile::open(const std::filesystem::path& path, InputKinds kinds)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found
        || status.type() == std::filesystem::file_type::directory) {
        return std::nullopt;
    }
    // Anything else (including a status error such as a symlink loop) is a file that is
    // there; opening it tells whether it can be read.
    FileHandle file{openForReading(path, kinds)};
    if (!file) {
        const int reason = errno;
        throw ReadError("Cannot open file " + displayPath(path) + ": "
                        + (reason == EINVAL ? "not a regular file" : systemReason(reason)));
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
        throw ReadError("Cannot read file " + displayPath(m_path) + ": " + systemReason(reason));
    }
    return count;
}

namespace {

// The size of what `file` holds, if it is a regular file.
std::optional<std::uint64_t> sizeIfRegular(std::FILE* file)
{
#ifdef _WIN32
    struct _stat64 status = {};
    const bool known =
        _fstat64(_fileno(file), &status) == 0 && (status.st_mode & _S_IFMT) == _S_IFREG;
#else
    struct stat status = {};
    const bool known = fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode);
#endif
    if (!known) {
        return std::nullopt;
    }
    return status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
}

} // namespace

std::uint64_t InputFile::regularSize() const
{
    return sizeIfRegular(m_file.get()).value_or(0);
}

bool InputFile::isRegular() const
{
    return sizeIfRegular(m_file.get()).has_value();
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<char> buffer) const
{
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::uint64_t at = offset + done;
        // Large reads in pieces a single call takes on either system.
        const std::size_t want = std::min<std::size_t>(buffer.size() - done, 1u << 30);
#ifdef _WIN32
        const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(m_file.get())));
        OVERLAPPED position = {};
        position.Offset = static_cast<DWORD>(at);
        position.OffsetHigh = static_cast<DWORD>(at >> 32);
        DWORD count = 0;
        if (!ReadFile(handle, buffer.data() + done, static_cast<DWORD>(want), &count, &position)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            throw ReadError("Cannot read file " + displayPath(m_path) + ": "
                            + std::system_category().message(static_cast<int>(error)));
        }
#else
        const ssize_t count =
            ::pread(fileno(m_file.get()), buffer.data() + done, want, static_cast<off_t>(at));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw ReadError("Cannot read file " + displayPath(m_path) + ": " + systemReason(errno));
        }
#endif
        if (count == 0) {
            break;
        }
        done += static_cast<std::size_t>(count);
    }
    return done;
}

AtomicOutputFile::AtomicOutputFile(std::filesystem::path target)
    : m_target(std::move(target))
{
    if (isDevice(m_target)) {
        errno = 0;
        m_file.reset(createInPlace(m_target));
        if (!m_file) {
            throw WriteError("Cannot create file " + displayPath(m_target),
                             systemReason(errno != 0 ? errno : EIO));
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
    // Over a file: its permissions from the first byte on. A new file: private until commit()
    // gives it what the umask allows.
    FileMode mode = 0600;
#ifndef _WIN32
    struct stat targetStatus = {};
    m_replacesFile = ::stat(m_target.c_str(), &targetStatus) == 0 && S_ISREG(targetStatus.st_mode);
    if (m_replacesFile) {
        mode = targetStatus.st_mode & 0777;
    }
#endif
    for (int attempt = 0; attempt < 16 && !m_file; ++attempt) {
        m_temporary = temporaryNameFor(m_target);
        errno = 0;
        m_file.reset(createExclusively(m_temporary, mode));
        if (!m_file && errno != EEXIST) {
            break;
        }
    }
    if (!m_file) {
        const int reason = errno != 0 ? errno : EIO;
        m_temporary.clear();
        throw WriteError("Cannot create file " + displayPath(m_target), systemReason(reason));
    }
    rememberTemporary(m_temporary);
}

AtomicOutputFile::~AtomicOutputFile()
{
    discard();
}

void AtomicOutputFile::write(std::string_view bytes)
{
    if (!m_file) {
        throw WriteError("Cannot write file " + displayPath(m_target)
                         + ": the write was cancelled");
    }
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), m_file.get()) != bytes.size()) {
        fail("Cannot write file " + displayPath(m_target), errno);
    }
}

void AtomicOutputFile::commit()
{
    if (!m_file) {
        throw WriteError("Cannot write file " + displayPath(m_target)
                         + ": the write was cancelled");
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
#ifndef _WIN32
    if (!m_replacesFile) {
        // A new file gets what a plain create would have given it.
        ::chmod(m_temporary.c_str(), 0666 & ~currentUmask());
    }
#endif
    std::filesystem::rename(m_temporary, m_target, error);
    if (error) {
        discard();
        throw WriteError("Cannot create file " + displayPath(m_target), error.message());
    }
    forgetTemporary(m_temporary);
    m_temporary.clear();
}

void AtomicOutputFile::fail(const std::string& message, int error)
{
    discard();
    throw WriteError(message + ": " + systemReason(error != 0 ? error : EIO));
}

void AtomicOutputFile::discard() noexcept
{
    m_file.reset();
    if (!m_temporary.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_temporary, ignored);
        forgetTemporary(m_temporary);
        m_temporary.clear();
    }
}

} // namespace velmora
