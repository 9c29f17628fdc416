#pragma once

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
    // Told before the text when every character of it is one of the code page's (a file
    // without a byte-order mark), so that no one need look for others later.
    virtual void noteCodePageText() { }
};
