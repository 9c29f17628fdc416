#include "app/commandline.h"

#include <QCoreApplication>
#include <QFileInfo>

CommandLine::CommandLine()
    : m_help(m_parser.addHelpOption())
    , m_version(m_parser.addVersionOption())
{
    m_parser.setApplicationDescription(
        QStringLiteral("Cuts a large text file into files of consecutive lines.\n\n"
                       "lintrel split [options] file\n"
                       "  Cuts the file without a window, as START does; lintrel split --help\n"
                       "  lists its options."));
    m_parser.addPositionalArgument(QStringLiteral("file"),
                                   QStringLiteral("The text to load; of several, the first."),
                                   QStringLiteral("[file...]"));
}

void CommandLine::answerHelpOrVersion(int &argc, char **argv)
{
    // A core application knows no display, and gives the help its program name. It does not
    // know the window system's own options either, so errors wait for files().
    const QCoreApplication beforeTheWindowSystem(argc, argv);
    m_parser.parse(QCoreApplication::arguments());
    if (m_parser.isSet(m_version))
        m_parser.showVersion();
    if (m_parser.isSet(m_help))
        m_parser.showHelp();
}

QStringList CommandLine::files(const QStringList &arguments)
{
    m_parser.process(arguments);
    QStringList paths;
    for (const QString &argument : m_parser.positionalArguments())
        paths << QFileInfo(argument).absoluteFilePath();
    return paths;
}
