#include "LinkWriters.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "ByteWords.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velmora {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Bytes of a long field written at a time (see LinkWriter::putInPieces()).
constexpr std::size_t kPiece = 8 << 10;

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
#if defined(__SSE2__)
    static __m128i special(__m128i bytes)
    {
        const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        return _mm_or_si128(_mm_or_si128(is(','), is('"')), _mm_or_si128(is('\r'), is('\n')));
    }
#endif
};

struct JsonBytes
{
    static std::uint64_t special(std::uint64_t word)
    {
        return words::below(word, 0x20) | words::equal(word, '"') | words::equal(word, '\\');
    }
#if defined(__SSE2__)
    static __m128i special(__m128i bytes)
    {
        const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1F)), bytes);
        return _mm_or_si128(control, _mm_or_si128(is('"'), is('\\')));
    }
#endif
};

template <typename Bytes>
unsigned needsOf(std::string_view bytes)
{
#if defined(__SSE2__)
    // Sixteen bytes at a time where there are as many, the last sixteen overlapping.
    if (bytes.size() >= 16) {
        __m128i special = _mm_setzero_si128();
        __m128i all = _mm_setzero_si128();
        const auto look = [&](const char* at) {
            const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
            special = _mm_or_si128(special, Bytes::special(chunk));
            all = _mm_or_si128(all, chunk);
        };
        std::size_t i = 0;
        for (; i + 16 <= bytes.size(); i += 16) {
            look(bytes.data() + i);
        }
        if (i < bytes.size()) {
            look(bytes.data() + bytes.size() - 16);
        }
        return (_mm_movemask_epi8(special) != 0 ? Special : Plain)
               | (_mm_movemask_epi8(all) != 0 ? NonAscii : Plain);
    }
#endif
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

char* put(char* out, std::string_view bytes)
{
    // An empty view may hold no pointer, which memcpy must not be given.
    if (!bytes.empty()) {
        std::memcpy(out, bytes.data(), bytes.size());
    }
    return out + bytes.size();
}

constexpr std::size_t kMaxDigits = 20; // of a 64-bit number

// Two digits at a time from a table, from the last backwards, once the length is known: an
// offset is written for every record of an export.
char* putNumber(char* out, std::uint64_t number)
{
    static constexpr char kPairs[] = "00010203040506070809101112131415161718192021222324"
                                     "25262728293031323334353637383940414243444546474849"
                                     "50515253545556575859606162636465666768697071727374"
                                     "75767778798081828384858687888990919293949596979899";
    static constexpr auto kPowers = [] {
        std::array<std::uint64_t, 20> powers{};
        std::uint64_t power = 1;
        for (auto& p : powers) {
            p = power;
            power *= 10;
        }
        return powers;
    }();
    // The length from the number's bits (1233 / 4096 just above log10 2), then one comparison.
    const auto bits = static_cast<std::size_t>(std::bit_width(number | 1));
    const std::size_t guess = (bits * 1233) >> 12;
    const std::size_t digits =
        guess + 1 - (number < kPowers[guess] ? 1 : 0) + (number == 0 ? 1 : 0);
    char* end = out + digits;
    char* p = end;
    while (number >= 100) {
        const auto pair = static_cast<std::size_t>(number % 100) * 2;
        number /= 100;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    }
    if (number >= 10) {
        const auto pair = static_cast<std::size_t>(number) * 2;
        *--p = kPairs[pair + 1];
        *--p = kPairs[pair];
    } else {
        *--p = static_cast<char>('0' + number);
    }
    return end;
}

// Copies a field as it is while finding what it needs, in one pass: nearly every field needs
// nothing, and one that does is written again by the caller from `out`. `out` must have room
// for the field's bytes.
template <typename Bytes>
char* putChecked(char* out, std::string_view bytes, unsigned& needs)
{
#if defined(__SSE2__)
    if (bytes.size() >= 16) {
        __m128i special = _mm_setzero_si128();
        __m128i all = _mm_setzero_si128();
        const auto copy = [&](std::size_t at) {
            const __m128i chunk =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
            special = _mm_or_si128(special, Bytes::special(chunk));
            all = _mm_or_si128(all, chunk);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), chunk);
        };
        std::size_t i = 0;
        for (; i + 16 <= bytes.size(); i += 16) {
            copy(i);
        }
        if (i < bytes.size()) {
            // The last sixteen again, overlapping, so that nothing past the field is touched.
            copy(bytes.size() - 16);
        }
        needs = (_mm_movemask_epi8(special) != 0 ? Special : Plain)
                | (_mm_movemask_epi8(all) != 0 ? NonAscii : Plain);
        return out + bytes.size();
    }
