#pragma once

#include <QtGlobal>

#include <vector>

// A text as a row of pieces, each a run of bytes of one of the text's buffers: the file's
// bytes, or a chunk of what was typed. An edit replaces a few pieces by others; a snapshot
// or an undo step is a copy of pieces, never of the text.
class PieceTable
{
public:
    struct Piece
    {
        static constexpr int Source = -1;

        int buffer = Source; // Source, or the index of a chunk of typed text
        qint64 start = 0;    // in the buffer
        qint64 length = 0;
        qint64 breaks = 0;   // that end in the piece
        bool operator==(const Piece &) const = default;
    };

    qint64 size() const { return m_positions.back(); }
    qint64 breaks() const { return m_breaks.back(); }
    qsizetype count() const { return qsizetype(m_pieces.size()); }
    const Piece &at(qsizetype index) const { return m_pieces[size_t(index)]; }
    const std::vector<Piece> &pieces() const { return m_pieces; }
    // Where piece `index` begins in the text, and the breaks before it (index may be count()).
    qint64 positionOf(qsizetype index) const { return m_positions[size_t(index)]; }
    qint64 breaksBefore(qsizetype index) const { return m_breaks[size_t(index)]; }

    // The piece that holds the byte at position; count() at the text's end.
    qsizetype indexAt(qint64 position) const;
    // The piece in which the n-th break (from 1) ends; count() when there are fewer.
    qsizetype indexOfBreak(qint64 n) const;

    // Replaces pieces [first, last) by the given ones, leaving out those of no length.
    void replace(qsizetype first, qsizetype last, const std::vector<Piece> &pieces);

private:
    void sumFrom(qsizetype index);

    std::vector<Piece> m_pieces;
    // One more than the pieces: the sums before each, and the totals.
    std::vector<qint64> m_positions{0};
    std::vector<qint64> m_breaks{0};
};
