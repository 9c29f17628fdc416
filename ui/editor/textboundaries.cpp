#include "ui/editor/textboundaries.h"

#include "core/text/document.h"

#include <QTextLayout>

#include <algorithm>

namespace {

// A step looks at this much text first, and grows it fourfold while the step runs to its edge,
// up to the last: a word of more than that many bytes is crossed in several steps.
constexpr qint64 FirstReach = 256;
constexpr qint64 LastReach = qint64(64) << 10;
// How far an unfinished text's line is followed for a triple click or Ctrl+K.
constexpr qint64 UnindexedLineReach = qint64(4) << 20;
// Enough bytes for any character or line break, in any encoding.
constexpr qint64 CharacterBytes = 8;
// How far back a step first looks for a character that joins nothing before it: a few
// characters, as far as the letter under an accent or the emoji before a joiner lies in all
// but rare texts (a run of flags, a letter under a pile of accents); and at most. Each step and
// each row's cut lays out what it looks back at: looking back as far as a step looks on (64 KB)
// made a key in a line of 4 MB of accents take 150 ms in a debug build; a kilobyte, 7 ms (3 ms
// without looking back).
constexpr qint64 FirstContextReach = 32;
constexpr qint64 LastContextReach = 1024;

// The punctuation at which Qt's text engine ends a word (QTextEngine::atWordSeparator): only
// needed where QTextLayout does not answer for it, a double click past a line's end.
bool isWordSeparator(QChar c)
{
    return QStringView(u".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\").contains(c);
}

// Whether a grapheme after the character may begin before it: Unicode's rules look back past
// an extending mark or modifier, a zero-width joiner and a regional indicator (flags pair them
// from the start of their run) to tell where a grapheme ends (UAX #29, GB9, GB11 to GB13). Qt
// has no table of those properties: any mark, format character, emoji modifier and halfwidth
// sound mark counts, which at worst starts a window a few characters earlier.
bool mayJoinWhatPrecedes(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
        return true;
    default:
        return (c >= 0x1F1E6 && c <= 0x1F1FF) || (c >= 0x1F3FB && c <= 0x1F3FF) || c == 0xFF9E || c == 0xFF9F;
    }
}

} // namespace

TextBoundaries::TextBoundaries(const Document &document)
    : m_document(document)
{
}

qsizetype TextBoundaries::Window::indexOf(qint64 place) const
{
    // The first unit of the character at the place: a surrogate pair's units share its place.
    return std::lower_bound(places.begin(), places.end(), place) - places.begin();
}

void TextBoundaries::decode(Window &window) const
{
    window.places.clear();
    window.text = m_document.text(window.start, window.end, &window.places);
}

qint64 TextBoundaries::contextStart(qint64 place) const
{
    const qint64 to = nextCharacter(place);
    for (qint64 reach = FirstContextReach;; reach = std::min(4 * reach, LastContextReach)) {
        const qint64 lineStart = m_document.rowStartBefore(place, reach);
        const qint64 from = lineStart >= 0 ? lineStart : m_document.characterStart(place - reach);
        QList<qint64> places;
        const QString text = m_document.text(from, to, &places);
        for (qsizetype end = text.size(); end > 0;) {
            qsizetype start = end - 1;
            char32_t c = text.at(start).unicode();
            if (text.at(start).isLowSurrogate() && start > 0 && text.at(start - 1).isHighSurrogate())
                c = QChar::surrogateToUcs4(text.at(--start), text.at(end - 1));
            if (!mayJoinWhatPrecedes(c))
                return places.at(start);
            end = start;
        }
        // A longer run of marks or flags is read from where the look ends: its graphemes may
        // differ from those of a text box, which reads the whole line.
        if (lineStart >= 0 || reach >= LastContextReach)
            return from;
    }
}

TextBoundaries::Window TextBoundaries::windowBefore(qint64 place, qint64 reach) const
{
    Window window;
    const qint64 lineStart = m_document.rowStartBefore(place, reach);
    window.reachesLineStart = lineStart >= 0;
    window.start = lineStart >= 0 ? lineStart : contextStart(m_document.characterStart(place - reach));
    window.end = place;
    decode(window);
    return window;
}

TextBoundaries::Window TextBoundaries::windowAfter(qint64 place, qint64 reach) const
{
    Window window;
    const qint64 lineEnd = m_document.rowEndAfter(place, reach);
    window.reachesLineEnd = lineEnd >= 0;
    window.start = contextStart(place);
    window.end = lineEnd >= 0 ? lineEnd : m_document.characterStart(place + reach);
    decode(window);
    return window;
}

