#include "core/search/byteprobes.h"

#include "core/search/bytefrequency.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

using Cube = ByteProbes::Cube;
using Probe = ByteProbes::Probe;

Cube coverOf(const std::vector<unsigned char> &bytes)
{
    unsigned char all = 0xFF, any = 0;
    for (const unsigned char byte : bytes) {
        all &= byte;
        any |= byte;
    }
    return Cube{static_cast<unsigned char>(all ^ any), any};
}

void addCube(std::bitset<256> &covered, Cube cube)
{
    // Every byte that is value with some of mask's bits cleared.
    for (unsigned cleared = cube.mask;; cleared = (cleared - 1) & cube.mask) {
        covered.set(cube.value & ~cleared);
        if (cleared == 0)
            break;
    }
}

struct Allowed
{
    Cube cubes[2];
    quint64 perMillion = 0; // of the bytes the cubes allow
};

quint64 perMillionOf(const std::bitset<256> &covered, TextEncoding encoding)
{
    quint64 sum = 0;
    for (int byte = 0; byte < 256; ++byte) {
        if (covered.test(byte))
            sum += ByteFrequency::perMillion(static_cast<unsigned char>(byte), encoding);
    }
    return sum;
}

// Two cubes that allow every byte of the place and as few common others as can be: each
// group of the place's bytes a cube of its own. A letter in both cases is one cube ('x' and
// 'X' differ in one bit); a letter beside a character that folds to it in UTF-8 ('k' beside
// the first byte of the Kelvin sign) is two.
Allowed allowedAt(const ByteProbes::Place &place, TextEncoding encoding)
{
    std::vector<unsigned char> bytes;
    for (int byte = 0; byte < 256; ++byte) {
        if (place.bytes.test(byte))
            bytes.push_back(static_cast<unsigned char>(byte));
    }
    Allowed best;
    best.cubes[0] = best.cubes[1] = coverOf(bytes);
    std::bitset<256> covered;
    addCube(covered, best.cubes[0]);
    best.perMillion = perMillionOf(covered, encoding);
    // Each way to part the bytes in two, the first byte in the first part; a place has as many
    // bytes as its character has forms, rarely more than three.
    const int count = int(bytes.size());
    for (unsigned parting = 1; count <= 8 && parting < (1u << (count - 1)); ++parting) {
        std::vector<unsigned char> first, second;
        for (int i = 0; i < count; ++i)
            ((i > 0 && (parting >> (i - 1)) & 1) ? second : first).push_back(bytes[i]);
        const Cube a = coverOf(first), b = coverOf(second);
        covered.reset();
        addCube(covered, a);
        addCube(covered, b);
        if (const quint64 perMillion = perMillionOf(covered, encoding); perMillion < best.perMillion)
            best = Allowed{{a, b}, perMillion};
    }
    return best;
}

bool allows(const Probe &probe, unsigned char byte)
{
    return (byte | probe.cubes[0].mask) == probe.cubes[0].value || (byte | probe.cubes[1].mask) == probe.cubes[1].value;
}

qsizetype scanPlain(const char *data, qsizetype, qsizetype from, qsizetype limit, const Probe *probes)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype at = from; at < limit; ++at) {
        if (allows(probes[0], bytes[at + probes[0].offset]) && allows(probes[1], bytes[at + probes[1].offset]))
            return at;
    }
    return limit;
}

#if defined(__x86_64__)

// Whole blocks while a probe's farthest block lies in the bytes, then the rest byte by byte.
// A block's 16 or 32 places cost two loads, an OR and a compare for each cube, and one branch
// taken only at a candidate: measured over 1 GB held, 0.030 s with one cube for each probe and
// 0.036 s with two, where memchr() for a byte that is not there takes 0.028 s.
template <int Cubes>
__attribute__((target("avx2"))) __m256i allowedAvx2(__m256i bytes, const __m256i *masks, const __m256i *values)
{
    __m256i allowed = _mm256_cmpeq_epi8(_mm256_or_si256(bytes, masks[0]), values[0]);
    if constexpr (Cubes == 2)
        allowed = _mm256_or_si256(allowed, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, masks[1]), values[1]));
    return allowed;
}

