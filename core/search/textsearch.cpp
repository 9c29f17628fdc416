#include "core/search/textsearch.h"

#include "core/search/casevariants.h"
#include "core/text/documenttext.h"

#include <QHash>

#include <algorithm>

namespace {

// The text is looked at this much at a time: a stop or a progress report waits no longer.
constexpr qint64 ChunkBytes = qint64(1) << 20;

// For each of the needle's characters, those a match may have in its place; none when the
// needle holds half of a surrogate pair, which no text decodes to.
QList<CaseVariants::Variants> charactersOf(const QString &needle, bool caseSensitive)
{
    QList<CaseVariants::Variants> characters;
    characters.reserve(needle.size());
    // A needle of a megabyte has a few dozen different characters, each looked up once.
    QHash<char32_t, CaseVariants::Variants> known;
    for (qsizetype i = 0; i < needle.size(); ++i) {
        const QChar c = needle.at(i);
        char32_t code = c.unicode();
        if (c.isHighSurrogate() && i + 1 < needle.size() && needle.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(c, needle.at(++i));
        else if (c.isSurrogate())
            return {};
        if (caseSensitive) {
            characters.append(CaseVariants::Variants{code});
            continue;
        }
        auto found = known.constFind(code);
        if (found == known.constEnd())
            found = known.insert(code, CaseVariants::of(code));
        characters.append(*found);
    }
    return characters;
}

} // namespace

TextSearch::TextSearch(const QString &needle, bool caseSensitive)
    : m_needle(needle)
    , m_caseSensitive(caseSensitive)
{
    const QList<CaseVariants::Variants> characters = charactersOf(needle, caseSensitive);
    m_encoded.reserve(4);
    for (const TextEncoding encoding :
         {TextEncoding::Windows1252, TextEncoding::Utf8, TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        Q_ASSERT(qsizetype(m_encoded.size()) == qsizetype(encoding));
        m_encoded.emplace_back(characters, encoding);
    }
}

std::optional<TextSearch::Match> TextSearch::find(const DocumentText &text, qint64 from, qint64 to, bool backward,
                                                  const std::stop_token &stop,
                                                  const std::function<void(qint64)> &progress) const
{
    if (m_needle.isEmpty() || from >= to || m_needle.contains(u'\n') || m_needle.contains(u'\r')
        || m_needle.contains(QChar::ParagraphSeparator))
        return std::nullopt;
    const PieceTable &table = text.table();
    const qsizetype first = table.indexAt(from), last = table.indexAt(std::max(from, to - 1));
    qint64 looked = 0;
    const auto inPiece = [&](qsizetype i) -> std::optional<Match> {
        const qint64 start = table.positionOf(i), length = table.at(i).length;
        const qint64 begin = std::max(from, start) - start, end = std::min(to, start + length) - start;
        const std::optional<Found> found = findInPiece(text, i, begin, end, backward, stop, looked, progress);
        if (!found)
            return std::nullopt;
        return Match{start + found->at, start + found->at + found->length};
    };
    for (qsizetype step = 0; step <= last - first; ++step) {
        const qsizetype i = backward ? last - step : first + step;
        if (stop.stop_requested())
            return std::nullopt;
        std::optional<Match> inner = inPiece(i);
        // One that crosses into the next piece begins in this one too.
        std::optional<Match> across = i + 1 < table.count() ? findAcross(text, i + 1, from, to, backward) : std::nullopt;
        if (inner && across)
            return backward == (across->from > inner->from) ? across : inner;
        if (inner || across)
            return inner ? inner : across;
    }
    return std::nullopt;
}

std::optional<TextSearch::Found> TextSearch::findInPiece(const DocumentText &text, qsizetype index, qint64 begin,
                                                         qint64 end, bool backward, const std::stop_token &stop,
                                                         qint64 &looked,
                                                         const std::function<void(qint64)> &progress) const
{
    const TextEncoding encoding = text.encodingOf(index);
    const EncodedNeedle &needle = m_encoded[int(encoding)];
    if (!needle.isPossible()) {
        looked += end - begin;
        if (progress)
            progress(looked);
        return std::nullopt;
    }
    const qint64 length = text.table().at(index).length;
    const int unit = TextEncodings::unitBytes(encoding);
    const qint64 chunks = (end - begin + ChunkBytes - 1) / ChunkBytes;
    // A text read from its file is read into this, a chunk at a time: the same megabyte for every
    // chunk, which stays in the processor's cache.
    QByteArray scratch;
    for (qint64 k = 0; k < chunks; ++k) {
        if (stop.stop_requested())
            return std::nullopt;
        const qint64 chunkStart = begin + (backward ? chunks - 1 - k : k) * ChunkBytes;
        const qint64 chunkEnd = std::min(end, chunkStart + ChunkBytes);
        // From a whole unit, and on past the chunk for a match that begins in it.
        const qint64 windowStart = chunkStart - chunkStart % unit;
        const qint64 windowEnd = std::min(length, chunkEnd + needle.longest());
        const QByteArrayView window = text.pieceBytes(index, windowStart, windowEnd - windowStart, scratch);
        const std::optional<EncodedNeedle::Found> found =
            needle.find(window, qsizetype(chunkStart - windowStart), qsizetype(chunkEnd - windowStart), backward);
        looked += chunkEnd - chunkStart;
        if (progress)
            progress(looked);
        if (found)
            return Found{windowStart + found->at, found->length};
    }
    return std::nullopt;
}

// Each match of the needle in decoded characters, as [at, past) by their offsets, in order,
// until `take` answers true. A match in the middle of a surrogate pair is none.
template <typename Take>
void TextSearch::forEachMatch(const QString &characters, const QList<qint64> &offsets, Take take) const
{
    const Qt::CaseSensitivity sensitivity = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    for (qsizetype i = characters.indexOf(m_needle, 0, sensitivity); i >= 0;
         i = characters.indexOf(m_needle, i + 1, sensitivity)) {
        const qint64 at = offsets.at(i);
        if (i > 0 && offsets.at(i - 1) == at)
            continue;
        if (take(at, offsets.at(i + m_needle.size())))
            return;
    }
}

std::optional<TextSearch::Match> TextSearch::findAcross(const DocumentText &text, qsizetype index, qint64 from,
                                                        qint64 to, bool backward) const
{
    // Characters around the boundary, enough for the needle on either side.
    const qint64 boundary = text.table().positionOf(index);
    const qint64 reach = qint64(m_needle.size()) * 4 + 8;
    const qint64 windowStart = text.characterStart(std::max<qint64>(0, boundary - reach));
    const qint64 windowEnd = text.characterStart(std::min(text.size(), boundary + reach));
    QList<qint64> offsets;
    const QString characters = text.text(windowStart, windowEnd, &offsets);
    std::optional<Match> found;
    forEachMatch(characters, offsets, [&](qint64 at, qint64 past) {
        if (at >= boundary)
            return true;
        if (past <= boundary || at < from || at >= to)
            return false;
        found = Match{at, past};
        return !backward;
    });
    return found;
}