#endif
    needs = needsOf<Bytes>(bytes);
    return put(out, bytes);
}

// Writes `bytes` with each ASCII byte as `Escape` has it and what is not UTF-8 as U+FFFD, until
// it has taken `limit` bytes (a few more to end a UTF-8 sequence) or all of them. Each sequence
// is judged on all the bytes that follow, so where a piece ends changes nothing. Returns how
// many bytes it took; `out` needs room for Escape::kGrowth bytes per byte and 3 more. (A
// LinkWriter::PieceWriter.)
template <typename Escape>
std::size_t putEscaped(char*& out, std::string_view bytes, std::size_t limit, bool& replaced)
{
    std::size_t i = 0;
    while (i < limit && i < bytes.size()) {
        const char c = bytes[i];
        if (static_cast<unsigned char>(c) < 0x80) {
            out = Escape::put(out, c);
            ++i;
        } else if (const std::size_t length = validSequenceLength(bytes.substr(i))) {
            out = put(out, bytes.substr(i, length));
            i += length;
        } else {
            out = put(out, kReplacement);
            replaced = true;
            ++i;
        }
    }
    return i;
}

// Inside a quoted CSV cell only a quote changes: it is doubled.
struct CsvEscape
{
    static constexpr std::size_t kGrowth = 3; // U+FFFD for one byte
    static char* put(char* out, char c)
    {
        *out++ = c;
        if (c == '"') {
            *out++ = '"';
        }
        return out;
    }
};

struct JsonEscape
{
    static constexpr std::size_t kGrowth = 6; // \u00XX
    static char* put(char* out, char c)
    {
        static constexpr char kHex[] = "0123456789abcdef";
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            *out++ = '\\';
            *out++ = c;
        } else if (byte < 0x20) {
            out = velmora::put(out, "\\u00");
            *out++ = kHex[byte >> 4];
            *out++ = kHex[byte & 0x0F];
        } else {
            *out++ = c;
        }
        return out;
    }
};

std::size_t copyPiece(char*& out, std::string_view rest, std::size_t limit, bool&)
{
    const std::size_t taken = std::min(limit, rest.size());
    out = put(out, rest.substr(0, taken));
    return taken;
}

// A spreadsheet reads a cell that starts so as a formula (tab and CR it may skip first).
bool startsLikeFormula(std::string_view cell)
{
    if (cell.empty()) {
        return false;
    }
    switch (cell.front()) {
        case '=':
        case '+':
        case '-':
        case '@':
        case '\t':
        case '\r':
            return true;
        default:
            return false;
    }
}

// For a spreadsheet, a cell holding ; or a tab is quoted too: spreadsheets in many languages
// split cells there, and the cell split off could start a formula.
struct SpreadsheetCsvBytes
{
    static std::uint64_t special(std::uint64_t word)
    {
        return CsvBytes::special(word) | words::equal(word, ';') | words::equal(word, '\t');
    }
#if defined(__SSE2__)
    static __m128i special(__m128i bytes)
    {
        const auto is = [bytes](char c) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(c)); };
        return _mm_or_si128(CsvBytes::special(bytes), _mm_or_si128(is(';'), is('\t')));
    }
#endif
};

class ListWriter final : public LinkWriter
{
public:
    ListWriter(ByteSink& sink, WriterOptions options)
        : LinkWriter(sink)
        , m_options(options)
    { }

