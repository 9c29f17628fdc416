#pragma once

#include <QByteArray>
#include <QByteArrayView>

class QString;

// Turns a text file's bytes into the text view's text: UTF-8 with every line break CR LF.
// The byte-order mark picks the encoding (UTF-8, UTF-16 LE, UTF-16 BE); without one the
// bytes are Windows-1252.
namespace TextDecoder {

QByteArray decode(QByteArrayView bytes);

// Reads and decodes the whole file; throws Failure naming the file and the reason.
QByteArray decodeFile(const QString &path);

// Lines of a decoded text: a break at the very end opens no line, so "" has 0 lines and
// "\r\n" has 1.
qsizetype lineCountOf(QByteArrayView text);

} // namespace TextDecoder
