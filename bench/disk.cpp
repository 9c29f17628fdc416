/*
 * Sets up the disk and page cache around measured runs; the sync and the cache drop act on the
 * whole system, not on one folder.
 */
#include "disk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <unistd.h>

void Disk::prepare(const QString &folder, Output output)
{
    if (output == Output::Cleared) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    ::sync();
}

double Disk::flushSeconds()
{
    QElapsedTimer timer;
    timer.start();
    ::sync();
    return timer.nsecsElapsed() / 1e9;
}

bool Disk::dropCaches()
{
    ::sync();
    QFile caches(QStringLiteral("/proc/sys/vm/drop_caches"));
    // QFile buffers the write, so a refusal by the kernel may show only at flush().
    return caches.open(QIODevice::WriteOnly) && caches.write("3") == 1 && caches.flush();
}

void Disk::warm(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // Reads 16 MiB at a time, so a huge file is never held whole.
        while (!file.read(1 << 24).isEmpty()) {
        }
    }
}
