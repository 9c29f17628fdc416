#pragma once

#include "ui/editor/rowfinder.h"
#include "ui/editor/textboundaries.h"

#include <optional>

class RowLayout;

// What the mouse selects, as in QPlainTextEdit: a click puts the caret down, a Shift+click or a
// drag moves it and keeps the anchor. After a double click, which selects a word, they go by
// words and keep that word; after a triple click, which selects a line and its break, by lines
// and keep that line.
class ClickSelection
{
public:
    // A place the mouse points at, on a row.
    struct Hit
    {
        qint64 place = 0;
        bool atRowEnd = false; // the end of a row of a long line, not the start of the next
        ViewRow row;
        qreal x = 0; // in the row
    };
    struct Selection
    {
        qint64 anchor = 0;
        qint64 caret = 0;
        bool atRowEnd = false;
    };

    explicit ClickSelection(const TextBoundaries &boundaries);

    // A click, a key or an edit: by characters again.
    void reset() { m_granularity = Granularity::Characters; }
    // None when the hit's row has no text: the caret goes there, nothing is selected.
    std::optional<Selection> selectWord(const Hit &hit);
    Selection selectLine(qint64 place);
    // The selection a Shift+click or a drag to the hit makes from the anchor; none when it
    // stays as it is.
    std::optional<Selection> extend(const Hit &hit, const RowLayout &layout, qint64 anchor) const;

private:
    enum class Granularity { Characters, Words, Lines };

    std::optional<Selection> extendByWords(const Hit &hit, const RowLayout &layout) const;
    Selection extendByLines(const Hit &hit) const;

    const TextBoundaries &m_boundaries;
    Granularity m_granularity = Granularity::Characters;
    TextBoundaries::Span m_clicked; // the word or line a double or triple click selected
};