    void add(const OutputRecord& record) override
    {
        const std::size_t file = m_options.withFile ? record.file.size() + 1 : 0;
        if (file + record.link.size() > kLongFields) {
            if (m_options.withFile) {
                putInPieces(record.file, 1, copyPiece);
                putSmall("\t");
            }
            putInPieces(record.link, 1, copyPiece);
            putSmall(m_options.lineEnd);
            return;
        }
        char* out = room(file + record.link.size() + m_options.lineEnd.size());
        if (m_options.withFile) {
            out = put(out, record.file);
            *out++ = '\t';
        }
        out = put(out, record.link);
        written(put(out, m_options.lineEnd));
    }

private:
    WriterOptions m_options;
};

template <CsvCells kCells>
class CsvWriter final : public LinkWriter
{
    static constexpr bool kNeutralised = kCells == CsvCells::Neutralised;
    using Bytes = std::conditional_t<kNeutralised, SpreadsheetCsvBytes, CsvBytes>;

public:
    CsvWriter(ByteSink& sink, WriterOptions options)
        : LinkWriter(sink)
        , m_withFile(options.withFile)
    {
        putSmall(m_withFile ? "link,text,offset,file\r\n" : "link,text,offset\r\n");
    }

    void add(const OutputRecord& record) override
    {
        const std::size_t fields = record.link.size() + record.text.size() + record.file.size();
        if (fields > kLongFields) {
            addLong(record);
            return;
        }
        // A byte becomes at most three (U+FFFD for one that is not UTF-8) and quoting doubles
        // only quotes; two quotes and a ' around each field.
        const std::size_t most = 3 * fields + 9 + 3 + kMaxDigits + 2;
        char* out = putField(room(most), record.link);
        *out++ = ',';
        out = putField(out, record.text);
        *out++ = ',';
        out = putNumber(out, record.offset);
        if (m_withFile) {
            *out++ = ',';
            out = putField(out, record.file);
        }
        *out++ = '\r';
        *out++ = '\n';
        written(out);
    }

private:
    static bool prefixed(std::string_view bytes)
    {
        return kNeutralised && startsLikeFormula(bytes);
    }

    char* putField(char* out, std::string_view bytes)
    {
        unsigned needs = Plain;
        char* end = putChecked<Bytes>(out, bytes, needs);
        if (needs == Plain && !prefixed(bytes)) {
            return end;
        }
        // Written again from the start: quoted only when it must be, with quotes doubled.
        if (needs & Special) {
            *out++ = '"';
        }
        if (prefixed(bytes)) {
            *out++ = '\'';
        }
        putEscaped<CsvEscape>(out, bytes, bytes.size(), m_replaced);
        if (needs & Special) {
            *out++ = '"';
        }
        return out;
    }

    void addLong(const OutputRecord& record)
    {
        putLongField(record.link);
        putSmall(",");
        putLongField(record.text);
        char number[1 + kMaxDigits];
        number[0] = ',';
        putSmall({number, static_cast<std::size_t>(putNumber(number + 1, record.offset) - number)});
        if (m_withFile) {
            putSmall(",");
            putLongField(record.file);
        }
        putSmall("\r\n");
    }

    void putLongField(std::string_view bytes)
    {
        const unsigned needs = needsOf<Bytes>(bytes);
        const bool quoted = needs & Special;
        if (quoted) {
            putSmall("\"");
        }
        if (prefixed(bytes)) {
            putSmall("'");
        }
        if (needs == Plain) {
            putInPieces(bytes, 1, copyPiece);
        } else {
            putInPieces(bytes, CsvEscape::kGrowth, putEscaped<CsvEscape>);
        }
        if (quoted) {
            putSmall("\"");
        }
    }

    bool m_withFile;
};

class JsonWriter final : public LinkWriter
{
    static constexpr std::string_view kLink = "{\"link\": ";
    static constexpr std::string_view kText = ", \"text\": ";
    static constexpr std::string_view kOffset = ", \"offset\": ";
    static constexpr std::string_view kFile = ", \"file\": ";

public:
    JsonWriter(ByteSink& sink, WriterOptions options)
        : LinkWriter(sink)
        , m_withFile(options.withFile)
    { }

