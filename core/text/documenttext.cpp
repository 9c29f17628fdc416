/*
 * Presents an edited text as a list of pieces, each a run of bytes either in the file or in the
 * UTF-8 added by edits. A position counts bytes of the text; spotOf turns it into a piece and an
 * offset in that piece's buffer, and bufferBytes fetches the bytes there. Row lookups add the
 * break counts kept with the pieces to those of the line index, and scan only what neither covers.
 * An edit leaves the file's bytes alone: it swaps pieces and hands back the old and the new ones,
 * so that restore can swap them again.
 */
#include "core/text/documenttext.h"

#include "core/text/lineindex.h"
#include "core/text/sourcebytes.h"

#include <algorithm>

// The text starts as one piece over the whole file, even when only part of it is indexed: that
// piece's break count then covers the indexed part alone.
DocumentText::DocumentText(std::shared_ptr<const SourceBytes> source, std::shared_ptr<const LineIndex> index,
                           TextEncoding encoding)
    : m_source(std::move(source))
    , m_index(std::move(index))
    , m_encoding(encoding)
{
    // Read once: the index grows on while the text is read.
    const qint64 blocks = m_index->blocks();
    const qint64 breaks = m_index->breaksBefore(blocks);
    // The last block may be short: with a file of two and a half blocks and three counted, the
    // product is three blocks and is cut to the file's size.
    m_indexedBytes = std::min(blocks * LineIndex::BlockBytes, m_source->size());
    m_table.replace(0, 0, {Piece{Piece::Source, 0, m_source->size(), breaks}});
}

// An empty text counts as one empty row; any other has an empty last row only when it ends in a
// break.
bool DocumentText::isLastRowEmpty() const
{
    const qint64 end = size();
    if (end == 0)
        return true;
    const unsigned last = unitBefore(end);
    return last == '\r' || last == '\n';
}

// Added text is UTF-8 whatever the file is, so one text can mix encodings. Unit sizes have to be
// asked for piece by piece, never once for the text.
TextEncoding DocumentText::encodingOf(const Piece &piece) const
{
    return piece.buffer == Piece::Source ? m_encoding : TextEncoding::Utf8;
}

// The view may point into `scratch`, so it holds only while `scratch` lives and until the next
// call that fills it. `start` is an offset in the piece's buffer, not in the text.
QByteArrayView DocumentText::bufferBytes(const Piece &piece, qint64 start, qsizetype length, QByteArray &scratch) const
{
    if (piece.buffer != Piece::Source)
        return m_added.bytes(piece.buffer, start, length);
    // An empty view for a length above zero means the bytes are not held, and they are read from
    // the file below.
    if (const QByteArrayView held = m_source->held(start, length); !held.isEmpty() || length == 0)
        return held;
    scratch.resize(length);
    m_source->read(start, length, scratch.data());
    return scratch;
}

// The index answers for the whole blocks before `at`, and only the rest is scanned: for a place
// 100 bytes into block 2, the count before block 2 plus the breaks in those 100 bytes.
qint64 DocumentText::sourceBreaksBefore(qint64 at) const
{
    // Past what was indexed, the breaks counted so far: rows not counted yet are not known.
    at = std::min(at, m_indexedBytes);
    const qint64 block = at / LineIndex::BlockBytes;
    const qint64 blockStart = block * LineIndex::BlockBytes;
    QByteArray scratch;
    const Piece source{Piece::Source, 0, m_source->size(), 0};
    return m_index->breaksBefore(block)
        + TextEncodings::breaksIn(m_encoding, bufferBytes(source, blockStart, at - blockStart, scratch));
}

// For the file, the difference of two counts from its start, so a long range costs no more than
// scanning part of a block at either end.
qint64 DocumentText::breaksIn(const Piece &piece, qint64 start, qint64 end) const
{
    if (start >= end)
        return 0;
    if (piece.buffer == Piece::Source)
        return sourceBreaksBefore(end) - sourceBreaksBefore(start);
    return TextEncodings::breaksIn(TextEncoding::Utf8, m_added.bytes(piece.buffer, start, end - start));
}

