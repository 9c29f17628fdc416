#include "ui/editor/rowfinder.h"

#include "core/text/document.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// A line's start or end further away than this is far enough to make no difference to the
// rows around a place: the multiples that matter are the one at or before the place and the
// two after it, and none of them lies near it (see rowAt).
constexpr qint64 LineReach = 2 * RowFinder::RowBytes;
// Text read past a multiple to see what follows a cut made there.
constexpr qint64 LookAhead = 16;
// Cuts remembered before the memory of them starts again.
constexpr std::size_t RememberedCuts = 4096;

// The text around a multiple, and the places at which it may be cut: those between
// characters from half a row before the multiple up to it.
struct CutWindow
{
    QString text;
    QList<qint64> places;
    qint64 earliest = 0;
    qint64 latest = 0;

    bool isCandidate(qsizetype index) const
    {
        return index > 0 && index < text.size() && places.at(index) > earliest && places.at(index) <= latest
            && places.at(index) != places.at(index - 1);
    }
};

// After white space, and best before what is not: the row ends with the space.
qsizetype lastCutAfterSpace(const CutWindow &window)
{
    qsizetype runEnd = -1;
    for (qsizetype i = window.text.size() - 1; i > 0; --i) {
        if (!window.isCandidate(i) || !window.text.at(i - 1).isSpace())
            continue;
        if (!window.text.at(i).isSpace())
            return i;
        if (runEnd < 0)
            runEnd = i;
    }
    return runEnd;
}

// Where a word meets what is not a word: punctuation, or another script's word.
qsizetype lastCutBeside(const CutWindow &window, QTextBoundaryFinder::BoundaryType type)
{
    QTextBoundaryFinder finder(type, window.text);
    finder.toEnd();
    for (qsizetype i = finder.toPreviousBoundary(); i > 0; i = finder.toPreviousBoundary()) {
        const bool besideWord = finder.boundaryReasons()
            & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem);
        if (window.isCandidate(i) && (type != QTextBoundaryFinder::Word || besideWord))
            return i;
    }
    return -1;
}

} // namespace

void RowFinder::forgetFrom(qint64 place)
{
    // A cut looks at text up to LookAhead bytes past its multiple, from the start of the
    // character there.
    std::erase_if(m_cuts, [place](const auto &cut) { return cut.first + LookAhead + 8 >= place; });
}

RowFinder::RowFinder(const Document &document)
    : m_document(document)
    , m_boundaries(document)
{
}

ViewRow RowFinder::rowAt(qint64 place) const
{
    place = m_document.characterStart(std::clamp<qint64>(place, 0, m_document.size()));
    const qint64 lineStart = m_document.rowStartBefore(place, LineReach);
    const qint64 lineEnd = m_document.rowEndAfter(place, LineReach);
    if (lineStart >= 0 && lineEnd >= 0 && lineEnd - lineStart <= RowBytes)
        return ViewRow{lineStart, lineEnd, false, true};
    // Rows begin at the line's start and at the cuts, which grow with their multiples: the
    // cut of the multiple at or before the place is at or before it, and later than any cut
    // before; the one two multiples on is past it. The line's end is cut nowhere, even at a
    // multiple: its row is the one of the byte before it, which begins at the cut of the
    // multiple at or before that byte.
    qint64 rowStart = lineStart;
    qint64 rowEnd = lineEnd;
    const qint64 first = (place == lineEnd ? place - 1 : place) / RowBytes;
    for (qint64 m = std::max<qint64>(first, 1); m <= first + 2; ++m) {
        const qint64 multiple = m * RowBytes;
        if (lineStart >= 0 && multiple <= lineStart + RowBytes / 2)
            continue;
        if (lineEnd >= 0 && multiple >= lineEnd)
            break;
        const qint64 cut = cutBefore(multiple);
        if (cut > place) {
            rowEnd = cut;
            break;
        }
        rowStart = cut;
    }
    return ViewRow{rowStart, rowEnd, rowStart != lineStart, rowEnd == lineEnd};
}

std::optional<ViewRow> RowFinder::rowAbove(const ViewRow &row) const
{
    if (row.start <= 0)
        return std::nullopt;
    // Before a line's start lies its break, which belongs to the line above.
    return rowAt(row.start - 1);
}

std::optional<ViewRow> RowFinder::rowBelow(const ViewRow &row) const
{
    if (row.end >= m_document.size())
        return std::nullopt;
    return rowAt(row.endsLine ? m_boundaries.nextCharacter(row.end) : row.end);
}

qint64 RowFinder::cutBefore(qint64 multiple) const
{
    if (const auto found = m_cuts.find(multiple); found != m_cuts.end())
        return found->second;
    if (m_cuts.size() >= RememberedCuts)
        m_cuts.clear();
    const qint64 cut = findCut(multiple);
    m_cuts.emplace(multiple, cut);
    return cut;
}

qint64 RowFinder::findCut(qint64 multiple) const
{
    CutWindow window;
    window.earliest = multiple - RowBytes / 2;
    window.latest = multiple;
    // Graphemes read from a character that joins nothing before it: a run of flags pairs its
    // regional indicators from its start.
    const qint64 from = m_boundaries.contextStart(m_document.characterStart(window.earliest));
    const qint64 to = m_document.characterStart(std::min(m_document.size(), multiple + LookAhead));
    window.text = m_document.text(from, to, &window.places);
    qsizetype found = lastCutAfterSpace(window);
    if (found < 0)
        found = lastCutBeside(window, QTextBoundaryFinder::Word);
    if (found < 0)
        found = lastCutBeside(window, QTextBoundaryFinder::Grapheme);
    if (found > 0)
        return window.places.at(found);
    // One grapheme of half a row: cut between its code points.
    return m_document.characterStart(multiple);
}
