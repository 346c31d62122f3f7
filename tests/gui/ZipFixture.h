#pragma once

#include <cstdint>
#include <initializer_list>

#include <QByteArray>
#include <QtEndian>

// Small zip archives for tests: entries stored as they are, with a central directory and an
// end record, as archivers write them.
struct ZipEntry
{
    QByteArray name;
    QByteArray data;
    QByteArray extra; // the extra field, as written
};

inline std::uint32_t zipCrc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (const char c : bytes) {
        crc ^= std::uint8_t(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
        }
    }
    return ~crc;
}

inline QByteArray zipArchive(std::initializer_list<ZipEntry> entries, const QByteArray& prefix = {})
{
    const auto u16 = [](QByteArray& out, std::uint16_t value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        out.append(bytes, 2);
    };
    const auto u32 = [](QByteArray& out, std::uint32_t value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        out.append(bytes, 4);
    };
    QByteArray archive = prefix;
    QByteArray directory;
    for (const ZipEntry& entry : entries) {
        const auto offset = std::uint32_t(archive.size());
        const std::uint32_t crc = zipCrc32(entry.data);
        for (QByteArray* header : {&archive, &directory}) {
            const bool central = header == &directory;
            u32(*header, central ? 0x02014B50 : 0x04034B50);
            if (central) {
                u16(*header, 20); // made by
            }
            u16(*header, 20); // needed to extract
            u16(*header, 0);  // flags
            u16(*header, 0);  // stored
            u32(*header, 0);  // time and date
            u32(*header, crc);
            u32(*header, std::uint32_t(entry.data.size()));
            u32(*header, std::uint32_t(entry.data.size()));
            u16(*header, std::uint16_t(entry.name.size()));
            u16(*header, std::uint16_t(entry.extra.size()));
            if (central) {
                u16(*header, 0); // comment
                u16(*header, 0); // disk
                u16(*header, 0); // internal attributes
                u32(*header, 0); // external attributes
                u32(*header, offset);
            }
            *header += entry.name + entry.extra;
        }
        archive += entry.data;
    }
    const auto directoryOffset = std::uint32_t(archive.size());
    archive += directory;
    u32(archive, 0x06054B50);
    u16(archive, 0);
    u16(archive, 0);
    u16(archive, std::uint16_t(entries.size()));
    u16(archive, std::uint16_t(entries.size()));
    u32(archive, std::uint32_t(directory.size()));
    u32(archive, directoryOffset);
    u16(archive, 0);
    return archive;
}

// A Java program as Java's archiver writes it: "META-INF/" first, marked with the 0xCAFE extra
// field, then the manifest naming the class to run.
inline QByteArray javaArchive()
{
    return zipArchive({
        {"META-INF/", {}, QByteArray("\xFE\xCA\x00\x00", 4)},
        {"META-INF/MANIFEST.MF", "Manifest-Version: 1.0\r\nMain-Class: Main\r\n\r\n", {}},
        {"Main.class", QByteArray("\xCA\xFE\xBA\xBE\x00\x00\x00\x34", 8), {}},
    });
}
