#include "ui/editor/screenrows.h"

#include "core/text/document.h"

#include <algorithm>

ScreenRows::ScreenRows(const Document &document, const RowFinder &rows)
    : m_document(document)
    , m_rows(rows)
    , m_top(rows.rowAt(0))
{
}

void ScreenRows::setShape(const Shape &shape)
{
    if (shape.font != m_shape.font || shape.tabStop != m_shape.tabStop) {
        m_layouts.clear();
        m_preeditLayout.reset();
        m_widest = 0;
    }
    if (shape.rows != m_shape.rows)
        m_visible.clear();
    if (shape.fullRows != m_shape.fullRows)
        m_lastPage.reset();
    m_shape = shape;
}

void ScreenRows::setTop(const ViewRow &top)
{
    if (top == m_top)
        return;
    m_top = top;
    m_visible.clear();
}

const std::vector<ViewRow> &ScreenRows::visible() const
{
    if (!m_visible.empty())
        return m_visible;
    m_visible.push_back(m_top);
    while (int(m_visible.size()) < m_shape.rows) {
        const std::optional<ViewRow> below = m_rows.rowBelow(m_visible.back());
        if (!below)
            break;
        m_visible.push_back(*below);
    }
    return m_visible;
}

ViewRow ScreenRows::rowsFrom(ViewRow row, int count) const
{
    for (; count > 0; --count) {
        const std::optional<ViewRow> below = m_rows.rowBelow(row);
        if (!below)
            break;
        row = *below;
    }
    for (; count < 0; ++count) {
        const std::optional<ViewRow> above = m_rows.rowAbove(row);
        if (!above)
            break;
        row = *above;
    }
    return row;
}

// The top row that shows the text's last row at the bottom of the view.
ViewRow ScreenRows::lastPageTop() const
{
    if (m_lastPage && m_lastPage->rowCount == m_shape.fullRows)
        return m_lastPage->top;
    LastPage page{m_rows.rowAt(m_document.size()), m_shape.fullRows, true};
    for (int i = 1; i < page.rowCount; ++i) {
        page.wholeLines = page.wholeLines && !page.top.continuesLine && page.top.endsLine;
        const std::optional<ViewRow> above = m_rows.rowAbove(page.top);
        if (!above)
            break;
        page.top = *above;
    }
    page.wholeLines = page.wholeLines && !page.top.continuesLine && page.top.endsLine;
    m_lastPage = page;
    return page.top;
}

const RowLayout &ScreenRows::layoutOf(const ViewRow &row) const
{
    if (!m_preedit.text.isEmpty() && m_preedit.place >= row.start && m_preedit.place <= row.end) {
        if (!m_preeditLayout || !m_preeditLayout->shows(row)) {
            m_preeditLayout = std::make_unique<RowLayout>(m_document, row, m_shape.font, m_shape.tabStop,
                                                          m_shape.reach, &m_preedit);
        }
        return *m_preeditLayout;
    }
    auto found = m_layouts.find(row.start);
    if (found == m_layouts.end() || !found->second->shows(row)) {
        // A few screens of rows at most are kept.
        if (m_layouts.size() > 4 * visible().size() + 64)
            keepOnlyVisibleLayouts();
        auto layout = std::make_unique<RowLayout>(m_document, row, m_shape.font, m_shape.tabStop, m_shape.reach);
        found = m_layouts.insert_or_assign(row.start, std::move(layout)).first;
    }
    return *found->second;
}

qreal ScreenRows::widest() const
{
    // A row laid out in part at first is laid out further as it is scrolled to.
    for (const auto &[start, layout] : m_layouts)
        m_widest = std::max(m_widest, layout->width());
    return m_widest;
}

void ScreenRows::keepOnlyVisibleLayouts() const
{
    widest();
    std::erase_if(m_layouts, [this](const auto &kept) {
        return std::find(m_visible.begin(), m_visible.end(), kept.second->row()) == m_visible.end();
    });
}

void ScreenRows::setPreedit(const RowLayout::Preedit &preedit)
{
    m_preedit = preedit;
    m_preeditLayout.reset();
}

void ScreenRows::follow(qint64 position, qint64 removed, qint64 added)
{
    qint64 top = m_top.start;
    if (top > position)
        top = top >= position + removed ? top + added - removed : position;
    keepLayoutsAround(position, removed, added);
    lastPageFollows(position, removed, added);
    m_top = m_rows.rowAt(top);
    m_visible.clear();
}

// A row's layout depends on its text alone: rows before an edit are as they were, and rows
// after it hold what they held, moved. Typing in a long line lays out a row or two again, not
// every row of the screen.
void ScreenRows::keepLayoutsAround(qint64 position, qint64 removed, qint64 added)
{
    m_preeditLayout.reset();
    std::unordered_map<qint64, std::unique_ptr<RowLayout>> kept;
    for (auto &[start, layout] : m_layouts) {
        const ViewRow &row = layout->row();
        if (row.end <= position) {
            kept.emplace(start, std::move(layout));
        } else if (row.start >= position + removed) {
            layout->shift(added - removed);
            kept.emplace(layout->row().start, std::move(layout));
        }
    }
    m_layouts = std::move(kept);
}

// The last page's rows move with an edit before them when each is a whole line; a long line's
// rows are cut anew wherever its bytes moved.
void ScreenRows::lastPageFollows(qint64 position, qint64 removed, qint64 added)
{
    if (m_lastPage && m_lastPage->wholeLines && m_lastPage->top.start > position + removed) {
        m_lastPage->top.start += added - removed;
        m_lastPage->top.end += added - removed;
    } else {
        m_lastPage.reset();
    }
}

void ScreenRows::forget(const ViewRow &top)
{
    m_top = top;
    m_visible.clear();
    m_layouts.clear();
    m_preeditLayout.reset();
    m_lastPage.reset();
    m_widest = 0;
}
