#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "LinkWriters.h"

using velmora::CsvCells;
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
     {false, "\n", CsvCells::Raw},
     {{"abcdefgh,", "abcdefghijklmno\"", 0, {}}, {"abcdefgh", "\r", 1, {}}},
     "link,text,offset\r\n\"abcdefgh,\",\"abcdefghijklmno\"\"\",0\r\nabcdefgh,\"\r\",1\r\n"},
    {"CsvFileColumn",
     ExportFormat::Csv,
     {true},
     {{"a", "t", 5, "x,y.htm"}},
     "link,text,offset,file\r\na,t,5,\"x,y.htm\"\r\n"},
    // What a spreadsheet would run as a formula, in every column: a ' before a cell starting
    // with =, +, -, @, tab or CR, and quotes around one holding ; or a tab, where a spreadsheet
    // may split it into a cell of its own.
    {"CsvFormulasNeutralised",
     ExportFormat::Csv,
     {true},
     {{"=HYPERLINK(\"http://x/\")", "+1", 0, "-f.htm"},
      {"@SUM(A1)", "\tx", 1, "\r.htm"},
      {"a;=1+2", "a\t=1", 2, "a=b.htm"},
      {"-", "", 3, "f.htm"}},
     "link,text,offset,file\r\n"
     "\"'=HYPERLINK(\"\"http://x/\"\")\",'+1,0,'-f.htm\r\n"
     "'@SUM(A1),\"'\tx\",1,\"'\r.htm\"\r\n"
     "\"a;=1+2\",\"a\t=1\",2,a=b.htm\r\n"
     "'-,,3,f.htm\r\n"},
    {"CsvRawKeepsFormulas",
     ExportFormat::Csv,
     {true, "\n", CsvCells::Raw},
     {{"=HYPERLINK(\"http://x/\")", "+1", 0, "-f.htm"},
      {"@SUM(A1)", "\tx", 1, "\r.htm"},
      {"a;=1+2", "a\t=1", 2, "a=b.htm"},
      {"-", "", 3, "f.htm"}},
     "link,text,offset,file\r\n"
     "\"=HYPERLINK(\"\"http://x/\"\")\",+1,0,-f.htm\r\n"
     "@SUM(A1),\tx,1,\"\r.htm\"\r\n"
     "a;=1+2,a\t=1,2,a=b.htm\r\n"
     "-,,3,f.htm\r\n"},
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

// The formats' rules, byte by byte, after what is not UTF-8 is replaced.
std::string csvCell(const std::string& bytes, CsvCells cells)
{
    std::string valid;
    velmora::appendValidUtf8(valid, bytes);
    const bool neutralised = cells == CsvCells::Neutralised;
    const bool formula = neutralised && !valid.empty()
                         && std::string_view("=+-@\t\r").find(valid[0]) != std::string::npos;
    const bool quoted =
        valid.find_first_of(neutralised ? ",\"\r\n;\t" : ",\"\r\n") != std::string::npos;
    std::string cell = quoted ? "\"" : "";
    cell += formula ? "'" : "";
    for (const char c : valid) {
        cell += c;
        if (c == '"') {
            cell += c;
        }
    }
    return quoted ? cell + "\"" : cell;
}

std::string jsonString(const std::string& bytes)
{
    std::string valid;
    velmora::appendValidUtf8(valid, bytes);
    std::string escaped = "\"";
    for (const char c : valid) {
        if (c == '"' || c == '\\') {
            escaped += '\\';
            escaped += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", static_cast<unsigned>(c));
            escaped += hex;
        } else {
            escaped += c;
        }
    }
    return escaped + "\"";
}

// What each format writes for one record with a file column, by the rules above.
std::string expectedRecord(ExportFormat format, CsvCells cells, const OutputRecord& record)
{
    const std::string link(record.link);
    const std::string text(record.text);
    const std::string file(record.file);
    const std::string offset = std::to_string(record.offset);
    switch (format) {
        case ExportFormat::List:
            return file + "\t" + link + "\n";
        case ExportFormat::Csv:
            return csvCell(link, cells) + "," + csvCell(text, cells) + "," + offset + ","
                   + csvCell(file, cells) + "\r\n";
        case ExportFormat::Json:
            return "{\"link\": " + jsonString(link) + ", \"text\": " + jsonString(text)
                   + ", \"offset\": " + offset + ", \"file\": " + jsonString(file) + "}";
    }
    return {};
}

