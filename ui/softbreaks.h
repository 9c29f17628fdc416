#pragma once

#include <QtGlobal>

#include <vector>

// The places where a text view shows a long line in pieces: at each, the view's document holds
// a CR LF that the text does not. They move with the edits made around them, an edit that
// deletes one takes it out of the text's view of things, and the undo that brings the deleted
// bytes back brings their soft breaks back with them, so the text is exactly what it was.
class SoftBreaks
{
public:
    // A soft break is a CR LF: one that can be neither split by the caret nor merged with a
    // break of the text beside it, as every break of the text is a CR LF too.
    static constexpr qint64 Size = 2;

    // Sorted positions of the soft breaks' CRs; forgets the edit history.
    void reset(std::vector<qint64> positions);
    bool isEmpty() const { return m_positions.empty(); }
    qsizetype count() const { return qsizetype(m_positions.size()); }
    qint64 at(qsizetype index) const { return m_positions[size_t(index)]; }
    bool startsAt(qint64 position) const;
    // How many start before the position.
    qsizetype countBefore(qint64 position) const;
    // Where a position of the document lies in the text, and back: an offset where pieces
    // join is the end of the first of them.
    qint64 textOffsetOf(qint64 position) const { return position - Size * countBefore(position); }
    qint64 positionOf(qint64 textOffset) const;

    // Edits as the document announces them, each just before it makes it. An insertion that
    // undoes a deletion restores the soft breaks the deletion took.
    void noteInsertion(qint64 position, qint64 length, bool undoing);
    void noteDeletion(qint64 position, qint64 length, bool undoing);
    // The document's undo history is gone.
    void forgetHistory() { m_deletions.clear(); }

private:
    struct Deletion
    {
        qint64 position;
        qint64 length;
        std::vector<qint64> offsets; // of the soft breaks it took, from its position
    };

    std::vector<qint64> m_positions;
    // One for each deletion the document can still undo, the latest last: every deletion
    // counts, those that took no soft break too, so each undo finds its own.
    std::vector<Deletion> m_deletions;
};
