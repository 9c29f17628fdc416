#pragma once

#include "ui/editor/rowfinder.h"

#include <QList>
#include <QString>
#include <QTextLayout>

#include <utility>
#include <vector>

class Document;
class QFont;
class QPainter;
class QPalette;

// One row of a view, laid out: its text as shown, the place in the text of each of its UTF-16
// units, and a QTextLayout of one line for shaping, bidirectional text, caret positions and
// selections. What the text does not show by itself is shown here and nowhere else: a control
// character by its name in a box (NUL, ESC...); the text an input method is composing.
//
// A row of a long line holds a kilobyte of text, of which a screen shows a tenth: a row of
// text left to right is laid out as far as it is seen at first, and whole once anything
// further on is asked of it.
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

    // Laid out at least as far as x `reach` of the row.
    RowLayout(const Document &document, const ViewRow &row, const QFont &font, qreal tabStop, qreal reach,
              const Preedit *preedit = nullptr);
    // Its line refers to its layout.
    RowLayout(const RowLayout &) = delete;
    RowLayout &operator=(const RowLayout &) = delete;

    const ViewRow &row() const { return m_row; }
    // Whether it lays out the text of the row's places (whatever rows are around it).
    bool shows(const ViewRow &row) const { return row.start == m_row.start && row.end == m_row.end; }
    // The same text, now that an edit before it has moved it by so many bytes.
    void shift(qint64 bytes);
    // As far as it is laid out.
    qreal width() const { return m_line.naturalTextWidth(); }
    bool isWhole() const { return m_laidOut == m_text.size(); }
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

    // Places, which may lie outside the row.
    struct Selection
    {
        qint64 start = 0;
        qint64 end = 0;
    };
    // Paints the part of the row between x `left` and `right` of the row, its top left at the
    // point, the selection highlighted.
    void draw(QPainter &painter, QPointF topLeft, qreal ascent, const QPalette &palette, const Selection &selection,
              qreal left, qreal right) const;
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
    void drawWhole(QPainter &painter, QPointF topLeft, qreal ascent, const QPalette &palette,
                   const Selection &selection) const;
    // The index of the text at or before x (or, `after`, at or after it), between graphemes.
    qsizetype indexAtX(qreal x, bool after) const;
    void addPreedit(const Preedit &preedit);
    // Lays out the first `units` of the text.
    void layOut(qsizetype units) const;
    // Enough of the text to reach x, cut after a space where there is one near.
    qsizetype unitsReaching(qreal x) const;
    // The whole row, once something beyond what is laid out is asked of it.
    void layOutTo(qsizetype index) const;
    void layOutToX(qreal x) const;

    ViewRow m_row;
    QList<qint64> m_places; // before the text, which is decoded with it
    QString m_text;
    mutable QTextLayout m_layout;
    mutable QTextLine m_line;
    mutable qsizetype m_laidOut = 0;
    QList<QTextLayout::FormatRange> m_formats;
    std::vector<std::pair<qsizetype, qsizetype>> m_boxes; // start and length of each named character
    bool m_leftToRight = true;
    bool m_hasMarks = false; // combining marks, beside which QTextLine::xToCursor may err
    QString m_preeditText;
    int m_preeditIndex = -1;
    int m_preeditLength = 0;
    int m_preeditCaret = -1;
};
