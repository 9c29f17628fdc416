#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// How a text's bytes are read. A file's byte-order mark says UTF-8, UTF-16 LE or UTF-16 BE; a
// file without one is UTF-8 when all of it is well-formed UTF-8, and Windows-1252 (every byte a
// character, see Windows1252) when not.
enum class TextEncoding { Windows1252, Utf8, Utf16Le, Utf16Be };

// The rules every encoding keeps: code units, characters and line breaks (CR LF one break, a
// lone CR or LF one each, so LF CR is two; a CR or LF unit is never part of another character).
namespace TextEncodings {

// Bytes of a code unit: 2 for UTF-16, 1 for the others.
int unitBytes(TextEncoding encoding);

// The code unit at `at`, whose unitBytes() bytes are there.
unsigned unitAt(TextEncoding encoding, const char *at);

// Appends the bytes decoded to text, each line break as "\n"; what is no character becomes
// U+FFFD. The bytes hold whole characters: a CR last among them stands alone. With offsets,
// appends for each UTF-16 unit base plus the offset in bytes of the character it belongs to.
void decode(TextEncoding encoding, QByteArrayView bytes, qint64 base, QString &text, QList<qint64> *offsets);

// The start of the character that holds the byte at `at` of bytes, looking back no further
// than their start; a CR LF is one character. `at` may be bytes.size() (the end).
qsizetype characterStart(TextEncoding encoding, QByteArrayView bytes, qsizetype at);

// How many line breaks end in the bytes, whole characters and breaks (a CR last among them
// stands alone, an LF first has no CR before it).
qint64 breaksIn(TextEncoding encoding, QByteArrayView bytes);
// Where the n-th break of the bytes (from 1) ends, or -1 when they hold fewer.
qsizetype afterBreak(TextEncoding encoding, QByteArrayView bytes, qint64 n);
// Where the first break at or after `from` begins, or -1.
qsizetype nextBreak(TextEncoding encoding, QByteArrayView bytes, qsizetype from);
// Where the text that follows the last break before `to` begins, or -1 when no break ends
// before it.
qsizetype afterLastBreak(TextEncoding encoding, QByteArrayView bytes, qsizetype to);

// Whether every character of the bytes is one of Windows-1252's; ill-formed bytes are not.
bool fitsCodePage(TextEncoding encoding, QByteArrayView bytes);
// Whether the bytes are well-formed UTF-8, whole characters.
bool isWellFormedUtf8(QByteArrayView bytes);

} // namespace TextEncodings
