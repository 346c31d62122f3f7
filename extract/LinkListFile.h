#pragma once

#include <filesystem>
#include <string_view>

#include "FileAccess.h"
#include "LineBuffer.h"
#include "LinkList.h"
#include "LinkWriters.h"

namespace velmora {

// A links list file: every link's bytes followed by CR LF, the last one too, nothing else.
// The file appears whole or not at all (see AtomicOutputFile).
class LinkListFileWriter
{
public:
    explicit LinkListFileWriter(const std::filesystem::path& target);

    void add(std::string_view link);
    void commit();

private:
    AtomicOutputFile m_file;
    LineBuffer m_lines{[this](std::string_view block) { m_file.write(block); }, "\r\n"};
};

// An exported list in any format (see LinkWriter), written as atomically as a links list file.
class LinkExportFile
{
public:
    // The list format ends its lines in CR LF, as a links list file does.
    LinkExportFile(const std::filesystem::path& target,
                   ExportFormat format,
                   bool withFile = false,
                   CsvCells csvCells = CsvCells::Neutralised);

    void add(const OutputRecord& record) { m_writer->add(record); }
    // Puts the file in place; returns whether bytes that are not UTF-8 had to be replaced.
    bool commit();

private:
    class Sink final : public ByteSink
    {
    public:
        explicit Sink(AtomicOutputFile& file)
            : m_file(file)
        { }
        void write(std::string_view bytes) override { m_file.write(bytes); }

    private:
        AtomicOutputFile& m_file;
    };

    AtomicOutputFile m_file;
    Sink m_sink{m_file};
    std::unique_ptr<LinkWriter> m_writer;
};

// Writes `links` as a links list file at `target`, replacing any file there. Throws WriteError.
void SaveLinkList(const std::filesystem::path& target, const LinkList& links);

} // namespace velmora
