#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LinkWriters.h"

using velmora::ExportFormat;
using velmora::OutputRecord;

namespace {

class StringSink final : public velmora::ByteSink
{
public:
    void write(std::string_view bytes) override { written.append(bytes); }
    std::string written;
};

using namespace std::string_literals;

struct WriterCase
{
    const char* name;
    ExportFormat format;
    velmora::WriterOptions options;
    std::vector<OutputRecord> records;
    std::string expected;
    bool replaced = false;
};

std::ostream& operator<<(std::ostream& out, const WriterCase& c)
{
    return out << c.name;
}

// Records hold views: their bytes must outlive the table.
const std::string kControlBytes = "\x01\x1F\x7F"s + '\0';

const WriterCase kCases[] = {
    {"ListAsScanned",
     ExportFormat::List,
     {},
     {{"a.htm", "", 1, {}}, {"b\xE9", "", 2, {}}},
     "a.htm\nb\xE9\n"},
    {"ListWithFileAndCrLf",
     ExportFormat::List,
     {true, "\r\n"},
     {{"a.htm", "", 1, "one.htm"}, {"b", "", 2, "dir/two.htm"}},
     "one.htm\ta.htm\r\ndir/two.htm\tb\r\n"},
    {"CsvPlain",
     ExportFormat::Csv,
     {},
     {{"a.htm", "", 12, {}}},
     "link,text,offset\r\na.htm,,12\r\n"},
    {"CsvQuotedWhenNeeded",
     ExportFormat::Csv,
     {},
     {{"a,b", "say \"hi\"", 0, {}}, {"multi\nline", "cr\r", 1, {}}, {"plain'quote", "", 2, {}}},
     "link,text,offset\r\n\"a,b\",\"say \"\"hi\"\"\",0\r\n\"multi\nline\",\"cr\r\",1\r\n"
     "plain'quote,,2\r\n"},
    {"CsvQuoteInAnyPlace",
     ExportFormat::Csv,
     {},
     {{"abcdefgh,", "abcdefghijklmno\"", 0, {}}, {"abcdefgh", "\r", 1, {}}},
     "link,text,offset\r\n\"abcdefgh,\",\"abcdefghijklmno\"\"\",0\r\nabcdefgh,\"\r\",1\r\n"},
    {"CsvFileColumn",
     ExportFormat::Csv,
     {true},
     {{"a", "t", 5, "x,y.htm"}},
     "link,text,offset,file\r\na,t,5,\"x,y.htm\"\r\n"},
    {"CsvNotUtf8Replaced",
     ExportFormat::Csv,
     {},
     {{"caf\xE9", "", 3, {}}},
     "link,text,offset\r\ncaf\xEF\xBF\xBD,,3\r\n",
     true},
    {"CsvUtf8AndQuotes",
     ExportFormat::Csv,
     {},
     {{"caf\xC3\xA9,\"", "\xE9\n", 4, {}}},
     "link,text,offset\r\n\"caf\xC3\xA9,\"\"\",\"\xEF\xBF\xBD\n\",4\r\n",
     true},
    {"JsonEmpty", ExportFormat::Json, {}, {}, "[]\n"},
    {"JsonObjects",
     ExportFormat::Json,
     {},
     {{"a.htm", "", 0, {}}, {"q\"\\/", "tab\there", 18446744073709551615ull, {}}},
     "[\n{\"link\": \"a.htm\", \"text\": \"\", \"offset\": 0},\n"
     "{\"link\": \"q\\\"\\\\/\", \"text\": \"tab\\u0009here\", \"offset\": "
     "18446744073709551615}\n]\n"},
    {"JsonControlBytes",
     ExportFormat::Json,
     {},
     {{kControlBytes, "", 0, {}}},
     "[\n{\"link\": \"\\u0001\\u001f\x7F\\u0000\", \"text\": \"\", \"offset\": 0}\n]\n"},
    {"JsonFileField",
     ExportFormat::Json,
     {true},
     {{"a", "", 1, "f.htm"}},
     "[\n{\"link\": \"a\", \"text\": \"\", \"offset\": 1, \"file\": \"f.htm\"}\n]\n"},
    {"JsonUtf8AndEscapes",
     ExportFormat::Json,
     {},
     {{"\xE2\x82\xAC\"", "\xC3\t", 0, {}}},
     "[\n{\"link\": \"\xE2\x82\xAC\\\"\", \"text\": \"\xEF\xBF\xBD\\u0009\", \"offset\": 0}\n]\n",
     true},
    {"JsonNotUtf8Replaced",
     ExportFormat::Json,
     {},
     {{"x\xC3", "\xE2\x82", 0, {}}},
     "[\n{\"link\": \"x\xEF\xBF\xBD\", \"text\": \"\xEF\xBF\xBD\xEF\xBF\xBD\", \"offset\": 0}\n]\n",
     true},
};

class LinkWriterTable : public testing::TestWithParam<WriterCase>
{ };

TEST_P(LinkWriterTable, WritesExactBytes)
{
    StringSink sink;
    const auto writer = velmora::makeLinkWriter(GetParam().format, sink, GetParam().options);
    for (const auto& record : GetParam().records) {
        writer->add(record);
    }
    writer->finish();
    EXPECT_EQ(sink.written, GetParam().expected);
    EXPECT_EQ(writer->replacedBytes(), GetParam().replaced);
}

std::string caseName(const testing::TestParamInfo<WriterCase>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, LinkWriterTable, testing::ValuesIn(kCases), caseName);

// Output is handed on in blocks: several of them must arrive whole and in order.
TEST(LinkWriter, OutputOfManyBlocksArrivesWhole)
{
    for (const auto format : {ExportFormat::List, ExportFormat::Csv, ExportFormat::Json}) {
        StringSink sink;
        const auto writer = velmora::makeLinkWriter(format, sink);
        std::string expected = format == ExportFormat::Csv    ? "link,text,offset\r\n"
                               : format == ExportFormat::Json ? "[\n"
                                                              : "";
        for (std::uint64_t i = 0; i < 100'000; ++i) {
            const std::string link = "https://example.com/page-" + std::to_string(i) + ".html";
            writer->add({link, "", i, {}});
            if (format == ExportFormat::List) {
                expected += link + "\n";
            } else if (format == ExportFormat::Csv) {
                expected += link + ",," + std::to_string(i) + "\r\n";
            } else {
                expected += (i > 0 ? ",\n" : "") + ("{\"link\": \"" + link)
                            + "\", \"text\": \"\", \"offset\": " + std::to_string(i) + "}";
            }
        }
        writer->finish();
        if (format == ExportFormat::Json) {
            expected += "\n]\n";
        }
        ASSERT_GT(expected.size(), std::size_t{3} << 20);
        EXPECT_EQ(sink.written, expected) << static_cast<int>(format);
    }
}

// Offsets are written with their length worked out first: each side of every power of ten.
TEST(LinkWriter, OffsetsAtEveryNumberOfDigits)
{
    StringSink sink;
    const auto writer = velmora::makeLinkWriter(ExportFormat::Csv, sink);
    std::string expected = "link,text,offset\r\n";
    std::uint64_t power = 1;
    for (int digits = 1; digits <= 20; ++digits) {
        for (const std::uint64_t offset : {power - 1, power, power + 1}) {
            writer->add({"a", "", offset, {}});
            expected += "a,," + std::to_string(offset) + "\r\n";
        }
        if (digits < 20) {
            power *= 10;
        }
    }
    writer->add({"a", "", UINT64_MAX, {}});
    expected += "a,," + std::to_string(UINT64_MAX) + "\r\n";
    writer->finish();
    EXPECT_EQ(sink.written, expected);
}

// A record that escapes to more than a whole block, between small ones: the room it needs is
// found before it is written, whatever each byte grows to.
TEST(LinkWriter, RecordLargerThanABlock)
{
    const std::string quotes(300'000, '"');
    const std::string controls(200'000, '\x01');
    std::string escapedControls;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        escapedControls += "\\u0001";
    }
    const std::string csvQuotes = '"' + std::string(600'000, '"') + '"';
    const std::string jsonQuotes = [&] {
        std::string escaped;
        for (std::size_t i = 0; i < quotes.size(); ++i) {
            escaped += "\\\"";
        }
        return escaped;
    }();
    for (const auto format : {ExportFormat::List, ExportFormat::Csv, ExportFormat::Json}) {
        StringSink sink;
        const auto writer = velmora::makeLinkWriter(format, sink);
        writer->add({"a", "", 1, {}});
        writer->add({quotes, controls, 2, {}});
        writer->add({"b", "", 3, {}});
        writer->finish();
        const std::string expected =
            format == ExportFormat::List ? "a\n" + quotes + "\nb\n"
            : format == ExportFormat::Csv
                ? "link,text,offset\r\na,,1\r\n" + csvQuotes + "," + controls + ",2\r\nb,,3\r\n"
                : "[\n{\"link\": \"a\", \"text\": \"\", \"offset\": 1},\n"
                  "{\"link\": \""
                      + jsonQuotes + "\", \"text\": \"" + escapedControls
                      + "\", \"offset\": 2},\n"
                        "{\"link\": \"b\", \"text\": \"\", \"offset\": 3}\n]\n";
        EXPECT_EQ(sink.written, expected) << static_cast<int>(format);
    }
}

// What needs quoting, escaping or replacing is found wherever it is in a field, whatever the
// field's length: against the formats' rules applied byte by byte.
TEST(LinkWriter, FindsWhatNeedsWritingAnywhere)
{
    const auto csvField = [](const std::string& bytes) {
        if (bytes.find_first_of(",\"\r\n") == std::string::npos) {
            return bytes;
        }
        std::string quoted = "\"";
        for (const char c : bytes) {
            quoted += c == '"' ? "\"\"" : std::string(1, c);
        }
        return quoted + "\"";
    };
    const auto jsonString = [](const std::string& bytes) {
        std::string escaped = "\"";
        for (const char c : bytes) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            escaped += c == '"' || c == '\\'                  ? "\\" + std::string(1, c)
                       : static_cast<unsigned char>(c) < 0x20 ? std::string(hex)
                                                              : std::string(1, c);
        }
        return escaped + "\"";
    };
    for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char c : {',', '"', '\r', '\n', '\\', '\x01', '\x1F', '\x7F', '\x80'}) {
                std::string field(length, 'a');
                field[at] = c;
                std::string valid = field;
                if (c == '\x80') {
                    valid.replace(at, 1, "\xEF\xBF\xBD");
                }
                StringSink csv;
                const auto csvWriter = velmora::makeLinkWriter(ExportFormat::Csv, csv);
                csvWriter->add({field, field, 0, {}});
                csvWriter->finish();
                ASSERT_EQ(csv.written,
                          "link,text,offset\r\n" + csvField(valid) + "," + csvField(valid)
                              + ",0\r\n")
                    << length << " " << at << " " << int(c);
                StringSink json;
                const auto jsonWriter = velmora::makeLinkWriter(ExportFormat::Json, json);
                jsonWriter->add({field, "", 0, {}});
                jsonWriter->finish();
                ASSERT_EQ(json.written,
                          "[\n{\"link\": " + jsonString(valid)
                              + ", \"text\": \"\", \"offset\": 0}\n]\n")
                    << length << " " << at << " " << int(c);
                EXPECT_EQ(jsonWriter->replacedBytes(), c == '\x80');
            }
        }
    }
}

