#include "core/split/documentsnapshot.h"

#include "core/encodings/textencoding.h"
#include "core/encodings/transcoding/linebreaks.h"
#include "core/encodings/transcoding/transcode.h"
#include "core/shared/failure.h"
#include "core/split/partencodingrule.h"
#include "core/split/partwriter.h"
#include "core/text/document.h"
#include "core/text/sourcebytes.h"

using namespace Transcode;

namespace {

// A part's text is read, decoded and encoded this much at a time: small enough to stay in the
// processor's cache between the three.
constexpr qsizetype RunBytes = qsizetype(256) << 10;

using Bytes = const unsigned char *;

template <class Reader>
char *decodeWith(QByteArrayView bytes, char *out)
{
    Reader reader(bytes);
    Utf8Writer writer(out);
    transcode(reader, writer, reinterpret_cast<Bytes>(bytes.data()) + bytes.size());
    return writer.cursor();
}

// The bytes as UTF-8 with CR LF breaks.
char *decode(TextEncoding encoding, QByteArrayView bytes, char *out)
{
    switch (encoding) {
    case TextEncoding::Windows1252:
        return decodeWith<Windows1252Reader>(bytes, out);
    case TextEncoding::Utf8:
        return decodeWith<Utf8Reader>(bytes, out);
    case TextEncoding::Utf16Le:
        return decodeWith<Utf16Reader<false>>(bytes, out);
    case TextEncoding::Utf16Be:
        return decodeWith<Utf16Reader<true>>(bytes, out);
    }
    return out;
}

} // namespace

std::unique_ptr<DocumentSnapshot> DocumentSnapshot::of(const Document &document)
{
    Q_ASSERT(document.isEditable());
    return std::make_unique<DocumentSnapshot>(document.contents(), document.origin());
}

DocumentSnapshot::DocumentSnapshot(DocumentText text, const TextOrigin &origin)
    : m_text(std::move(text))
    , m_origin(origin)
    , m_sourceWellFormed(origin.mark == TextOrigin::Mark::Unmarked && origin.readAs == TextEncoding::Utf8)
    , m_lineCount(m_text.lineCount())
    , m_lastRowEmpty(m_text.isLastRowEmpty())
{
}

DocumentSnapshot::~DocumentSnapshot() = default;

// Whether every character of the typed pieces (source false) or of the file's (true) is one
// of the code page's.
bool DocumentSnapshot::fitsCodePage(bool source) const
{
    bool fits = true;
    const PieceTable &table = m_text.table();
    for (qsizetype i = 0; i < table.count() && fits; ++i) {
        if ((table.at(i).buffer == PieceTable::Piece::Source) != source)
            continue;
        const qint64 from = table.positionOf(i);
        m_text.forEachRun(from, from + table.at(i).length, RunBytes, [&](TextEncoding encoding, QByteArrayView bytes, bool) {
            fits = fits && TextEncodings::fitsCodePage(encoding, bytes);
        });
    }
    return fits;
}

PartFile::Encoding DocumentSnapshot::partEncoding() const
{
    const PartEncodingRule::Looks looks{[this] { return fitsCodePage(true); }, [this] { return fitsCodePage(false); }};
    return PartEncodingRule::encodingOf(m_origin, looks);
}

// Cut short, unreadable or not what was indexed: the file is no longer the one whose text
// this is.
void DocumentSnapshot::readSource(const std::function<void()> &read) const
{
    const std::shared_ptr<const SourceBytes> &source = m_text.source();
    try {
        read();
    } catch (const Failure &) {
        if (source && source->hasChanged())
            failChanged();
        throw;
    }
}

