#pragma once

#include <QtGlobal>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Most text is runs of plain ASCII. These look at 16 bytes at a time and say where such a
// run ends. A CR LF that lies wholly in the block is part of the run, as it is written as it
// stands; any other CR or LF ends it, as it needs rewriting. Without SSE2 they go byte by
// byte and give the same answers.
namespace AsciiBlocks {

inline constexpr int Size = 16;

// Room a writer keeps past its worst case: a run is stored a whole block at a time.
inline constexpr qsizetype Slack = Size;

// From the masks of a block's CRs and LFs: a CR without an LF after it in the block, an LF
// without a CR before it.
inline int loneBreaks(int cr, int lf)
{
    return (cr & ~(lf >> 1)) | (lf & ~(cr << 1));
}

// Copies the run at p (at most one block) to out and returns its length.
inline int copyRun(const unsigned char *p, const unsigned char *end, char *out)
{
#if defined(__SSE2__)
    if (end - p >= Size) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int cr = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
        const int lf = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        const int special = _mm_movemask_epi8(bytes) | loneBreaks(cr, lf);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
        return special == 0 ? Size : __builtin_ctz(special);
    }
#endif
    const qsizetype limit = std::min<qsizetype>(Size, end - p);
    int n = 0;
    while (n < limit && p[n] < 0x80) {
        if (p[n] == '\n')
            break;
        if (p[n] == '\r') {
            if (n + 1 >= limit || p[n + 1] != '\n')
                break;
            out[n] = '\r';
            ++n;
        }
        out[n] = char(p[n]);
        ++n;
    }
    return n;
}

// The bits set in a block's mask. Plain x86-64 has no popcount instruction, and the
// compiler's fallback is a function call; this is a handful of inline operations.
constexpr int bitCount(unsigned mask)
{
    mask = mask - ((mask >> 1) & 0x55555555u);
    mask = (mask & 0x33333333u) + ((mask >> 2) & 0x33333333u);
    mask = (mask + (mask >> 4)) & 0x0F0F0F0Fu;
    return int((mask * 0x01010101u) >> 24);
}

// Bit i set when byte i of the block at p (a whole block) is `byte`.
inline int bytesEqualIn(const unsigned char *p, char byte)
{
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)));
#else
    int mask = 0;
    for (int i = 0; i < Size; ++i)
        mask |= (p[i] == static_cast<unsigned char>(byte)) << i;
    return mask;
#endif
}

// How many bytes more than the block's own the breaks in the block at p (a whole block) take
// once written as CR LF: one for each lone CR or lone LF. -1 when the block ends with a CR,
// whose partner lies in the next block. An LF first in the block has no CR before it: a CR
// that ends one block is always read on its own, with the LF that follows it.
inline int breakGrowthIn(const unsigned char *p)
{
    const int cr = bytesEqualIn(p, '\r');
    if (cr & (1 << (Size - 1)))
        return -1;
    const int lf = bytesEqualIn(p, '\n');
    const int pairs = cr & (lf >> 1);
    return bitCount(unsigned(cr)) + bitCount(unsigned(lf)) - 2 * bitCount(unsigned(pairs));
}

// Bit i set for a CR or LF of the block at p (a whole block) that is not half of a CR LF in it.
inline int loneBreaksIn(const unsigned char *p)
{
    return loneBreaks(bytesEqualIn(p, '\r'), bytesEqualIn(p, '\n'));
}

// Bit i set when byte i of the block at p (a whole block) is 0x80 or above.
inline int highBytesIn(const unsigned char *p)
{
#if defined(__SSE2__)
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
#else
    int mask = 0;
    for (int i = 0; i < Size; ++i)
        mask |= (p[i] >= 0x80) << i;
    return mask;
#endif
}

} // namespace AsciiBlocks
