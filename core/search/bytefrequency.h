#pragma once

#include "core/encodings/textencoding.h"

#include <QtGlobal>

// How common each byte is in text, for a search to look first for the rarest bytes of what it
// looks for: the fewer places a byte is at, the fewer a search has to look at closely.
namespace ByteFrequency {

// In a million bytes, at least 1: counted over English prose (Debian's licence texts), C++ (the
// standard library's headers), logs (/var/log) and change logs (Debian's, of 300 packages), each
// weighing the same. Only the order matters: a byte that is rare there is rare in most texts.
inline constexpr quint32 PerMillion[256] = {
         1,      1,      1,      1,      1,      1,      1,      1,  // 0x00
         1,   2479,  22338,      1,     18,      1,      1,      1,  // 0x08
         1,      1,      1,      1,      1,      1,      1,      1,  // 0x10
         1,      1,      1,      1,      1,      1,      1,      1,  // 0x18
    148637,    117,    807,    744,     44,    114,    742,    325,  // 0x20
      3766,   3887,   4128,   2881,   6179,  20526,  14857,   5700,  // 0x28
     19777,  16799,  21554,   6557,   9903,   5764,   9994,   3292,  // 0x30
      3069,   4813,  14678,   2099,   2819,   1451,   2930,     16,  // 0x38
      1238,   2404,   1101,   2807,   1368,   2127,   1327,   1207,  // 0x40
       637,   2869,    280,    286,   2227,   1881,   1801,   1455,  // 0x48
      2040,     44,   2436,   2442,   3086,   1076,    610,    492,  // 0x50
       887,    668,     33,    375,     64,    347,     15,  17023,  // 0x58
       131,  45884,  13430,  21980,  25823,  65165,  13510,  11605,  // 0x60
     16050,  41648,   1023,   4240,  27719,  16954,  39690,  38850,  // 0x68
     17917,    950,  37219,  38706,  52473,  22054,   5975,   4783,  // 0x70
      3365,   9157,   1064,    808,     47,    808,    375,      1,  // 0x78
         6,      1,      1,      1,      1,      4,      1,      1,  // 0x80
         1,      1,      1,      1,      1,      1,      1,      1,  // 0x88
         1,      1,      1,      1,      1,      1,      1,      1,  // 0x90
         1,      6,      1,      1,      1,      1,      1,      1,  // 0x98
         1,      7,      1,      1,      1,      1,      1,      2,  // 0xA0
         4,      9,      1,      1,      1,      3,      1,      3,  // 0xA8
         1,      2,      1,      4,      1,      1,      3,      1,  // 0xB0
         1,      1,      1,      1,      2,      3,      1,      1,  // 0xB8
         1,      1,      1,     31,      1,      3,      1,      1,  // 0xC0
         1,      1,      1,      1,      1,      1,      1,      1,  // 0xC8
         7,      1,      1,      1,      1,      1,      1,      1,  // 0xD0
         8,      8,      1,      1,      1,      1,      1,      1,  // 0xD8
         1,      1,      7,      1,      1,      1,      1,      1,  // 0xE0
         1,      1,      1,      1,      1,      1,      1,      1,  // 0xE8
         1,      1,      1,      1,      1,      1,      1,      1,  // 0xF0
         1,      1,      1,      1,      1,      1,      1,      1,  // 0xF8
};

// In a text of that encoding: UTF-16 puts a zero byte beside every letter of the Latin scripts.
inline quint32 perMillion(unsigned char byte, TextEncoding encoding)
{
    const bool wide = encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be;
    return wide && byte == 0 ? 500000 : PerMillion[byte];
}

} // namespace ByteFrequency
