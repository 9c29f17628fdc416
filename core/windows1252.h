#pragma once

// The 8-bit code page that files without a byte-order mark are read in and parts are
// written in. Every byte has a character: the five bytes Windows-1252 leaves undefined
// (0x81 0x8D 0x8F 0x90 0x9D) stand for the C1 controls of the same value, so any byte
// sequence survives a trip through Unicode and back.
namespace Windows1252 {

char32_t toUnicode(unsigned char byte);

// The byte for c, or -1 when the code page has no such character.
int fromUnicode(char32_t c);

} // namespace Windows1252