// The windows of both begin where nothing before them makes a difference to the graphemes the
// step sees (see contextStart): a layout of the text from the place on took what follows a
// joiner, or the second half of a flag, for a grapheme of its own.
template <class Step>
qint64 TextBoundaries::stepBack(qint64 place, Step step) const
{
    for (qint64 reach = FirstReach;; reach *= 4) {
        const Window window = windowBefore(place, reach);
        const QTextLayout layout(window.text);
        const int found = step(layout, int(window.text.size()));
        if (found > 0 || window.reachesLineStart || reach >= LastReach)
            return window.places.at(found);
    }
}

template <class Step>
qint64 TextBoundaries::stepOn(qint64 place, Step step) const
{
    for (qint64 reach = FirstReach;; reach *= 4) {
        const Window window = windowAfter(place, reach);
        const QTextLayout layout(window.text);
        const int found = step(layout, int(window.indexOf(place)));
        if (found < window.text.size() || window.reachesLineEnd || reach >= LastReach)
            return window.places.at(found);
    }
}

bool TextBoundaries::isLineStart(qint64 place) const
{
    return m_document.rowStartBefore(place, CharacterBytes) == place;
}

bool TextBoundaries::isLineEnd(qint64 place) const
{
    return m_document.rowEndAfter(place, CharacterBytes) == place;
}

qint64 TextBoundaries::nextCharacter(qint64 place) const
{
    const qint64 size = m_document.size();
    if (place >= size)
        return size;
    QList<qint64> places;
    m_document.text(place, m_document.characterStart(std::min(size, place + CharacterBytes)), &places);
    return *std::upper_bound(places.begin(), places.end(), place);
}

qint64 TextBoundaries::previousCharacter(qint64 place) const
{
    return place <= 0 ? 0 : m_document.characterStart(place - 1);
}

qint64 TextBoundaries::nextGrapheme(qint64 place) const
{
    if (isLineEnd(place))
        return nextCharacter(place);
    return stepOn(place, [](const QTextLayout &layout, int from) {
        return layout.nextCursorPosition(from, QTextLayout::SkipCharacters);
    });
}

qint64 TextBoundaries::previousGrapheme(qint64 place) const
{
    if (isLineStart(place))
        return previousCharacter(place);
    return stepBack(place, [](const QTextLayout &layout, int from) {
        return layout.previousCursorPosition(from, QTextLayout::SkipCharacters);
    });
}

qint64 TextBoundaries::nextWord(qint64 place) const
{
    if (isLineEnd(place))
        return nextCharacter(place);
    return stepOn(place, [](const QTextLayout &layout, int from) {
        return layout.nextCursorPosition(from, QTextLayout::SkipWords);
    });
}

qint64 TextBoundaries::previousWord(qint64 place) const
{
    if (isLineStart(place))
        return previousCharacter(place);
    return stepBack(place, [](const QTextLayout &layout, int from) {
        return layout.previousCursorPosition(from, QTextLayout::SkipWords);
    });
}

// QTextCursor's StartOfWord from the place, then its EndOfWord: the start is where a move by
// word back from just after the place's character goes; the end, where a move by word on from
// the start stops before any white space.
TextBoundaries::Span TextBoundaries::wordAt(qint64 place) const
{
    qint64 start = place;
    if (!isLineStart(place)) {
        const bool atLineEnd = isLineEnd(place);
        const QString before = m_document.text(previousCharacter(place), place);
        const bool afterWord = !before.isEmpty() && !before.back().isSpace() && !isWordSeparator(before.back());
        if (!atLineEnd || afterWord)
            start = previousWord(atLineEnd ? place : nextCharacter(place));
    }
    if (isLineEnd(start))
        return {start, start};
    for (qint64 reach = FirstReach;; reach *= 4) {
        const Window window = windowAfter(start, reach);
        const int from = int(window.indexOf(start));
        int end = QTextLayout(window.text).nextCursorPosition(from, QTextLayout::SkipWords);
        if (end == window.text.size() && !window.reachesLineEnd && reach < LastReach)
            continue;
        while (end > from && window.text.at(end - 1).isSpace())
            --end;
        return {start, window.places.at(end)};
    }
}

TextBoundaries::Span TextBoundaries::lineAt(qint64 place) const
{
    if (m_document.isComplete()) {
        const Document::Row row = m_document.rowAt(place);
        return {row.start, row.end};
    }
    const qint64 start = m_document.rowStartBefore(place, UnindexedLineReach);
    const qint64 end = m_document.rowEndAfter(place, UnindexedLineReach);
    return {start >= 0 ? start : m_document.characterStart(place - UnindexedLineReach),
            end >= 0 ? end : m_document.characterStart(place + UnindexedLineReach)};
}
