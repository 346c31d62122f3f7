#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace velmora {

// Gathers lines into large blocks for `write`: one call per block instead of one or two per
// line, which on a page dense in links would cost as much as the scan itself.
class LineBuffer
{
public:
    static constexpr std::size_t kBlockSize = 1 << 20;

    LineBuffer(std::function<void(std::string_view block)> write, std::string_view lineEnd)
        : m_write(std::move(write))
        , m_lineEnd(lineEnd)
    {
        m_bytes.reserve(kBlockSize + 4096);
    }

    void add(std::string_view line)
    {
        m_bytes.append(line).append(m_lineEnd);
        if (m_bytes.size() >= kBlockSize) {
            flush();
        }
    }

    // Writes the lines gathered so far. Never done on destruction, where a failed write could
    // not reach the caller: call it before finishing the output.
    void flush()
    {
        if (!m_bytes.empty()) {
            m_write(m_bytes);
            m_bytes.clear();
        }
    }

private:
    std::function<void(std::string_view block)> m_write;
    std::string m_lineEnd;
    std::string m_bytes;
};

} // namespace velmora