template <int Cubes>
__attribute__((target("avx2"))) qsizetype scanAvx2(const char *data, qsizetype size, qsizetype from, qsizetype limit,
                                                   const Probe *probes)
{
    __m256i masks[2][2], values[2][2];
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 2; ++c) {
            masks[p][c] = _mm256_set1_epi8(char(probes[p].cubes[c].mask));
            values[p][c] = _mm256_set1_epi8(char(probes[p].cubes[c].value));
        }
    }
    const qsizetype first = probes[0].offset, second = probes[1].offset;
    const qsizetype blockReach = std::max(first, second) + 32;
    qsizetype at = from;
    for (; at < limit && at + blockReach <= size; at += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + first));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + second));
        const __m256i both =
            _mm256_and_si256(allowedAvx2<Cubes>(a, masks[0], values[0]), allowedAvx2<Cubes>(b, masks[1], values[1]));
        if (const unsigned found = unsigned(_mm256_movemask_epi8(both)); found != 0)
            return std::min(limit, at + __builtin_ctz(found));
    }
    return scanPlain(data, size, at, limit, probes);
}

template <int Cubes>
__m128i allowedSse2(__m128i bytes, const __m128i *masks, const __m128i *values)
{
    __m128i allowed = _mm_cmpeq_epi8(_mm_or_si128(bytes, masks[0]), values[0]);
    if constexpr (Cubes == 2)
        allowed = _mm_or_si128(allowed, _mm_cmpeq_epi8(_mm_or_si128(bytes, masks[1]), values[1]));
    return allowed;
}

template <int Cubes>
qsizetype scanSse2(const char *data, qsizetype size, qsizetype from, qsizetype limit, const Probe *probes)
{
    __m128i masks[2][2], values[2][2];
    for (int p = 0; p < 2; ++p) {
        for (int c = 0; c < 2; ++c) {
            masks[p][c] = _mm_set1_epi8(char(probes[p].cubes[c].mask));
            values[p][c] = _mm_set1_epi8(char(probes[p].cubes[c].value));
        }
    }
    const qsizetype first = probes[0].offset, second = probes[1].offset;
    const qsizetype blockReach = std::max(first, second) + 16;
    qsizetype at = from;
    for (; at < limit && at + blockReach <= size; at += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + first));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + second));
        const __m128i both = _mm_and_si128(allowedSse2<Cubes>(a, masks[0], values[0]),
                                           allowedSse2<Cubes>(b, masks[1], values[1]));
        if (const unsigned found = unsigned(_mm_movemask_epi8(both)); found != 0)
            return std::min(limit, at + __builtin_ctz(found));
    }
    return scanPlain(data, size, at, limit, probes);
}

#endif

ByteProbes::Scan scanFor(ByteProbes::Instructions instructions, bool oneCube)
{
#if defined(__x86_64__)
    if (instructions == ByteProbes::Instructions::Avx2)
        return oneCube ? scanAvx2<1> : scanAvx2<2>;
    if (instructions == ByteProbes::Instructions::Sse2)
        return oneCube ? scanSse2<1> : scanSse2<2>;
#else
    Q_UNUSED(instructions);
#endif
    Q_UNUSED(oneCube);
    return scanPlain;
}

} // namespace

ByteProbes::Instructions ByteProbes::best()
{
#if defined(__x86_64__)
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? Instructions::Avx2 : Instructions::Sse2;
#else
    return Instructions::Plain;
#endif
}

ByteProbes::ByteProbes(const std::vector<Place> &places, TextEncoding encoding, Instructions instructions)
{
    // The rarest place, then the rarest of another character, or of the same one when there is
    // no other; a match of one byte has one place, looked at twice.
    std::vector<Allowed> allowed;
    allowed.reserve(places.size());
    for (const Place &place : places)
        allowed.push_back(allowedAt(place, encoding));
    const auto rarest = [&](const auto &eligible) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < qsizetype(allowed.size()); ++i) {
            if (eligible(i) && (found < 0 || allowed[i].perMillion < allowed[found].perMillion))
                found = i;
        }
        return found;
    };
    const qsizetype first = rarest([](qsizetype) { return true; });
    qsizetype second = rarest([&](qsizetype i) { return places[i].character != places[first].character; });
    if (second < 0)
        second = rarest([&](qsizetype i) { return i != first; });
    if (second < 0)
        second = first;
    for (const auto &[probe, place] : {std::pair{0, first}, std::pair{1, second}}) {
        m_probes[probe].offset = place;
        m_probes[probe].cubes[0] = allowed[place].cubes[0];
        m_probes[probe].cubes[1] = allowed[place].cubes[1];
    }
    m_reach = std::max(first, second) + 1;
    m_candidatesPerMillion = first == second ? double(allowed[first].perMillion)
                                             : double(allowed[first].perMillion) * double(allowed[second].perMillion) / 1e6;
    const auto isOneCube = [](const Probe &probe) {
        return probe.cubes[0].mask == probe.cubes[1].mask && probe.cubes[0].value == probe.cubes[1].value;
    };
    m_scan = scanFor(instructions, isOneCube(m_probes[0]) && isOneCube(m_probes[1]));
}
