/*
 * Looks up the process's own memory figures by field name in Linux's /proc/self/status, giving -1
 * when the file cannot be opened or lacks the field.
 */
#include "memory.h"

#include <QFile>

namespace {

qint64 statusField(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // "VmRSS:  2048 kB" is cut down to 2048 and returned as 2097152 bytes.
        if (line.startsWith(name))
            return line.mid(qstrlen(name)).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

} // namespace

qint64 Memory::resident()
{
    return statusField("VmRSS:");
}

qint64 Memory::peakResident()
{
    return statusField("VmHWM:");
}

void Memory::resetPeak()
{
    // "5" resets the high-water mark to the current resident size.
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}
