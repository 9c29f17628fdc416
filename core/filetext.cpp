#include "core/filetext.h"

#include "core/failure.h"
#include "core/textdecoder.h"
#include "core/transcoding/sourcepieces.h"
#include "core/transcoding/transcode.h"
#include "core/workerthread.h"

#include <QByteArray>
#include <QScopeGuard>
#include <QString>

#include <algorithm>
#include <cstring>
#include <limits>
#include <type_traits>

using namespace Transcode;

namespace {

// Room for the text of a step decoded, and for that encoded: each byte read becomes three
// at most (U+FFFD for a byte that is no character, a code page sign beyond Latin-1), and so
// does each byte decoded.
qsizetype decodedRoom(const FileText::Reading &sizes)
{
    return sizes.step * Utf8Writer::MaxGrowth + 4 * AsciiBlocks::Slack;
}

qsizetype encodedRoom(const FileText::Reading &sizes)
{
    static_assert(Utf8Writer::MaxGrowth >= Windows1252Writer::MaxGrowth);
    return decodedRoom(sizes) * Utf8Writer::MaxGrowth + std::max(PartFile::EncodingSlack, LineBreaks::CopySlack);
}

constexpr qint64 ProgressEvery = qint64(16) << 20;
constexpr qint64 AllBreaks = std::numeric_limits<qint64>::max();

const char CountChanged[] = "The file \"%1\" changed while its lines were counted.";
const char SplitChanged[] = "The file \"%1\" changed while it was split.";

using Bytes = const unsigned char *;

template <class Visit>
auto withSource(ByteOrderMark::Encoding encoding, Visit visit)
{
    switch (encoding) {
    case ByteOrderMark::Encoding::Utf8:
        return visit(SourcePieces::Utf8());
    case ByteOrderMark::Encoding::Utf16Le:
        return visit(SourcePieces::Utf16<false>());
    case ByteOrderMark::Encoding::Utf16Be:
        return visit(SourcePieces::Utf16<true>());
    case ByteOrderMark::Encoding::Windows1252:
        break;
    }
    return visit(SourcePieces::CodePage());
}

ByteOrderMark::Found markOf(SourceFile &file)
{
    char head[3];
    return ByteOrderMark::find(QByteArrayView(head, file.read(head, qsizetype(std::min<qint64>(3, file.size())))));
}

} // namespace

FileText::FileText(const QString &path, WorkerThread *readAhead)
    : FileText(path, Reading(), readAhead)
{
}

FileText::FileText(const QString &path, const Reading &reading, WorkerThread *readAhead)
    : m_file(path)
    , m_reading{reading.read, reading.step, reading.wideBlocks && WideBlocks::available()}
    , m_readAhead(readAhead)
    , m_mark(markOf(m_file))
    , m_inputs{std::unique_ptr<char[]>(new char[size_t(reading.read)]),
               std::unique_ptr<char[]>(readAhead ? new char[size_t(reading.read)] : nullptr)}
    , m_restart{0, m_mark.length}
    , m_resume(m_restart)
{
    // A cut looks back a few bytes from the end of what was read, and must leave some.
    Q_ASSERT(reading.read >= 16 && reading.step >= 8 && reading.read % 2 == 0 && reading.step % 2 == 0);
    m_file.adviseSequential();
}

FileText::~FileText() = default;

