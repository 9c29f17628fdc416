#pragma once

#include "ui/editor/textboundaries.h"

#include <QtGlobal>

#include <optional>
#include <unordered_map>

class Document;

// A row of a view: the text it shows, [start, end), which never holds a line break. A line
// (the text between two breaks) is shown on one row, or on several when it is long.
struct ViewRow
{
    qint64 start = 0;
    qint64 end = 0;
    bool continuesLine = false; // starts inside its line, where the row above left off
    bool endsLine = true;       // ends where its line does
    bool operator==(const ViewRow &) const = default;
};

// Where a view cuts a document's lines into rows. The cuts are the view's alone: the text
// is never changed by them. A line of up to RowBytes bytes is one row; a longer one is cut
// near every multiple of RowBytes from the text's start that lies well past the line's start
// (after a space, else between a word and punctuation, else between graphemes, looking back
// at most half a row), so the rows around any place are found from a few kilobytes around it,
// however long its line and however much of the text is indexed yet.
class RowFinder
{
public:
    static constexpr qint64 RowBytes = 1024;

    explicit RowFinder(const Document &document);

    // The row that holds the place; a place where a line is cut begins the second row.
    ViewRow rowAt(qint64 place) const;
    // None above the text's first row, or below its last.
    std::optional<ViewRow> rowAbove(const ViewRow &row) const;
    std::optional<ViewRow> rowBelow(const ViewRow &row) const;

    // The text reads otherwise: the cuts found so far may have moved.
    void forget() { m_cuts.clear(); }
    // The text changed from the place on: the cuts that looked at it or beyond may have moved.
    void forgetFrom(qint64 place);

private:
    // The cut that belongs to the multiple: at most half a row before it.
    qint64 cutBefore(qint64 multiple) const;
    qint64 findCut(qint64 multiple) const;

    const Document &m_document;
    TextBoundaries m_boundaries;
    mutable std::unordered_map<qint64, qint64> m_cuts;
};
