#pragma once

#include "ui/editor/rowfinder.h"

class RowLayout;

// The rows a TextControl's text is shown on, as the commands that go by rows need them: Home
// and End go to the ends of the caret's row, Up, Down and the page keys to another row at the
// caret's x, Left and Right the other way through a right-to-left row, and the mouse selects by
// the words of the row under it. The view that shows the text answers.
class TextRows
{
public:
    // The row that holds the place; where a long line is cut, the row above when `atRowEnd`.
    virtual ViewRow rowOf(qint64 place, bool atRowEnd) const = 0;
    // The row `count` rows below (or above, when negative) the given one, or the last there is.
    virtual ViewRow rowsFrom(const ViewRow &row, int count) const = 0;
    virtual const RowLayout &layoutOf(const ViewRow &row) const = 0;
    // How many rows a page key goes by: those shown whole.
    virtual int pageRows() const = 0;
    // Scrolls the text by rows, as a page key does before it moves the caret.
    virtual void scrollRows(int count) = 0;

protected:
    ~TextRows() = default;
};