// A record far longer than a block, between small ones, goes out escaped and replaced as it
// is written, in blocks no larger than usual: the writer's memory does not grow with a link,
// whatever each byte grows to. The links hold every kind of byte at every place where a piece
// of a long field may end, a UTF-8 sequence's middle included.
TEST(LinkWriter, LongRecordsGoOutInBlocksOfUsualSize)
{
    constexpr std::size_t kLargestWrite = (1 << 20) + (64 << 10); // a block and its slack
    constexpr std::size_t kLong = (1 << 20) + (256 << 10);
    class LargestWriteSink final : public velmora::ByteSink
    {
    public:
        void write(std::string_view bytes) override
        {
            written.append(bytes);
            largest = std::max(largest, bytes.size());
        }
        std::string written;
        std::size_t largest = 0;
    };
    const char* const kTokens[] = {"a",
                                   "\"",
                                   ",",
                                   ";",
                                   "\t",
                                   "\r\n",
                                   "\\",
                                   "\x01",
                                   "\xC3\xA9",
                                   "\xE2\x82\xAC",
                                   "\xF0\x9F\x98\x80",
                                   "\xFF",
                                   "\xE2\x82",
                                   "\xF0\x9F"};
    std::string mixed = "=";
    for (std::uint32_t state = 1; mixed.size() < kLong;) {
        state = state * 1664525 + 1013904223;
        mixed += kTokens[(state >> 16) % std::size(kTokens)];
    }
    const std::string links[] = {
        std::string(kLong, '\0'), std::string(kLong, '\xFF'), std::string(kLong, 'a'), mixed};
    const std::pair<ExportFormat, CsvCells> writers[] = {
        {ExportFormat::List, CsvCells::Neutralised},
        {ExportFormat::Csv, CsvCells::Neutralised},
        {ExportFormat::Csv, CsvCells::Raw},
        {ExportFormat::Json, CsvCells::Neutralised},
    };
    for (const auto& [format, cells] : writers) {
        for (std::size_t kind = 0; kind < std::size(links); ++kind) {
            // The short fields of the long record go out the long way too.
            const OutputRecord records[] = {
                {"a", "", 1, "f.htm"}, {links[kind], "-t", 2, "=f.htm"}, {"b", "", 3, "f.htm"}};
            LargestWriteSink sink;
            const auto writer = velmora::makeLinkWriter(format, sink, {true, "\n", cells});
            std::string expected = format == ExportFormat::Csv    ? "link,text,offset,file\r\n"
                                   : format == ExportFormat::Json ? "[\n"
                                                                  : "";
            for (const OutputRecord& record : records) {
                writer->add(record);
                if (format == ExportFormat::Json && record.offset > 1) {
                    expected += ",\n";
                }
                expected += expectedRecord(format, cells, record);
            }
            writer->finish();
            expected += format == ExportFormat::Json ? "\n]\n" : "";
            const auto what = testing::Message()
                              << "format " << static_cast<int>(format) << ", cells "
                              << static_cast<int>(cells) << ", link " << kind;
            ASSERT_EQ(sink.written.size(), expected.size()) << what;
            EXPECT_TRUE(sink.written == expected) << what;
            EXPECT_LE(sink.largest, kLargestWrite) << what;
        }
    }
}

// What needs quoting, escaping or replacing is found wherever it is in a field, whatever the
// field's length, and what makes a spreadsheet cell a formula at a field's start: against the
// formats' rules applied byte by byte.
TEST(LinkWriter, FindsWhatNeedsWritingAnywhere)
{
    for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 31, 32, 33, 40}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (const char c : {',',
                                 '"',
                                 '\r',
                                 '\n',
                                 '\\',
                                 '\x01',
                                 '\x1F',
                                 '\x7F',
                                 '\x80',
                                 ';',
                                 '\t',
                                 '=',
                                 '@'}) {
                std::string field(length, 'a');
                field[at] = c;
                const auto where = testing::Message() << length << " " << at << " " << int(c);
                for (const CsvCells cells : {CsvCells::Neutralised, CsvCells::Raw}) {
                    StringSink csv;
                    const auto csvWriter =
                        velmora::makeLinkWriter(ExportFormat::Csv, csv, {false, "\n", cells});
                    csvWriter->add({field, field, 0, {}});
                    csvWriter->finish();
                    ASSERT_EQ(csv.written,
                              "link,text,offset\r\n" + csvCell(field, cells) + ","
                                  + csvCell(field, cells) + ",0\r\n")
                        << where << " cells " << static_cast<int>(cells);
                }
                StringSink json;
                const auto jsonWriter = velmora::makeLinkWriter(ExportFormat::Json, json);
                jsonWriter->add({field, "", 0, {}});
                jsonWriter->finish();
                ASSERT_EQ(json.written,
                          "[\n{\"link\": " + jsonString(field)
                              + ", \"text\": \"\", \"offset\": 0}\n]\n")
                    << where;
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