    void add(const OutputRecord& record) override
    {
        const std::size_t fields = record.link.size() + record.text.size() + record.file.size();
        if (fields > kLongFields) {
            addLong(record);
            return;
        }
        // A byte becomes at most six (an escape); every piece counted.
        const std::size_t most = 6 * fields + 2 + kLink.size() + kText.size() + kOffset.size()
                                 + kFile.size() + 3 * 2 + kMaxDigits + 1;
        char* out = put(room(most), m_first ? "[\n" : ",\n");
        m_first = false;
        out = putField(put(out, kLink), record.link);
        out = putField(put(out, kText), record.text);
        out = putNumber(put(out, kOffset), record.offset);
        if (m_withFile) {
            out = putField(put(out, kFile), record.file);
        }
        *out++ = '}';
        written(out);
    }

    void finish() override
    {
        putSmall(m_first ? "[]\n" : "\n]\n");
        LinkWriter::finish();
    }

private:
    char* putField(char* out, std::string_view bytes)
    {
        *out++ = '"';
        unsigned needs = Plain;
        char* end = putChecked<JsonBytes>(out, bytes, needs);
        if (needs != Plain) {
            // Written again from the start, escaped.
            end = out;
            putEscaped<JsonEscape>(end, bytes, bytes.size(), m_replaced);
        }
        *end++ = '"';
        return end;
    }

    void addLong(const OutputRecord& record)
    {
        putSmall(m_first ? "[\n" : ",\n");
        m_first = false;
        putSmall(kLink);
        putLongField(record.link);
        putSmall(kText);
        putLongField(record.text);
        char number[kMaxDigits];
        putSmall(kOffset);
        putSmall({number, static_cast<std::size_t>(putNumber(number, record.offset) - number)});
        if (m_withFile) {
            putSmall(kFile);
            putLongField(record.file);
        }
        putSmall("}");
    }

    void putLongField(std::string_view bytes)
    {
        putSmall("\"");
        if (needsOf<JsonBytes>(bytes) == Plain) {
            putInPieces(bytes, 1, copyPiece);
        } else {
            putInPieces(bytes, JsonEscape::kGrowth, putEscaped<JsonEscape>);
        }
        putSmall("\"");
    }

    bool m_withFile;
    bool m_first = true;
};

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

LinkWriter::LinkWriter(ByteSink& sink)
    : m_sink(sink)
    , m_data(std::make_unique_for_overwrite<char[]>(kBlock + kSlack))
    , m_capacity(kBlock + kSlack)
{ }

void LinkWriter::finish()
{
    flush();
}

void LinkWriter::flush()
{
    if (m_size > 0) {
        m_sink.write({m_data.get(), m_size});
        m_size = 0;
    }
}

void LinkWriter::putInPieces(std::string_view bytes, std::size_t growth, PieceWriter piece)
{
    // Room for one piece fits in the slack past a block, so no piece ever grows the buffer.
    static_assert(JsonEscape::kGrowth * kPiece + 3 <= kSlack);
    while (!bytes.empty()) {
        char* out = room(growth * kPiece + 3);
        bytes.remove_prefix(piece(out, bytes, kPiece, m_replaced));
        written(out);
    }
}

void LinkWriter::putSmall(std::string_view bytes)
{
    written(put(room(bytes.size()), bytes));
}

// The writers ask for no more room than the slack (a longer record goes out in pieces), so this
// is a safety net: what is gathered is handed on first, and the room grows if it must.
void LinkWriter::makeRoom(std::size_t bytes)
{
    flush();
    if (bytes > m_capacity) {
        m_data = std::make_unique_for_overwrite<char[]>(bytes);
        m_capacity = bytes;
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
            if (options.csvCells == CsvCells::Raw) {
                return std::make_unique<CsvWriter<CsvCells::Raw>>(sink, options);
            }
            return std::make_unique<CsvWriter<CsvCells::Neutralised>>(sink, options);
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
