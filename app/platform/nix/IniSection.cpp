#include "IniSection.h"

#include <algorithm>
#include <array>

namespace velmora {
namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isHexDigit(char16_t c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

// The single-letter escapes, both ways.
constexpr std::array<std::pair<char, char16_t>, 7> kLetterEscapes{{
    {'a', u'\a'},
    {'b', u'\b'},
    {'f', u'\f'},
    {'n', u'\n'},
    {'r', u'\r'},
    {'t', u'\t'},
    {'v', u'\v'},
}};

// QSettings marks a value of another kind than text with '@' and its type; "@@" stands for a
// text that begins with '@'.
std::optional<QString> untyped(const QString& text)
{
    if (!text.startsWith(u'@')) {
        return text;
    }
    if (text.startsWith(u"@@")) {
        return text.mid(1);
    }
    if (text.endsWith(u')')) {
        if (text.startsWith(u"@String(")) {
            return text.sliced(8).chopped(1);
        }
        for (const char16_t* type :
             {u"@ByteArray(", u"@Variant(", u"@DateTime(", u"@Rect(", u"@Size(", u"@Point("}) {
            if (text.startsWith(QStringView(type))) {
                return std::nullopt;
            }
        }
        if (text == u"@Invalid()") {
            return std::nullopt;
        }
    }
    return text;
}

// A value as QSettings reads it: white space around it dropped, double quotes around any part
// of it, backslash escapes (letters, \x with hexadecimal digits, octal digits), and a comma
// outside quotes making it a list.
std::optional<QString> decodeValue(QByteArrayView value)
{
    QString text;
    QByteArray plain; // bytes as written, decoded as UTF-8 together
    const auto flushPlain = [&text, &plain] {
        text += QString::fromUtf8(plain);
        plain.clear();
    };
    bool quoted = false;
    bool hadQuotes = false;
    qsizetype kept = 0; // text up to here came from escapes: trailing blanks stay
    qsizetype i = 0;
    const auto skipBlanks = [&value, &i] {
        while (i < value.size() && isBlank(value[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < value.size()) {
        const char c = value[i++];
        if (c == '"') {
            flushPlain();
            quoted = !quoted;
            hadQuotes = true;
            if (!quoted) {
                skipBlanks();
            }
        } else if (c == ',' && !quoted) {
            return std::nullopt;
        } else if (c != '\\') {
            plain += c;
        } else if (i < value.size()) {
            flushPlain();
            const char escaped = value[i++];
            const auto letter =
                std::find_if(kLetterEscapes.begin(), kLetterEscapes.end(), [escaped](auto pair) {
                    return pair.first == escaped;
                });
            if (letter != kLetterEscapes.end()) {
                text += QChar(letter->second);
            } else if (escaped == '"' || escaped == '\\' || escaped == '\'' || escaped == '?') {
                text += QLatin1Char(escaped);
            } else if (escaped == 'x' || (escaped >= '0' && escaped <= '7')) {
                const bool hex = escaped == 'x';
                const auto isDigit = [hex](char d) {
                    return hex ? isHexDigit(char16_t(uchar(d))) : d >= '0' && d <= '7';
                };
                unsigned code = hex ? 0 : unsigned(escaped - '0');
                bool any = !hex;
                for (; i < value.size() && isDigit(value[i]); ++i, any = true) {
                    // Only the last four hexadecimal digits count, as in a QChar.
                    code = ((code << (hex ? 4 : 3)) | unsigned(hexValue(value[i]))) & 0xFFFF;
                }
                if (any) {
                    text += QChar(char16_t(code));
                }
            }
            // Any other escaped byte is dropped.
            kept = text.size();
        }
    }
    flushPlain();
    if (!hadQuotes) {
        qsizetype end = text.size();
        while (end > kept && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
            --end;
        }
        text.truncate(end);
    }
    return untyped(text);
}

// A text as QSettings writes it, so that it reads the same back.
QByteArray encodeValue(const QString& value)
{
    const QString text = value.startsWith(u'@') ? u'@' + value : value;
    QByteArray out;
    bool needsQuotes = false;
    bool afterNumberEscape = false; // a hexadecimal digit would run on into the escape
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        needsQuotes = needsQuotes || c == u';' || c == u',' || c == u'=';
        const auto letter = std::find_if(kLetterEscapes.begin(),
                                         kLetterEscapes.end(),
                                         [c](auto pair) { return pair.second == c; });
        const bool numbered = c < 0x20 && letter == kLetterEscapes.end();
        const bool escaped = (afterNumberEscape && isHexDigit(c)) || c == u'"' || c == u'\\'
                             || letter != kLetterEscapes.end() || numbered;
        if (!escaped) {
            afterNumberEscape = false;
            continue;
        }
        out += text.sliced(plainFrom, i - plainFrom).toUtf8();
        plainFrom = i + 1;
        if (c == u'"' || c == u'\\') {
            out += '\\';
            out += char(c);
        } else if (letter != kLetterEscapes.end()) {
            out += '\\';
            out += letter->first;
        } else if (c == 0) {
            out += "\\0";
        } else {
            out += "\\x" + QByteArray::number(c, 16);
        }
        afterNumberEscape = numbered || (afterNumberEscape && isHexDigit(c));
    }
    out += text.sliced(plainFrom).toUtf8();
    if (needsQuotes || out.startsWith(' ') || out.endsWith(' ')) {
        out = '"' + out + '"';
    }
    return out;
}

} // namespace

IniSection::IniSection(const QByteArray& file, const QString& section)
    : m_section(section)
{
    const QByteArray wanted = section.toUtf8();
    bool inWanted = false;
    qsizetype at = 0;
    while (at < file.size()) {
        qsizetype end = at;
        while (end < file.size() && file[end] != '\n' && file[end] != '\r') {
            ++end;
        }
        qsizetype next = end;
        if (next < file.size()) {
            next += file[next] == '\r' && next + 1 < file.size() && file[next + 1] == '\n' ? 2 : 1;
        }
        Line line{file.sliced(at, end - at), file.sliced(end, next - end)};
        if (m_lines.isEmpty() && line.text.startsWith("\xEF\xBB\xBF")) {
            line.entryStart = 3; // a byte-order mark, which QSettings passes over
        }
        if (m_lineBreak.isEmpty()) {
            m_lineBreak = line.lineBreak;
        }
        readLine(line, wanted, inWanted);
        m_lines.append(line);
        at = next;
    }
    if (m_lineBreak.isEmpty()) {
        m_lineBreak = "\n";
    }
}

void IniSection::readLine(Line& line, const QByteArray& wanted, bool& inWanted)
{
    const QByteArray& text = line.text;
    qsizetype start = line.entryStart;
    while (start < text.size() && isBlank(text[start])) {
        ++start;
    }
    if (start == text.size() || text[start] == ';') {
        return; // empty, or a comment
    }
    if (text[start] == '[') {
        const qsizetype close = text.indexOf(']', start);
        // Without its "]" the name is not known for sure: nothing is read from or written to
        // the lines after it.
        inWanted = close >= 0 && text.sliced(start + 1, close - start - 1).trimmed() == wanted;
        line.inSection = inWanted;
        return;
    }
    // The first '=' outside quotes; a ';' outside them ends the value.
    bool quoted = false;
    qsizetype equals = -1;
    qsizetype end = start;
    for (; end < text.size(); ++end) {
        const char c = text[end];
        if (c == '\\') {
            ++end;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            break;
        } else if (c == '=' && !quoted && equals < 0) {
            equals = end;
        }
    }
    end = std::min(end, text.size());
    qsizetype keyEnd = equals;
    while (keyEnd > start && isBlank(text[keyEnd - 1])) {
        --keyEnd;
    }
    if (!inWanted || equals < 0 || keyEnd == start) {
        return;
    }
    while (end > equals + 1 && isBlank(text[end - 1])) {
        --end;
    }
    line.inSection = true;
    line.key = text.sliced(start, keyEnd - start);
    line.entryStart = start;
    line.valueStart = equals + 1;
    line.valueEnd = end;
}

QByteArray IniSection::file() const
{
    QByteArray file;
    for (const Line& line : m_lines) {
        file += line.text;
        file += line.lineBreak;
    }
    return file;
}

bool IniSection::contains(const QString& key) const
{
    const QByteArray name = key.toUtf8();
    return std::any_of(
        m_lines.begin(), m_lines.end(), [&name](const Line& line) { return line.key == name; });
}

std::optional<QString> IniSection::text(const QString& key) const
{
    const QByteArray name = key.toUtf8();
    const auto last = std::find_if(
        m_lines.rbegin(), m_lines.rend(), [&name](const Line& line) { return line.key == name; });
    if (last == m_lines.rend()) {
        return std::nullopt;
    }
    return decodeValue(
        QByteArrayView(last->text).sliced(last->valueStart, last->valueEnd - last->valueStart));
}

void IniSection::setText(const QString& key, const QString& text)
{
    const QByteArray name = key.toUtf8();
    const QByteArray entry = name + '=' + encodeValue(text);
    bool written = false;
    for (Line& line : m_lines) {
        if (line.key == name) {
            // A comment after the value stays.
            line.text = line.text.first(line.entryStart) + entry + line.text.sliced(line.valueEnd);
            line.valueStart = line.entryStart + name.size() + 1;
            line.valueEnd = line.entryStart + entry.size();
            written = true;
        }
    }
    if (written) {
        return;
    }
    // After the section's last value, or its header; a new section goes at the end.
    auto anchor = std::find_if(
        m_lines.rbegin(), m_lines.rend(), [](const Line& line) { return line.inSection; });
    if (anchor == m_lines.rend()) {
        if (!m_lines.isEmpty()) {
            if (m_lines.back().lineBreak.isEmpty()) {
                m_lines.back().lineBreak = m_lineBreak;
            }
            m_lines.append(Line{QByteArray(), m_lineBreak}); // QSettings' gap between sections
        }
        Line header{'[' + m_section.toUtf8() + ']', m_lineBreak};
        header.inSection = true;
        m_lines.append(header);
        anchor = m_lines.rbegin();
    }
    Line added{entry, m_lineBreak};
    added.inSection = true;
    added.key = name;
    added.valueStart = name.size() + 1;
    added.valueEnd = entry.size();
    // A file that ended without a line break still does.
    if (anchor->lineBreak.isEmpty()) {
        std::swap(anchor->lineBreak, added.lineBreak);
    }
    m_lines.insert(anchor.base(), added);
}

void IniSection::remove(const QString& key)
{
    const QByteArray name = key.toUtf8();
    m_lines.removeIf([&name](const Line& line) { return line.key == name; });
}

} // namespace velmora
