#pragma once

#include "ui/editor/rowfinder.h"
#include "ui/editor/rowlayout.h"

#include <QFont>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class Document;

// The rows a view shows, from its top row down, and their layouts, kept for as long as they
// hold: across scrolling, and across edits for the rows an edit did not touch, so that a key
// lays out a row or two again at most. Also the top row of the text's last page, where the
// vertical scroll bar ends.
class ScreenRows
{
public:
    // How many rows the view has room for and how it lays them out.
    struct Shape
    {
        int rows = 1;     // the last maybe partly shown
        int fullRows = 1; // shown whole
        QFont font;
        qreal tabStop = 0;
        qreal reach = 0;  // how far into a row the view shows it
    };

    ScreenRows(const Document &document, const RowFinder &rows);

    // Forgets the layouts when the font or the tab stops change.
    void setShape(const Shape &shape);
    const Shape &shape() const { return m_shape; }

    const ViewRow &top() const { return m_top; }
    void setTop(const ViewRow &top);
    const std::vector<ViewRow> &visible() const;
    // The row `count` rows below (or above, when negative) the given one, or the last there is.
    ViewRow rowsFrom(ViewRow row, int count) const;
    ViewRow lastPageTop() const;

    // The row laid out, with the text being composed when it is the composer's row.
    const RowLayout &layoutOf(const ViewRow &row) const;
    void setPreedit(const RowLayout::Preedit &preedit);
    const RowLayout::Preedit &preedit() const { return m_preedit; }
    // The widest of the rows laid out so far, as far as they are laid out.
    qreal widest() const;

    // [position, position + removed) is now [position, position + added): the top row stays on
    // the text it showed, the layouts of rows the edit did not touch are kept.
    void follow(qint64 position, qint64 removed, qint64 added);
    // The text reads otherwise, or another text is shown from the given row.
    void forget(const ViewRow &top);

private:
    struct LastPage
    {
        ViewRow top;
        int rowCount = 0;
        bool wholeLines = true; // no row of it is part of a long line
    };

    void keepLayoutsAround(qint64 position, qint64 removed, qint64 added);
    void lastPageFollows(qint64 position, qint64 removed, qint64 added);
    void keepOnlyVisibleLayouts() const;

    const Document &m_document;
    const RowFinder &m_rows;
    Shape m_shape;
    ViewRow m_top;
    mutable std::vector<ViewRow> m_visible;
    mutable std::unordered_map<qint64, std::unique_ptr<RowLayout>> m_layouts;
    RowLayout::Preedit m_preedit;
    mutable std::unique_ptr<RowLayout> m_preeditLayout;
    mutable std::optional<LastPage> m_lastPage;
    mutable qreal m_widest = 0;
};