// Finds where the n-th break after `start` ends, n counting from 1. Both `start` and the result
// are offsets in the piece's buffer.
qint64 DocumentText::afterBreakIn(const Piece &piece, qint64 start, qint64 n) const
{
    const qint64 pieceEnd = piece.start + piece.length;
    if (piece.buffer != Piece::Source) {
        const QByteArrayView bytes = m_added.bytes(piece.buffer, start, pieceEnd - start);
        return start + TextEncodings::afterBreak(TextEncoding::Utf8, bytes, n);
    }
    // The block where the break ends, read from the later of its start and `start`, with the
    // unit after it: a CR last in the block may be half of a CR LF.
    const qint64 before = sourceBreaksBefore(start);
    const qint64 block = m_index->blockOfBreak(before + n);
    const qint64 blockStart = block * LineIndex::BlockBytes;
    const qint64 from = std::max(start, blockStart);
    // The breaks still to pass from `from` on. With 40 breaks before `start` and n = 5, the 45th
    // of the file is wanted: if its block begins after 43, it is the 2nd there; if `start` itself
    // lies in that block, it is still the 5th.
    const qint64 remaining = before + n - (from == start ? before : m_index->breaksBefore(block));
    const qint64 to = std::min(pieceEnd, blockStart + LineIndex::BlockBytes + TextEncodings::unitBytes(m_encoding));
    QByteArray scratch;
    const qsizetype found = TextEncodings::afterBreak(m_encoding, bufferBytes(piece, from, to - from, scratch), remaining);
    // The index counted a break there: the file has been rewritten since.
    if (found < 0)
        m_source->failChanged();
    return from + found;
}

// For a piece at text position 100 that begins at offset 500 of its buffer, position 130 gives
// offset 530.
DocumentText::Spot DocumentText::spotOf(qint64 position) const
{
    const qsizetype index = m_table.indexAt(position);
    return Spot{index, m_table.at(index).start + (position - m_table.positionOf(index))};
}

qint64 DocumentText::breaksBefore(qint64 position) const
{
    if (position >= size())
        return breaks();
    const Spot spot = spotOf(position);
    const Piece &piece = m_table.at(spot.index);
    const qint64 before = m_table.breaksBefore(spot.index) + breaksIn(piece, piece.start, spot.at);
    // More than the piece was counted with: the file has been rewritten since.
    if (before > m_table.breaksBefore(spot.index) + piece.breaks && m_indexedBytes == m_source->size())
        m_source->failChanged();
    return before;
}

// The start of row n, counting rows from 0: row 0 starts at 0, and a row beyond the counted breaks
// gives -1.
qint64 DocumentText::afterBreak(qint64 n) const
{
    if (n <= 0)
        return 0;
    if (n > breaks())
        return -1;
    const qsizetype index = m_table.indexOfBreak(n);
    const Piece &piece = m_table.at(index);
    // The table picks the piece, and the number becomes the piece's own: break 12 with 9 in the
    // pieces before is its 3rd.
    const qint64 end = afterBreakIn(piece, piece.start, n - m_table.breaksBefore(index));
    return m_table.positionOf(index) + (end - piece.start);
}

unsigned DocumentText::unitAt(qint64 position) const
{
    if (position < 0 || position >= size())
        return 0;
    const Spot spot = spotOf(position);
    const Piece &piece = m_table.at(spot.index);
    const TextEncoding encoding = encodingOf(piece);
    const int unit = TextEncodings::unitBytes(encoding);
    if (spot.at + unit > piece.start + piece.length)
        return 0xFFFD; // an odd byte at the end of UTF-16
    QByteArray scratch;
    return TextEncodings::unitAt(encoding, bufferBytes(piece, spot.at, unit, scratch).data());
}

unsigned DocumentText::unitBefore(qint64 position) const
{
    if (position <= 0 || position > size())
        return 0;
    // Looked up by the byte before the place, so that at a seam between pieces the unit comes from
    // the piece that ends there, in that piece's encoding.
    const Spot spot = spotOf(position - 1);
    const Piece &piece = m_table.at(spot.index);
    const TextEncoding encoding = encodingOf(piece);
    const int unit = TextEncodings::unitBytes(encoding);
    // The unit that holds the byte before the place.
    const qint64 at = spot.at - (spot.at - piece.start) % unit;
    if (at + unit > piece.start + piece.length)
        return 0xFFFD;
    QByteArray scratch;
    return TextEncodings::unitAt(encoding, bufferBytes(piece, at, unit, scratch).data());
}

// `next` is where the following row starts and `end` is where this row's break begins; on the last
// row both are the text's size. n must lie between 0 and breaks().
DocumentText::Row DocumentText::row(qint64 n) const
{
    Row row;
    row.start = afterBreak(n);
    row.next = n < breaks() ? afterBreak(n + 1) : size();
    row.end = row.next;
    if (n < breaks()) {
        // Less the break: a lone CR or LF, or a CR LF, all in one piece.
        const Spot spot = spotOf(row.next - 1);
        const int unit = TextEncodings::unitBytes(encodingOf(m_table.at(spot.index)));
        row.end -= unit;
        // For "ab\r\n" from 0, `next` is 4: `end` goes to 3 for the LF and to 2 for the CR. The
        // test against the row's start keeps `end` from falling before it.
        if (unitBefore(row.next) == '\n' && row.end > row.start && unitBefore(row.end) == '\r')
            row.end -= unit;
    }
    // Found from the file's bytes and the index in turn: they disagree once the file is rewritten.
    if (m_source && (row.start < 0 || row.start > row.end || row.end > row.next || row.next > size()))
        m_source->failChanged();
    return row;
}