PartWriter::Production DocumentSnapshot::production(qint64 first, qint64 last) const
{
    const std::shared_ptr<const SourceBytes> &source = m_text.source();
    if (source && source->hasChanged())
        failChanged();
    qint64 from = 0, to = 0;
    readSource([&] {
        from = first == m_lineAfterPart ? m_placeAfterPart : m_text.afterBreak(first);
        to = last < first ? from : last + 1 <= m_text.breaks() ? m_text.afterBreak(last + 1) : m_text.size();
    });
    m_lineAfterPart = std::max(first, last + 1);
    m_placeAfterPart = to;
    return [this, from, to](const PartWriter::Output &out) {
        const std::shared_ptr<const SourceBytes> &source = m_text.source();
        const PartFile::Encoding encoding = out.encoding();
        readSource([&] {
            m_text.forEachRun(from, to, RunBytes, [&](TextEncoding runEncoding, QByteArrayView bytes, bool fromSource) {
                encodeRun(runEncoding, bytes, fromSource, encoding, out);
            });
        });
        // The text's last line may come without its break.
        if (to == m_text.size() && to > from && !m_lastRowEmpty)
            out("\r\n");
        if (source && source->hasChanged())
            failChanged();
    };
}

void DocumentSnapshot::writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last) const
{
    const std::shared_ptr<const SourceBytes> &source = m_text.source();
    // Bytes in memory (the file's held, what was typed) stay as they are while the run holds
    // them; those read from the file may change under it.
    const bool repeatable = !source || source->isHeld();
    writer.write(path, production(first, last), repeatable);
}

qint64 DocumentSnapshot::partBytes(PartWriter &writer, qint64 first, qint64 last) const
{
    return writer.measure(production(first, last));
}

void DocumentSnapshot::encodeRun(TextEncoding encoding, QByteArrayView bytes, bool fromSource,
                                 PartFile::Encoding partEncoding, const PartWriter::Output &out) const
{
    if (bytes.isEmpty())
        return;
    const auto *begin = reinterpret_cast<Bytes>(bytes.data());
    const auto *end = begin + bytes.size();
    // Made in a room of the writer's, which writes it while the next run is made.
    const auto encodeInto = [&](QByteArrayView utf8) {
        char *const room = out.room(utf8.size() * PartFile::maxGrowth(partEncoding) + PartFile::EncodingSlack);
        out.put(PartFile::encodePiece(utf8, partEncoding, room) - room);
    };
    // Typed text is kept as UTF-8 with CR LF breaks already.
    if (!fromSource) {
        if (partEncoding == PartFile::Encoding::Windows1252)
            encodeInto(bytes);
        else
            out(bytes);
        return;
    }
    // The file's bytes written in the encoding they were read in are a part's bytes but for
    // the breaks; lines that end in CR LF already are handed on where they lie. UTF-8 after a
    // mark may hold bytes that are no character, which a part holds as U+FFFD: a look at the
    // run, far quicker than decoding it, tells.
    const bool utf8Parts = partEncoding != PartFile::Encoding::Windows1252;
    const bool asRead = (encoding == TextEncoding::Windows1252 && !utf8Parts)
        || (encoding == TextEncoding::Utf8 && utf8Parts && (m_sourceWellFormed || TextEncodings::isWellFormedUtf8(bytes)));
    const bool wide = PartFile::blockStepsInUse() == PartFile::BlockSteps::Avx512;
    if (asRead) {
        if (!LineBreaks::hasLoneBreaks(begin, end, wide)) {
            out(bytes);
            return;
        }
        char *const room = out.room(2 * bytes.size() + LineBreaks::CopySlack);
        out.put(LineBreaks::copyWithCrLf(begin, end, room, wide) - room);
        return;
    }
    // Room for the longest run met so far: a small text needs little.
    if (m_room < bytes.size()) {
        m_room = std::max(bytes.size(), std::min<qsizetype>(RunBytes, 4096));
        m_decoded.reset();
        m_decoded.reset(new char[size_t(m_room * Utf8Writer::MaxGrowth + 4 * AsciiBlocks::Slack)]);
    }
    encodeInto(QByteArrayView(m_decoded.get(), decode(encoding, bytes, m_decoded.get()) - m_decoded.get()));
}

void DocumentSnapshot::failChanged() const
{
    throw Failure(FileFailure{FileFailure::Kind::ChangedWhileSplit, m_text.source()->path(), {}, {}});
}
