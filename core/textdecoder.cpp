#include "core/textdecoder.h"

#include "core/failure.h"
#include "core/textsink.h"
#include "core/transcode.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <sys/mman.h>
#include <unistd.h>

using namespace Transcode;

namespace {

// Input is taken in steps of this size: the decoded piece is still in the cache when the
// view copies it (measured faster than steps of megabytes), and the input behind it can be
// let go.
constexpr qsizetype Step = qsizetype(256) << 10;

// Drops the pages of a mapped file that decoding has passed: the file stays in the page
// cache, but no longer counts against this process while the view fills up.
class MappedPages
{
public:
    explicit MappedPages(const uchar *start = nullptr) : m_released(start) { }
    void releaseUpTo(const uchar *position)
    {
        if (!m_released)
            return;
        static const auto page = quintptr(sysconf(_SC_PAGESIZE));
        const auto start = (quintptr(m_released) + page - 1) & ~(page - 1);
        const auto end = quintptr(position) & ~(page - 1);
        if (end > start) {
            madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
            m_released = reinterpret_cast<const uchar *>(end);
        }
    }
    void restart(const uchar *start)
    {
        if (m_released)
            m_released = start;
    }

private:
    const uchar *m_released;
};

// Two passes: the first only counts, so that the sink can make room for the whole text at
// once; the second decodes a step at a time into a small buffer.
template <class Reader>
void transcodeInto(QByteArrayView input, TextSink &sink, MappedPages &pages)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(input.data());
    const auto *end = begin + input.size();
    {
        Reader reader(input);
        qsizetype size = 0;
        for (const unsigned char *until = begin; until < end;) {
            until = end - until > Step ? until + Step : end;
            size += utf8Size(reader, until);
            pages.releaseUpTo(reader.position());
        }
        sink.reserve(size);
    }
    pages.restart(begin);
    const qsizetype step = std::min(Step, input.size());
    QByteArray buffer(step * Utf8Writer::MaxGrowth + 4 * AsciiBlocks::Slack, Qt::Uninitialized);
    Reader reader(input);
    Utf8Writer writer(buffer.data());
    for (const unsigned char *until = begin; until < end;) {
        until = end - until > Step ? until + Step : end;
        writer.restart(buffer.data());
        transcode(reader, writer, until);
        sink.append(QByteArrayView(buffer.constData(), writer.cursor() - buffer.constData()));
        pages.releaseUpTo(reader.position());
    }
}

void decodeInto(QByteArrayView bytes, TextSink &sink, MappedPages &pages)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        transcodeInto<Utf8Reader>(bytes.sliced(3), sink, pages);
    else if (bytes.startsWith("\xFF\xFE"))
        transcodeInto<Utf16Reader<false>>(bytes.sliced(2), sink, pages);
    else if (bytes.startsWith("\xFE\xFF"))
        transcodeInto<Utf16Reader<true>>(bytes.sliced(2), sink, pages);
    else
        transcodeInto<Windows1252Reader>(bytes, sink, pages);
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
    MappedPages notMapped;
    decodeInto(bytes, sink, notMapped);
}

QByteArray TextDecoder::decode(QByteArrayView bytes)
{
    ByteArraySink sink;
    decode(bytes, sink);
    return sink.text;
}

void TextDecoder::decodeFile(const QString &path, TextSink &sink)
{
    QFile file(path);
    // QFile opens a folder for reading without complaint, and opening a pipe or a device
    // waits for a writer or never ends: only plain files are read.
    const QFileInfo info(path);
    if (info.isDir())
        throw Failure(QStringLiteral("Cannot open file \"%1\". Is a directory").arg(path));
    if (info.exists() && !info.isFile())
        throw Failure(QStringLiteral("Cannot open file \"%1\". Not a regular file").arg(path));
    if (!file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Cannot open file \"%1\". %2").arg(path, file.errorString()));

    // Mapping spares a copy of the whole file; a device that cannot be mapped is read.
    if (file.size() > 0) {
        if (const uchar *mapped = file.map(0, file.size())) {
            MappedPages pages(mapped);
            decodeInto(QByteArrayView(mapped, file.size()), sink, pages);
            return;
        }
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Failure(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    decode(bytes, sink);
}

qsizetype TextDecoder::lineCountOf(QByteArrayView text)
{
    if (text.isEmpty())
        return 0;
    const qsizetype breaks = text.count('\n');
    return text.endsWith("\r\n") ? breaks : breaks + 1;
}
