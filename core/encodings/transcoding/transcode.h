#pragma once

#include "core/encodings/transcoding/codepointreaders.h"
#include "core/encodings/transcoding/codepointwriters.h"

#include <QByteArray>
#include <QByteArrayView>

// From bytes in one encoding to bytes in another in one pass, with every line break (CR,
// LF, CR LF; LF CR being two) written as CR LF on the way.
namespace Transcode {

using namespace CodePointReaders;
using namespace CodePointWriters;

// One code point, or one break written as CR LF; false at the reader's end.
template <class Reader, class Writer>
bool transcodeOne(Reader &reader, Writer &writer)
{
    char32_t c;
    if (!reader.next(c))
        return false;
    if (c == '\r')
        reader.skipLineFeed();
    if (c == '\r' || c == '\n') {
        writer.put('\r');
        writer.put('\n');
    } else {
        writer.put(c);
    }
    return true;
}

// Goes on until the reader has passed `until` or its end: a code point, or a CR LF, that
// starts before `until` is finished even when it runs past it.
template <class Reader, class Writer>
void transcode(Reader &reader, Writer &writer, const unsigned char *until)
{
    while (reader.position() < until) {
        if (const int copied = reader.copyAscii(writer.cursor())) {
            writer.advance(copied);
            continue;
        }
        if (!transcodeOne(reader, writer))
            return;
    }
}

// What transcode() into UTF-8 would write, in bytes, without writing it.
template <class Reader>
qsizetype utf8Size(Reader &reader, const unsigned char *until)
{
    qsizetype count = 0;
    char32_t c;
    while (reader.position() < until) {
        if (reader.countBlocks(until, count))
            continue;
        if (!reader.next(c))
            break;
        if (c == '\r')
            reader.skipLineFeed();
        count += c == '\r' || c == '\n' ? 2 : utf8Length(c);
    }
    return count;
}

} // namespace Transcode
