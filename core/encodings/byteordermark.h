#pragma once

#include "core/encodings/textencoding.h"

#include <QByteArrayView>

// The first bytes of a text file pick how the rest is read: a byte-order mark of UTF-8,
// UTF-16 LE or UTF-16 BE, or none, found as Windows1252: the bytes are then well-formed
// UTF-8 or characters of the code page (see TextDecoder).
namespace ByteOrderMark {

using Encoding = TextEncoding;

struct Found
{
    Encoding encoding;
    int length; // of the mark, 0 without one
};

// From the file's first three bytes, or all of them when it is shorter.
Found find(QByteArrayView head);

} // namespace ByteOrderMark
