#include "core/text/memorybudget.h"


#include <QFile>

#include <algorithm>
#include <atomic>
#include <limits>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// What a limit of the process's own keeps back for the rest of the program: its threads'
// stacks, and the malloc arenas its threads take (64 MB of address space each).
constexpr qint64 ProgramMargin = qint64(256) << 20;
// Version 1 of control groups writes "no limit" as a number near 2^63.
constexpr qint64 NoGroupLimit = qint64(1) << 60;

QByteArray readSystemFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 headroom(qint64 limit, qint64 used)
{
    return std::max<qint64>(0, limit - std::max<qint64>(used, 0));
}

qint64 processHeadroom(int resource, QByteArrayView status, QByteArrayView field)
{
    struct rlimit limit;
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return -1;
    const qint64 soft = qint64(std::min<rlim_t>(limit.rlim_cur, rlim_t(std::numeric_limits<qint64>::max())));
    return headroom(soft, MemoryBudget::fieldInKilobytes(status, field));
}

qint64 groupHeadroom()
{
    qint64 least = -1;
    const QByteArray groups = readSystemFile(QStringLiteral("/proc/self/cgroup"));
    for (const MemoryBudget::GroupFiles &files : MemoryBudget::groupFilesOf(groups, QStringLiteral("/sys/fs/cgroup"))) {
        const qint64 limit = MemoryBudget::groupValue(readSystemFile(files.limit));
        if (limit < 0)
            continue;
        const qint64 room = headroom(limit, MemoryBudget::groupValue(readSystemFile(files.usage)));
        least = least < 0 ? room : std::min(least, room);
    }
    return least;
}

} // namespace

MemoryBudget::Limits MemoryBudget::systemLimits()
{
    Limits limits;
    limits.available = fieldInKilobytes(readSystemFile(QStringLiteral("/proc/meminfo")), "MemAvailable");
    if (limits.available < 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES), pageSize = ::sysconf(_SC_PAGESIZE);
        limits.available = pages > 0 && pageSize > 0 ? qint64(pages) * pageSize : -1;
    }
    limits.groupHeadroom = groupHeadroom();
    const QByteArray status = readSystemFile(QStringLiteral("/proc/self/status"));
    limits.addressHeadroom = processHeadroom(RLIMIT_AS, status, "VmSize");
    limits.dataHeadroom = processHeadroom(RLIMIT_DATA, status, "VmData");
    return limits;
}

qint64 MemoryBudget::budgetFrom(const Limits &limits)
{
    // Memory the whole system shares (what is free to take, what the control group has left)
    // is taken half at most: the other programs and the files the system keeps in its cache
    // need the rest. Reading from its file a text that would have fitted costs a little speed;
    // holding one that does not fit ends the program.
    qint64 shared = limits.available;
    if (limits.groupHeadroom >= 0)
        shared = shared < 0 ? limits.groupHeadroom : std::min(shared, limits.groupHeadroom);
    qint64 budget = shared < 0 ? std::numeric_limits<qint64>::max() : shared / 2;
    // A limit of this process alone is all ours, but for what the rest of the program needs.
    for (const qint64 own : {limits.addressHeadroom, limits.dataHeadroom}) {
        if (own >= 0)
            budget = std::min(budget, own - ProgramMargin);
    }
    return std::max<qint64>(0, budget);
}

qint64 MemoryBudget::available()
{
    return budgetFrom(systemLimits());
}

namespace {

std::atomic<qint64> ceiling = -1;

} // namespace

qint64 MemoryBudget::neededToHold(qint64 fileBytes)
{
    // The index takes 8 bytes for each 64 KB.
    return fileBytes + fileBytes / 8192;
}

bool MemoryBudget::fitsInMemory(qint64 bytes)
{
    const qint64 bound = ceiling.load();
    return bytes <= (bound >= 0 ? std::min(bound, available()) : available());
}

void MemoryBudget::shareFewArenas()
{
    // The main arena and three more: the window's thread and the workers that allocate at
    // once (counting, writing, searching) seldom contend for one.
    ::mallopt(M_ARENA_MAX, 4);
}

void MemoryBudget::setCeiling(qint64 bytes)
{
    ceiling.store(bytes);
}

qint64 MemoryBudget::fieldInKilobytes(QByteArrayView text, QByteArrayView field)
{
    for (qsizetype start = 0; start < text.size();) {
        qsizetype end = text.indexOf('\n', start);
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (!line.startsWith(field) || !line.sliced(field.size()).startsWith(':'))
            continue;
        const QByteArray value = line.sliced(field.size() + 1).trimmed().toByteArray();
        bool ok = false;
        const qint64 number = value.endsWith(" kB") ? value.chopped(3).trimmed().toLongLong(&ok) : -1;
        return ok && number >= 0 ? number * 1024 : -1;
    }
    return -1;
}

QList<MemoryBudget::GroupFiles> MemoryBudget::groupFilesOf(QByteArrayView procSelfCgroup, const QString &root)
{
    QList<GroupFiles> files;
    for (const QByteArray &line : procSelfCgroup.toByteArray().split('\n')) {
        // hierarchy:controllers:path; version 2 has no controllers.
        const QList<QByteArray> fields = line.split(':');
        if (fields.size() < 3 || !fields.at(2).startsWith('/'))
            continue;
        const bool version2 = fields.at(0) == "0" && fields.at(1).isEmpty();
        if (!version2 && !fields.at(1).split(',').contains("memory"))
            continue;
        const QString base = version2 ? root : root + QStringLiteral("/memory");
        const QString limit = version2 ? QStringLiteral("/memory.max") : QStringLiteral("/memory.limit_in_bytes");
        const QString usage = version2 ? QStringLiteral("/memory.current") : QStringLiteral("/memory.usage_in_bytes");
        // The group's own folder, then each above it, to the hierarchy's root.
        QString group = QString::fromUtf8(line.sliced(fields.at(0).size() + fields.at(1).size() + 2));
        for (;;) {
            const QString folder = group == u'/' ? base : base + group;
            files.append(GroupFiles{folder + limit, folder + usage});
            if (group == u'/')
                break;
            group.truncate(std::max<qsizetype>(1, group.lastIndexOf(u'/')));
        }
    }
    return files;
}

qint64 MemoryBudget::groupValue(QByteArrayView text)
{
    bool ok = false;
    const qint64 value = text.trimmed().toByteArray().toLongLong(&ok);
    return ok && value >= 0 && value < NoGroupLimit ? value : -1;
}
