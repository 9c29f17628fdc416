#pragma once

#include <QtGlobal>

// The process's resident memory, read from the kernel, in bytes.
namespace Memory {

qint64 resident();
// The highest resident size since the last resetPeak().
qint64 peakResident();
void resetPeak();

} // namespace Memory
