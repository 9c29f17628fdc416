#pragma once

#include "core/windows1252.h"

#include <QByteArray>
#include <QByteArrayView>

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// One pass from bytes in one encoding to bytes in another, one code point at a time,
// with every line break (CR, LF, CR LF; LF CR being two) written as CR LF on the way.
// Readers never fail: what cannot be decoded becomes U+FFFD and reading goes on.
namespace Transcode {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

// Writers leave this much room past their worst case: ASCII runs are stored 16 bytes at a
// time and only the bytes that belong to the run are kept.
inline constexpr qsizetype Slack = 16;

// Copies the run of plain ASCII bytes (no CR, no LF) at the start of up to 16 input bytes
// and returns its length. Most text is such runs; the rest goes one code point at a time.
inline int copyAsciiBytes(const unsigned char *p, const unsigned char *end, char *out)
{
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const int special = _mm_movemask_epi8(bytes)
            | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')))
            | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
        return special == 0 ? 16 : __builtin_ctz(special);
    }
#endif
    int n = 0;
    while (n < 16 && p + n < end && p[n] < 0x80 && p[n] != '\r' && p[n] != '\n') {
        out[n] = char(p[n]);
        ++n;
    }
    return n;
}

class Windows1252Reader
{
public:
    explicit Windows1252Reader(QByteArrayView bytes)
        : m_p(reinterpret_cast<const unsigned char *>(bytes.data())), m_end(m_p + bytes.size())
    {
    }
    bool next(char32_t &c)
    {
        if (m_p == m_end)
            return false;
        c = Windows1252::toUnicode(*m_p++);
        return true;
    }
    const unsigned char *position() const { return m_p; }
    const unsigned char *end() const { return m_end; }
    int copyAscii(char *out)
    {
        const int n = copyAsciiBytes(m_p, m_end, out);
        m_p += n;
        return n;
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
};

// Ill-formed sequences become one U+FFFD per maximal subpart, the way Unicode recommends.
class Utf8Reader
{
public:
    explicit Utf8Reader(QByteArrayView bytes)
        : m_p(reinterpret_cast<const unsigned char *>(bytes.data())), m_end(m_p + bytes.size())
    {
    }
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
            c = ReplacementCharacter;
            return true;
        }
        for (; more > 0; --more, low = 0x80, high = 0xBF) {
            if (m_p == m_end || *m_p < low || *m_p > high) {
                c = ReplacementCharacter;
                return true;
            }
            c = (c << 6) | (*m_p++ & 0x3F);
        }
        return true;
    }
    const unsigned char *position() const { return m_p; }
    const unsigned char *end() const { return m_end; }
    int copyAscii(char *out)
    {
        const int n = copyAsciiBytes(m_p, m_end, out);
        m_p += n;
        return n;
    }

private:
    const unsigned char *m_p;
    const unsigned char *m_end;
};

// An unpaired surrogate, and an odd byte at the end, each become U+FFFD.
template <bool BigEndian>
class Utf16Reader
{
public:
    explicit Utf16Reader(QByteArrayView bytes)
        : m_p(reinterpret_cast<const unsigned char *>(bytes.data())), m_end(m_p + bytes.size())
    {
    }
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
    const unsigned char *position() const { return m_p; }
    const unsigned char *end() const { return m_end; }
    // The run of ASCII units (no CR, no LF) among the next eight, narrowed to bytes.
    int copyAscii(char *out)
    {
#if defined(__SSE2__)
        if (m_end - m_p >= 16) {
            __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(m_p));
            if (BigEndian)
                units = _mm_or_si128(_mm_slli_epi16(units, 8), _mm_srli_epi16(units, 8));
            const __m128i plain = _mm_andnot_si128(
                _mm_or_si128(_mm_cmpeq_epi16(units, _mm_set1_epi16('\r')),
                             _mm_cmpeq_epi16(units, _mm_set1_epi16('\n'))),
                _mm_cmpeq_epi16(_mm_and_si128(units, _mm_set1_epi16(short(0xFF80))),
                                _mm_setzero_si128()));
            const int special = ~_mm_movemask_epi8(plain) & 0xFFFF;
            _mm_storel_epi64(reinterpret_cast<__m128i *>(out), _mm_packus_epi16(units, units));
            const int n = special == 0 ? 8 : __builtin_ctz(special) / 2;
            m_p += 2 * n;
            return n;
        }
#endif
        int n = 0;
        while (n < 8 && m_end - m_p >= 2 && peek() < 0x80 && peek() != '\r' && peek() != '\n') {
            out[n++] = char(take());
        }
        return n;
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

