#include "ProgramContent.h"

#include <array>
#include <cstdint>

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

namespace velmora {
namespace {

constexpr qsizetype kHeadSize = 4096;
// The end record and its comment, which may be up to 64 KiB long.
constexpr qsizetype kTailSize = 22 + 0xFFFF;
// A central directory larger than this is not read through: real documents stay far below.
constexpr qint64 kLargestDirectory = 64LL * 1024 * 1024;

std::uint32_t little16(QByteArrayView bytes, qsizetype at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}

std::uint32_t little32(QByteArrayView bytes, qsizetype at)
{
    return little16(bytes, at) | little16(bytes, at + 2) << 16;
}

bool isNativeProgram(QByteArrayView head)
{
    static constexpr std::array<QByteArrayView, 8> kMarks = {
        "\x7F"
        "ELF",              // Linux and most Unix systems
        "MZ",               // Windows and .NET programs and libraries, DOS programs
        "\xCA\xFE\xBA\xBE", // a Java class, or a macOS program for several processors
        "\xFE\xED\xFA\xCE", // macOS programs, each byte order and word size
        "\xFE\xED\xFA\xCF",
        "\xCE\xFA\xED\xFE",
        "\xCF\xFA\xED\xFE",
        "#!", // a script, whatever runs it
    };
    for (const QByteArrayView mark : kMarks) {
        if (head.startsWith(mark)) {
            return true;
        }
    }
    return false;
}

bool isWindowsShortcut(QByteArrayView head)
{
    return head.startsWith(QByteArrayView("\x4C\x00\x00\x00\x01\x14\x02\x00", 8));
}

// A desktop entry's first group, after blank and comment lines, names it.
bool isDesktopEntry(QByteArrayView head)
{
    if (head.startsWith("\xEF\xBB\xBF")) {
        head = head.sliced(3);
    }
    while (!head.isEmpty()) {
        const qsizetype end = head.indexOf('\n');
        const QByteArrayView line =
            QByteArrayView(head.first(end < 0 ? head.size() : end)).trimmed();
        if (!line.isEmpty() && !line.startsWith('#')) {
            return line.startsWith("[Desktop Entry]") || line.startsWith("[KDE Desktop Entry]");
        }
        if (end < 0) {
            break;
        }
        head = head.sliced(end + 1);
    }
    return false;
}

bool namesJavaContent(QByteArrayView name)
{
    const QByteArray lower = name.toByteArray().toLower();
    return lower == "meta-inf/manifest.mf" || lower.endsWith(".class");
}

// The first entry as `file`'s magic reads it: a Java archive's starts with "META-INF/" or
// carries the 0xCAFE extra field that Java's archiver writes.
bool firstEntryIsJava(QByteArrayView head)
{
    if (!head.startsWith("PK\x03\x04") || head.size() < 30) {
        return false;
    }
    const qsizetype nameLength = little16(head, 26);
    const qsizetype extraLength = little16(head, 28);
    const QByteArrayView name = head.sliced(30).first(qMin(nameLength, head.size() - 30));
    if (name.startsWith("META-INF/") || namesJavaContent(name)) {
        return true;
    }
    const qsizetype extraStart = 30 + nameLength;
    return extraLength >= 2 && extraStart + 2 <= head.size()
           && little16(head, extraStart) == 0xCAFE;
}

enum class Directory { NoJava, Java, Unreadable };

// Walks the central directory that the end record at `end` of the tail describes.
Directory readDirectory(QFile& file, QByteArrayView tail, qsizetype end)
{
    const std::uint32_t entries = little16(tail, end + 10);
    const std::uint32_t size = little32(tail, end + 12);
    const std::uint32_t offset = little32(tail, end + 16);
    if (entries == 0xFFFF || size == 0xFFFFFFFF || offset == 0xFFFFFFFF) {
        return Directory::Unreadable; // ZIP64: its real figures are elsewhere
    }
    if (size > kLargestDirectory || !file.seek(offset)) {
        return Directory::Unreadable;
    }
    const QByteArray directory = file.read(size);
    if (directory.size() != qsizetype(size)) {
        return Directory::Unreadable;
    }
    qsizetype at = 0;
    for (std::uint32_t entry = 0; entry < entries; ++entry) {
        if (at + 46 > directory.size() || little32(directory, at) != 0x02014B50) {
            return Directory::Unreadable;
        }
        const qsizetype nameLength = little16(directory, at + 28);
        const qsizetype next =
            at + 46 + nameLength + little16(directory, at + 30) + little16(directory, at + 32);
        if (next > directory.size()) {
            return Directory::Unreadable;
        }
        if (namesJavaContent(QByteArrayView(directory).sliced(at + 46, nameLength))) {
            return Directory::Java;
        }
        at = next;
    }
    return Directory::NoJava;
}

// A zip archive is found from its end, as Java finds it, wherever it starts: a program may sit
// in front. Every end record in the tail is tried, since a comment can hold a false one.
bool isJavaArchive(QFile& file, QByteArrayView head)
{
    if (firstEntryIsJava(head)) {
        return true;
    }
    const qint64 tailStart = qMax<qint64>(0, file.size() - kTailSize);
    if (!file.seek(tailStart)) {
        return true;
    }
    const QByteArray tail = file.read(kTailSize);
    for (qsizetype end = tail.lastIndexOf("PK\x05\x06"); end >= 0;
         end = end == 0 ? -1 : tail.lastIndexOf("PK\x05\x06", end - 1)) {
        if (end + 22 > tail.size()) {
            continue;
        }
        if (readDirectory(file, tail, end) != Directory::NoJava) {
            return true;
        }
    }
    return false;
}

} // namespace

bool hasProgramContent(QFile& file)
{
    if (!file.seek(0)) {
        return true;
    }
    const QByteArray head = file.read(kHeadSize);
    return isNativeProgram(head) || isWindowsShortcut(head) || isDesktopEntry(head)
           || isJavaArchive(file, head);
}

} // namespace velmora