// Reads from `from` to the end in large reads and hands each on cut where decoding may stop:
// take(begin, end, last) returns where it got to and whether it is done. The next read
// starts there, so the few bytes past a cut are read again rather than carried; with a
// read-ahead thread it starts at the cut, before the piece is handed on, and is thrown away
// when take is done sooner. Returns the offset where take was done or the file's end, or -1
// when stopped.
template <class Source, class Take>
qint64 FileText::forEachPiece(qint64 from, const std::stop_token &stop, const char *changed, Take take)
{
    const qint64 size = m_file.size();
    const auto wantedFrom = [&](qint64 offset) { return qsizetype(std::min<qint64>(m_reading.read, size - offset)); };
    const auto readInto = [this, wantedFrom](int input, qint64 offset) {
        // A part goes on where the last one ended, mostly inside what was read for it: those
        // bytes are not read again.
        qsizetype kept = 0;
        if (!m_readAhead && offset >= m_held.offset && offset < m_held.offset + m_held.bytes) {
            kept = qsizetype(m_held.offset + m_held.bytes - offset);
            std::memmove(m_inputs[input].get(), m_inputs[input].get() + (offset - m_held.offset), size_t(kept));
        }
        m_file.seek(offset + kept);
        const qsizetype read = kept + m_file.read(m_inputs[input].get() + kept, wantedFrom(offset) - kept);
        m_held = {offset, m_readAhead ? 0 : read};
        return read;
    };
    std::future<qsizetype> ahead;
    // However this ends, the read ahead must be over before its buffer or the file is used again.
    const auto waitForRead = qScopeGuard([&] {
        if (ahead.valid())
            ahead.wait();
    });
    int input = 0;
    qint64 at = from;
    if (m_readAhead && at < size)
        ahead = m_readAhead->submit([readInto, at] { return readInto(0, at); });
    while (at < size) {
        if (stop.stop_requested())
            return -1;
        const qsizetype wanted = wantedFrom(at);
        if ((ahead.valid() ? ahead.get() : readInto(input, at)) < wanted)
            failChanged(changed);
        const auto *const begin = reinterpret_cast<Bytes>(m_inputs[input].get());
        const bool last = at + wanted == size;
        const Bytes end = last ? begin + wanted : Source::cut(begin + wanted - Source::Unit);
        if (m_readAhead && !last)
            ahead = m_readAhead->submit([readInto, next = at + (end - begin), input] { return readInto(1 - input, next); });
        const Taken taken = take(begin, end, last);
        at += taken.end - begin;
        if (taken.done)
            break;
        if (m_readAhead)
            input = 1 - input;
    }
    return at;
}

std::optional<FileText::Count> FileText::count(std::stop_token stop, const std::function<void(qint64)> &progress)
{
    // An unmarked file is counted in the code page, whatever it was read as before.
    return withSource(m_mark.encoding, [&](auto source) { return countAs<decltype(source)>(stop, progress); });
}

ByteOrderMark::Encoding FileText::readAs() const
{
    return m_wellFormedUtf8 ? ByteOrderMark::Encoding::Utf8 : m_mark.encoding;
}

template <class Source>
std::optional<FileText::Count> FileText::countAs(const std::stop_token &stop, const std::function<void(qint64)> &progress)
{
    failIfChanged(CountChanged);
    const bool unmarked = m_mark.length == 0;
    qint64 breaks = 0;
    bool fits = true;
    bool wellFormedUtf8 = unmarked;
    bool endsWithBreak = false;
    qint64 read = m_mark.length, told = 0;
    const qint64 end = forEachPiece<Source>(m_mark.length, stop, CountChanged, [&](Bytes begin, Bytes end, bool last) {
        qint64 remaining = AllBreaks;
        Source::skip(begin, end, remaining, m_reading.wideBlocks);
        breaks += AllBreaks - remaining;
        // Once a character is beyond the code page, the parts are UTF-8 whatever follows; and
        // once an unmarked text has a byte that is no UTF-8, it is the code page's.
        fits = fits && Source::fitsCodePage(begin, end);
        wellFormedUtf8 = wellFormedUtf8 && SourcePieces::isWellFormedUtf8(begin, end);
        endsWithBreak = last && Source::endsWithBreak(begin, end);
        read += end - begin;
        if (progress && (last || read - told >= ProgressEvery)) {
            progress(read);
            told = read;
        }
        return Taken{end, false};
    });
    if (end < 0)
        return std::nullopt;
    failIfChanged(CountChanged);
    const bool text = m_file.size() > m_mark.length;
    m_wellFormedUtf8 = wellFormedUtf8;
    PartFile::Encoding encoding = fits ? PartFile::Encoding::Windows1252 : PartFile::Encoding::Utf8WithMark;
    if (wellFormedUtf8)
        encoding = PartFile::Encoding::Utf8;
    return Count{breaks + (text && !endsWithBreak ? 1 : 0), encoding};
}

void FileText::decodeHead(qint64 bytes, TextSink &sink)
{
    withSource(readAs(), [&](auto source) { decodeHeadAs<decltype(source)>(bytes, sink); });
}

template <class Source>
void FileText::decodeHeadAs(qint64 bytes, TextSink &sink)
{
    // Enough past the mark for a cut to look back from, and whole units.
    const qint64 wanted = m_mark.length + std::max<qint64>(bytes, 16) / Source::Unit * Source::Unit;
    QByteArray head(qsizetype(std::min(wanted, m_file.size())), Qt::Uninitialized);
    m_file.seek(0);
    head.resize(m_file.read(head.data(), head.size()));
    if (head.size() < m_file.size() && head.size() == wanted) {
        const auto *const begin = reinterpret_cast<Bytes>(head.constData());
        head.truncate(Source::cut(begin + head.size() - Source::Unit) - begin);
    }
    TextDecoder::decode(head, sink);
}

