#include "core/search/textsearch.h"

#include "core/encodings/transcoding/windows1252.h"
#include "core/text/documenttext.h"

#include <algorithm>
#include <cstring>

namespace {

// The text is looked at this much at a time: a stop or a progress report waits no longer.
constexpr qint64 ChunkBytes = qint64(1) << 20;

int unitOf(TextEncoding encoding)
{
    return TextEncodings::unitBytes(encoding);
}

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool equalsAsciiWithoutCase(const char *p, QByteArrayView needle)
{
    for (qsizetype i = 0; i < needle.size(); ++i) {
        if (lowerAscii(p[i]) != needle[i])
            return false;
    }
    return true;
}

} // namespace

TextSearch::TextSearch(const QString &needle, bool caseSensitive)
    : m_needle(needle)
    , m_caseSensitive(caseSensitive)
    , m_ascii(std::all_of(needle.cbegin(), needle.cend(), [](QChar c) { return c.unicode() < 0x80; }))
{
    const QString folded = caseSensitive || !m_ascii ? needle : needle.toLower();
    QByteArray codePage;
    bool fits = true;
    for (QChar c : folded) {
        const int byte = Windows1252::fromUnicode(c.unicode());
        fits = fits && byte >= 0 && !c.isSurrogate();
        codePage += char(byte);
    }
    m_needles[int(TextEncoding::Windows1252)] = fits ? codePage : QByteArray();
    m_needles[int(TextEncoding::Utf8)] = folded.toUtf8();
    for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        QByteArray units;
        for (QChar c : folded) {
            const char high = char(c.unicode() >> 8), low = char(c.unicode() & 0xFF);
            units.append(encoding == TextEncoding::Utf16Le ? low : high);
            units.append(encoding == TextEncoding::Utf16Le ? high : low);
        }
        m_needles[int(encoding)] = units;
    }
}

const QByteArray &TextSearch::needleIn(TextEncoding encoding) const
{
    return m_needles[int(encoding)];
}

// Bytes are compared as they lie for a search with case, and without case for ASCII letters
// in a text of one-byte units; anything else is compared as characters.
bool TextSearch::searchesBytes(TextEncoding encoding) const
{
    return m_caseSensitive || (m_ascii && unitOf(encoding) == 1);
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
    const bool bytes = searchesBytes(encoding);
    if (bytes && needleIn(encoding).isEmpty())
        return std::nullopt;
    const qint64 length = text.table().at(index).length;
    const int unit = unitOf(encoding);
    // What a match beginning in a chunk may take past it, and what characters need before it.
    const qint64 after = bytes ? needleIn(encoding).size() : qint64(m_needle.size()) * 4 + 8;
    const qint64 before = bytes ? 0 : 8;
    const qint64 chunks = (end - begin + ChunkBytes - 1) / ChunkBytes;
    QByteArray scratch;
    for (qint64 k = 0; k < chunks; ++k) {
        if (stop.stop_requested())
            return std::nullopt;
        const qint64 chunkStart = begin + (backward ? chunks - 1 - k : k) * ChunkBytes;
        const qint64 chunkEnd = std::min(end, chunkStart + ChunkBytes);
        // Whole units on both sides.
        qint64 windowStart = std::max<qint64>(0, chunkStart - before);
        windowStart -= windowStart % unit;
        const qint64 windowEnd = std::min(length, chunkEnd + after);
        const QByteArrayView window = text.pieceBytes(index, windowStart, windowEnd - windowStart, scratch);
        const qsizetype from = qsizetype(chunkStart - windowStart), to = qsizetype(chunkEnd - windowStart);
        const std::optional<Found> found = bytes ? findInBytes(window, encoding, from, to, backward)
                                                 : findInCharacters(window, encoding, from, to, backward);
        looked += chunkEnd - chunkStart;
        if (progress)
            progress(looked);
        if (found)
            return Found{windowStart + found->at, found->length};
    }
    return std::nullopt;
}

std::optional<TextSearch::Found> TextSearch::findInBytes(QByteArrayView bytes, TextEncoding encoding, qsizetype begin,
                                                         qsizetype end, bool backward) const
{
    const QByteArray &needle = needleIn(encoding);
    const int unit = unitOf(encoding);
    const char *const data = bytes.data();
    const char *const limit = data + end; // where a match may no longer begin
    const char *const stop = data + bytes.size();
    std::optional<Found> last;
    // True once the search is over: forward, at the first match.
    const auto take = [&](const char *match) {
        // UTF-16 matches begin on a unit.
        if ((match - data) % unit != 0)
            return false;
        last = Found{match - data, needle.size()};
        return !backward;
    };
    if (m_caseSensitive) {
        for (const char *at = data + begin; at < limit;) {
            const void *hit = memmem(at, size_t(stop - at), needle.data(), size_t(needle.size()));
            const char *match = static_cast<const char *>(hit);
            if (!match || match >= limit || take(match))
                break;
            at = match + 1;
        }
        return last;
    }
    // The first letter in either case, then the rest without case. Each case's next place is
    // looked for again only once passed: one may be rare and the other on every line.
    const char lower = needle[0], upper = lower >= 'a' && lower <= 'z' ? char(lower - ('a' - 'A')) : lower;
    const auto next = [limit](char letter, const char *from) {
        const void *hit = from < limit ? memchr(from, letter, size_t(limit - from)) : nullptr;
        return hit ? static_cast<const char *>(hit) : limit;
    };
    const char *l = next(lower, data + begin);
    const char *u = upper != lower ? next(upper, data + begin) : limit;
    for (;;) {
        const char *candidate = std::min(l, u);
        if (candidate == limit || candidate + needle.size() > stop)
            break;
        if (equalsAsciiWithoutCase(candidate, needle) && take(candidate))
            break;
        if (candidate == l)
            l = next(lower, l + 1);
        else
            u = next(upper, u + 1);
    }
    return last;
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

std::optional<TextSearch::Found> TextSearch::findInCharacters(QByteArrayView bytes, TextEncoding encoding,
                                                              qsizetype begin, qsizetype end, bool backward) const
{
    // From the character that holds `begin` on: a match begins at a character.
    const qsizetype start = TextEncodings::characterStart(encoding, bytes, begin);
    QString characters;
    QList<qint64> offsets;
    const qsizetype whole = TextEncodings::characterStart(encoding, bytes, bytes.size());
    TextEncodings::decode(encoding, bytes.sliced(start, whole - start), start, characters, &offsets);
    offsets.append(whole);
    std::optional<Found> last;
    forEachMatch(characters, offsets, [&](qint64 at, qint64 past) {
        if (at >= end)
            return true;
        if (at < begin)
            return false; // before the chunk
        last = Found{at, past - at};
        return !backward;
    });
    return last;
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
