#pragma once

#include "core/splittext.h"

#include <QByteArray>

class QString;

// How a part's UTF-8 lines become the bytes of its file.
namespace PartFile {

enum class Encoding {
    Windows1252,  // the code page, no byte-order mark
    Utf8WithMark, // when the text holds a character the code page lacks: EF BB BF first
};

// Windows1252 when every character of the text fits the code page, else Utf8WithMark, so a
// character the code page lacks is never lost.
Encoding encodingFor(const TextPieces &text);
Encoding encodingFor(QByteArrayView text);

// The file's bytes: every line break made CR LF, the last line ended by one too.
QByteArray encode(const TextPieces &lines, Encoding encoding);
QByteArray encode(QByteArrayView lines, Encoding encoding);

// Creates or truncates the file and writes the bytes in one go; throws Failure naming the
// file, after removing what a failed write left of it.
void write(const QString &path, QByteArrayView bytes);

} // namespace PartFile
