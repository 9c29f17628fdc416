#pragma once

#include "disk.h"
#include "sample.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <map>

// What one process of a case printed: each figure's values, most of them one a run.
using Figures = std::map<QString, Sample>;

// Runs a case of this benchmark in a process of its own ("lintrel_bench case ..."), so that its
// memory figures are its own, and reads the "name=value" pairs it prints; a name printed more
// than once gives each value. Ends the benchmark if the case fails.
Figures runCase(const QStringList &arguments);

// A case run again and again, each run in a process of its own.
class CaseRuns
{
public:
    // A split case's output folder is its last argument: it is prepared before each run.
    explicit CaseRuns(const QStringList &arguments, Disk::Output output = Disk::Output::Kept);
    CaseRuns(const QStringList &arguments, int count, Disk::Output output = Disk::Output::Kept);

    // One more run; its figures.
    const Figures &run();
    // The figure's values over all the runs so far.
    Sample sample(const QString &figure) const;

private:
    QStringList m_arguments;
    Disk::Output m_output;
    QList<Figures> m_runs;
};
