#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// Lowers the soft address-space limit for its lifetime, as `prlimit --as` does for a program.
// The hard limit stays as it was, so an unprivileged process may raise the soft one back.
class AddressSpaceLimit
{
public:
    // Bytes of address space the process holds now; -1 when it cannot be told.
    static qint64 inUse();

    explicit AddressSpaceLimit(qint64 bytes);
    ~AddressSpaceLimit() { restore(); }

    AddressSpaceLimit(const AddressSpaceLimit &) = delete;
    AddressSpaceLimit &operator=(const AddressSpaceLimit &) = delete;

    bool isSet() const { return m_isSet; }
    bool restore();

private:
    rlimit m_previous{};
    bool m_isSet = false;
};