struct Utf8Case
{
    const char* name;
    std::string bytes;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const Utf8Case& c)
{
    return out << c.name;
}

const std::string kBad = "\xEF\xBF\xBD";

const Utf8Case kUtf8Cases[] = {
    {"Ascii", "plain", "plain"},
    {"TwoThreeFourBytes",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
     "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
    {"Latin1Byte", "caf\xE9!", "caf" + kBad + "!"},
    {"Overlong", "\xC0\xAF", kBad + kBad},
    {"Surrogate", "\xED\xA0\x80", kBad + kBad + kBad},
    {"PastU10FFFF", "\xF4\x90\x80\x80", kBad + kBad + kBad + kBad},
    {"TruncatedAtEnd", "a\xE2\x82", "a" + kBad + kBad},
    {"LoneContinuation", "\x80x", kBad + "x"},
    {"LargestValues", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF", "\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
};

class Utf8Table : public testing::TestWithParam<Utf8Case>
{ };

TEST_P(Utf8Table, ReplacesWhatIsNotUtf8)
{
    // An exact-size copy, so that AddressSanitizer sees a read past the end.
    const auto& bytes = GetParam().bytes;
    const auto copy = std::make_unique<char[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), copy.get());
    std::string out;
    const bool replaced = velmora::appendValidUtf8(out, {copy.get(), bytes.size()});
    EXPECT_EQ(out, GetParam().expected);
    EXPECT_EQ(replaced, out != bytes);
}

std::string utf8CaseName(const testing::TestParamInfo<Utf8Case>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Utf8Table, testing::ValuesIn(kUtf8Cases), utf8CaseName);

TEST(ExportFormat, ByNameAndExtension)
{
    EXPECT_EQ(velmora::exportFormatNamed("csv"), ExportFormat::Csv);
    EXPECT_EQ(velmora::exportFormatNamed("json"), ExportFormat::Json);
    EXPECT_EQ(velmora::exportFormatNamed("list"), ExportFormat::List);
    EXPECT_EQ(velmora::exportFormatNamed("CSV"), std::nullopt);
    EXPECT_EQ(velmora::exportFormatOf("a/Links.CSV"), ExportFormat::Csv);
    EXPECT_EQ(velmora::exportFormatOf("links.json"), ExportFormat::Json);
    EXPECT_EQ(velmora::exportFormatOf("links.txt"), ExportFormat::List);
    EXPECT_EQ(velmora::exportFormatOf("links.csv.bak"), std::nullopt);
    EXPECT_EQ(velmora::exportFormatOf("links"), std::nullopt);
}

} // namespace
