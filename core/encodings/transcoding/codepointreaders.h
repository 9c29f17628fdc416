#pragma once

#include "core/encodings/transcoding/asciiblocks.h"
#include "core/encodings/transcoding/windows1252.h"

#include <QByteArrayView>

#include <algorithm>

// Readers of the three input encodings, one code point at a time, with shortcuts for runs
// of plain ASCII. They never fail: what cannot be decoded becomes U+FFFD and reading goes on.
//
// Each has: next(c), the next code point; skipLineFeed(), which consumes an LF that follows
// (the second half of a CR LF); copyAscii(out), which copies the ASCII run ahead (at most a
// block, no CR or LF) and returns its length; countBlocks(until, count), which adds the UTF-8
// size of the blocks ahead to count and consumes them, as many as it can take whole (it may
// take none).
namespace CodePointReaders {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

inline int utf8Length(char32_t c)
{
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// Where a reader is in its input.
// A well-formed three-byte character at p (the code page's signs beyond Latin-1: the euro,
// quotes, dashes), or 0. They are common enough in Western text to be worth taking without
// the reader.
inline char32_t threeByteCharacterAt(const unsigned char *p, const unsigned char *end)
{
    if (end - p < 3 || (p[0] & 0xF0) != 0xE0 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80)
        return 0;
    const char32_t c = (char32_t(p[0] & 0x0F) << 12) | (char32_t(p[1] & 0x3F) << 6) | (p[2] & 0x3F);
    return c >= 0x800 && (c < 0xD800 || c > 0xDFFF) ? c : 0;
}

class InputCursor
{
public:
    explicit InputCursor(QByteArrayView bytes)
        : m_begin(reinterpret_cast<const unsigned char *>(bytes.data()))
        , m_p(m_begin)
        , m_end(m_p + bytes.size())
    {
    }
    const unsigned char *position() const { return m_p; }
    const unsigned char *end() const { return m_end; }

protected:
    const unsigned char *m_begin;
    const unsigned char *m_p;
    const unsigned char *m_end;
};

// A reader over bytes, one byte a unit.
class ByteReader : public InputCursor
{
public:
    using InputCursor::InputCursor;

    void skipLineFeed()
    {
        if (m_p != m_end && *m_p == '\n')
            ++m_p;
    }
    int copyAscii(char *out)
    {
        const int n = AsciiBlocks::copyRun(m_p, m_end, out);
        m_p += n;
        return n;
    }
    // Passes over the bytes below 0x80 ahead, breaks included, at most a block of them, and
    // returns how many.
    int skipAscii()
    {
        if (m_end - m_p < AsciiBlocks::Size)
            return 0;
        const int high = AsciiBlocks::highBytesIn(m_p);
        const int n = high == 0 ? AsciiBlocks::Size : __builtin_ctz(high);
        m_p += n;
        return n;
    }
};

class Windows1252Reader : public ByteReader
{
public:
    using ByteReader::ByteReader;

    bool next(char32_t &c)
    {
        if (m_p == m_end)
            return false;
        c = Windows1252::toUnicode(*m_p++);
        return true;
    }
    // Counts whole blocks while they last, in SIMD lanes: a byte takes one byte in UTF-8,
    // one more when it is 0x80 or above, one more again for the 0x80 to 0x9F characters
    // beyond U+07FF, and one more when it is a CR or LF that is not half of a CR LF.
    bool countBlocks(const unsigned char *until, qsizetype &count)
    {
#if defined(__SSE2__)
        // A block needs the byte before it and the byte after it, and must not end with a
        // CR: its LF would be read on its own.
        const unsigned char *start = m_p;
        const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
        __m128i sums = zero;
        while (m_p < until && m_end - m_p > AsciiBlocks::Size && m_p > m_begin && m_p[AsciiBlocks::Size - 1] != '\r') {
            __m128i lanes = zero;
            for (int i = 0; i < 255 && m_p < until && m_end - m_p > AsciiBlocks::Size
                 && m_p[AsciiBlocks::Size - 1] != '\r';
                 ++i, m_p += AsciiBlocks::Size) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p));
                const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p + 1));
                const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p - 1));
                const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(after, lf), _mm_cmpeq_epi8(bytes, cr));
                const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(bytes, lf));
                const __m128i high = _mm_cmplt_epi8(bytes, zero);
                // Each test gives -1 in a lane where it holds.
                lanes = _mm_sub_epi8(lanes, _mm_add_epi8(_mm_add_epi8(loneCr, loneLf), high));
                const int controls = _mm_movemask_epi8(_mm_cmplt_epi8(bytes, _mm_set1_epi8(char(0xA0))));
                for (int bits = controls; bits != 0; bits &= bits - 1)
                    count += utf8Length(Windows1252::toUnicode(m_p[__builtin_ctz(bits)])) - 2;
            }
            sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, zero));
        }
        count += (m_p - start) + _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        return m_p != start;
