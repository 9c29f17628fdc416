#pragma once

#include "core/encodings/textencoding.h"
#include "core/text/addedtext.h"
#include "core/text/piecetable.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class LineIndex;
class SourceBytes;

// A text's contents at one moment: pieces of the file's bytes and of what was typed, and the
// rules to find its rows and read its characters. A copy is a snapshot: it reads the same
// text, on any thread, whatever is done to the original afterwards. Places are as Document
// gives them (bytes, between characters).
class DocumentText
{
public:
    DocumentText() = default;
    // The file's bytes, whole, as one piece; the index must be complete.
    DocumentText(std::shared_ptr<const SourceBytes> source, std::shared_ptr<const LineIndex> index,
                 TextEncoding encoding);

    qint64 size() const { return m_table.size(); }
    qint64 breaks() const { return m_table.breaks(); }
    // The lines the user counts among `breaks` plus one rows: a break at the very end opens no
    // line, so "" has 0 lines and "\r\n" has 1. Every count of lines comes from here.
    static qint64 linesOf(qint64 breaks, bool lastRowEmpty) { return breaks + (lastRowEmpty ? 0 : 1); }
    // Whether the last row is empty: the text is, or it ends with a break. A part that ends
    // with the text's last line writes that line's break when it has none.
    bool isLastRowEmpty() const;
    qint64 lineCount() const { return linesOf(breaks(), isLastRowEmpty()); }
    const std::shared_ptr<const SourceBytes> &source() const { return m_source; }
    TextEncoding sourceEncoding() const { return m_encoding; }
    void setSourceEncoding(TextEncoding encoding) { m_encoding = encoding; }
    const PieceTable &table() const { return m_table; }
    const AddedText &added() const { return m_added; }

    // Breaks that end before the place.
    qint64 breaksBefore(qint64 position) const;
    // Where the n-th break (from 1) ends; -1 when the text has fewer.
    qint64 afterBreak(qint64 n) const;
    // Row n (0 to breaks()): its start, its end before the break, and after the break.
    struct Row
    {
        qint64 start = 0;
        qint64 end = 0;
        qint64 next = 0;
    };
    Row row(qint64 n) const;
    // See Document.
    qint64 rowStartBefore(qint64 position, qint64 limit) const;
    qint64 rowEndAfter(qint64 position, qint64 limit) const;
    qint64 characterStart(qint64 position) const;
    QString text(qint64 from, qint64 to, QList<qint64> *offsets) const;
    // The code unit before the place and the one at it, 0 where there is none.
    unsigned unitBefore(qint64 position) const;
    unsigned unitAt(qint64 position) const;

    // The bytes of [from, to) as they are kept, a run at a time in the order of the text, each
    // with its encoding and whether it is the file's: visit(encoding, bytes, fromSource). A run
    // is at most `step` bytes long, cut between characters and never inside a CR LF; its bytes
    // are valid for the call. Throws Failure when the file cannot be read.
    using Visit = std::function<void(TextEncoding encoding, QByteArrayView bytes, bool fromSource)>;
    void forEachRun(qint64 from, qint64 to, qsizetype step, const Visit &visit) const;
    // Bytes [offset, offset + length) of piece `index`, where they lie or read into scratch.
    QByteArrayView pieceBytes(qsizetype index, qint64 offset, qsizetype length, QByteArray &scratch) const;
    TextEncoding encodingOf(qsizetype index) const { return encodingOf(m_table.at(index)); }

    // Edits: replaces [from, to) by UTF-8 bytes with CR LF breaks (whole characters), keeping
    // rows as they were on both sides. Returns the step's pieces (see EditStep).
    struct Replaced
    {
        // What changed, in places of the text: [position, position + removed) is now
        // [position, position + added).
        qint64 position = 0;
        qint64 removed = 0;
        qint64 added = 0;
        // The pieces: [index, index + before.size()) are now [index, index + after.size()).
        qsizetype index = 0;
        std::vector<PieceTable::Piece> before;
        std::vector<PieceTable::Piece> after;
    };
    Replaced replace(qint64 from, qint64 to, QByteArrayView utf8);
    // Puts pieces back as an undo or redo does.
    void restore(qsizetype index, qsizetype count, const std::vector<PieceTable::Piece> &pieces);

private:
    using Piece = PieceTable::Piece;

    TextEncoding encodingOf(const Piece &piece) const;
    // Bytes [start, start + length) of the piece's buffer, from memory or read into scratch.
    QByteArrayView bufferBytes(const Piece &piece, qint64 start, qsizetype length, QByteArray &scratch) const;
    // Breaks that end in [start, end) of the piece's buffer.
    qint64 breaksIn(const Piece &piece, qint64 start, qint64 end) const;
    qint64 sourceBreaksBefore(qint64 at) const;
    // Where the n-th break after `start` in the piece's buffer ends, in the buffer; the piece
    // has that many.
    qint64 afterBreakIn(const Piece &piece, qint64 start, qint64 n) const;
    // The piece and the place in its buffer for a place of the text (before its end).
    struct Spot
    {
        qsizetype index;
        qint64 at; // in the piece's buffer
    };
    Spot spotOf(qint64 position) const;

    std::shared_ptr<const SourceBytes> m_source;
    std::shared_ptr<const LineIndex> m_index;
    // The file's bytes whose breaks the index had counted when this text was taken.
    qint64 m_indexedBytes = 0;
    TextEncoding m_encoding = TextEncoding::Utf8;
    AddedText m_added;
    PieceTable m_table;
};
