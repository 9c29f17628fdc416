#pragma once

#include <QCommandLineParser>
#include <QStringList>

// The program's command line: --help, --version and the texts to open, as the menu entry's
// "Open With" passes them.
class CommandLine
{
public:
    CommandLine();

    // Prints the answer to --help or --version and ends the program. Asked before the
    // application object exists, so that both answer on a terminal without a display.
    void answerHelpOrVersion(int &argc, char **argv);
    // The files named, as absolute paths, the form a drop gives them in. A malformed command
    // line ends the program with Qt's message.
    QStringList files(const QStringList &arguments);

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_help;
    QCommandLineOption m_version;
};