    const unsigned char *m_p;
    const unsigned char *m_end;
};

class Utf8Writer
{
public:
    // Most bytes one input byte can become, line breaks and replacements included.
    static constexpr qsizetype MaxGrowth = 3;

    explicit Utf8Writer(char *out) : m_out(out) { }
    void put(char32_t c)
    {
        if (c < 0x80) {
            *m_out++ = char(c);
        } else if (c < 0x800) {
            *m_out++ = char(0xC0 | (c >> 6));
            *m_out++ = char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *m_out++ = char(0xE0 | (c >> 12));
            *m_out++ = char(0x80 | ((c >> 6) & 0x3F));
            *m_out++ = char(0x80 | (c & 0x3F));
        } else {
            *m_out++ = char(0xF0 | (c >> 18));
            *m_out++ = char(0x80 | ((c >> 12) & 0x3F));
            *m_out++ = char(0x80 | ((c >> 6) & 0x3F));
            *m_out++ = char(0x80 | (c & 0x3F));
        }
    }
    char *end() const { return m_out; }
    char *cursor() const { return m_out; }
    void advance(int bytes) { m_out += bytes; }
    void restart(char *out) { m_out = out; }

private:
    char *m_out;
};

// Counts what a Utf8Writer would write, so that room for a whole text can be made at once.
class Utf8Counter
{
public:
    void put(char32_t c) { m_count += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
    char *cursor() { return m_scratch; }
    void advance(int bytes) { m_count += bytes; }
    qsizetype count() const { return m_count; }

private:
    char m_scratch[Slack];
    qsizetype m_count = 0;
};

// Callers check first that every character fits (see PartFile); a stray one becomes "?".
class Windows1252Writer
{
public:
    static constexpr qsizetype MaxGrowth = 2;

    explicit Windows1252Writer(char *out) : m_out(out) { }
    void put(char32_t c)
    {
        const int byte = Windows1252::fromUnicode(c);
        *m_out++ = byte < 0 ? '?' : char(byte);
    }
    char *end() const { return m_out; }
    char *cursor() const { return m_out; }
    void advance(int bytes) { m_out += bytes; }

private:
    char *m_out;
};

// Carries the one piece of state a break needs across calls: whether a CR came last, so
// that the LF after it is part of the same break.
template <class Reader, class Writer>
class Normaliser
{
public:
    Normaliser(Reader &reader, Writer &writer) : m_reader(reader), m_writer(writer) { }

    // Transcodes until the reader has passed `until` (or its end): a code point that starts
    // before `until` is finished even when it runs past it.
    void run(const unsigned char *until)
    {
        char32_t c;
        while (m_reader.position() < until) {
            const int copied = m_reader.copyAscii(m_writer.cursor());
            if (copied > 0) {
                m_writer.advance(copied);
                m_afterCr = false;
                continue;
            }
            if (!m_reader.next(c))
                return;
            if (c == '\n' && m_afterCr) {
                m_afterCr = false;
                continue;
            }
            m_afterCr = c == '\r';
            if (c == '\r' || c == '\n') {
                m_writer.put('\r');
                m_writer.put('\n');
            } else {
                m_writer.put(c);
            }
        }
    }

private:
    Reader &m_reader;
    Writer &m_writer;
    bool m_afterCr = false;
};

// Appends the transcoded input to out. The worst case is reserved up front; large blocks
// come from the system untouched, so the unused tail never becomes resident, and the final
// shrink hands it back without copying.
template <class Reader, class Writer>
void appendNormalised(QByteArray &out, QByteArrayView input)
{
    const qsizetype start = out.size();
    out.resize(start + input.size() * Writer::MaxGrowth + Slack);
    Reader reader(input);
    Writer writer(out.data() + start);
    Normaliser<Reader, Writer>(reader, writer).run(reader.end());
    out.resize(writer.end() - out.constData());
    out.squeeze();
}

} // namespace Transcode
