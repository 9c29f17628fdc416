/*
 * Turns mouse hits into selections by character, word or line. selectWord() and selectLine() store
 * the span they picked and the granularity; extend() then works from that span and ignores the
 * caller's anchor, until reset() returns to characters.
 */
#include "ui/editor/clickselection.h"

#include "ui/editor/rowlayout.h"

#include <algorithm>
#include <cmath>

ClickSelection::ClickSelection(const TextBoundaries &boundaries)
    : m_boundaries(boundaries)
{
}

std::optional<ClickSelection::Selection> ClickSelection::selectWord(const Hit &hit)
{
    // Returns before anything is stored, so the earlier span and granularity stay in force.
    if (hit.row.end == hit.row.start)
        return std::nullopt;
    m_clicked = m_boundaries.wordAt(hit.place);
    m_granularity = Granularity::Words;
    return Selection{m_clicked.start, m_clicked.end};
}

ClickSelection::Selection ClickSelection::selectLine(qint64 place)
{
    const TextBoundaries::Span line = m_boundaries.lineAt(place);
    m_clicked = {line.start, m_boundaries.nextCharacter(line.end)};
    m_granularity = Granularity::Lines;
    return Selection{m_clicked.start, m_clicked.end};
}

std::optional<ClickSelection::Selection> ClickSelection::extend(const Hit &hit, const RowLayout &layout,
                                                                qint64 anchor) const
{
    // Back over the clicked span, both ends included, a drag gives exactly that span again.
    if (m_granularity != Granularity::Characters && hit.place >= m_clicked.start && hit.place <= m_clicked.end)
        return Selection{m_clicked.start, m_clicked.end};
    switch (m_granularity) {
    case Granularity::Characters:
        return Selection{anchor, hit.place, hit.atRowEnd};
    case Granularity::Words:
        return extendByWords(hit, layout);
    case Granularity::Lines:
        return extendByLines(hit);
    }
    return std::nullopt;
}

// The other end goes to the nearer end of the word under the mouse, while the mouse is over one.
std::optional<ClickSelection::Selection> ClickSelection::extendByWords(const Hit &hit, const RowLayout &layout) const
{
    const TextBoundaries::Span word = m_boundaries.wordAt(hit.place);
    // A word that runs on to another row is passed over, as x positions are compared within the
    // hit's row only.
    if (word.start == word.end || word.start < hit.row.start || word.end > hit.row.end)
        return std::nullopt;
    const qreal startX = layout.xOf(word.start), endX = layout.xOf(word.end);
    // In right-to-left text the word's start can lie to the right of its end, hence min and max.
    if (hit.x < std::min(startX, endX) || hit.x > std::max(startX, endX))
        return std::nullopt;
    // The anchor is the far side of the clicked word, which keeps it selected. With 10 to 15
    // clicked, a hit at 22 anchors at 10 and one at 4 at 15.
    const qint64 anchor = hit.place < m_clicked.end ? m_clicked.end : m_clicked.start;
    return Selection{anchor, std::abs(hit.x - startX) < std::abs(endX - hit.x) ? word.start : word.end};
}

ClickSelection::Selection ClickSelection::extendByLines(const Hit &hit) const
{
    const TextBoundaries::Span line = m_boundaries.lineAt(hit.place);
    // Going up, the anchor moves to the clicked line's end: with 40 to 60 clicked, a hit in a line
    // starting at 10 selects from 60 back to 10.
    if (hit.place < m_clicked.start)
        return Selection{m_clicked.end, line.start};
    return Selection{m_clicked.start, m_boundaries.nextCharacter(line.end)};
}
