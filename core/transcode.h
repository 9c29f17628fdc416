#pragma once

#include "core/windows1252.h"

#include <QByteArray>
#include <QByteArrayView>

// One pass from bytes in one encoding to bytes in another, one code point at a time,
// with every line break (CR, LF, CR LF; LF CR being two) written as CR LF on the way.
// Readers never fail: what cannot be decoded becomes U+FFFD and reading goes on.
namespace Transcode {

inline constexpr char32_t ReplacementCharacter = 0xFFFD;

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

private:
    char *m_out;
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

private:
    char *m_out;
};

template <class Reader, class Writer>
void normaliseBreaks(Reader &reader, Writer &writer)
{
    bool afterCr = false;
    char32_t c;
    while (reader.next(c)) {
        if (c == '\n' && afterCr) {
            afterCr = false;
            continue;
        }
        afterCr = c == '\r';
        if (c == '\r' || c == '\n') {
            writer.put('\r');
            writer.put('\n');
        } else {
            writer.put(c);
        }
    }
}

// Appends the transcoded input to out. The worst case is reserved up front; large blocks
// come from the system untouched, so the unused tail never becomes resident, and the final
// shrink hands it back without copying.
template <class Reader, class Writer>
void appendNormalised(QByteArray &out, QByteArrayView input)
{
    const qsizetype start = out.size();
    out.resize(start + input.size() * Writer::MaxGrowth);
    Reader reader(input);
    Writer writer(out.data() + start);
    normaliseBreaks(reader, writer);
    out.resize(writer.end() - out.constData());
    out.squeeze();
}

} // namespace Transcode
