/*
 * Times an external command from just before its launch until it has ended, and adds the time of
 * each successful run to one sample.
 */
#include "commandruns.h"

#include <QElapsedTimer>
#include <QProcess>

#include <cstdio>
#include <cstdlib>

CommandRuns::CommandRuns(const QString &program, const QStringList &arguments, const QString &folder,
                         Disk::Output output)
    : m_program(program)
    , m_arguments(arguments)
    , m_folder(folder)
    , m_output(output)
{
}

double CommandRuns::run()
{
    // Clearing and write-back come before the timer starts and stay out of the figure.
    Disk::prepare(m_folder, m_output);
    QProcess process;
    process.setWorkingDirectory(m_folder);
    // Sent to the null device, the output need not be read by this process while the clock runs.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(m_program, m_arguments);
    process.waitForFinished(-1);
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        std::fprintf(stderr, "%s %s failed%s\n", qPrintable(m_program), qPrintable(m_arguments.join(u' ')),
                     process.error() == QProcess::FailedToStart ? " to start: is it installed?" : "");
        std::exit(1);
    }
    m_seconds.add(seconds);
    return seconds;
}
