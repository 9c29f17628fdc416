#pragma once

#include "disk.h"
#include "sample.h"

#include <QString>
#include <QStringList>

// A command-line yardstick run again and again, each run timed from the start of its process
// to its end, its output thrown away. Ends the benchmark if it fails.
class CommandRuns
{
public:
    // Run in `folder`, which is prepared before each run as `output` says.
    CommandRuns(const QString &program, const QStringList &arguments, const QString &folder,
                Disk::Output output = Disk::Output::Kept);

    // One more run; its time in seconds.
    double run();
    Sample seconds() const { return m_seconds; }

private:
    QString m_program;
    QStringList m_arguments;
    QString m_folder;
    Disk::Output m_output;
    Sample m_seconds;
};