// Walks back piece by piece for the last break before `position`. Gives the place after it, 0 when
// the text's start is reached without one, or -1 when `limit` bytes held none.
qint64 DocumentText::rowStartBefore(qint64 position, qint64 limit) const
{
    const qint64 floor = std::max<qint64>(0, position - limit);
    qint64 to = position;
    QByteArray scratch;
    while (to > floor) {
        const Spot spot = spotOf(to - 1);
        const Piece &piece = m_table.at(spot.index);
        const qint64 pieceStart = m_table.positionOf(spot.index);
        const qint64 from = std::max(floor, pieceStart);
        const TextEncoding encoding = encodingOf(piece);
        // Whole units: a UTF-16 piece is read from a unit's start.
        const qint64 offset = from - pieceStart;
        // Units count from the piece's start, not the buffer's: in UTF-16, an offset of 7 into the
        // piece is read from 6.
        const qint64 aligned = piece.start + offset - offset % TextEncodings::unitBytes(encoding);
        const qint64 bufferTo = piece.start + (to - pieceStart);
        const QByteArrayView bytes = bufferBytes(piece, aligned, bufferTo - aligned, scratch);
        if (const qsizetype found = TextEncodings::afterLastBreak(encoding, bytes, bytes.size()); found >= 0)
            return pieceStart + (aligned + found - piece.start);
        to = from;
    }
    return to == 0 ? 0 : -1;
}

// The forward counterpart of rowStartBefore: gives where the next break begins, the text's size
// when there is none, or -1 when `limit` ran out first.
qint64 DocumentText::rowEndAfter(qint64 position, qint64 limit) const
{
    const qint64 end = size();
    const qint64 ceiling = std::min(end, position + limit);
    qint64 from = position;
    QByteArray scratch;
    while (from < ceiling) {
        const Spot spot = spotOf(from);
        const Piece &piece = m_table.at(spot.index);
        const qint64 pieceStart = m_table.positionOf(spot.index);
        const qint64 to = std::min(ceiling, pieceStart + piece.length);
        const QByteArrayView bytes = bufferBytes(piece, spot.at, to - from, scratch);
        if (const qsizetype found = TextEncodings::nextBreak(encodingOf(piece), bytes, 0); found >= 0)
            return from + found;
        from = to;
    }
    return from == end ? end : -1;
}

qint64 DocumentText::characterStart(qint64 position) const
{
    if (position <= 0)
        return 0;
    if (position >= size())
        return size();
    const Spot spot = spotOf(position);
    const Piece &piece = m_table.at(spot.index);
    // A piece's start is taken as a character's start; characters are not looked for across a
    // seam.
    if (spot.at == piece.start)
        return position;
    const TextEncoding encoding = encodingOf(piece);
    const int unit = TextEncodings::unitBytes(encoding);
    // Enough on either side for a character and a CR LF.
    qint64 from = std::max<qint64>(0, spot.at - piece.start - 8);
    // With a UTF-16 piece at 100 and the spot at 113, eight bytes back is 5 into the piece,
    // rounded down to 4: reading starts at 104.
    from = piece.start + from - from % unit;
    const qint64 to = std::min(piece.start + piece.length, spot.at + 8);
    QByteArray scratch;
    const QByteArrayView bytes = bufferBytes(piece, from, to - from, scratch);
    return position - spot.at + from + TextEncodings::characterStart(encoding, bytes, spot.at - from);
}

QString DocumentText::text(qint64 from, qint64 to, QList<qint64> *offsets) const
{
    QString text;
    // As many characters as bytes at most, but in UTF-16: room made once for all the runs.
    text.reserve(to - from);
    qint64 at = from;
    // Steps of a mebibyte bound what is read from the file at once. `at` follows along, giving
    // each run's place in the text.
    forEachRun(from, to, qsizetype(1) << 20, [&](TextEncoding encoding, QByteArrayView bytes, bool) {
        TextEncodings::decode(encoding, bytes, at, text, offsets);
        at += bytes.size();
    });
    if (offsets)
        offsets->append(to);
    return text;
}

QByteArrayView DocumentText::pieceBytes(qsizetype index, qint64 offset, qsizetype length, QByteArray &scratch) const
{
    const Piece &piece = m_table.at(index);
    return bufferBytes(piece, piece.start + offset, length, scratch);
}