#else
        Q_UNUSED(until);
        Q_UNUSED(count);
        return false;
#endif
    }
};

// Ill-formed sequences become one U+FFFD per maximal subpart, the way Unicode recommends;
// the reader remembers having met one.
class Utf8Reader : public ByteReader
{
public:
    using ByteReader::ByteReader;

    bool isWellFormed() const { return m_wellFormed; }

    bool next(char32_t &c)
    {
        if (m_p == m_end)
            return false;
        const unsigned char lead = *m_p++;
        if (lead < 0x80) {
            c = lead;
            return true;
        }
        int more;
        unsigned char low = 0x80, high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            more = 1;
            c = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            more = 2;
            c = lead & 0x0F;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            more = 3;
            c = lead & 0x07;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            c = illFormed();
            return true;
        }
        for (; more > 0; --more, low = 0x80, high = 0xBF) {
            if (m_p == m_end || *m_p < low || *m_p > high) {
                c = illFormed();
                return true;
            }
            c = (c << 6) | (*m_p++ & 0x3F);
        }
        return true;
    }
    bool countBlocks(const unsigned char *, qsizetype &count)
    {
        const int breaks = m_end - m_p < AsciiBlocks::Size ? -1 : AsciiBlocks::breakGrowthIn(m_p);
        if (breaks < 0 || AsciiBlocks::highBytesIn(m_p) != 0)
            return false;
        count += AsciiBlocks::Size + breaks;
        m_p += AsciiBlocks::Size;
        return true;
    }

private:
    char32_t illFormed()
    {
        m_wellFormed = false;
        return ReplacementCharacter;
    }

    bool m_wellFormed = true;
};

// An unpaired surrogate, and an odd byte at the end, each become U+FFFD.
template <bool BigEndian>
class Utf16Reader : public InputCursor
{
public:
    using InputCursor::InputCursor;

    bool next(char32_t &c)
    {
        if (m_p == m_end)
            return false;
        if (m_end - m_p < 2) {
            m_p = m_end;
            c = ReplacementCharacter;
            return true;
        }
        const char32_t unit = take();
        if (unit < 0xD800 || unit > 0xDFFF) {
            c = unit;
        } else if (unit <= 0xDBFF && m_end - m_p >= 2 && isLowSurrogate(peek())) {
            c = 0x10000 + ((unit - 0xD800) << 10) + (take() - 0xDC00);
        } else {
            c = ReplacementCharacter;
        }
        return true;
    }
    void skipLineFeed()
    {
        if (m_end - m_p >= 2 && peek() == '\n')
            m_p += 2;
    }
    // The run of ASCII units (no CR, no LF) among the next eight, narrowed to bytes.
    int copyAscii(char *out)
    {
#if defined(__SSE2__)
        if (m_end - m_p >= 16) {
            const __m128i units = load();
            const __m128i plain = _mm_andnot_si128(
                breaks(units), _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))),
                                               _mm_setzero_si128()));
            const int special = ~_mm_movemask_epi8(plain) & 0xFFFF;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
            const int n = special == 0 ? 8 : __builtin_ctz(special) / 2;
            m_p += 2 * n;
            return n;
        }
