#pragma once

#include <QString>
#include <QStringList>

namespace velmora {

class TMainForm;

// Velmora's command line, "velmora [FILE]": the desktop's "Open with" starts it so.
class CommandLine
{
public:
    // Reads `arguments` (the program's name first). --help and --version are answered on the
    // terminal, and a mistake reported there, and end the program before any window appears.
    explicit CommandLine(const QStringList& arguments);

    // The file named, or an empty string.
    const QString& file() const { return m_file; }

    // The program body's step once the window is shown: opens the file named, as the Open
    // command does, so that a file that is not there gets the same error box.
    void openFileIn(TMainForm& window) const;

private:
    QString m_file;
};

} // namespace velmora