// Runs come in order and none crosses a seam, so each has a single encoding. A run's bytes may sit
// in `scratch`, which the next run overwrites: `visit` must not keep the view.
void DocumentText::forEachRun(qint64 from, qint64 to, qsizetype step, const Visit &visit) const
{
    QByteArray scratch;
    while (from < to) {
        const Spot spot = spotOf(from);
        const Piece &piece = m_table.at(spot.index);
        const TextEncoding encoding = encodingOf(piece);
        const qint64 pieceEnd = m_table.positionOf(spot.index) + piece.length;
        const qint64 until = std::min(to, pieceEnd);
        qsizetype length = qsizetype(std::min(until, from + step) - from);
        if (from + length == until) {
            visit(encoding, bufferBytes(piece, spot.at, length, scratch), piece.buffer == Piece::Source);
        } else {
            // Cut before the character (or CR LF) that runs past the step, read with it.
            const QByteArrayView ahead =
                bufferBytes(piece, spot.at, qsizetype(std::min<qint64>(length + 8, until - from)), scratch);
            // With a step of 1000 and a three-byte character starting at 999, the run is cut to
            // 999 and the next begins with that character. A cut at 0 is ignored, or the loop
            // would not move on.
            if (const qsizetype cut = TextEncodings::characterStart(encoding, ahead, length); cut > 0)
                length = cut;
            visit(encoding, ahead.first(length), piece.buffer == Piece::Source);
        }
        from += length;
    }
}

DocumentText::Replaced DocumentText::replace(qint64 from, qint64 to, QByteArrayView utf8)
{
    const qint64 end = size();
    // A lone CR and a lone LF brought together would be one break: the CR becomes a CR LF.
    if (utf8.isEmpty() && from > 0 && to < end && unitBefore(from) == '\r' && unitAt(to) == '\n') {
        // Removing X from "a\rX\nb" replaces "\rX" with "\r\n", leaving "a\r\n\nb" with two breaks
        // as before. The edit handed back then starts one unit earlier than was asked.
        from -= TextEncodings::unitBytes(encodingOf(m_table.at(spotOf(from - 1).index)));
        utf8 = "\r\n";
    }
    Replaced replaced;
    // Nothing to do leaves the pieces as they are: an undo step counts on them.
    if (from == to && utf8.isEmpty()) {
        replaced.index = m_table.count();
        replaced.position = from;
        return replaced;
    }
    replaced.position = from;
    replaced.removed = to - from;
    replaced.added = utf8.size();
    // An append at the very end replaces no piece: both stay at the count unless `from` or `to`
    // falls inside the text.
    qsizetype first = m_table.count(), last = m_table.count();
    std::vector<Piece> after;
    if (from < end) {
        const Spot spot = spotOf(from);
        first = spot.index;
        const Piece &piece = m_table.at(spot.index);
        if (spot.at > piece.start)
            after.push_back(Piece{piece.buffer, piece.start, spot.at - piece.start, breaksIn(piece, piece.start, spot.at)});
    }
    if (!utf8.isEmpty()) {
        const AddedText::Place place = m_added.add(utf8);
        Piece added{place.chunk, place.start, utf8.size(), TextEncodings::breaksIn(TextEncoding::Utf8, utf8)};
        // Typing goes on the piece it follows, when that ends where these bytes were put.
        const Piece *before = !after.empty() ? &after.back() : first > 0 ? &m_table.at(first - 1) : nullptr;
        // If "a" lies at 40 in a chunk and "b" is put at 41, then 40 + 1 is 41 and the piece grows
        // to two bytes instead of a new one being made.
        if (before && before->buffer == place.chunk && before->start + before->length == place.start) {
            // The neighbour is drawn into the replaced range and a copy of it is lengthened, so
            // its old form lands in `before` and can be restored.
            if (after.empty()) {
                --first;
                after.push_back(*before);
            }
            after.back().length += added.length;
            after.back().breaks += added.breaks;
        } else {
            after.push_back(added);
        }
    }
    if (to < end) {
        const Spot spot = spotOf(to);
        last = spot.index + 1;
        const Piece &piece = m_table.at(spot.index);
        // The tail's breaks are what the head leaves over, 10 in all less 4 before `to` being 6,
        // so a piece split by an insertion keeps its total.
        if (spot.at < piece.start + piece.length)
            after.push_back(Piece{piece.buffer, spot.at, piece.start + piece.length - spot.at,
                                  piece.breaks - breaksIn(piece, piece.start, spot.at)});
    }
    replaced.index = first;
    // Copied before the table changes below, while `first` and `last` still name the old pieces.
    replaced.before.assign(m_table.pieces().begin() + first, m_table.pieces().begin() + last);
    std::erase_if(after, [](const Piece &piece) { return piece.length == 0; });
    replaced.after = after;
    m_table.replace(first, last, after);
    return replaced;
}

// Undoes an edit when given its index, the count of its `after` and its `before`, and redoes it
// the other way round. The index fits only the table as that edit left it or found it, so edits
// are undone last first.
void DocumentText::restore(qsizetype index, qsizetype count, const std::vector<Piece> &pieces)
{
    m_table.replace(index, index + count, pieces);
}
