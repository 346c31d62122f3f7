#include "LinkWriters.h"

#include <algorithm>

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

class ListWriter final : public LinkWriter
{
public:
    ListWriter(ByteSink& sink, WriterOptions options)
        : m_sink(sink)
        , m_options(options)
    { }

    void add(const OutputRecord& record) override
    {
        if (m_options.withFile) {
            m_sink.write(record.file);
            m_sink.write("\t");
        }
        m_sink.write(record.link);
        m_sink.write(m_options.lineEnd);
    }

private:
    ByteSink& m_sink;
    WriterOptions m_options;
};

class CsvWriter final : public LinkWriter
{
public:
    CsvWriter(ByteSink& sink, WriterOptions options)
        : m_sink(sink)
        , m_withFile(options.withFile)
    {
        m_sink.write(m_withFile ? "link,text,offset,file\r\n" : "link,text,offset\r\n");
    }

    void add(const OutputRecord& record) override
    {
        m_row.clear();
        appendField(record.link);
        m_row += ',';
        appendField(record.text);
        m_row += ',';
        m_row += std::to_string(record.offset);
        if (m_withFile) {
            m_row += ',';
            appendField(record.file);
        }
        m_row += "\r\n";
        m_sink.write(m_row);
    }

private:
    // Quoted only when it must be, with quotes doubled.
    void appendField(std::string_view bytes)
    {
        m_field.clear();
        m_replaced |= appendValidUtf8(m_field, bytes);
        if (m_field.find_first_of(",\"\r\n") == std::string::npos) {
            m_row += m_field;
            return;
        }
        m_row += '"';
        for (const char c : m_field) {
            m_row += c;
            if (c == '"') {
                m_row += '"';
            }
        }
        m_row += '"';
    }

    ByteSink& m_sink;
    bool m_withFile;
    std::string m_row;
    std::string m_field;
};

class JsonWriter final : public LinkWriter
{
public:
    JsonWriter(ByteSink& sink, WriterOptions options)
        : m_sink(sink)
        , m_withFile(options.withFile)
    { }

    void add(const OutputRecord& record) override
    {
        m_object.assign(m_first ? "[\n" : ",\n");
        m_first = false;
        m_object += "{\"link\": ";
        appendString(record.link);
        m_object += ", \"text\": ";
        appendString(record.text);
        m_object += ", \"offset\": ";
        m_object += std::to_string(record.offset);
        if (m_withFile) {
            m_object += ", \"file\": ";
            appendString(record.file);
        }
        m_object += '}';
        m_sink.write(m_object);
    }

    void finish() override { m_sink.write(m_first ? "[]\n" : "\n]\n"); }

private:
    void appendString(std::string_view bytes)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        m_field.clear();
        m_replaced |= appendValidUtf8(m_field, bytes);
        m_object += '"';
        for (const char c : m_field) {
            const auto byte = static_cast<unsigned char>(c);
            if (c == '"' || c == '\\') {
                m_object += '\\';
                m_object += c;
            } else if (byte < 0x20) {
                m_object += "\\u00";
                m_object += kHex[byte >> 4];
                m_object += kHex[byte & 0x0F];
            } else {
                m_object += c;
            }
        }
        m_object += '"';
    }

    ByteSink& m_sink;
    bool m_withFile;
    bool m_first = true;
    std::string m_object;
    std::string m_field;
};

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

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
