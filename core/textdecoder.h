#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <stop_token>

class QString;
class TextSink;

// Turns a text file's bytes into the text view's text: UTF-8 with every line break CR LF.
// The byte-order mark picks the encoding (UTF-8, UTF-16 LE, UTF-16 BE); without one the
// bytes are UTF-8 when they are well-formed UTF-8, else Windows-1252.
namespace TextDecoder {

QByteArray decode(QByteArrayView bytes);
void decode(QByteArrayView bytes, TextSink &sink);

// Reads and decodes the whole file into the sink; throws Failure naming the file and the
// reason when it cannot be read. The file is read, never mapped, so another program may
// change it meanwhile: a file that shrinks gives the text read so far, one that grows the
// text of the size it had when opened. A stop request ends the work between two steps and
// leaves the sink with part of the text.
void decodeFile(const QString &path, TextSink &sink, std::stop_token stop = {});

// Lines of a decoded text: a break at the very end opens no line, so "" has 0 lines and
// "\r\n" has 1.
qsizetype lineCountOf(QByteArrayView text);

} // namespace TextDecoder
