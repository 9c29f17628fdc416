#include "ui/rowlayout.h"

#include "core/document.h"

#include <QFont>
#include <QPainter>
#include <QPalette>
#include <QTextOption>

#include <algorithm>

namespace {

// The name a character with no glyph of its own is shown by, in a box; empty for those shown as
// they are (a tab moves to its stop). Names in letters: fonts often lack the Control Pictures.
QString nameOf(QChar c)
{
    static const char *const C0[] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF",
                                     "VT", "FF", "CR", "SO", "SI", "DLE", "DC1", "DC2", "DC3", "DC4", "NAK",
                                     "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
    const char16_t code = c.unicode();
    if (code < 0x20 && code != u'\t')
        return QString::fromLatin1(C0[code]);
    if (code == 0x7F)
        return QStringLiteral("DEL");
    if (code >= 0x80 && code < 0xA0)
        return QStringLiteral("x%1").arg(int(code), 2, 16).toUpper().replace(u'X', u'x');
    // QTextLayout would break the row at these.
    if (code == QChar::LineSeparator)
        return QStringLiteral("LSEP");
    if (code == QChar::ParagraphSeparator)
        return QStringLiteral("PSEP");
    return QString();
}

// Wide enough that no row wraps, narrow enough for QTextLayout's fixed-point arithmetic.
constexpr qreal UnwrappedWidth = 1 << 22;

} // namespace

RowLayout::RowLayout(const Document &document, const ViewRow &row, const QFont &font, qreal tabStop,
                     const Preedit *preedit)
    : m_row(row)
    , m_text(document.text(row.start, row.end, &m_places))
{
    showControlCharacters();
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tabStop);
    option.setTextDirection(m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    m_layout.setText(m_text);
    m_layout.setFont(font);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    if (preedit && preedit->place >= row.start && preedit->place <= row.end)
        addPreedit(*preedit);
    m_layout.setFormats(m_formats);
    m_layout.beginLayout();
    m_line = m_layout.createLine();
    m_line.setLineWidth(UnwrappedWidth);
    m_layout.endLayout();
}

void RowLayout::showControlCharacters()
{
    QTextCharFormat boxed;
    boxed.setForeground(QColor(0xFF, 0xFF, 0xFF));
    boxed.setBackground(QColor(0x60, 0x60, 0x60));
    QString shown;
    QList<qint64> places;
    shown.reserve(m_text.size());
    places.reserve(m_places.size());
    for (qsizetype i = 0; i < m_text.size(); ++i) {
        const QString name = nameOf(m_text.at(i));
        if (name.isEmpty()) {
            shown.append(m_text.at(i));
            places.append(m_places.at(i));
            continue;
        }
        // Each letter of the name stands at the character's place, with thin spaces that keep
        // the boxes of two such characters apart.
        const QString spaced = u'\u2009' + name + u'\u2009';
        m_formats.append(QTextLayout::FormatRange{int(shown.size()) + 1, int(name.size()), boxed});
        shown.append(spaced);
        places.insert(places.size(), spaced.size(), m_places.at(i));
    }
    places.append(m_places.back());
    m_text = std::move(shown);
    m_places = std::move(places);
}

void RowLayout::addPreedit(const Preedit &preedit)
{
    m_preeditIndex = int(indexOf(preedit.place));
    m_preeditLength = int(preedit.text.size());
    m_preeditCaret = preedit.caretVisible ? m_preeditIndex + preedit.caret : -1;
    m_layout.setPreeditArea(m_preeditIndex, preedit.text);
    for (QTextLayout::FormatRange &range : m_formats) {
        if (range.start >= m_preeditIndex)
            range.start += m_preeditLength;
    }
    QTextCharFormat underlined;
    underlined.setFontUnderline(true);
    m_formats.append(QTextLayout::FormatRange{m_preeditIndex, m_preeditLength, underlined});
    for (QTextLayout::FormatRange range : preedit.formats) {
        range.start += m_preeditIndex;
        m_formats.append(range);
    }
}

int RowLayout::layoutIndex(qsizetype index) const
{
    return int(m_preeditIndex >= 0 && index >= m_preeditIndex ? index + m_preeditLength : index);
}

qsizetype RowLayout::indexOf(qint64 place) const
{
    return std::lower_bound(m_places.begin(), m_places.end(), place) - m_places.begin();
}

qreal RowLayout::xOf(qint64 place) const
{
    return m_line.cursorToX(layoutIndex(indexOf(place)));
}

