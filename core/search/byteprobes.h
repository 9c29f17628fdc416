#pragma once

#include "core/encodings/textencoding.h"

#include <QtGlobal>

#include <bitset>
#include <vector>

// Where a match may begin, told by two of its bytes at once: of the bytes a match holds at a
// fixed distance from the place looked at, the two rarest in text, each allowed as any byte a
// match may have there (a letter in either case, say). A place whose two bytes are right is a
// candidate for a closer look; the others, nearly all of them, are passed over 32 at a time.
class ByteProbes
{
public:
    // The instructions the probes look with: the best the processor has, unless a test asks
    // for others to compare them. Without them (or off x86-64), a byte at a time.
    enum class Instructions { Plain, Sse2, Avx2 };
    static Instructions best();

    // The bytes a match may hold at one distance from the place looked at, and which of its
    // characters holds them: the bytes of one character go together too often to tell much
    // more than one of them ("ï" of UTF-8 is C3 AF, and C3 comes before most letters beyond
    // ASCII), so the second probe is of another character where there is one.
    struct Place
    {
        std::bitset<256> bytes;
        qsizetype character = 0;
    };
    // At each distance, from 0 on; at least one.
    ByteProbes(const std::vector<Place> &places, TextEncoding encoding, Instructions instructions = best());

    // How many candidates to expect in a million bytes of text, as the probes' bytes are
    // common: the lower the better.
    double candidatesPerMillion() const { return m_candidatesPerMillion; }
    // The bytes from a candidate to the farthest one a probe looks at: a candidate leaves at
    // least that many bytes before the end.
    qsizetype reach() const { return m_reach; }
    // The first candidate in [from, limit) of the size bytes at data, or limit; limit is at most
    // size - reach() + 1.
    qsizetype next(const char *data, qsizetype size, qsizetype from, qsizetype limit) const
    {
        return m_scan(data, size, from, limit, m_probes);
    }

    // A byte b is in a cube when (b | mask) == value: value with any of mask's bits cleared.
    struct Cube
    {
        unsigned char mask = 0;
        unsigned char value = 0;
    };
    // A probe allows the bytes of either of its cubes, at a distance from the place.
    struct Probe
    {
        qsizetype offset = 0;
        Cube cubes[2];
    };
    using Scan = qsizetype (*)(const char *data, qsizetype size, qsizetype from, qsizetype limit,
                               const Probe *probes);

private:
    Probe m_probes[2];
    qsizetype m_reach = 1;
    double m_candidatesPerMillion = 0;
    Scan m_scan = nullptr;
};
