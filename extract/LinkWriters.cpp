#include "LinkWriters.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "ByteWords.h"

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The length of the valid UTF-8 sequence starting `bytes`, or 0 when it is not one (overlong
// forms, surrogates and values past U+10FFFF included).
std::size_t validSequenceLength(std::string_view bytes)
{
    const auto at = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || at(1) < low || at(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (at(i) < 0x80 || at(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// What a field asks for: nothing, quotes or escapes, or a check that it is valid UTF-8. Found
// eight bytes at a time, so that plain ASCII, nearly every link, is copied in one piece.
enum Need : unsigned { Plain = 0, Special = 1, NonAscii = 2 };

struct CsvBytes
{
    static std::uint64_t special(std::uint64_t word)
    {
        return words::equal(word, ',') | words::equal(word, '"') | words::equal(word, '\r')
               | words::equal(word, '\n');
    }
};

struct JsonBytes
{
    static std::uint64_t special(std::uint64_t word)
    {
        return words::below(word, 0x20) | words::equal(word, '"') | words::equal(word, '\\');
    }
};

template <typename Bytes>
unsigned needsOf(std::string_view bytes)
{
    std::uint64_t special = 0;
    std::uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        const auto word = words::load(bytes.data() + i);
        special |= Bytes::special(word);
        high |= word & words::kHighs;
    }
    if (i < bytes.size()) {
        // The last eight bytes again, overlapping; a short field padded with a letter, which
        // needs nothing. Built in a register: a short copy then a wide read would stall.
        std::uint64_t word = words::kLows * 'a';
        if (bytes.size() >= 8) {
            word = words::load(bytes.data() + bytes.size() - 8);
        } else {
            for (std::size_t j = 0; j < bytes.size(); ++j) {
                const auto shift = 8 * j;
                word = (word & ~(std::uint64_t{0xFF} << shift))
                       | (std::uint64_t{static_cast<unsigned char>(bytes[j])} << shift);
            }
        }
        special |= Bytes::special(word);
        high |= word & words::kHighs;
    }
    return (special != 0 ? Special : Plain) | (high != 0 ? NonAscii : Plain);
}

void appendNumber(std::string& out, std::uint64_t number)
{
    char digits[20];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), number).ptr;
    out.append(digits, end);
}

class ListWriter final : public LinkWriter
{
public:
    ListWriter(ByteSink& sink, WriterOptions options)
        : LinkWriter(sink)
        , m_options(options)
    { }

    void add(const OutputRecord& record) override
    {
        if (m_options.withFile) {
            m_out.append(record.file).append("\t");
        }
        m_out.append(record.link).append(m_options.lineEnd);
        written();
    }

private:
    WriterOptions m_options;
};

class CsvWriter final : public LinkWriter
{
public:
    CsvWriter(ByteSink& sink, WriterOptions options)
        : LinkWriter(sink)
        , m_withFile(options.withFile)
    {
        m_out.append(m_withFile ? "link,text,offset,file\r\n" : "link,text,offset\r\n");
    }

    void add(const OutputRecord& record) override
    {
        appendField(record.link);
        m_out += ',';
        appendField(record.text);
        m_out += ',';
        appendNumber(m_out, record.offset);
        if (m_withFile) {
            m_out += ',';
            appendField(record.file);
        }
        m_out.append("\r\n");
        written();
    }

private:
    // Quoted only when it must be, with quotes doubled.
    void appendField(std::string_view bytes)
    {
        const unsigned needs = needsOf<CsvBytes>(bytes);
        if (needs & NonAscii) {
            m_field.clear();
            m_replaced |= appendValidUtf8(m_field, bytes);
            bytes = m_field;
        }
        if (!(needs & Special)) {
            m_out.append(bytes);
            return;
        }
        m_out += '"';
        for (const char c : bytes) {
            m_out += c;
            if (c == '"') {
                m_out += '"';
            }
        }
        m_out += '"';
    }

    bool m_withFile;
    std::string m_field;
};

class JsonWriter final : public LinkWriter
{
public:
    JsonWriter(ByteSink& sink, WriterOptions options)
        : LinkWriter(sink)
        , m_withFile(options.withFile)
    { }

    void add(const OutputRecord& record) override
    {
        m_out.append(m_first ? "[\n" : ",\n");
        m_first = false;
        m_out.append("{\"link\": ");
        appendString(record.link);
        m_out.append(", \"text\": ");
        appendString(record.text);
        m_out.append(", \"offset\": ");
        appendNumber(m_out, record.offset);
        if (m_withFile) {
            m_out.append(", \"file\": ");
            appendString(record.file);
        }
        m_out += '}';
        written();
    }

    void finish() override
    {
        m_out.append(m_first ? "[]\n" : "\n]\n");
        LinkWriter::finish();
    }

private:
    void appendString(std::string_view bytes)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        const unsigned needs = needsOf<JsonBytes>(bytes);
        if (needs & NonAscii) {
            m_field.clear();
            m_replaced |= appendValidUtf8(m_field, bytes);
            bytes = m_field;
        }
        m_out += '"';
        if (!(needs & Special)) {
            m_out.append(bytes);
            m_out += '"';
            return;
        }
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_out += '\\';
                m_out += c;
            } else if (byte < 0x20) {
                m_out.append("\\u00");
                m_out += kHex[byte >> 4];
                m_out += kHex[byte & 0x0F];
            } else {
                m_out += c;
            }
        }
        m_out += '"';
    }

    bool m_withFile;
    bool m_first = true;
    std::string m_field;
};

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

