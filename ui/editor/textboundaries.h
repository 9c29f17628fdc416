#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

class Document;

// Steps through a document's text as a plain Qt text box moves its cursor: by code point, by
// grapheme and by word (QTextLayout's cursor positions, which QTextCursor uses), a line break
// being one step. Only a small window of text around the place is decoded; it grows while the
// step runs on to its edge, so a step inside a line of gigabytes costs what it costs anywhere.
class TextBoundaries
{
public:
    explicit TextBoundaries(const Document &document);

    struct Span
    {
        qint64 start = 0;
        qint64 end = 0;
    };

    // The place after the character (or line break) at the place; the text's end there.
    qint64 nextCharacter(qint64 place) const;
    // The start of the code point (or line break) before the place, as Backspace deletes.
    qint64 previousCharacter(qint64 place) const;
    qint64 nextGrapheme(qint64 place) const;
    qint64 previousGrapheme(qint64 place) const;
    // Where Ctrl+Right and Ctrl+Left go.
    qint64 nextWord(qint64 place) const;
    qint64 previousWord(qint64 place) const;
    // The word a double click at the place selects (QTextCursor::WordUnderCursor).
    Span wordAt(qint64 place) const;

    bool isLineStart(qint64 place) const;
    bool isLineEnd(qint64 place) const;
    // The line holding the place, its break left out: looked up in the document's index once
    // the text is complete; before that, looked for no further than a few megabytes away, and
    // cut there.
    Span lineAt(qint64 place) const;
    // A place at or before the given one from which the graphemes after it are those of the
    // whole line: the line's start, or the start of a character that joins nothing before it.
    // Looked for no further back than a kilobyte.
    qint64 contextStart(qint64 place) const;

private:
    // Decoded text of [start, end) of one line, and the place of each of its UTF-16 units.
    struct Window
    {
        qint64 start = 0;
        qint64 end = 0;
        bool reachesLineStart = false;
        bool reachesLineEnd = false;
        QString text;
        QList<qint64> places;

        qsizetype indexOf(qint64 place) const;
    };
    Window windowBefore(qint64 place, qint64 reach) const;
    Window windowAfter(qint64 place, qint64 reach) const;
    void decode(Window &window) const;

    // Runs a step backwards (or forwards) on windows that grow until the step stops inside.
    template <class Step>
    qint64 stepBack(qint64 place, Step step) const;
    template <class Step>
    qint64 stepOn(qint64 place, Step step) const;

    const Document &m_document;
};
