#pragma once

#include "ui/rowfinder.h"

#include <QList>
#include <QString>
#include <QTextLayout>

class Document;
class QFont;
class QPainter;
class QPalette;

// One row of a view, laid out: its text as shown, the place in the text of each of its UTF-16
// units, and a QTextLayout of one line for shaping, bidirectional text, caret positions and
// selections. What the text does not show by itself is shown here and nowhere else: a control
// character by its name in a box (NUL, ESC...); the text an input method is composing.
class RowLayout
{
public:
    // Text an input method composes at a place, shown there until it is committed.
    struct Preedit
    {
        qint64 place = 0;
        QString text;
        QList<QTextLayout::FormatRange> formats; // in the preedit text
        int caret = 0;                           // in the preedit text
        bool caretVisible = true;
    };

    RowLayout(const Document &document, const ViewRow &row, const QFont &font, qreal tabStop,
              const Preedit *preedit = nullptr);
    // Its line refers to its layout.
    RowLayout(const RowLayout &) = delete;
    RowLayout &operator=(const RowLayout &) = delete;

    const ViewRow &row() const { return m_row; }
    qreal width() const { return m_line.naturalTextWidth(); }
    bool isRightToLeft() const { return m_text.isRightToLeft(); }

    // Where the place (a place of the row, from its start to its end) lies, from the row's left.
    qreal xOf(qint64 place) const;
    // The place between characters nearest to x; or, `onCharacter`, the one before the
    // character under x (as a text box in overtype mode takes a click).
    qint64 placeAt(qreal x, bool onCharacter = false) const;
    // The width of the grapheme at the place; a space's at the row's end.
    qreal graphemeWidth(qint64 place) const;
    // The shown text of [from, to) within the row.
    QString textOf(qint64 from, qint64 to) const;
    // The index in the shown text of the character at the place.
    qsizetype indexOf(qint64 place) const;
    qint64 placeOf(qsizetype index) const { return m_places.at(index); }
    const QString &text() const { return m_text; }

    // Paints the row with its top left at the point; [selectionStart, selectionEnd) (places,
    // which may lie outside the row) highlighted.
    void draw(QPainter &painter, QPointF topLeft, qreal ascent, const QPalette &palette, qint64 selectionStart,
              qint64 selectionEnd) const;
    // A caret before the place, or the preedit's own caret, in the painter's pen colour; a
    // translucent block as wide as the next grapheme when `block`.
    void drawCaret(QPainter &painter, QPointF topLeft, qreal ascent, qint64 place, bool block) const;
    // The line's top left within the row as painted, for a row painted at (0, 0).
    QPointF lineOrigin(qreal ascent) const;

private:
    // Index of the layout's text (where a preedit lies within the row's) for an index of the
    // row's text.
    int layoutIndex(qsizetype index) const;
    // The cursor position of the layout nearest to x, from one near it.
    int nearestTo(int index, qreal x) const;
    void showControlCharacters();
    void addPreedit(const Preedit &preedit);

    ViewRow m_row;
    QList<qint64> m_places; // before the text, which is decoded with it
    QString m_text;
    QTextLayout m_layout;
    QTextLine m_line;
    QList<QTextLayout::FormatRange> m_formats;
    int m_preeditIndex = -1;
    int m_preeditLength = 0;
    int m_preeditCaret = -1;
};
