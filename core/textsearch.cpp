/*
 * Finds the nearest occurrence of a needle in a text whose pieces may each have an encoding of
 * their own. The constructor prepares the needle's bytes once for each encoding; find() then walks
 * the pieces in the search direction, and findInPiece() reads each in chunks, handing them to
 * findInBytes() or findInCharacters(). Matches over a boundary between pieces come from
 * findAcross(). Positions are byte offsets, first within a window, then within the piece, at last
 * within the text. A match has to begin inside the range asked for, but may end beyond it.
 */
#include "core/textsearch.h"

#include "core/documenttext.h"
#include "core/transcoding/windows1252.h"

#include <algorithm>
#include <cstring>

namespace {

// The text is looked at this much at a time: a stop or a progress report waits no longer.
constexpr qint64 ChunkBytes = qint64(1) << 20;

int unitOf(TextEncoding encoding)
{
    return TextEncodings::unitBytes(encoding);
}

// Leaves bytes of 0x80 and above alone, so a UTF-8 sequence or a code page letter is compared as
// it is.
char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

// The needle must be in lower case already, as the constructor folds it, and needle.size() bytes
// must be readable at p; candidatesEnd in findInBytes() sees to that.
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
    // Only an ASCII needle is folded. Any other caseless search compares m_needle itself as
    // characters, so the byte forms made below do not serve it.
    const QString folded = caseSensitive || !m_ascii ? needle : needle.toLower();
    QByteArray codePage;
    bool fits = true;
    for (QChar c : folded) {
        const int byte = Windows1252::fromUnicode(c.unicode());
        // One character outside the code page spoils the whole needle: its form there is left
        // empty, which findInPiece() takes as no match possible. The byte added for it is thrown
        // away with the rest.
        fits = fits && byte >= 0 && !c.isSurrogate();
        codePage += char(byte);
    }
    m_needles[int(TextEncoding::Windows1252)] = fits ? codePage : QByteArray();
    m_needles[int(TextEncoding::Utf8)] = folded.toUtf8();
    for (const TextEncoding encoding : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        QByteArray units;
        for (QChar c : folded) {
            // 'A' (0x0041) becomes 41 00 in little endian and 00 41 in big endian; a surrogate
            // pair is simply two such units.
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
    // In UTF-8 every byte of a character beyond ASCII is 0x80 or above, so an ASCII byte that
    // matches is never the inside of another character.
    return m_caseSensitive || (m_ascii && unitOf(encoding) == 1);
}

// Gives the first match beginning in [from, to), or the last one when backward. An empty result
// does not tell a stop from a text without the needle; the stop token does.
std::optional<TextSearch::Match> TextSearch::find(const DocumentText &text, qint64 from, qint64 to, bool backward,
                                                  const std::stop_token &stop,
                                                  const std::function<void(qint64)> &progress) const
{
    // A needle with a line break matches nothing, and an empty one must not get further:
    // findInBytes() reads its first byte.
    if (m_needle.isEmpty() || from >= to || m_needle.contains(u'\n') || m_needle.contains(u'\r')
        || m_needle.contains(QChar::ParagraphSeparator))
        return std::nullopt;
    const PieceTable &table = text.table();
    // `to` is exclusive: when it is exactly where a piece starts, that piece is not looked at.
    const qsizetype first = table.indexAt(from), last = table.indexAt(std::max(from, to - 1));
    qint64 looked = 0;
    const auto inPiece = [&](qsizetype i) -> std::optional<Match> {
        const qint64 start = table.positionOf(i), length = table.at(i).length;
        // Clips the range to the piece and counts from its start: for a piece at 5000 to 8000 and
        // a range of 6000 to 7000, this gives 1000 to 2000.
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
        // Both may exist, so the nearer in the search direction wins: the smaller start forward,
        // the larger one backward.
        if (inner && across)
            return backward == (across->from > inner->from) ? across : inner;
        if (inner || across)
            return inner ? inner : across;
    }
    return std::nullopt;
}

// `looked` is shared by all pieces of one find(), so the progress reported grows over the whole
// search instead of starting again at each piece.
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
    // Rounded up: 2.5 MiB make 3 chunks. They are laid out from `begin` in both directions, so a
    // backward search starts with the short one at the end.
    const qint64 chunks = (end - begin + ChunkBytes - 1) / ChunkBytes;
    QByteArray scratch;
    for (qint64 k = 0; k < chunks; ++k) {
        if (stop.stop_requested())
            return std::nullopt;
        const qint64 chunkStart = begin + (backward ? chunks - 1 - k : k) * ChunkBytes;
        const qint64 chunkEnd = std::min(end, chunkStart + ChunkBytes);
        // Whole units on both sides.
        qint64 windowStart = std::max<qint64>(0, chunkStart - before);
        // findInBytes() tests alignment relative to the window, which holds for the piece only if
        // the window itself starts on a unit.
        windowStart -= windowStart % unit;
        const qint64 windowEnd = std::min(length, chunkEnd + after);
        const QByteArrayView window = text.pieceBytes(index, windowStart, windowEnd - windowStart, scratch);
        // The window is wider than the chunk, but matches count only if they begin in the chunk; a
        // neighbouring chunk reports the others.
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

// Needs a needle that is not empty in this encoding. Backward, it still scans forward and keeps
// the last hit, so its cost is that of the whole window.
std::optional<TextSearch::Found> TextSearch::findInBytes(QByteArrayView bytes, TextEncoding encoding, qsizetype begin,
                                                         qsizetype end, bool backward) const
{
    const QByteArray &needle = needleIn(encoding);
    const int unit = unitOf(encoding);
    std::optional<Found> last;
    // Without case: the first letter in either case, then the rest without case. Where each
    // letter is next is looked for again only once passed: a letter the text lacks, looked for
    // from every candidate on, would have the rest of the bytes read again for each.
    const char lower = needle[0], upper = lower >= 'a' && lower <= 'z' ? char(lower - ('a' - 'A')) : lower;
    // No candidate starts so late that the needle would run past the bytes: with 10 bytes and a
    // needle of 3, the last is at 7.
    const qsizetype candidatesEnd = std::min(end, bytes.size() - needle.size() + 1);
    constexpr qsizetype Unknown = -2, None = -1;
    // A first character without another case needs one scan only, so the second place is None from
    // the start.
    qsizetype lowerAt = Unknown, upperAt = upper != lower ? Unknown : None;
    const auto nextOf = [&](char letter, qsizetype &place, qsizetype from) {
        // None is final, as candidates only move forward; a place not yet passed is still the next
        // one.
        if (place == None || place >= from)
            return;
        const void *hit = from < candidatesEnd ? memchr(bytes.data() + from, letter, size_t(candidatesEnd - from)) : nullptr;
        place = hit ? static_cast<const char *>(hit) - bytes.data() : None;
    };
    qsizetype at = begin;
    while (at < end) {
        qsizetype found = -1;
        if (m_caseSensitive) {
            const void *hit = memmem(bytes.data() + at, size_t(bytes.size() - at), needle.data(), size_t(needle.size()));
            found = hit ? static_cast<const char *>(hit) - bytes.data() : -1;
        } else {
            for (qsizetype from = at;;) {
                nextOf(lower, lowerAt, from);
                nextOf(upper, upperAt, from);
                if (lowerAt == None && upperAt == None)
                    break;
                const qsizetype p = upperAt == None || (lowerAt != None && lowerAt < upperAt) ? lowerAt : upperAt;
                if (equalsAsciiWithoutCase(bytes.data() + p, needle)) {
                    found = p;
                    break;
                }
                from = p + 1;
            }
        }
        if (found < 0 || found >= end)
            break;
        // UTF-16 matches begin on a unit.
        if (found % unit == 0) {
            if (!backward)
                return Found{found, needle.size()};
            last = Found{found, needle.size()};
        }
        // Moves one byte, not the needle's length, so overlapping matches count: backward, "aa" in
        // "aaa" is found at 1. A misaligned UTF-16 hit is passed the same way.
        at = found + 1;
    }
    return last;
}

std::optional<TextSearch::Found> TextSearch::findInCharacters(QByteArrayView bytes, TextEncoding encoding,
                                                              qsizetype begin, qsizetype end, bool backward) const
{
    // From the character that holds `begin` on: a match begins at a character.
    const qsizetype start = TextEncodings::characterStart(encoding, bytes, begin);
    QString characters;
    QList<qint64> offsets;
    // A character cut off by the window's end is left out of the decoding.
    const qsizetype whole = TextEncodings::characterStart(encoding, bytes, bytes.size());
    TextEncodings::decode(encoding, bytes.sliced(start, whole - start), start, characters, &offsets);
    // Gives a match that ends with the last character an offset for its end.
    offsets.append(whole);
    const Qt::CaseSensitivity sensitivity = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::optional<Found> last;
    for (qsizetype i = characters.indexOf(m_needle, 0, sensitivity); i >= 0;
         i = characters.indexOf(m_needle, i + 1, sensitivity)) {
        // The length comes from the text's own offsets, not from the needle's bytes.
        const qint64 at = offsets.at(i), past = offsets.at(i + m_needle.size());
        if (at >= end)
            break;
        if (at < begin || (i > 0 && offsets.at(i - 1) == at))
            continue; // before the chunk, or in the middle of a surrogate pair
        if (!backward)
            return Found{at, past - at};
        last = Found{at, past - at};
    }
    return last;
}

// `index` is the piece that begins at the boundary. Comparing decoded characters lets a match span
// two pieces of different encodings.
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
    const Qt::CaseSensitivity sensitivity = m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    std::optional<Match> found;
    for (qsizetype i = characters.indexOf(m_needle, 0, sensitivity); i >= 0;
         i = characters.indexOf(m_needle, i + 1, sensitivity)) {
        const qint64 at = offsets.at(i), past = offsets.at(i + m_needle.size());
        if (at >= boundary)
            break;
        // A match ending at the boundary lies within the earlier pieces and is not a crossing one.
        // The last test refuses a start inside a surrogate pair, whose two units share an offset.
        if (past <= boundary || at < from || at >= to || (i > 0 && offsets.at(i - 1) == at))
            continue;
        found = Match{at, past};
        if (!backward)
            break;
    }
    return found;
}
