#pragma once

#include <filesystem>
#include <string_view>

#include "FileAccess.h"
#include "LineBuffer.h"
#include "LinkList.h"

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

// Writes `links` as a links list file at `target`, replacing any file there. Throws FileError.
void SaveLinkList(const std::filesystem::path& target, const LinkList& links);

} // namespace velmora