LinkWriter::LinkWriter(ByteSink& sink)
    : m_sink(sink)
{
    m_out.reserve(kBlock + 4096);
}

void LinkWriter::finish()
{
    flush();
}

void LinkWriter::flush()
{
    if (!m_out.empty()) {
        m_sink.write(m_out);
        m_out.clear();
    }
}

std::optional<ExportFormat> exportFormatNamed(std::string_view name)
{
    if (name == "list") {
        return ExportFormat::List;
    }
    if (name == "csv") {
        return ExportFormat::Csv;
    }
    if (name == "json") {
        return ExportFormat::Json;
    }
    return std::nullopt;
}

std::optional<ExportFormat> exportFormatOf(const std::filesystem::path& file)
{
    std::string extension = file.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(), lowerAscii);
    if (extension == ".csv") {
        return ExportFormat::Csv;
    }
    if (extension == ".json") {
        return ExportFormat::Json;
    }
    if (extension == ".txt") {
        return ExportFormat::List;
    }
    return std::nullopt;
}

std::unique_ptr<LinkWriter>
makeLinkWriter(ExportFormat format, ByteSink& sink, WriterOptions options)
{
    switch (format) {
        case ExportFormat::Csv:
            return std::make_unique<CsvWriter>(sink, options);
        case ExportFormat::Json:
            return std::make_unique<JsonWriter>(sink, options);
        case ExportFormat::List:
            break;
    }
    return std::make_unique<ListWriter>(sink, options);
}

bool appendValidUtf8(std::string& out, std::string_view bytes)
{
    bool replaced = false;
    while (!bytes.empty()) {
        // ASCII runs, the usual case, go in one piece.
        const auto ascii = std::find_if(bytes.begin(), bytes.end(), [](char c) {
            return static_cast<unsigned char>(c) >= 0x80;
        });
        const auto run = static_cast<std::size_t>(ascii - bytes.begin());
        out.append(bytes.substr(0, run));
        bytes.remove_prefix(run);
        if (bytes.empty()) {
            break;
        }
        if (const std::size_t length = validSequenceLength(bytes)) {
            out.append(bytes.substr(0, length));
            bytes.remove_prefix(length);
        } else {
            out.append(kReplacement);
            bytes.remove_prefix(1);
            replaced = true;
        }
    }
    return replaced;
}

} // namespace velmora
