#pragma once

#include <QByteArrayView>

#include <cstdio>

// What a failed check shows of its bytes: the first `shown` of them, in hex.
inline void dumpBytes(const char *label, QByteArrayView bytes, qsizetype shown)
{
    std::fprintf(stderr, "  %s (%lld bytes):", label, static_cast<long long>(bytes.size()));
    for (qsizetype i = 0; i < bytes.size() && i < shown; ++i)
        std::fprintf(stderr, " %02X", static_cast<unsigned>(static_cast<unsigned char>(bytes[i])));
    if (bytes.size() > shown)
        std::fprintf(stderr, " ...");
    std::fprintf(stderr, "\n");
}
