#include "core/textdecoder.h"

#include "core/byteordermark.h"
#include "core/sourcefile.h"
#include "core/textsink.h"
#include "core/transcoding/transcode.h"

#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <type_traits>

using namespace Transcode;

namespace {

// Input is taken in steps of this size: the decoded piece is still in the cache when the
// sink copies it (measured faster than steps of megabytes).
constexpr qsizetype Step = qsizetype(256) << 10;

// A character or a CR LF that starts before the end of a step is read whole, and a run of
// ASCII is copied a block at a time: the bytes this close to the end of those in hand wait
// for the next step, which has what follows them.
constexpr qsizetype Margin = 2 * AsciiBlocks::Size;

constexpr qint64 Unlimited = std::numeric_limits<qint64>::max();

class ByteSource
{
public:
    virtual ~ByteSource() = default;
    // Up to max bytes; fewer only at the end.
    virtual qsizetype read(char *to, qsizetype max) = 0;
    virtual void seek(qint64 offset) = 0;
};

class MemorySource : public ByteSource
{
public:
    explicit MemorySource(QByteArrayView bytes) : m_bytes(bytes) { }
    qsizetype read(char *to, qsizetype max) override
    {
        const qsizetype n = std::min(max, m_bytes.size() - m_at);
        if (n > 0)
            std::memcpy(to, m_bytes.data() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    void seek(qint64 offset) override { m_at = qsizetype(offset); }

private:
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// The load's file: a SourceFile that reads from where the decoder asks.
class FileSource : public ByteSource
{
public:
    explicit FileSource(const QString &path) : m_file(path) { }
    // Files of the system's own (under /proc) report no size, yet have text.
    qint64 size() const { return m_file.size() > 0 ? m_file.size() : Unlimited; }
    qsizetype read(char *to, qsizetype max) override { return m_file.read(to, max); }
    void seek(qint64 offset) override { m_file.seek(offset); }

private:
    SourceFile m_file;
};

// Reads up to `length` bytes a step at a time and lets `take` consume each step with a
// reader, up to the point given; what the reader leaves comes again at the head of the
// next step. Returns how many bytes were read, or -1 when stopped.
// Room for a step, no larger than the input needs: small texts are decoded often.
qsizetype stepFor(qint64 length)
{
    return qsizetype(std::min<qint64>(Step, length)) + Margin;
}

// take() returns false to end the reading there; -1 is returned then too.
template <class Reader, class Take>
qint64 forEachStep(ByteSource &source, qint64 length, const std::stop_token &stop, Take take)
{
    const std::unique_ptr<char[]> input(new char[size_t(stepFor(length))]);
    qsizetype carried = 0;
    qint64 read = 0;
    for (;;) {
        if (stop.stop_requested())
            return -1;
        const qsizetype wanted = qsizetype(std::min<qint64>(Step, length - read));
        const qsizetype got = wanted > 0 ? source.read(input.get() + carried, wanted) : 0;
        read += got;
        const bool last = got < wanted || read == length;
        Reader reader(QByteArrayView(input.get(), carried + got));
        const unsigned char *end = reader.end();
        if (!take(reader, last ? end : std::max(reader.position(), end - Margin)))
            return -1;
        if (last)
            return read;
        carried = end - reader.position();
        std::memmove(input.get(), reader.position(), size_t(carried));
    }
}

// Whether a reader met nothing ill-formed; only UTF-8 can.
template <class Reader>
bool isWellFormed(const Reader &reader)
{
    if constexpr (std::is_same_v<Reader, Utf8Reader>)
        return reader.isWellFormed();
    else
        return true;
}

enum class Unmarked { No, Utf8, Windows1252 };

// Two passes: the first only counts, so that the sink can make room for the whole text at
// once; the second decodes a step at a time into a small buffer. The second reads no more
// than the first did, so a file that grows meanwhile cannot keep it going.
// Unmarked UTF-8 is taken only when well-formed: false, with nothing given to the sink, when
// the first pass meets an ill-formed byte (or a stop).
template <class Reader>
bool transcodeInto(ByteSource &source, qint64 start, qint64 length, TextSink &sink,
                   const std::stop_token &stop, Unmarked unmarked = Unmarked::No)
{
    qsizetype size = 0;
    source.seek(start);
    const qint64 counted = forEachStep<Reader>(source, length, stop, [&](Reader &reader, auto until) {
        size += utf8Size(reader, until);
        return unmarked != Unmarked::Utf8 || isWellFormed(reader);
    });
    if (counted < 0)
        return false;
    if (unmarked == Unmarked::Utf8)
        sink.notePartEncoding(PartFile::Encoding::Utf8);
    else if (unmarked == Unmarked::Windows1252)
        sink.notePartEncoding(PartFile::Encoding::Windows1252);
    sink.reserve(size);

    const std::unique_ptr<char[]> output(
        new char[size_t(stepFor(counted) * Utf8Writer::MaxGrowth + 4 * AsciiBlocks::Slack)]);
    source.seek(start);
    forEachStep<Reader>(source, counted, stop, [&](Reader &reader, auto until) {
        Utf8Writer writer(output.get());
        transcode(reader, writer, until);
        if (writer.cursor() != output.get())
            sink.append(QByteArrayView(output.get(), writer.cursor() - output.get()));
        return true;
    });
    return true;
}

void decodeSource(ByteSource &source, qint64 length, TextSink &sink, const std::stop_token &stop)
{
    char head[3];
    const QByteArrayView mark(head, source.read(head, qsizetype(std::min<qint64>(3, length))));
    const ByteOrderMark::Found found = ByteOrderMark::find(mark);
    const qint64 start = found.length;
    switch (found.encoding) {
    case ByteOrderMark::Encoding::Utf8:
        transcodeInto<Utf8Reader>(source, start, length - start, sink, stop);
        break;
    case ByteOrderMark::Encoding::Utf16Le:
        transcodeInto<Utf16Reader<false>>(source, start, length - start, sink, stop);
        break;
    case ByteOrderMark::Encoding::Utf16Be:
        transcodeInto<Utf16Reader<true>>(source, start, length - start, sink, stop);
        break;
    case ByteOrderMark::Encoding::Windows1252:
        // Without a mark, text is UTF-8 wherever it reads as such, as a Linux desktop's
        // locale takes it; any other is the code page's, byte for byte. Text in the code
        // page mostly has an ill-formed byte at its first letter beyond ASCII.
        if (!transcodeInto<Utf8Reader>(source, start, length - start, sink, stop, Unmarked::Utf8)
            && !stop.stop_requested())
            transcodeInto<Windows1252Reader>(source, start, length - start, sink, stop, Unmarked::Windows1252);
        break;
    }
}

class ByteArraySink : public TextSink
{
public:
    void reserve(qsizetype bytes) override { text.reserve(bytes); }
    void append(QByteArrayView utf8) override { text.append(utf8); }
    QByteArray text;
};

} // namespace

void TextDecoder::decode(QByteArrayView bytes, TextSink &sink)
{
    MemorySource source(bytes);
    decodeSource(source, bytes.size(), sink, {});
}

QByteArray TextDecoder::decode(QByteArrayView bytes)
{
    ByteArraySink sink;
    decode(bytes, sink);
    return sink.text;
}

void TextDecoder::decodeFile(const QString &path, TextSink &sink, std::stop_token stop)
{
    FileSource source(path);
    decodeSource(source, source.size(), sink, stop);
}

qsizetype TextDecoder::lineCountOf(QByteArrayView text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype breaks = text.count('\n');
    return text.endsWith("\r\n") ? breaks : breaks + 1;
}
