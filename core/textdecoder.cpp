#include "core/textdecoder.h"

#include "core/failure.h"
#include "core/textsink.h"
#include "core/transcoding/transcode.h"

#include <QFile>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

class FileSource : public ByteSource
{
public:
    explicit FileSource(const QString &path) : m_path(path)
    {
        // Opening a pipe to read waits for a writer without O_NONBLOCK, and a folder opens
        // without complaint: only plain files go further.
        m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_fd < 0)
            fail(QStringLiteral("Cannot open file \"%1\". %2"), qt_error_string(errno));
        struct stat info;
        if (::fstat(m_fd, &info) != 0)
            fail(QStringLiteral("Cannot open file \"%1\". %2"), qt_error_string(errno));
        if (S_ISDIR(info.st_mode))
            fail(QStringLiteral("Cannot open file \"%1\". %2"), qt_error_string(EISDIR));
        if (!S_ISREG(info.st_mode))
            fail(QStringLiteral("Cannot open file \"%1\". %2"), QStringLiteral("Not a regular file"));
        // Files of the system's own (under /proc) report no size, yet have text.
        m_size = info.st_size > 0 ? info.st_size : Unlimited;
    }
    ~FileSource() override
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    qint64 size() const { return m_size; }

    qsizetype read(char *to, qsizetype max) override
    {
        qsizetype done = 0;
        while (done < max) {
            const ssize_t n = ::read(m_fd, to + done, size_t(max - done));
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                fail(QStringLiteral("Cannot read file \"%1\". %2"), qt_error_string(errno));
            }
            done += n;
        }
        return done;
    }
    void seek(qint64 offset) override
    {
        if (::lseek(m_fd, off_t(offset), SEEK_SET) < 0)
            fail(QStringLiteral("Cannot read file \"%1\". %2"), qt_error_string(errno));
    }

private:
    [[noreturn]] void fail(const QString &message, const QString &reason) const
    {
        throw Failure(message.arg(m_path, reason));
    }

    QString m_path;
    int m_fd = -1;
    qint64 m_size = 0;
};

// Reads up to `length` bytes a step at a time and lets `take` consume each step with a
// reader, up to the point given; what the reader leaves comes again at the head of the
// next step. Returns how many bytes were read, or -1 when stopped.
// Room for a step, no larger than the input needs: small texts are decoded often.
qsizetype stepFor(qint64 length)
{
    return qsizetype(std::min<qint64>(Step, length)) + Margin;
}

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
        take(reader, last ? end : std::max(reader.position(), end - Margin));
        if (last)
            return read;
        carried = end - reader.position();
        std::memmove(input.get(), reader.position(), size_t(carried));
    }
}

// Two passes: the first only counts, so that the sink can make room for the whole text at
// once; the second decodes a step at a time into a small buffer. The second reads no more
// than the first did, so a file that grows meanwhile cannot keep it going.
template <class Reader>
void transcodeInto(ByteSource &source, qint64 start, qint64 length, TextSink &sink,
                   const std::stop_token &stop)
{
    qsizetype size = 0;
    source.seek(start);
    const qint64 counted = forEachStep<Reader>(source, length, stop, [&](Reader &reader, auto until) {
        size += utf8Size(reader, until);
    });
    if (counted < 0)
        return;
    sink.reserve(size);

    const std::unique_ptr<char[]> output(
        new char[size_t(stepFor(counted) * Utf8Writer::MaxGrowth + 4 * AsciiBlocks::Slack)]);
    source.seek(start);
    forEachStep<Reader>(source, counted, stop, [&](Reader &reader, auto until) {
        Utf8Writer writer(output.get());
        transcode(reader, writer, until);
        if (writer.cursor() != output.get())
            sink.append(QByteArrayView(output.get(), writer.cursor() - output.get()));
    });
}

void decodeSource(ByteSource &source, qint64 length, TextSink &sink, const std::stop_token &stop)
{
    char head[3];
    const QByteArrayView mark(head, source.read(head, qsizetype(std::min<qint64>(3, length))));
    if (mark.startsWith("\xEF\xBB\xBF"))
        transcodeInto<Utf8Reader>(source, 3, length - 3, sink, stop);
    else if (mark.startsWith("\xFF\xFE"))
        transcodeInto<Utf16Reader<false>>(source, 2, length - 2, sink, stop);
    else if (mark.startsWith("\xFE\xFF"))
        transcodeInto<Utf16Reader<true>>(source, 2, length - 2, sink, stop);
    else {
        sink.noteCodePageText();
        transcodeInto<Windows1252Reader>(source, 0, length, sink, stop);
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