#endif
        int n = 0;
        while (n < 8 && m_end - m_p >= 2 && peek() < 0x80 && peek() != '\r' && peek() != '\n')
            out[n++] = char(take());
        return n;
    }
    // As for Windows-1252, in SIMD lanes: a unit takes one byte, one more from 0x80, one
    // more again from 0x800, and one more as a CR or LF that is not half of a CR LF. Blocks
    // with surrogates are left to next().
    bool countBlocks(const unsigned char *until, qsizetype &count)
    {
#if defined(__SSE2__)
        // A block needs the unit before it and the unit after it, and must not end with a
        // CR: its LF would be read on its own.
        const unsigned char *start = m_p;
        if (m_p == m_begin || m_end - m_p < 18)
            return false;
        const unsigned char *last = std::min(until - 1, m_end - 18);
        const __m128i cr = _mm_set1_epi16('\r'), lf = _mm_set1_epi16('\n'), zero = _mm_setzero_si128();
        const __m128i top9 = _mm_set1_epi16(short(0xFF80)), top5 = _mm_set1_epi16(short(0xF800));
        const __m128i lastUnit = _mm_set_epi16(-1, 0, 0, 0, 0, 0, 0, 0);
        __m128i sums = zero;
        bool more = true;
        while (more) {
            __m128i lanes = zero;
            // Sixteen-bit lanes gain at most three a block.
            for (int i = 0; i < 4096; ++i, m_p += 16) {
                if (m_p > last) {
                    more = false;
                    break;
                }
                const __m128i units = load(m_p);
                const __m128i high5 = _mm_and_si128(units, top5);
                const __m128i isCr = _mm_cmpeq_epi16(units, cr);
                const __m128i surrogates = _mm_cmpeq_epi16(high5, _mm_set1_epi16(short(0xD800)));
                if (_mm_movemask_epi8(_mm_or_si128(surrogates, _mm_and_si128(isCr, lastUnit))) != 0) {
                    more = false;
                    break;
                }
                const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi16(load(m_p + 2), lf), isCr);
                const __m128i loneLf = _mm_andnot_si128(_mm_cmpeq_epi16(load(m_p - 2), cr), _mm_cmpeq_epi16(units, lf));
                const __m128i two = _mm_xor_si128(_mm_cmpeq_epi16(_mm_and_si128(units, top9), zero), _mm_set1_epi16(-1));
                const __m128i three = _mm_xor_si128(_mm_cmpeq_epi16(high5, zero), _mm_set1_epi16(-1));
                lanes = _mm_sub_epi16(lanes, _mm_add_epi16(_mm_add_epi16(loneCr, loneLf), _mm_add_epi16(two, three)));
            }
        const __m128i pairs = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
            sums = _mm_add_epi64(sums, _mm_unpacklo_epi32(pairs, zero));
            sums = _mm_add_epi64(sums, _mm_unpackhi_epi32(pairs, zero));
        }
        count += (m_p - start) / 2 + _mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums));
        return m_p != start;
#else
        Q_UNUSED(until);
        Q_UNUSED(count);
        return false;
#endif
    }

private:
    static bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
    char32_t peek() const
    {
        return BigEndian ? char32_t(m_p[0] << 8 | m_p[1]) : char32_t(m_p[1] << 8 | m_p[0]);
    }
    char32_t take()
    {
        const char32_t unit = peek();
        m_p += 2;
        return unit;
    }
#if defined(__SSE2__)
    static __m128i load(const unsigned char *at)
    {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
        return BigEndian ? _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8)) : units;
    }
    __m128i load() const { return load(m_p); }
    static __m128i breaks(__m128i units)
    {
        return _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('\r')),
                            _mm_cmpeq_epi16(units, _mm_set1_epi16('\n')));
    }
#endif
};

} // namespace CodePointReaders
