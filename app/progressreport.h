#pragma once

#include "core/split/partnames.h"

#include <QElapsedTimer>
#include <QString>

// What a run has come to, on standard error: a bar drawn over itself while it goes, where
// standard error is a terminal, and a line once it is over. The bytes are the parts' files'
// own, looked at once each part is on disk.
class ProgressReport
{
public:
    ProgressReport(PartNaming naming, int partCount, bool toTerminal);

    // Draws the bar anew for the parts written so far; nothing when not to a terminal.
    void show(int written);
    // Takes the bar off the terminal, for a message in its place.
    void clear();
    // Clears the bar and tells the end in a line: `stoppedBy` names the signal that stopped it.
    void summarize(int written, const QString &stoppedBy);

private:
    qint64 bytesOf(int written);

    const PartNaming m_naming;
    const int m_partCount;
    const bool m_toTerminal;
    QElapsedTimer m_clock;
    qint64 m_bytes = 0;
    int m_counted = 0; // the parts whose bytes are in m_bytes
};
