#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// How much memory a text's file may take held in memory before its text is read from the file
// instead, from what the system grants this process.
namespace MemoryBudget {

// What the system lets the process have now, in bytes; -1 where it sets no bound.
struct Limits
{
    qint64 available = -1;       // memory free to take without pushing others out (MemAvailable)
    qint64 groupHeadroom = -1;   // the least, over the process's control groups, of limit less use
    qint64 addressHeadroom = -1; // the soft RLIMIT_AS less the address space in use (VmSize)
    qint64 dataHeadroom = -1;    // the soft RLIMIT_DATA less the data in use (VmData)
};

// Read from /proc, /sys/fs/cgroup (version 2, or version 1's memory controller) and the
// process's resource limits.
Limits systemLimits();
// The most a held text may take within those limits; 0 when there is no room at all.
qint64 budgetFrom(const Limits &limits);
qint64 available();

// What holding a text's file takes: its bytes and their line index.
qint64 neededToHold(qint64 fileBytes);
bool fitsInMemory(qint64 bytes);
// For tests: the budget is never more than this; negative for no such bound.
void setCeiling(qint64 bytes);

// The C library gives each thread that allocates an arena of its own, which takes 64 MB of
// address space as it is made: under a limit of the address space (ulimit -v, prlimit --as),
// a dozen threads took half of it, and a run that starts its threads could fail. A few arenas
// serve threads that allocate as seldom as the program's do. Called once, before any thread
// is started.
void shareFewArenas();

// The readers of the system's files, given their text.
// "MemAvailable:  123 kB" of /proc/meminfo, or a field such as "VmSize" of /proc/self/status,
// in bytes; -1 when missing.
qint64 fieldInKilobytes(QByteArrayView text, QByteArrayView field);
// A control group's memory files: the limit's and the use's.
struct GroupFiles
{
    QString limit;
    QString usage;
    bool operator==(const GroupFiles &) const = default;
};
// From /proc/self/cgroup: the memory files of the process's group and of each group above it
// (a limit anywhere above holds too), under `root` (/sys/fs/cgroup), for version 2 and for
// version 1's memory controller alike. Files that do not exist are for the caller to skip.
QList<GroupFiles> groupFilesOf(QByteArrayView procSelfCgroup, const QString &root);
// A limit or use as the files give it: "max" (version 2) or a number of bytes; -1 for no
// limit, which version 1 writes as a number near 2^63.
qint64 groupValue(QByteArrayView text);

} // namespace MemoryBudget
