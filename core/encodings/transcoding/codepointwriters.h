#pragma once

#include "core/encodings/transcoding/asciiblocks.h"
#include "core/encodings/transcoding/windows1252.h"

#include <QtGlobal>

// Writers of UTF-8 and Windows-1252 into memory the caller sized by MaxGrowth (the most
// bytes one input byte can become, line breaks and replacement characters included) plus
// AsciiBlocks::Slack.
namespace CodePointWriters {

class Utf8Writer
{
public:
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
    char *cursor() const { return m_out; }
    void advance(int bytes) { m_out += bytes; }
    void restart(char *out) { m_out = out; }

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
    char *cursor() const { return m_out; }
    void advance(int bytes) { m_out += bytes; }

private:
    char *m_out;
};

} // namespace CodePointWriters
