/*
 * Cuts a bounded stretch of rows around the caret out of the document and converts between places
 * in the document and offsets into that stretch. follow() builds the text together with m_places,
 * which both conversions read, and change() rebuilds the two after an edit. The document must
 * already hold the edit when change() runs, since the added text is read from it.
 */
#include "ui/editor/accessibletextwindow.h"

#include "core/text/document.h"

#include <algorithm>
#include <vector>

void AccessibleTextWindow::follow(const Document &document, const RowFinder &rows, qint64 caret)
{
    if (m_valid && isInMiddle(caret))
        return;
    const ViewRow caretRow = rows.rowAt(caret);
    std::vector<ViewRow> above;
    std::vector<ViewRow> below;
    for (ViewRow row = caretRow; int(above.size()) < Rows;) {
        const std::optional<ViewRow> next = rows.rowAbove(row);
        // A row that would cross the byte limit is left out whole, so the window starts and ends
        // at row bounds.
        if (!next || caret - next->start > Bytes)
            break;
        above.push_back(row = *next);
    }
    for (ViewRow row = caretRow; int(below.size()) < Rows;) {
        const std::optional<ViewRow> next = rows.rowBelow(row);
        if (!next || next->end - caret > Bytes)
            break;
        below.push_back(row = *next);
    }
    m_start = above.empty() ? caretRow.start : above.back().start;
    m_end = below.empty() ? caretRow.end : below.back().end;
    // Up to half the rows on each side may pass before the window moves; none where it
    // reaches the text's start or end, since no more text lies there.
    m_middleStart = m_start == 0 || above.empty() ? m_start : above[(above.size() - 1) / 2].start;
    // With 100 rows below, index 49 is taken: the caret may go 50 rows down before the window
    // moves.
    m_middleEnd = m_end == document.size() || below.empty() ? m_end : below[(below.size() - 1) / 2].end;
    m_places.clear();
    m_text = document.text(m_start, m_end, &m_places);
    m_valid = true;
}

bool AccessibleTextWindow::isInMiddle(qint64 place) const
{
    return place >= m_middleStart && place <= m_middleEnd;
}

int AccessibleTextWindow::offsetOf(qint64 place) const
{
    if (m_places.isEmpty())
        return 0;
    // The search needs m_places in ascending order; a place between two entries gets the later
    // one's offset.
    return int(std::lower_bound(m_places.begin(), m_places.end(), std::clamp(place, m_start, m_end)) - m_places.begin());
}

qint64 AccessibleTextWindow::placeOf(int offset) const
{
    if (m_places.isEmpty())
        return m_start;
    // The offset just past the text is valid too, so m_places needs one entry more than m_text has
    // units.
    return m_places.at(std::clamp<qsizetype>(offset, 0, m_text.size()));
}

std::optional<AccessibleTextWindow::Edit> AccessibleTextWindow::change(const Document &document, qint64 position,
                                                                       qint64 removed, qint64 added)
{
    if (!m_valid || position < m_start || position + removed > m_end || added > Bytes) {
        forget();
        return std::nullopt;
    }
    Edit edit;
    edit.offset = offsetOf(position);
    // Must come before m_text and m_places are replaced: the removed text exists only in the old
    // copy.
    edit.removed = m_text.mid(edit.offset, offsetOf(position + removed) - edit.offset);
    const auto moved = [&](qint64 place) {
        // With position 10, removed 4 and added 1, place 20 becomes 17 and place 12 becomes 11.
        return place < position ? place : place >= position + removed ? place + added - removed : position + added;
    };
    // m_start is not moved: an insertion right at it would push it past the new text.
    m_end = moved(m_end);
    m_middleStart = moved(m_middleStart);
    m_middleEnd = moved(m_middleEnd);
    m_places.clear();
    m_text = document.text(m_start, m_end, &m_places);
    edit.added = m_text.mid(edit.offset, offsetOf(position + added) - edit.offset);
    return edit;
}
