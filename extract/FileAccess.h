#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

// The one place where Velmora's core talks to the operating system about files. Everything
// platform-specific (wide paths and share modes on Windows, fsync on POSIX) stays in
// FileAccess.cpp.

namespace velmora {

// A file that cannot be read or written. The message names the file and says why.
class FileError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An input that is there but cannot be opened or read.
class ReadError : public FileError
{
public:
    using FileError::FileError;
};

// An output that cannot be created or written; whatever was at the target is left as it was.
// The system's reason is in the message or, where the window leaves it out, in reason().
class WriteError : public FileError
{
public:
    using FileError::FileError;
    WriteError(const std::string& message, const std::string& reason);

    // The system's reason when the message does not give it, else empty.
    const std::string& reason() const noexcept;
    // The message with the system's reason, as the command line shows it.
    std::string withReason() const;

private:
    // Shared, so that copying the exception cannot throw.
    std::shared_ptr<const std::string> m_reason;
};

struct FileCloser
{
    void operator()(std::FILE* file) const noexcept;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// What a reader accepts as its input.
enum class InputKinds {
    Any,         // pipes and devices too, read until they end (a command-line tool's input)
    RegularOnly, // files only: a pipe or a device such as /dev/zero might never end
};

class InputFile
{
public:
    // Nothing when no file is there (a missing path or a folder); throws ReadError when a file
    // is there but cannot be opened, or is not of the kinds accepted.
    static std::optional<InputFile> open(const std::filesystem::path& path,
                                         InputKinds kinds = InputKinds::Any);

    // Fills the front of `buffer`; returns the number of bytes read, 0 at the end of the file.
    // Throws ReadError on a read error.
    std::size_t read(std::span<char> buffer);

    // The size of a regular file, as opened; 0 for anything else (a pipe, a device).
    std::uint64_t regularSize() const;
    // Whether it is a regular file, which can be read again (readAt()).
    bool isRegular() const;
    // Fills the front of `buffer` from `offset` on, for a scan that reads a regular file in
    // several places at once: safe to call from several threads. Returns the number of bytes
    // read, short only at the end of the file. Throws ReadError. A file is read either with
    // read() or with readAt(): on Windows, readAt() moves the position read() goes on from.
    std::size_t readAt(std::uint64_t offset, std::span<char> buffer) const;

private:
    InputFile(FileHandle file, std::filesystem::path path);

    FileHandle m_file;
    std::filesystem::path m_path;
};

// Writes a file so that it either appears whole or not at all: the bytes go to a temporary
// file beside the target, which replaces the target only in commit(). Until then, and after
// any failure, the target is untouched and the temporary file is removed.
class AtomicOutputFile
{
public:
    // Throws WriteError("Cannot create file <target>", reason) when the temporary file cannot be
    // made.
    explicit AtomicOutputFile(std::filesystem::path target);
    ~AtomicOutputFile();

    AtomicOutputFile(const AtomicOutputFile&) = delete;
    AtomicOutputFile& operator=(const AtomicOutputFile&) = delete;

    // Throws WriteError with the system's reason; the write is then cancelled.
    void write(std::string_view bytes);
    // Flushes every byte to the disk and puts the file in place of the target. Throws WriteError
    // (and cancels) when any of it fails.
    void commit();

private:
    [[noreturn]] void fail(const std::string& message, int error);
    void discard() noexcept;

    std::filesystem::path m_target;
    std::filesystem::path m_temporary;
    FileHandle m_file;
    bool m_replacesFile = false; // the target is a regular file, whose permissions are kept
};

// Makes every signal that would end the program (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, the
// faults, ...) remove the temporary files of unfinished AtomicOutputFiles first; the program then
// dies of it as it would have. Signals ignored when the program started stay ignored. For
// command-line tools, which own their signals.
void removeTemporaryFilesOnSignals();

// What tells a file from every other, whatever the name it is reached by (a symbolic or hard
// link, another path): its device and inode on POSIX, its volume and file index on Windows.
struct FileIdentity
{
    std::uint64_t volume = 0;
    std::uint64_t index = 0;

    bool operator==(const FileIdentity&) const = default;
};

// The identity of the regular file at `path`, symbolic links followed. Nothing for anything
// else (no file, a folder, a device, a pipe): writing there cannot lose a file's contents. On
// POSIX the path is only looked up, so that a pipe cannot make it wait for a writer.
std::optional<FileIdentity> regularFileIdentity(const std::filesystem::path& path);
// The same for an open stream, such as standard input or output.
std::optional<FileIdentity> regularFileIdentity(std::FILE* stream);

// A path as shown in messages: its bytes on POSIX, UTF-8 on Windows.
std::string displayPath(const std::filesystem::path& path);
// The path whose displayPath() is `text`: how a file name given as text (a command-line argument)
// becomes a path without loss on either system.
std::filesystem::path pathFromUtf8(std::string_view text);

// Creates a file that is not there yet, for writing. Nothing (errno EEXIST) when the name is
// taken: an existing file is never truncated.
FileHandle createNewFile(const std::filesystem::path& path);

// Makes `stream` pass bytes through unchanged (no newline translation on Windows).
void useBinaryMode(std::FILE* stream);

} // namespace velmora
