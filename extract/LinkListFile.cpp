#include "LinkListFile.h"

namespace velmora {

LinkListFileWriter::LinkListFileWriter(const std::filesystem::path& target)
    : m_file(target)
{ }

void LinkListFileWriter::add(std::string_view link)
{
    m_lines.add(link);
}

void LinkListFileWriter::commit()
{
    m_lines.flush();
    m_file.commit();
}

LinkExportFile::LinkExportFile(const std::filesystem::path& target,
                               ExportFormat format,
                               bool withFile,
                               CsvCells csvCells)
    : m_file(target)
    , m_writer(makeLinkWriter(format, m_sink, {withFile, "\r\n", csvCells}))
{ }

bool LinkExportFile::commit()
{
    m_writer->finish();
    m_file.commit();
    return m_writer->replacedBytes();
}

void SaveLinkList(const std::filesystem::path& target, const LinkList& links)
{
    LinkListFileWriter writer(target);
    for (const auto& link : links) {
        writer.add(link);
    }
    writer.commit();
}

} // namespace velmora
