#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Where a writer's bytes go: standard output, an AtomicOutputFile, a test's string.
class ByteSink
{
public:
    virtual ~ByteSink() = default;
    virtual void write(std::string_view bytes) = 0;
};

enum class ExportFormat {
    List, // one link per line, bytes unchanged
    Csv,  // RFC 4180, UTF-8: link,text,offset[,file]
    Json, // an array of {"link", "text", "offset"[, "file"]}, UTF-8
};

// "list", "csv" or "json"; nothing for any other name.
std::optional<ExportFormat> exportFormatNamed(std::string_view name);
// By the file name's extension (.csv, .json, any letter case); nothing for any other.
std::optional<ExportFormat> exportFormatOf(const std::filesystem::path& file);

// One link as written out. The views are valid only during the call.
struct OutputRecord
{
    std::string_view link;
    std::string_view text;
    std::uint64_t offset = 0;
    std::string_view file; // written only when the writer was made with a file column
};

// How CSV cells that a spreadsheet would take for a formula are written.
enum class CsvCells {
    // As OWASP advises against CSV injection: a cell starting with =, +, -, @, tab or CR gets a
    // ' before it, and a cell holding ; or a tab (where spreadsheets in many languages split
    // cells) is quoted, so that a spreadsheet shows every cell as text.
    Neutralised,
    Raw, // every cell as it is, quoted only where RFC 4180 needs it: for programs
};

struct WriterOptions
{
    bool withFile = false;           // a file name before each line, or a file column/field
    std::string_view lineEnd = "\n"; // of the list format; CSV always ends rows in CR LF
    CsvCells csvCells = CsvCells::Neutralised;
};

// Writes links as they come, in one format. CSV and JSON are UTF-8: bytes that are not UTF-8
// are written as U+FFFD, and replacedBytes() tells that it happened. Output is gathered into
// large blocks for the sink: only finish() writes the last one. A record too long to be given
// room whole goes out piece by piece, escaped as it goes, so that the writer never holds more
// than a block and its slack, however long a link is.
class LinkWriter
{
public:
    explicit LinkWriter(ByteSink& sink);
    virtual ~LinkWriter() = default;
    virtual void add(const OutputRecord& record) = 0;
    // After the last link: what closes the output (JSON's closing bracket), then every byte
    // not yet written.
    virtual void finish();

    bool replacedBytes() const { return m_replaced; }

protected:
    // Room for `bytes` more output at the end of what is gathered; the writer writes there and
    // hands the end of what it wrote to written(). A record costs one check of the room left,
    // not one per piece.
    char* room(std::size_t bytes)
    {
        if (m_capacity - m_size < bytes) {
            makeRoom(bytes);
        }
        return m_data.get() + m_size;
    }
    // Hands the gathered output to the sink once it fills a block.
    void written(char* end)
    {
        m_size = static_cast<std::size_t>(end - m_data.get());
        if (m_size >= kBlock) {
            flush();
        }
    }
    void flush();

    // Writes some of `rest` at `out`, about `limit` bytes of it (a little more only to end a
    // UTF-8 sequence), and returns how many bytes it took.
    using PieceWriter = std::size_t (*)(char*& out,
                                        std::string_view rest,
                                        std::size_t limit,
                                        bool& replaced);
    // Writes `bytes` piece by piece, each written by `piece` into room for `growth` bytes per
    // byte taken and 3 more.
    void putInPieces(std::string_view bytes, std::size_t growth, PieceWriter piece);
    // A little output (a separator, a number) between pieces.
    void putSmall(std::string_view bytes);

    static constexpr std::size_t kBlock = 1 << 20;
    static constexpr std::size_t kSlack = 64 << 10; // room past a block for the last record
    // A record whose fields are longer than this together goes out in pieces: at most six
    // bytes of output per byte of a field, it would not fit in the slack.
    static constexpr std::size_t kLongFields = kSlack / 8;
    ByteSink& m_sink;
    bool m_replaced = false;

private:
    void makeRoom(std::size_t bytes);

    std::unique_ptr<char[]> m_data;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

std::unique_ptr<LinkWriter>
makeLinkWriter(ExportFormat format, ByteSink& sink, WriterOptions options = {});

// Appends `bytes` to `out` with every byte that is not part of valid UTF-8 replaced by U+FFFD;
// returns whether any was.
bool appendValidUtf8(std::string& out, std::string_view bytes);

} // namespace velmora
