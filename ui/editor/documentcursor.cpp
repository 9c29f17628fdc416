/*
 * Keeps a caret and an anchor as two places in a document and turns moves and edits into changes
 * of those places. A deletion with nothing selected first stretches the selection over what is to
 * go, then takes the same path as any other edit, through replaceSelection to one replace in the
 * document. After an edit made elsewhere, follow() has to be called for both places to fit the
 * text again.
 */
#include "ui/editor/documentcursor.h"

#include <QTextBoundaryFinder>

DocumentCursor::DocumentCursor(Document &document)
    : m_document(document)
    , m_boundaries(document)
{
}

void DocumentCursor::setPosition(qint64 place, bool keepAnchor)
{
    // A place outside the text lands on the nearer end: in a text of size 10, 25 becomes 10 and -3
    // becomes 0.
    m_position = std::clamp<qint64>(place, 0, m_document.size());
    if (!keepAnchor)
        m_anchor = m_position;
}

void DocumentCursor::select(qint64 anchor, qint64 position)
{
    setPosition(anchor);
    setPosition(position, true);
}

void DocumentCursor::move(Move move, bool keepAnchor)
{
    // A move by character without Shift first gives up the selection, at its side.
    const bool collapse = !keepAnchor && hasSelection();
    switch (move) {
    case Move::NextGrapheme:
        setPosition(collapse ? selectionEnd() : m_boundaries.nextGrapheme(m_position), keepAnchor);
        break;
    case Move::PreviousGrapheme:
        setPosition(collapse ? selectionStart() : m_boundaries.previousGrapheme(m_position), keepAnchor);
        break;
    // Unlike the moves by grapheme, a move by word sets out from the caret even when it gives up a
    // selection.
    case Move::NextWord:
        setPosition(m_boundaries.nextWord(m_position), keepAnchor);
        break;
    case Move::PreviousWord:
        setPosition(m_boundaries.previousWord(m_position), keepAnchor);
        break;
    case Move::LineEnd:
        setPosition(m_boundaries.lineAt(m_position).end, keepAnchor);
        break;
    case Move::TextStart:
        setPosition(0, keepAnchor);
        break;
    case Move::TextEnd:
        setPosition(m_document.size(), keepAnchor);
        break;
    }
}

void DocumentCursor::replaceSelection(QStringView text, Document::Edit edit)
{
    const qint64 end = m_document.replace(selectionStart(), selectionEnd(), text, edit);
    // The place that replace returns becomes both caret and anchor, so nothing stays selected.
    setPosition(end);
}

void DocumentCursor::insert(QStringView text, Document::Edit edit)
{
    if (text.isEmpty() && !hasSelection())
        return;
    replaceSelection(text, edit);
}

void DocumentCursor::type(QStringView text, bool overtype, Document::Edit edit)
{
    if (overtype && !hasSelection()) {
        // A grapheme of the text for each grapheme typed, as far as the line goes.
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data(), text.size());
        // The anchor moves and the caret stays, so insert() replaces what lies between. Typing
        // "ab" before "xyz" takes "xy"; before "x" and a line break it takes "x" alone.
        while (graphemes.toNextBoundary() > 0 && !m_boundaries.isLineEnd(m_anchor))
            m_anchor = m_boundaries.nextGrapheme(m_anchor);
    }
    insert(text, edit);
}

void DocumentCursor::deletePrevious()
{
    if (!hasSelection())
        m_anchor = m_boundaries.previousCharacter(m_position);
    removeSelection(Document::Edit::DeletingBack);
}

void DocumentCursor::deleteNext()
{
    if (!hasSelection())
        m_anchor = m_boundaries.nextGrapheme(m_position);
    removeSelection(Document::Edit::DeletingForward);
}

void DocumentCursor::deletePreviousWord()
{
    if (!hasSelection())
        m_anchor = m_boundaries.previousWord(m_position);
    removeSelection();
}

void DocumentCursor::deleteNextWord()
{
    if (!hasSelection())
        m_anchor = m_boundaries.nextWord(m_position);
    removeSelection();
}

void DocumentCursor::deleteToLineEnd()
{
    // An existing selection keeps its anchor: with anchor 3, caret 5 and line end 9, the range 3
    // to 9 goes.
    move(Move::LineEnd, true);
    removeSelection();
}

void DocumentCursor::removeSelection(Document::Edit edit)
{
    if (hasSelection())
        replaceSelection(QStringView(), edit);
}

void DocumentCursor::follow(qint64 position, qint64 removed, qint64 added)
{
    const auto moved = [&](qint64 place) {
        // For an edit at 10 that removes 4 and adds 1, place 8 stays, 12 becomes 11 and 20 becomes
        // 17.
        if (place < position)
            return place;
        if (place > position && place >= position + removed)
            return place + added - removed;
        return position + added;
    };
    m_anchor = moved(m_anchor);
    m_position = moved(m_position);
}