bool FileText::writeLines(qint64 first, qint64 count, PartFile::Encoding encoding, const Output &out,
                          std::stop_token stop)
{
    Q_ASSERT(first >= 0);
    failIfChanged(SplitChanged);
    if (count <= 0)
        return true;
    return withSource(readAs(),
                      [&](auto source) { return writeAs<decltype(source)>(first, count, encoding, out, stop); });
}

template <class Source>
bool FileText::writeAs(qint64 first, qint64 count, PartFile::Encoding encoding, const Output &out,
                       const std::stop_token &stop)
{
    const std::optional<Position> start = locate<Source>(first, stop);
    if (!start)
        return false;
    m_restart = m_resume = *start;
    qint64 remaining = count;
    bool endsWithBreak = false;
    const qint64 end = forEachPiece<Source>(start->offset, stop, SplitChanged, [&](Bytes begin, Bytes end, bool last) {
        endsWithBreak = last && Source::endsWithBreak(begin, end);
        for (Bytes p = begin; p < end;) {
            const Bytes stepEnd = end - p > m_reading.step ? Source::cut(p + m_reading.step) : end;
            const Bytes linesEnd = Source::skip(p, stepEnd, remaining, m_reading.wideBlocks);
            encodeLines<Source>(p, linesEnd, encoding, out);
            p = linesEnd;
            if (remaining == 0)
                return Taken{p, true};
        }
        return Taken{end, false};
    });
    if (end < 0)
        return false;
    // The text's last line, when it has no break, is given one.
    if (remaining > 0 && start->offset < m_file.size() && !endsWithBreak)
        out("\r\n");
    failIfChanged(SplitChanged);
    m_resume = Position{first + count, end};
    return true;
}

template <class Source>
std::optional<FileText::Position> FileText::locate(qint64 line, const std::stop_token &stop)
{
    Position from{0, m_mark.length};
    for (const Position &known : {m_restart, m_resume}) {
        if (known.line <= line && known.line > from.line)
            from = known;
    }
    qint64 remaining = line - from.line;
    if (remaining == 0)
        return from;
    const qint64 offset = forEachPiece<Source>(from.offset, stop, SplitChanged, [&](Bytes begin, Bytes end, bool) {
        const Bytes found = Source::skip(begin, end, remaining, m_reading.wideBlocks);
        return Taken{found, remaining == 0};
    });
    if (offset < 0)
        return std::nullopt;
    return Position{line, offset};
}

// Bytes written in the encoding they were read in (the code page's, or UTF-8 that the count
// found well-formed) are a part's bytes but for the breaks; any other text is decoded to UTF-8
// and encoded as a part from the loaded text is.
template <class Source>
void FileText::encodeLines(Bytes begin, Bytes end, PartFile::Encoding encoding, const Output &out)
{
    if (begin == end)
        return;
    if (!m_encoded)
        m_encoded.reset(new char[size_t(encodedRoom(m_reading))]);
    char *const encoded = m_encoded.get();
    const bool asRead = std::is_same_v<Source, SourcePieces::CodePage> ? encoding == PartFile::Encoding::Windows1252
        : std::is_same_v<Source, SourcePieces::Utf8> && m_wellFormedUtf8 && encoding == PartFile::Encoding::Utf8;
    if (asRead) {
        // Lines that end in CR LF already are handed on where they were read.
        if (!LineBreaks::hasLoneBreaks(begin, end, m_reading.wideBlocks))
            out(QByteArrayView(begin, end - begin));
        else
            out(QByteArrayView(encoded, LineBreaks::copyWithCrLf(begin, end, encoded, m_reading.wideBlocks) - encoded));
        return;
    }
    if (!m_decoded)
        m_decoded.reset(new char[size_t(decodedRoom(m_reading))]);
    typename Source::Reader reader(QByteArrayView(begin, end - begin));
    Utf8Writer writer(m_decoded.get());
    transcode(reader, writer, end);
    const QByteArrayView decoded(m_decoded.get(), writer.cursor() - m_decoded.get());
    out(QByteArrayView(encoded, PartFile::encodePiece(decoded, encoding, encoded) - encoded));
}

void FileText::failIfChanged(const char *message) const
{
    if (m_file.hasChanged())
        failChanged(message);
}

void FileText::failChanged(const char *message) const
{
    throw Failure(QString::fromLatin1(message).arg(m_file.path()));
}
