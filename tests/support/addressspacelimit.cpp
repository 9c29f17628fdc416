/*
 * Measures the process's address space and lowers its soft limit, remembering the previous limits
 * for restore().
 */
#include "addressspacelimit.h"

#include <QFile>

#include <unistd.h>

qint64 AddressSpaceLimit::inUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The first field counts pages, hence the multiplication.
    return statm.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

AddressSpaceLimit::AddressSpaceLimit(qint64 bytes)
{
    m_isSet = getrlimit(RLIMIT_AS, &m_previous) == 0;
    rlimit lowered = m_previous;
    lowered.rlim_cur = rlim_t(bytes);
    m_isSet = m_isSet && setrlimit(RLIMIT_AS, &lowered) == 0;
}

bool AddressSpaceLimit::restore()
{
    if (!m_isSet)
        return true;
    // Cleared first, so the destructor does not restore a second time.
    m_isSet = false;
    return setrlimit(RLIMIT_AS, &m_previous) == 0;
}
