#include "ui/editor/rowlayout.h"

#include "core/text/document.h"

#include <QFont>
#include <QGlyphRun>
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

// Behind the name of a character that has no glyph of its own.
const QColor BoxColour(0x60, 0x60, 0x60);

// Whether a character may turn its row's direction.
bool turnsRightToLeft(QChar c)
{
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
    case QChar::DirFSI:
        return true;
    default:
        return false;
    }
}

// Enough units of text for the widest grapheme (a control character's name and its spaces).
constexpr qsizetype CharacterUnits = 8;

// Wide enough that no row wraps, narrow enough for QTextLayout's fixed-point arithmetic.
constexpr qreal UnwrappedWidth = 1 << 22;

} // namespace

RowLayout::RowLayout(const Document &document, const ViewRow &row, const QFont &font, qreal tabStop, qreal reach,
                     const Preedit *preedit)
    : m_row(row)
    , m_text(document.text(row.start, row.end, &m_places))
{
    showControlCharacters();
    m_leftToRight = std::none_of(m_text.begin(), m_text.end(), turnsRightToLeft);
    m_hasMarks = std::any_of(m_text.begin(), m_text.end(), [](QChar c) { return c.isMark(); });
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(tabStop);
    option.setTextDirection(m_text.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    m_layout.setFont(font);
    m_layout.setTextOption(option);
    m_layout.setCacheEnabled(true);
    if (preedit && preedit->place >= row.start && preedit->place <= row.end) {
        addPreedit(*preedit);
        layOut(m_text.size());
        return;
    }
    layOut(m_leftToRight ? unitsReaching(reach) : m_text.size());
    layOutToX(reach);
}

qsizetype RowLayout::unitsReaching(qreal x) const
{
    // Half as many again as characters of an average width would fill: a row of narrower ones
    // falls short, and is then laid out whole (see layOutToX).
    const qreal average = QFontMetricsF(m_layout.font()).averageCharWidth();
    qsizetype units = std::min<qsizetype>(m_text.size(), qsizetype(1.5 * std::max<qreal>(0, x) / average) + 32);
    const qsizetype limit = std::min<qsizetype>(m_text.size(), units + 32);
    while (units < limit && !(m_text.at(units - 1).isSpace() && m_places.at(units) != m_places.at(units - 1)))
        ++units;
    // Never within a character, a grapheme or a control character's name.
    while (units < m_text.size()
           && (m_places.at(units) == m_places.at(units - 1) || m_text.at(units).isMark()))
        ++units;
    return units;
}

void RowLayout::layOut(qsizetype units) const
{
    m_layout.setText(m_text.left(units));
    if (m_preeditIndex >= 0)
        m_layout.setPreeditArea(m_preeditIndex, m_preeditText);
    QList<QTextLayout::FormatRange> formats;
    for (const QTextLayout::FormatRange &range : m_formats) {
        if (range.start < units)
            formats.append(range);
    }
    m_layout.setFormats(formats);
    m_layout.beginLayout();
    m_line = m_layout.createLine();
    m_line.setLineWidth(UnwrappedWidth);
    m_layout.endLayout();
    m_laidOut = units;
}

void RowLayout::layOutTo(qsizetype index) const
{
    if (index > m_laidOut || (index == m_laidOut && !isWhole()))
        layOut(m_text.size());
}

void RowLayout::layOutToX(qreal x) const
{
    if (!isWhole() && x >= m_line.naturalTextWidth())
        layOut(m_text.size());
}

void RowLayout::showControlCharacters()
{
    QTextCharFormat boxed;
    boxed.setForeground(QColor(Qt::white));
    boxed.setBackground(BoxColour);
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
        m_boxes.emplace_back(shown.size() + 1, name.size());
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
    m_preeditText = preedit.text;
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

void RowLayout::shift(qint64 bytes)
{
    m_row.start += bytes;
    m_row.end += bytes;
    for (qint64 &place : m_places)
        place += bytes;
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
    const qsizetype index = indexOf(place);
    // Where text is being composed, its own caret is the caret.
    if (index == m_preeditIndex && m_preeditCaret >= 0)
        return m_line.cursorToX(m_preeditCaret);
    layOutTo(index);
    return m_line.cursorToX(layoutIndex(index));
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
    layOutToX(x);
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
    layOutTo(index + CharacterUnits);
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
                     const Selection &selection, qreal left, qreal right) const
{
    if (m_preeditIndex >= 0 || !m_leftToRight) {
        drawWhole(painter, topLeft, ascent, palette, selection);
        return;
    }
    // Only the part of the row in [left, right) is drawn: a row of a long line holds a
    // kilobyte of text, of which a screen shows a little.
    layOutToX(right);
    const qsizetype first = indexAtX(left, false), last = indexAtX(right, true);
    const qsizetype selectedFirst = indexOf(std::max(selection.start, m_row.start));
    const qsizetype selectedLast = selection.end > selection.start ? indexOf(std::min(selection.end, m_row.end)) : 0;
    // Pieces of one look: cut where the selection and the named characters' boxes begin and end.
    std::vector<qsizetype> cuts{first, last, selectedFirst, selectedLast};
    for (const auto &[start, length] : m_boxes)
        cuts.insert(cuts.end(), {start, start + length});
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    const QPointF origin = topLeft + lineOrigin(ascent);
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        const qsizetype from = cuts[i], to = cuts[i + 1];
        if (from < first || to > last)
            continue;
        const bool selected = from >= selectedFirst && to <= selectedLast;
        const bool boxed = std::any_of(m_boxes.begin(), m_boxes.end(), [&](const auto &box) {
            return from >= box.first && to <= box.first + box.second;
        });
        if (selected || boxed) {
            const qreal x = m_line.cursorToX(int(from)), width = m_line.cursorToX(int(to)) - x;
            painter.fillRect(QRectF(origin.x() + x, origin.y(), width, m_line.height()),
                             selected ? palette.brush(QPalette::Highlight) : QBrush(BoxColour));
        }
        painter.setPen(selected ? palette.color(QPalette::HighlightedText) : boxed ? QColor(Qt::white)
                                                                                 : palette.color(QPalette::Text));
        for (const QGlyphRun &run : m_line.glyphRuns(int(from), int(to - from)))
            painter.drawGlyphRun(origin, run);
    }
}

void RowLayout::drawWhole(QPainter &painter, QPointF topLeft, qreal ascent, const QPalette &palette,
                          const Selection &selection) const
{
    QList<QTextLayout::FormatRange> selections;
    if (selection.start < selection.end && selection.start <= m_row.end && selection.end >= m_row.start) {
        const qsizetype first = indexOf(std::max(selection.start, m_row.start));
        const qsizetype last = indexOf(std::min(selection.end, m_row.end));
        QTextCharFormat selected;
        selected.setBackground(palette.brush(QPalette::Highlight));
        selected.setForeground(palette.brush(QPalette::HighlightedText));
        if (last > first)
            selections.append(QTextLayout::FormatRange{layoutIndex(first), int(last - first), selected});
    }
    m_layout.draw(&painter, topLeft + lineOrigin(ascent), selections);
}

qsizetype RowLayout::indexAtX(qreal x, bool after) const
{
    // The start of the grapheme under x, or the end of it. QTextLine::xToCursor can answer
    // far off beside a cluster of combining marks: then the row's end, which is never wrong.
    const int under = m_line.xToCursor(x, QTextLine::CursorOnCharacter);
    // QTextLine::cursorToX takes time along a long row: asked only where it may be needed.
    if (!after)
        return !m_hasMarks || m_line.cursorToX(under) <= x ? under : 0;
    const int next = under < m_laidOut ? m_layout.nextCursorPosition(under) : under;
    return next == m_laidOut || !m_hasMarks || m_line.cursorToX(next) >= x ? next : m_laidOut;
}

void RowLayout::drawCaret(QPainter &painter, QPointF topLeft, qreal ascent, qint64 place, bool block) const
{
    const QPointF origin = topLeft + lineOrigin(ascent);
    if (m_preeditIndex >= 0) {
        if (m_preeditCaret >= 0)
            m_layout.drawCursor(&painter, origin, m_preeditCaret, 1);
        return;
    }
    layOutTo(indexOf(place) + (block ? CharacterUnits : 0));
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
