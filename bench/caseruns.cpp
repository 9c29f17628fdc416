/*
 * Starts this same executable again as a child for each run, parses the child's standard output
 * into figures and keeps one set per run; sample() later pools one figure's values across those
 * sets.
 */
#include "caseruns.h"

#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

Figures runCase(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{"case"} + arguments);
    child.waitForFinished(-1);
    Figures figures;
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // The output "seconds=1.5 lines=20" adds 1.5 under "seconds" and 20 under "lines".
    for (const QString &pair : output.split(u' ', Qt::SkipEmptyParts))
        figures[pair.section(u'=', 0, 0)].add(pair.section(u'=', 1).toDouble());
    // An exit code of 0 is not enough: a child that printed no pair counts as failed too.
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.empty()) {
        std::fprintf(stderr, "case %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    return figures;
}

CaseRuns::CaseRuns(const QStringList &arguments, Disk::Output output)
    : m_arguments(arguments)
    , m_output(output)
{
}

CaseRuns::CaseRuns(const QStringList &arguments, int count, Disk::Output output)
    : CaseRuns(arguments, output)
{
    for (int i = 0; i < count; ++i)
        run();
}

const Figures &CaseRuns::run()
{
    // The argument list must not be empty. With Kept the last argument is not touched as a folder,
    // so it may be anything.
    Disk::prepare(m_arguments.constLast(), m_output);
    m_runs << runCase(m_arguments);
    // The reference points into m_runs, so a later run() may invalidate it.
    return m_runs.constLast();
}

Sample CaseRuns::sample(const QString &figure) const
{
    Sample all;
    for (const Figures &run : m_runs) {
        const auto found = run.find(figure);
        if (found == run.end()) {
            std::fprintf(stderr, "case %s gave no %s\n", qPrintable(m_arguments.join(u' ')), qPrintable(figure));
            std::exit(1);
        }
        all.add(found->second);
    }
    return all;
}
