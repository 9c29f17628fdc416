#pragma once

#include <QByteArray>
#include <QList>


// How a part's UTF-8 lines become the bytes of its file.
namespace PartFile {

enum class Encoding {
    Windows1252,  // the code page, no byte-order mark
    Utf8WithMark, // when the text holds a character the code page lacks: EF BB BF first
    Utf8,         // for a text read as UTF-8 without a mark: its parts are as its file is
};

// UTF-8 text with CR LF breaks as a part's bytes: the mark first for Utf8WithMark, every
// character put in the encoding.
QByteArray encode(QByteArrayView utf8, Encoding encoding);

// The most bytes one byte of the lines can take in the file (a lone break, a byte that is
// no character), and the room an encoder needs past that.
qsizetype maxGrowth(Encoding encoding);
inline constexpr qsizetype EncodingSlack = 64;
// Encodes a piece of the lines (whole characters, no half of a CR LF at either end) to out,
// which has room for maxGrowth() bytes a byte and EncodingSlack; returns the end of what it
// wrote. Neither the mark nor the last line's missing break is written.
char *encodePiece(QByteArrayView piece, Encoding encoding, char *out);

// How encodePiece() takes runs of plain text: 16 bytes at a time with SSE2, the same with
// SSSE3 shuffles, or 64 at a time with AVX-512. It uses the widest the processor has; tests
// have it use each in turn, as all must give the same bytes.
enum class BlockSteps { Sse2, Ssse3, Avx512 };
QList<BlockSteps> availableBlockSteps();
void useBlockSteps(BlockSteps steps);
// The steps in use, which the breaks of a part's bytes follow too (64 bytes at a time with
// AVX-512, 16 else).
BlockSteps blockStepsInUse();

} // namespace PartFile
