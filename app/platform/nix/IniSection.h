#pragma once

#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QString>

namespace velmora {

// One section of an INI file, read and changed in the file's own bytes: its values are written
// where they stand, new ones after the section's last value, and every other line (comments,
// other sections, lines that are not understood) stays as it was, byte for byte. Values are
// read and written as QSettings reads and writes text: UTF-8, with its quotes and escapes.
//
// Each line is read on its own. "[name]" begins a section; a "[" line without "]" begins one
// whose name is not known, so the lines after it count for no section. "key=value" sets a value
// (the last of a name counts); a ';' outside quotes begins a comment. Names keep their letter
// case. Anything else is kept and passed over.
class IniSection
{
public:
    IniSection(const QByteArray& file, const QString& section);

    // The whole file, with the changes made.
    QByteArray file() const;

    bool contains(const QString& key) const;
    // The text of the value; nothing when it is absent or of another kind to QSettings (a list
    // such as "a, b", or a value such as "@ByteArray(...)").
    std::optional<QString> text(const QString& key) const;
    // Writes every line of the key over, or adds one. Keys are plain ASCII names.
    void setText(const QString& key, const QString& text);
    // Takes away every line of the key.
    void remove(const QString& key);

private:
    struct Line
    {
        Line(QByteArray bytes, QByteArray ending)
            : text(std::move(bytes))
            , lineBreak(std::move(ending))
        { }

        QByteArray text;          // without its line break
        QByteArray lineBreak;     // "\n", "\r\n" or "\r"; empty for a last line without one
        bool inSection = false;   // a value or the header of the section
        QByteArray key;           // of a value in the section; empty for any other line
        qsizetype valueStart = 0; // after the '='
        qsizetype valueEnd = 0;   // before a comment and the white space ahead of it
        qsizetype entryStart = 0; // where the key begins (of the first line: after a BOM)
    };

    // Marks a line of the section (a value, with its parts, or the header); `inWanted` says
    // whether the lines before it ended inside the section, and then whether this one does.
    static void readLine(Line& line, const QByteArray& wanted, bool& inWanted);

    QString m_section;
    QList<Line> m_lines;
    QByteArray m_lineBreak; // the file's own, for lines added
};

} // namespace velmora
