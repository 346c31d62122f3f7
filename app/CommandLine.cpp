#include "CommandLine.h"

#include <cstdio>
#include <cstdlib>

#include <QCommandLineParser>
#include <QCoreApplication>

#include "ErrorReport.h"
#include "MainU.h"

namespace velmora {

CommandLine::CommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QCoreApplication::translate("CommandLine", "Lists the hyperlinks of an HTML file."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QCoreApplication::translate("CommandLine", "The HTML file to open."),
        QStringLiteral("[FILE]"));
    parser.process(arguments);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1) {
        std::fputs("velmora: one file at a time, please (see velmora --help)\n", stderr);
        std::exit(EXIT_FAILURE);
    }
    m_file = files.value(0);
}

void CommandLine::openFileIn(TMainForm& window) const
{
    if (!m_file.isEmpty()) {
        runReportingFailures(&window, [&window, this] { window.openFile(m_file); });
    }
}

} // namespace velmora