int RowLayout::nearestTo(int index, qreal x) const
{
    // QTextLine::xToCursor can answer far off beside a cluster of combining marks: the answer
    // moves to a neighbour for as long as that lies nearer.
    const auto distance = [&](int at) { return std::abs(m_line.cursorToX(at) - x); };
    for (;;) {
        const int previous = m_layout.previousCursorPosition(index);
        const int next = m_layout.nextCursorPosition(index);
        if (previous != index && distance(previous) < distance(index))
            index = previous;
        else if (next != index && distance(next) < distance(index))
            index = next;
        else
            return index;
    }
}

qint64 RowLayout::placeAt(qreal x, bool onCharacter) const
{
    int index = m_line.xToCursor(x, onCharacter ? QTextLine::CursorOnCharacter : QTextLine::CursorBetweenCharacters);
    if (!onCharacter)
        index = nearestTo(index, x);
    if (m_preeditIndex >= 0 && index >= m_preeditIndex)
        index = std::max(m_preeditIndex, index - m_preeditLength);
    index = int(std::clamp<qsizetype>(index, 0, m_text.size()));
    const qint64 place = m_places.at(index);
    if (index == 0 || m_places.at(index - 1) != place)
        return place;
    // Inside a character shown by several letters: its nearer side.
    const qsizetype first = indexOf(place);
    const qsizetype after = std::upper_bound(m_places.begin(), m_places.end(), place) - m_places.begin();
    const qreal start = m_line.cursorToX(layoutIndex(first)), end = m_line.cursorToX(layoutIndex(after));
    return onCharacter || std::abs(x - start) <= std::abs(x - end) ? place : m_places.at(after);
}

qreal RowLayout::graphemeWidth(qint64 place) const
{
    const qsizetype index = indexOf(place);
    if (index >= m_text.size())
        return QFontMetricsF(m_layout.font()).horizontalAdvance(u' ');
    // To the next grapheme, and past the rest of a character shown by several letters.
    qsizetype next = m_layout.nextCursorPosition(int(index), QTextLayout::SkipCharacters);
    while (next < m_text.size() && m_places.at(next) == m_places.at(next - 1))
        ++next;
    return std::abs(m_line.cursorToX(layoutIndex(next)) - m_line.cursorToX(layoutIndex(index)));
}

QString RowLayout::textOf(qint64 from, qint64 to) const
{
    const qsizetype first = indexOf(std::max(from, m_row.start));
    const qsizetype last = indexOf(std::min(to, m_row.end));
    return m_text.mid(first, last - first);
}

QPointF RowLayout::lineOrigin(qreal ascent) const
{
    // Every row's baseline at one height, whatever fallback font a row's characters need.
    return QPointF(0, ascent - m_line.ascent());
}

void RowLayout::draw(QPainter &painter, QPointF topLeft, qreal ascent, const QPalette &palette,
                     qint64 selectionStart, qint64 selectionEnd) const
{
    QList<QTextLayout::FormatRange> selections;
    if (selectionStart < selectionEnd && selectionStart <= m_row.end && selectionEnd >= m_row.start) {
        const qsizetype first = indexOf(std::max(selectionStart, m_row.start));
        const qsizetype last = indexOf(std::min(selectionEnd, m_row.end));
        QTextCharFormat selected;
        selected.setBackground(palette.brush(QPalette::Highlight));
        selected.setForeground(palette.brush(QPalette::HighlightedText));
        if (last > first)
            selections.append(QTextLayout::FormatRange{layoutIndex(first), int(last - first), selected});
    }
    m_layout.draw(&painter, topLeft + lineOrigin(ascent), selections);
}

void RowLayout::drawCaret(QPainter &painter, QPointF topLeft, qreal ascent, qint64 place, bool block) const
{
    const QPointF origin = topLeft + lineOrigin(ascent);
    if (m_preeditIndex >= 0) {
        if (m_preeditCaret >= 0)
            m_layout.drawCursor(&painter, origin, m_preeditCaret, 1);
        return;
    }
    const int index = layoutIndex(indexOf(place));
    if (!block) {
        m_layout.drawCursor(&painter, origin, index, 1);
        return;
    }
    const qreal x = m_line.cursorToX(index);
    const QRectF box(origin.x() + x, origin.y(), graphemeWidth(place), m_line.height());
    QColor colour = painter.pen().color();
    colour.setAlphaF(0.4);
    painter.fillRect(box, colour);
}
