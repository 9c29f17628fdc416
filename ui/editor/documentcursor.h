#pragma once

#include "core/text/document.h"
#include "ui/editor/textboundaries.h"

#include <QStringView>

#include <algorithm>

// A caret and the anchor of its selection in a document, moved and edited as QTextCursor moves
// and edits a plain text box's text. Places are the document's. What depends on how the text
// is shown (rows, pages, x positions) is the view's.
class DocumentCursor
{
public:
    explicit DocumentCursor(Document &document);

    qint64 anchor() const { return m_anchor; }
    qint64 position() const { return m_position; }
    qint64 selectionStart() const { return std::min(m_anchor, m_position); }
    qint64 selectionEnd() const { return std::max(m_anchor, m_position); }
    bool hasSelection() const { return m_anchor != m_position; }
    void setPosition(qint64 place, bool keepAnchor = false);
    void select(qint64 anchor, qint64 position);

    enum class Move { NextGrapheme, PreviousGrapheme, NextWord, PreviousWord, LineEnd, TextStart, TextEnd };
    void move(Move move, bool keepAnchor);

    // Edits, each a step of the document's history; only while it is editable. Each puts
    // the text in place of the selection when there is one.
    void insert(QStringView text, Document::Edit edit = Document::Edit::Other);
    // Typed text; in overtype mode each of its graphemes takes the place of one after the
    // caret, but not of a line break.
    void type(QStringView text, bool overtype, Document::Edit edit = Document::Edit::Typing);
    void deletePrevious();
    void deleteNext();
    void deletePreviousWord();
    void deleteNextWord();
    // To the line's end; at its end nothing goes, its break included, as a text box has it.
    void deleteToLineEnd();
    void removeSelection(Document::Edit edit = Document::Edit::Other);

    // Follows an edit made by anyone: [position, position + removed) is now [position,
    // position + added). Ends inside or at the edit go after what it put there.
    void follow(qint64 position, qint64 removed, qint64 added);

    const TextBoundaries &boundaries() const { return m_boundaries; }

private:
    void replaceSelection(QStringView text, Document::Edit edit);

    Document &m_document;
    TextBoundaries m_boundaries;
    qint64 m_anchor = 0;
    qint64 m_position = 0;
};
