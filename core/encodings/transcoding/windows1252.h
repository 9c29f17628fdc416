#pragma once

#include <array>

// The 8-bit code page that files without a byte-order mark are read in and parts are
// written in. Every byte has a character: the five bytes Windows-1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) stand for the C1 controls of the same value, so any byte
// sequence survives a trip through Unicode and back.
namespace Windows1252 {

// 0x80 to 0x9F; the rest of the code page is Latin-1.
inline constexpr char16_t HighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline char32_t toUnicode(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? HighControls[byte - 0x80] : byte;
}

// The byte for c, or -1 when the code page has no such character. Parts are written through
// here a character at a time: a table, not a search.
inline int fromUnicode(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return int(c);
    static const auto bytes = [] {
        std::array<unsigned char, 0x2200> table{};
        for (unsigned i = 0; i < std::size(HighControls); ++i)
            table[HighControls[i]] = static_cast<unsigned char>(0x80 + i);
        return table;
    }();
    return c < bytes.size() && bytes[c] != 0 ? bytes[c] : -1;
}

} // namespace Windows1252
