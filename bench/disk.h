#pragma once

#include <QString>

// What a run finds on the disk and in the kernel's page cache before it starts.
namespace Disk {

// A split's parts from the run before are removed when asked, and whatever the runs wrote so
// far is written back before each run, Lintrel's or another program's: no run pays for the
// write-back of the one before it.
enum class Output { Kept, Cleared };
void prepare(const QString &folder, Output output);

// How long the kernel takes to put on the disk what it still holds for it, in seconds.
double flushSeconds();
// Empties the page cache, so that the next read comes from the disk; false where the system
// does not let this process do it.
bool dropCaches();
// Reads the file through, so that the next read finds it in the page cache.
void warm(const QString &path);

} // namespace Disk
