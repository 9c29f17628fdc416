#pragma once

#include "sample.h"

#include <QString>

// The program started as its user starts it, `lintrel FILE`, run after run, each a process of
// its own on the offscreen platform. The moments come from the window through
// LINTREL_REPORT_FD (see MainWindow) and are timed on this process's clock from just before
// the fork: what the user waits for, the start of the process and its memory's first touch
// included. The process is ended once START is available.
class ProgramRuns
{
public:
    // With an address space of that many megabytes for the program, as prlimit --as gives it;
    // 0 for no limit.
    explicit ProgramRuns(const QString &path, qint64 addressSpaceMegabytes = 0);

    void run();

    // In seconds: to the first screen of the text drawn, to START available, and to the later
    // of the two (the text shown and ready).
    Sample firstScreen() const { return m_firstScreen; }
    Sample startAvailable() const { return m_startAvailable; }
    Sample shownAndAvailable() const { return m_shownAndAvailable; }
    // In bytes, read from outside as START became available: tells a text held from one read
    // from its file.
    Sample resident() const { return m_resident; }
    // In seconds, the time the kernel spent for the process until START became available, all
    // its threads together: a slow start with much of it is the kernel clearing and compacting
    // fresh pages, one with little was kept waiting by the rest of the machine.
    Sample kernelTime() const { return m_kernelTime; }

private:
    QString m_path;
    qint64 m_addressSpaceMegabytes;
    Sample m_firstScreen;
    Sample m_startAvailable;
    Sample m_shownAndAvailable;
    Sample m_resident;
    Sample m_kernelTime;
};
