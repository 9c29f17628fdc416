#pragma once

#include "core/partfile.h"

#include <QByteArrayView>
#include <QtGlobal>

// Where decoded text goes: told its exact size first, then given it piece by piece, so that
// a huge text never has to be held twice.
class TextSink
{
public:
    virtual ~TextSink() = default;
    virtual void reserve(qsizetype bytes) = 0;
    virtual void append(QByteArrayView utf8) = 0;
    // Told before the text of a file without a byte-order mark, whose parts are written as
    // it was read: Windows1252 when its bytes were read in the code page (so every character
    // is one of the code page's, and no one need look for others later), Utf8 when they are
    // well-formed UTF-8.
    virtual void notePartEncoding(PartFile::Encoding) { }
};
