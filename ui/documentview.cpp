#include "ui/documentview.h"

#include "ui/documentcursor.h"
#include "ui/documentviewaccessible.h"
#include "ui/messagebox.h"
#include "ui/selectionmimedata.h"

#include <QAccessible>
#include <QApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// Between the margin and the text, and above the first row, as QPlainTextEdit's document
// margin.
constexpr int Padding = 4;
// A text larger than this scrolls in steps of more than a byte: a scroll bar's range is an int.
constexpr qint64 ScrollUnits = qint64(1) << 30;
// How often a drag past the view's edge scrolls it by a row.
constexpr int AutoScrollMilliseconds = 50;
// The most text an input method is given as the selection.
constexpr qint64 InputMethodSelectionBytes = qint64(64) << 10;

// A small arrow bent from the row above into this one, filling a square of the given side
// (logical pixels) at the given device pixel ratio.
QPixmap continuationArrow(qreal side, qreal ratio, const QColor &colour)
{
    QPixmap arrow(QSize(qCeil(side * ratio), qCeil(side * ratio)));
    arrow.setDevicePixelRatio(ratio);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, std::max<qreal>(1.0, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const auto at = [side](qreal x, qreal y) { return QPointF(x * side, y * side); };
    painter.drawPolyline(QPolygonF({at(0.25, 0.1), at(0.25, 0.65), at(0.85, 0.65)}));
    painter.drawPolyline(QPolygonF({at(0.62, 0.45), at(0.85, 0.65), at(0.62, 0.85)}));
    return arrow;
}

// Places `units` UTF-16 units before (negative) or after the place, within the text.
qint64 placeByUnits(const Document &document, qint64 place, qint64 units)
{
    // No UTF-16 unit takes more than four bytes of any encoding (a UTF-16 CR LF is one unit).
    const qint64 bytes = 4 * std::abs(units) + 8;
    QList<qint64> places;
    if (units < 0) {
        const qint64 from = document.characterStart(place - bytes);
        document.text(from, place, &places);
        return places.at(std::max<qsizetype>(0, places.size() - 1 + units));
    }
    document.text(place, document.characterStart(std::min(document.size(), place + bytes)), &places);
    return places.at(std::min<qsizetype>(places.size() - 1, units));
}

} // namespace

DocumentView::DocumentView(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    static const bool accessibleInstalled = (QAccessible::installFactory(DocumentViewAccessible::create), true);
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &DocumentView::verticalActionTriggered);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentView::verticalValueChanged);
    setDocument(nullptr);
}

DocumentView::~DocumentView() = default;

const Document &DocumentView::text() const
{
    return m_document ? *m_document : m_emptyText;
}

void DocumentView::setDocument(Document *document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        connect(document, &Document::changed, this, &DocumentView::textChanged);
        connect(document, &Document::encodingChanged, this, &DocumentView::textReadsOtherwise);
        connect(document, &Document::progressed, this, &DocumentView::updateScrollBars);
        connect(document, &Document::completed, this, &DocumentView::editableChanged);
        connect(document, &Document::failed, this, &DocumentView::editableChanged);
        connect(document, &QObject::destroyed, this, &DocumentView::detachDocument);
    }
    m_rows = std::make_unique<RowFinder>(text());
    m_cursor = std::make_unique<DocumentCursor>(document ? *document : m_emptyText);
    m_preedit = {};
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    m_widest = 0;
    m_granularity = Granularity::Characters;
    ++*m_changes;
    forgetLayout();
    m_lastPage.reset();
    m_accessibleText.forget();
    m_top = m_rows->rowAt(0);
    horizontalScrollBar()->setValue(0);
    updateScrollBars();
    editableChanged();
    viewport()->update();
}

void DocumentView::detachDocument()
{
    // The document is being deleted: nothing of it may be read any more.
    m_document = nullptr;
    setDocument(nullptr);
}

bool DocumentView::canEdit() const
{
    return m_document && m_document->isEditable() && isEnabled();
}

void DocumentView::editableChanged()
{
    setAttribute(Qt::WA_InputMethodEnabled, canEdit());
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    viewport()->update();
}

qint64 DocumentView::caretPosition() const
{
    return m_cursor->position();
}

qint64 DocumentView::anchorPosition() const
{
    return m_cursor->anchor();
}

void DocumentView::setSelection(qint64 anchor, qint64 caret)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_cursor->select(text().characterStart(anchor), text().characterStart(caret));
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::setOvertypeOn(bool on)
{
    m_overtype = on;
    viewport()->update();
}

// What the document says, the view follows: an edit moves the caret and the top row with the
// text; whatever it touched is laid out again.
void DocumentView::textChanged(qint64 position, qint64 removed, qint64 added)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    ++*m_changes;
    m_cursor->follow(position, removed, added);
    if (m_dropPlace)
        m_dropPlace.reset();
    qint64 top = m_top.start;
    if (top > position)
        top = top >= position + removed ? top + added - removed : position;
    m_rows->forgetFrom(position);
    keepLayoutsAround(position, removed, added);
    lastPageFollows(position, removed, added);
    m_top = m_rows->rowAt(top);
    announceEdit(position, removed, added);
    updateScrollBars();
    viewport()->update();
    if (m_cursor->anchor() != oldAnchor || m_cursor->position() != oldPosition)
        announceCaret(oldAnchor, oldPosition);
}

void DocumentView::textReadsOtherwise()
{
    ++*m_changes;
    m_rows->forget();
    forgetLayout();
    m_lastPage.reset();
    m_widest = 0;
    m_accessibleText.forget();
    m_top = m_rows->rowAt(m_top.start);
    updateScrollBars();
    viewport()->update();
}

// Geometry ---------------------------------------------------------------------------------

qreal DocumentView::rowHeight() const
{
    // Whole device pixels, so that rows and selections stay sharp at any scale.
    const qreal ratio = devicePixelRatioF();
    return std::ceil(QFontMetricsF(font()).height() * ratio) / ratio;
}

qreal DocumentView::ascent() const
{
    return QFontMetricsF(font()).ascent();
}

int DocumentView::marginWidth() const
{
    return qRound(QFontMetricsF(font()).height());
}

qreal DocumentView::textLeft() const
{
    return marginWidth() + Padding;
}

// How far into a row the view shows it.
qreal DocumentView::rightEdge() const
{
    return horizontalScrollBar()->value() + viewport()->width() - textLeft();
}

qreal DocumentView::tabStop() const
{
    return 8 * QFontMetricsF(font()).horizontalAdvance(u' ');
}

int DocumentView::fullRowCount() const
{
    return std::max(1, int((viewport()->height() - Padding) / rowHeight()));
}

const std::vector<ViewRow> &DocumentView::visibleRows() const
{
    if (!m_visible.empty())
        return m_visible;
    const int count = std::max(1, int(std::ceil((viewport()->height() - Padding) / rowHeight())));
    m_visible.push_back(m_top);
    while (int(m_visible.size()) < count) {
        const std::optional<ViewRow> below = m_rows->rowBelow(m_visible.back());
        if (!below)
            break;
        m_visible.push_back(*below);
    }
    return m_visible;
}

const RowLayout &DocumentView::layoutOf(const ViewRow &row) const
{
    if (!m_preedit.text.isEmpty() && m_preedit.place >= row.start && m_preedit.place <= row.end) {
        if (!m_preeditLayout || !m_preeditLayout->shows(row))
            m_preeditLayout = std::make_unique<RowLayout>(text(), row, font(), tabStop(), rightEdge(), &m_preedit);
        return *m_preeditLayout;
    }
    auto found = m_layouts.find(row.start);
    if (found == m_layouts.end() || !found->second->shows(row)) {
        // A few screens of rows at most are kept: those on screen.
        if (m_layouts.size() > 4 * visibleRows().size() + 64) {
            std::erase_if(m_layouts, [this](const auto &kept) {
                return std::find(m_visible.begin(), m_visible.end(), kept.second->row()) == m_visible.end();
            });
        }
        auto layout = std::make_unique<RowLayout>(text(), row, font(), tabStop(), rightEdge());
        m_widest = std::max(m_widest, layout->width());
        found = m_layouts.insert_or_assign(row.start, std::move(layout)).first;
    }
    return *found->second;
}

// A row's layout depends on its text alone: rows before an edit are as they were, and rows
// after it hold what they held, moved. Typing in a long line lays out a row or two again, not
// every row of the screen.
void DocumentView::keepLayoutsAround(qint64 position, qint64 removed, qint64 added)
{
    m_visible.clear();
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

void DocumentView::forgetLayout()
{
    m_visible.clear();
    m_layouts.clear();
    m_preeditLayout.reset();
}

ViewRow DocumentView::caretRow() const
{
    // Asked for by every paint and input-method query: found once for each caret and text.
    const qint64 caret = m_cursor->position();
    if (m_caretRow && m_caretRow->place == caret && m_caretRow->atRowEnd == m_caretAtRowEnd
        && m_caretRow->changes == *m_changes) {
        return m_caretRow->row;
    }
    ViewRow row = m_rows->rowAt(caret);
    if (m_caretAtRowEnd && row.continuesLine && row.start == caret) {
        if (const std::optional<ViewRow> above = m_rows->rowAbove(row))
            row = *above;
    }
    m_caretRow = CaretRow{caret, m_caretAtRowEnd, *m_changes, row};
    return row;
}

std::optional<ViewRow> DocumentView::rowAtY(qreal y) const
{
    const int index = int(std::floor((y - Padding) / rowHeight()));
    const std::vector<ViewRow> &rows = visibleRows();
    if (index >= 0 && index < int(rows.size()))
        return rows[size_t(index)];
    if (index >= 0)
        return rows.back();
    // Above the view, while a drag selects on past its top.
    ViewRow row = rows.front();
    for (int i = 0; i > index; --i) {
        const std::optional<ViewRow> above = m_rows->rowAbove(row);
        if (!above)
            break;
        row = *above;
    }
    return row;
}

DocumentView::Hit DocumentView::hitAt(QPointF point) const
{
    Hit hit;
    hit.row = *rowAtY(point.y());
    hit.x = point.x() - textLeft() + horizontalScrollBar()->value();
    // In overtype mode the mouse points at characters, as in QPlainTextEdit.
    hit.place = layoutOf(hit.row).placeAt(hit.x, m_overtype);
    hit.atRowEnd = hit.place == hit.row.end && !hit.row.endsLine;
    return hit;
}

qint64 DocumentView::placeAt(QPointF point) const
{
    return hitAt(point).place;
}

std::optional<QRectF> DocumentView::placeRect(qint64 place) const
{
    const std::vector<ViewRow> &rows = visibleRows();
    const bool caret = place == m_cursor->position();
    const ViewRow row = caret ? caretRow() : m_rows->rowAt(place);
    const auto found = std::find(rows.begin(), rows.end(), row);
    if (found == rows.end())
        return std::nullopt;
    const qreal top = Padding + (found - rows.begin()) * rowHeight();
    const qreal x = textLeft() - horizontalScrollBar()->value() + layoutOf(row).xOf(place);
    return QRectF(x, top, 1, rowHeight());
}

QRect DocumentView::caretRect() const
{
    return placeRect(m_cursor->position()).value_or(QRectF()).toAlignedRect();
}

// Scrolling --------------------------------------------------------------------------------

int DocumentView::scrollUnits(qint64 place) const
{
    const qint64 size = text().size();
    if (size <= ScrollUnits)
        return int(place);
    return int(std::floor(double(place) / double(size) * double(ScrollUnits)));
}

qint64 DocumentView::placeOfScrollUnits(int units) const
{
    const qint64 size = text().size();
    if (size <= ScrollUnits)
        return units;
    return std::min(size, qint64(std::ceil(double(units) / double(ScrollUnits) * double(size))));
}

// The row `count` rows below (or above, when negative) the given one, or the last there is.
ViewRow DocumentView::rowsFrom(ViewRow row, int count) const
{
    for (; count > 0; --count) {
        const std::optional<ViewRow> below = m_rows->rowBelow(row);
        if (!below)
            break;
        row = *below;
    }
    for (; count < 0; ++count) {
        const std::optional<ViewRow> above = m_rows->rowAbove(row);
        if (!above)
            break;
        row = *above;
    }
    return row;
}

// The top row that shows the text's last row at the bottom of the view.
ViewRow DocumentView::lastPageTop() const
{
    if (m_lastPage && m_lastPage->rowCount == fullRowCount())
        return m_lastPage->top;
    LastPage page{m_rows->rowAt(text().size()), fullRowCount(), true};
    for (int i = 1; i < page.rowCount; ++i) {
        page.wholeLines = page.wholeLines && !page.top.continuesLine && page.top.endsLine;
        const std::optional<ViewRow> above = m_rows->rowAbove(page.top);
        if (!above)
            break;
        page.top = *above;
    }
    page.wholeLines = page.wholeLines && !page.top.continuesLine && page.top.endsLine;
    m_lastPage = page;
    return page.top;
}

// The last page's rows move with an edit before them when each is a whole line; a long line's
// rows are cut anew wherever its bytes moved.
void DocumentView::lastPageFollows(qint64 position, qint64 removed, qint64 added)
{
    if (m_lastPage && m_lastPage->wholeLines && m_lastPage->top.start > position + removed) {
        m_lastPage->top.start += added - removed;
        m_lastPage->top.end += added - removed;
    } else {
        m_lastPage.reset();
    }
}

void DocumentView::scrollToRow(const ViewRow &row)
{
    const ViewRow last = lastPageTop();
    const ViewRow top = row.start > last.start ? last : row;
    if (top == m_top)
        return;
    m_top = top;
    m_visible.clear();
    {
        const QScopedValueRollback following(m_barFollowsTop, true);
        verticalScrollBar()->setValue(scrollUnits(m_top.start));
    }
    viewport()->update();
    if (hasFocus())
        updateMicroFocus();
}

void DocumentView::scrollRows(int count)
{
    scrollToRow(rowsFrom(m_top, count));
}

void DocumentView::updateScrollBars()
{
    QScrollBar *bar = verticalScrollBar();
    const ViewRow last = lastPageTop();
    if (m_top.start > last.start) {
        m_top = last;
        m_visible.clear();
    }
    const std::vector<ViewRow> &rows = visibleRows();
    {
        // The bar follows the top row here, never the other way round.
        const QScopedValueRollback following(m_barFollowsTop, true);
        bar->setRange(0, scrollUnits(last.start));
        bar->setPageStep(std::max(1, scrollUnits(rows.back().end) - scrollUnits(rows.front().start)));
        bar->setSingleStep(std::max(1, bar->pageStep() / fullRowCount()));
        bar->setValue(scrollUnits(m_top.start));
    }
    updateHorizontalRange();
}

void DocumentView::updateHorizontalRange()
{
    QScrollBar *bar = horizontalScrollBar();
    const int room = viewport()->width() - int(textLeft());
    bar->setRange(0, std::max(0, int(std::ceil(m_widest)) + 2 - room));
    bar->setPageStep(std::max(1, room));
    bar->setSingleStep(std::max(1, QFontMetrics(font()).averageCharWidth() * 2));
}

// Steps and pages are rows, whatever bytes they hold; the slider itself goes by bytes.
void DocumentView::verticalActionTriggered(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
        scrollRows(1);
        break;
    case QAbstractSlider::SliderSingleStepSub:
        scrollRows(-1);
        break;
    case QAbstractSlider::SliderPageStepAdd:
        scrollRows(fullRowCount());
        break;
    case QAbstractSlider::SliderPageStepSub:
        scrollRows(-fullRowCount());
        break;
    default:
        return;
    }
    const QScopedValueRollback following(m_barFollowsTop, true);
    verticalScrollBar()->setSliderPosition(scrollUnits(m_top.start));
}

void DocumentView::verticalValueChanged(int value)
{
    if (m_barFollowsTop)
        return;
    const ViewRow row = value >= verticalScrollBar()->maximum() ? lastPageTop() : m_rows->rowAt(placeOfScrollUnits(value));
    if (row == m_top)
        return;
    m_top = row;
    m_visible.clear();
    viewport()->update();
}

void DocumentView::scrollContentsBy(int dx, int dy)
{
    // The vertical bar's value is followed in verticalValueChanged; the horizontal one is read
    // when painting.
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    viewport()->update();
}

void DocumentView::ensureVisible(qint64 place)
{
    const ViewRow row = place == m_cursor->position() ? caretRow() : m_rows->rowAt(place);
    const std::vector<ViewRow> &rows = visibleRows();
    const auto shown = std::find(rows.begin(), rows.end(), row);
    if (row.start < m_top.start)
        scrollToRow(row);
    else if (shown == rows.end() || shown - rows.begin() >= fullRowCount())
        scrollToRow(rowsFrom(row, 1 - fullRowCount()));
    const RowLayout &layout = layoutOf(row);
    QScrollBar *bar = horizontalScrollBar();
    updateHorizontalRange();
    const qreal x = layout.xOf(place);
    const qreal room = viewport()->width() - textLeft();
    if (x < bar->value())
        bar->setValue(int(std::floor(x)));
    else if (x + 1 > bar->value() + room)
        bar->setValue(int(std::ceil(x + 1 - room)));
}

void DocumentView::ensureCaretVisible()
{
    ensureVisible(m_cursor->position());
}

void DocumentView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    m_visible.clear();
    updateScrollBars();
}

void DocumentView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    m_wheelRemainder += delta.y();
    const int notches = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
    scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

// Keys and commands ------------------------------------------------------------------------

bool DocumentView::event(QEvent *event)
{
    // A text box's own keys come before the window's shortcuts, as in QPlainTextEdit.
    if (event->type() == QEvent::ShortcutOverride && canEdit()
        && TextBoxKeys::overridesShortcut(static_cast<QKeyEvent *>(event))) {
        event->accept();
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool DocumentView::focusNextPrevChild(bool next)
{
    // Tab types a tab while the text can be edited.
    return canEdit() ? false : QAbstractScrollArea::focusNextPrevChild(next);
}

void DocumentView::keyPressEvent(QKeyEvent *event)
{
    if (!m_document) {
        event->ignore();
        return;
    }
    const TextBoxKeys::KeyCommand command = TextBoxKeys::commandFor(event);
    const bool editable = canEdit();
    // A read-only QPlainTextEdit pages with the space bar.
    if (!editable && event->key() == Qt::Key_Space
        && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        scrollRows(event->modifiers() & Qt::ShiftModifier ? -fullRowCount() : fullRowCount());
        event->accept();
        return;
    }
    if (command.command != TextBoxKeys::Command::None && (editable || !TextBoxKeys::isEdit(command.command))) {
        run(command);
        event->accept();
    } else if (editable && TextBoxKeys::typesText(event)) {
        typeText(event->text());
        event->accept();
    } else {
        // Not the text's: the window may have a use for it.
        event->ignore();
    }
}

void DocumentView::run(TextBoxKeys::KeyCommand key)
{
    using TextBoxKeys::Command;
    switch (key.command) {
    case Command::SelectAll:
        return selectAll();
    case Command::Copy:
        return copy();
    case Command::Cut:
        return cut();
    case Command::Paste:
        return paste();
    case Command::PasteSelection:
        return pasteFrom(QClipboard::Selection);
    case Command::Undo:
        return undo();
    case Command::Redo:
        return redo();
    case Command::ToggleOvertype:
        return setOvertypeOn(!m_overtype);
    default:
        break;
    }
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_granularity = Granularity::Characters;
    if (TextBoxKeys::isMove(key.command))
        move(key.command, key.extend);
    else
        edit(key.command);
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::move(TextBoxKeys::Command command, bool extend)
{
    using TextBoxKeys::Command;
    using Move = DocumentCursor::Move;
    // Left and Right, plain or by word, go the other way through a right-to-left row.
    const bool reversed = (command == Command::PreviousCharacter || command == Command::PreviousWord)
        != layoutOf(caretRow()).isRightToLeft();
    switch (command) {
    case Command::NextCharacter:
    case Command::PreviousCharacter:
        m_cursor->move(reversed ? Move::PreviousGrapheme : Move::NextGrapheme, extend);
        break;
    case Command::NextWord:
    case Command::PreviousWord:
        m_cursor->move(reversed ? Move::PreviousWord : Move::NextWord, extend);
        break;
    case Command::NextRow:
        return moveByRows(1, extend);
    case Command::PreviousRow:
        return moveByRows(-1, extend);
    case Command::NextPage:
        return movePage(1, extend);
    case Command::PreviousPage:
        return movePage(-1, extend);
    case Command::RowStart:
        setCaret(caretRow().start, extend);
        break;
    case Command::RowEnd: {
        const ViewRow row = caretRow();
        setCaret(row.end, extend, !row.endsLine);
        break;
    }
    case Command::TextStart:
        m_cursor->move(Move::TextStart, extend);
        break;
    case Command::TextEnd:
        m_cursor->move(Move::TextEnd, extend);
        break;
    default:
        return;
    }
    if (command != Command::RowEnd)
        m_caretAtRowEnd = false;
    m_desiredX.reset();
}

// Up and Down keep to the x where the caret was before the first of them, as in a text box.
void DocumentView::moveByRows(int count, bool extend)
{
    const ViewRow from = caretRow();
    const qreal x = m_desiredX.value_or(layoutOf(from).xOf(m_cursor->position()));
    const ViewRow to = rowsFrom(from, count);
    if (to == from) {
        // Shift+Up on the first row selects to the text's start, Shift+Down on the last to its end.
        if (extend) {
            setCaret(count < 0 ? 0 : text().size(), true);
            m_desiredX.reset();
        }
        return;
    }
    const qint64 place = layoutOf(to).placeAt(x);
    setCaret(place, extend, place == to.end && !to.endsLine);
    m_desiredX = x;
}

// A page down shows the row below the last whole one at the top, and takes the caret as many
// rows down, as QPlainTextEdit does; at the text's end the caret goes to the last row.
void DocumentView::movePage(int direction, bool extend)
{
    const int rows = direction * fullRowCount();
    const ViewRow from = caretRow();
    const qreal x = m_desiredX.value_or(layoutOf(from).xOf(m_cursor->position()));
    scrollRows(rows);
    const ViewRow to = rowsFrom(from, rows);
    const qint64 place = layoutOf(to).placeAt(x);
    setCaret(place, extend, place == to.end && !to.endsLine);
    m_desiredX = x;
}

void DocumentView::edit(TextBoxKeys::Command command)
{
    using TextBoxKeys::Command;
    switch (command) {
    case Command::DeletePrevious:
        m_cursor->deletePrevious();
        break;
    case Command::DeleteNext:
        m_cursor->deleteNext();
        break;
    case Command::DeletePreviousWord:
        m_cursor->deletePreviousWord();
        break;
    case Command::DeleteNextWord:
        m_cursor->deleteNextWord();
        break;
    case Command::DeleteToLineEnd:
        m_cursor->deleteToLineEnd();
        break;
    case Command::InsertLineBreak:
        m_cursor->insert(u"\n");
        break;
    default:
        return;
    }
    m_caretAtRowEnd = false;
    m_desiredX.reset();
}

void DocumentView::typeText(const QString &typed)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_cursor->type(typed, m_overtype);
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::setCaret(qint64 place, bool keepAnchor, bool atRowEnd)
{
    m_cursor->setPosition(place, keepAnchor);
    m_caretAtRowEnd = atRowEnd;
}

void DocumentView::afterCommand(qint64 oldAnchor, qint64 oldPosition, Reveal reveal)
{
    const bool moved = m_cursor->anchor() != oldAnchor || m_cursor->position() != oldPosition;
    // Keys bring the caret back on screen, as in a text box; the mouse only when it moved it.
    if (moved || reveal == Reveal::Always)
        ensureCaretVisible();
    restartBlinking();
    viewport()->update();
    updateMicroFocus();
    if (!moved)
        return;
    announceCaret(oldAnchor, oldPosition);
    // The X11 selection follows the selection, but a drag offers it once, when it ends.
    if (!m_selecting && m_cursor->hasSelection())
        offerSelection();
}

bool DocumentView::isSelectionCopyable()
{
    const qint64 size = m_cursor->selectionEnd() - m_cursor->selectionStart();
    if (size <= CopyLimit)
        return true;
    MessageBox::show(this, MessageBox::Kind::Error,
                     tr("The selection is too large to copy: %1 MB of text, of at most %2 MB.")
                         .arg((size + (1 << 20) - 1) >> 20)
                         .arg(CopyLimit >> 20));
    return false;
}

void DocumentView::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const qint64 start = m_cursor->selectionStart(), end = m_cursor->selectionEnd();
    if (!m_document || !clipboard->supportsSelection() || start == end || end - start > CopyLimit)
        return;
    clipboard->setMimeData(new SelectionMimeData(m_document, start, end, m_changes), QClipboard::Selection);
}

void DocumentView::copy()
{
    if (!m_cursor->hasSelection() || !isSelectionCopyable())
        return;
    QGuiApplication::clipboard()->setText(text().text(m_cursor->selectionStart(), m_cursor->selectionEnd()));
}

void DocumentView::cut()
{
    if (!canEdit() || !m_cursor->hasSelection() || !isSelectionCopyable())
        return;
    copy();
    deleteSelection();
}

void DocumentView::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void DocumentView::pasteFrom(QClipboard::Mode mode)
{
    if (!canEdit())
        return;
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (pasted.isEmpty())
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_cursor->insert(pasted);
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::deleteSelection()
{
    if (!canEdit() || !m_cursor->hasSelection())
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_cursor->removeSelection();
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::selectAll()
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_cursor->select(0, text().size());
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::undo()
{
    if (!canEdit() || !m_document->isUndoAvailable())
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    const Document::Change change = m_document->undo();
    setCaret(change.position + change.added, false);
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::redo()
{
    if (!canEdit() || !m_document->isRedoAvailable())
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    const Document::Change change = m_document->redo();
    setCaret(change.position + change.added, false);
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::replaceText(qint64 from, qint64 to, const QString &replacement)
{
    if (!canEdit())
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_cursor->select(from, to);
    m_cursor->insert(replacement);
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

// The mouse --------------------------------------------------------------------------------

void DocumentView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->setAccepted(event->button() == Qt::MiddleButton);
        return;
    }
    commitPreedit();
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_mousePoint = event->position();
    m_mightDrag = false;
    m_selecting = true;
    if (m_tripleClickTimer.isActive()
        && (m_mousePoint - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClickTimer.stop();
        selectLine(hitAt(m_mousePoint).place);
    } else {
        const Hit hit = hitAt(m_mousePoint);
        const bool onSelection = m_cursor->hasSelection() && hit.place >= m_cursor->selectionStart()
            && hit.place <= m_cursor->selectionEnd() && hit.x >= 0 && hit.x <= layoutOf(hit.row).width();
        if (event->modifiers() == Qt::ShiftModifier) {
            extendSelection(hit);
        } else if (onSelection) {
            // Maybe the start of a drag; a click lets the selection go when the button is released.
            m_mightDrag = true;
            m_selecting = false;
            m_pressPoint = m_mousePoint;
        } else {
            m_granularity = Granularity::Characters;
            setCaret(hit.place, false, hit.atRowEnd);
        }
    }
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition, Reveal::IfMoved);
}

void DocumentView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_mousePoint = event->position();
    if (m_mightDrag) {
        if ((m_mousePoint - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        return;
    }
    if (!m_selecting)
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    extendSelection(hitAt(m_mousePoint));
    afterCommand(oldAnchor, oldPosition, Reveal::IfMoved);
    const bool outside = m_mousePoint.y() < 0 || m_mousePoint.y() >= viewport()->height();
    if (outside && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(AutoScrollMilliseconds, this);
    else if (!outside)
        m_autoScrollTimer.stop();
}

void DocumentView::mouseReleaseEvent(QMouseEvent *event)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    const Hit hit = hitAt(event->position());
    if (event->button() == Qt::LeftButton) {
        m_autoScrollTimer.stop();
        if (m_mightDrag)
            setCaret(hit.place, false, hit.atRowEnd);
        m_mightDrag = false;
        m_selecting = false;
        afterCommand(oldAnchor, oldPosition, Reveal::IfMoved);
        if (m_cursor->hasSelection())
            offerSelection();
    } else if (event->button() == Qt::MiddleButton && canEdit() && QGuiApplication::clipboard()->supportsSelection()) {
        setCaret(hit.place, false, hit.atRowEnd);
        afterCommand(oldAnchor, oldPosition, Reveal::IfMoved);
        pasteFrom(QClipboard::Selection);
    }
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_mousePoint = event->position();
    m_mightDrag = false;
    const Hit hit = hitAt(m_mousePoint);
    setCaret(hit.place, false, hit.atRowEnd);
    // A word on a row with text, as QPlainTextEdit selects it.
    if (hit.row.end > hit.row.start) {
        m_clickedSpan = m_cursor->boundaries().wordAt(hit.place);
        m_cursor->select(m_clickedSpan.start, m_clickedSpan.end);
        m_caretAtRowEnd = false;
        m_granularity = Granularity::Words;
    }
    m_tripleClickPoint = m_mousePoint;
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    m_selecting = false;
    afterCommand(oldAnchor, oldPosition, Reveal::IfMoved);
    // Dragging on selects word by word.
    m_selecting = true;
}

// The whole line, with its break, as QPlainTextEdit selects it on a triple click.
void DocumentView::selectLine(qint64 place)
{
    const TextBoundaries &boundaries = m_cursor->boundaries();
    const TextBoundaries::Span line = boundaries.lineAt(place);
    m_clickedSpan = {line.start, boundaries.nextCharacter(line.end)};
    m_cursor->select(m_clickedSpan.start, m_clickedSpan.end);
    m_caretAtRowEnd = false;
    m_granularity = Granularity::Lines;
}

void DocumentView::extendSelection(const Hit &hit)
{
    switch (m_granularity) {
    case Granularity::Characters:
        setCaret(hit.place, true, hit.atRowEnd);
        break;
    case Granularity::Words:
        extendByWords(hit);
        break;
    case Granularity::Lines:
        extendByLines(hit);
        break;
    }
}

// As QPlainTextEdit extends a double click's word: the word stays selected, and the other end
// goes to the nearer end of the word under the mouse, while the mouse is over a word.
void DocumentView::extendByWords(const Hit &hit)
{
    if (hit.place >= m_clickedSpan.start && hit.place <= m_clickedSpan.end) {
        m_cursor->select(m_clickedSpan.start, m_clickedSpan.end);
        return;
    }
    const TextBoundaries::Span word = m_cursor->boundaries().wordAt(hit.place);
    if (word.start == word.end || word.start < hit.row.start || word.end > hit.row.end)
        return;
    const RowLayout &layout = layoutOf(hit.row);
    const qreal startX = layout.xOf(word.start), endX = layout.xOf(word.end);
    if (hit.x < std::min(startX, endX) || hit.x > std::max(startX, endX))
        return;
    const qint64 anchor = hit.place < m_clickedSpan.end ? m_clickedSpan.end : m_clickedSpan.start;
    m_cursor->select(anchor, std::abs(hit.x - startX) < std::abs(endX - hit.x) ? word.start : word.end);
    m_caretAtRowEnd = false;
}

void DocumentView::extendByLines(const Hit &hit)
{
    if (hit.place >= m_clickedSpan.start && hit.place <= m_clickedSpan.end) {
        m_cursor->select(m_clickedSpan.start, m_clickedSpan.end);
        return;
    }
    const TextBoundaries &boundaries = m_cursor->boundaries();
    const TextBoundaries::Span line = boundaries.lineAt(hit.place);
    if (hit.place < m_clickedSpan.start)
        m_cursor->select(m_clickedSpan.end, line.start);
    else
        m_cursor->select(m_clickedSpan.start, boundaries.nextCharacter(line.end));
    m_caretAtRowEnd = false;
}

void DocumentView::autoScroll()
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    scrollRows(m_mousePoint.y() < 0 ? -1 : 1);
    extendSelection(hitAt(m_mousePoint));
    afterCommand(oldAnchor, oldPosition, Reveal::IfMoved);
}

void DocumentView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        m_tripleClickTimer.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void DocumentView::startDrag()
{
    m_mightDrag = false;
    if (!isSelectionCopyable())
        return;
    const qint64 start = m_cursor->selectionStart(), end = m_cursor->selectionEnd();
    auto *drag = new QDrag(this);
    drag->setMimeData(new SelectionMimeData(m_document, start, end, m_changes));
    const bool editable = canEdit();
    const Qt::DropAction action = drag->exec(editable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction,
                                             editable ? Qt::MoveAction : Qt::CopyAction);
    // A move into this view was made where it was dropped; one elsewhere takes the text away.
    const bool elsewhere = drag->target() != viewport() && drag->target() != this;
    if (action == Qt::MoveAction && elsewhere && canEdit() && m_cursor->selectionStart() == start
        && m_cursor->selectionEnd() == end) {
        deleteSelection();
    }
}

bool DocumentView::acceptsDrop(const QMimeData *mime) const
{
    // Files dropped go to whatever loads them (see FileDropTarget), never into the text.
    return canEdit() && mime->hasText() && !mime->hasUrls();
}

void DocumentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    m_dropPlace = placeAt(event->position());
    viewport()->update();
    event->acceptProposedAction();
}

void DocumentView::dragLeaveEvent(QDragLeaveEvent *event)
{
    Q_UNUSED(event);
    m_dropPlace.reset();
    viewport()->update();
}

void DocumentView::dropEvent(QDropEvent *event)
{
    m_dropPlace.reset();
    if (!acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    const qint64 place = placeAt(event->position());
    const bool ours = event->source() == this;
    const bool move = ours && event->dropAction() == Qt::MoveAction;
    if (ours && place >= m_cursor->selectionStart() && place <= m_cursor->selectionEnd()) {
        // Onto itself: nothing moves.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        viewport()->update();
        return;
    }
    dropText(event->mimeData()->text(), place, move);
    event->acceptProposedAction();
}

// The dropped text goes in where it was dropped; text moved within the view then leaves where
// it was. The caret follows the text in, as in QPlainTextEdit.
void DocumentView::dropText(const QString &dropped, qint64 place, bool move)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    qint64 movedStart = m_cursor->selectionStart(), movedEnd = m_cursor->selectionEnd();
    m_cursor->setPosition(place);
    m_cursor->insert(dropped);
    const qint64 end = m_cursor->position();
    if (move) {
        // What was moved lies after what came in, or before it.
        const qint64 shift = movedStart > place ? end - place : 0;
        movedStart += shift;
        movedEnd += shift;
        m_cursor->select(movedStart, movedEnd);
        m_cursor->removeSelection();
        setCaret(shift ? end : end - (movedEnd - movedStart), false);
    }
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
}

void DocumentView::contextMenuEvent(QContextMenuEvent *event)
{
    const bool editable = canEdit();
    const bool selected = m_cursor->hasSelection();
    QMenu menu(this);
    const auto add = [&](const QString &caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu.addAction(shortcut.isEmpty() ? caption : caption + u'\t' + shortcut);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, this, slot);
    };
    add(tr("&Undo"), QKeySequence::Undo, editable && m_document->isUndoAvailable(), &DocumentView::undo);
    add(tr("&Redo"), QKeySequence::Redo, editable && m_document->isRedoAvailable(), &DocumentView::redo);
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, editable && selected, &DocumentView::cut);
    add(tr("&Copy"), QKeySequence::Copy, selected, &DocumentView::copy);
    add(tr("&Paste"), QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        &DocumentView::paste);
    add(tr("Delete"), QKeySequence::UnknownKey, editable && selected, &DocumentView::deleteSelection);
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, text().size() > 0, &DocumentView::selectAll);
    menu.exec(event->globalPos());
}

// Painting and the caret --------------------------------------------------------------------

void DocumentView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    const QPalette &colours = palette();
    const std::vector<ViewRow> &rows = visibleRows();
    const ViewRow caret = caretRow();
    const bool caretShown = hasFocus() && m_caretShown;
    const qint64 selectionStart = m_cursor->selectionStart(), selectionEnd = m_cursor->selectionEnd();
    const qreal height = rowHeight(), up = ascent();
    const qreal left = textLeft() - horizontalScrollBar()->value();
    const qreal widestBefore = m_widest;
    painter.setClipRect(QRectF(marginWidth(), 0, viewport()->width() - marginWidth(), viewport()->height()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ViewRow &row = rows[i];
        const QPointF topLeft(left, Padding + qreal(i) * height);
        const RowLayout &layout = layoutOf(row);
        layout.draw(painter, topLeft, up, colours, {selectionStart, selectionEnd}, -topLeft.x() + marginWidth(),
                    viewport()->width() - topLeft.x());
        // A selected line break shows as a space's width of highlight after its line.
        if (row.endsLine && row.end < text().size() && selectionStart <= row.end && selectionEnd > row.end
            && layout.isWhole()) {
            const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');
            painter.fillRect(QRectF(topLeft.x() + layout.width(), topLeft.y(), space, height), colours.brush(QPalette::Highlight));
        }
        painter.setPen(colours.color(QPalette::Text));
        if (caretShown && row == caret)
            layout.drawCaret(painter, topLeft, up, m_cursor->position(), m_overtype && !m_cursor->hasSelection());
        if (m_dropPlace && *m_dropPlace >= row.start && *m_dropPlace <= row.end)
            layout.drawCaret(painter, topLeft, up, *m_dropPlace, false);
    }
    painter.setClipping(false);
    // Drawn once for each look: a screen of a long line shows dozens.
    const qreal side = std::min<qreal>(marginWidth() - 2, height);
    const QColor arrowColour = colours.color(QPalette::Disabled, QPalette::Text);
    const Arrow arrow{side, devicePixelRatioF(), arrowColour};
    if (!(m_arrow == arrow)) {
        m_arrowPicture = continuationArrow(side, arrow.ratio, arrowColour);
        m_arrow = arrow;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].continuesLine)
            painter.drawPixmap(QPointF(1, Padding + qreal(i) * height + (height - side) / 2), m_arrowPicture);
    }
    // A row wider than any before widens the horizontal range, once the painting is done.
    if (m_widest > widestBefore)
        QMetaObject::invokeMethod(this, &DocumentView::updateHorizontalRange, Qt::QueuedConnection);
}

void DocumentView::restartBlinking()
{
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0)
        m_blinkTimer.start(flash / 2, this);
    else
        m_blinkTimer.stop();
    viewport()->update();
}

void DocumentView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartBlinking();
}

void DocumentView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blinkTimer.stop();
    m_caretShown = false;
    viewport()->update();
}

void DocumentView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange:
        editableChanged();
        break;
    case QEvent::FontChange:
        forgetLayout();
        m_lastPage.reset();
        m_widest = 0;
        updateScrollBars();
        viewport()->update();
        break;
    default:
        break;
    }
}

void DocumentView::announceCaret(qint64 oldAnchor, qint64 oldPosition)
{
    const qint64 anchor = m_cursor->anchor(), position = m_cursor->position();
    const bool selectionChanges = (oldAnchor != oldPosition || anchor != position)
        && (anchor != oldAnchor || position != oldPosition);
    if (position != oldPosition)
        emit cursorPositionChanged();
    if (selectionChanges)
        emit selectionChanged();
    // Qt passes events on only while a screen reader listens; only then is the text around
    // the caret followed for them.
    if (!QAccessible::isActive())
        return;
    const AccessibleTextWindow &window = accessibleText();
    if (selectionChanges) {
        QAccessibleTextSelectionEvent selection(this, window.offsetOf(m_cursor->selectionStart()),
                                                window.offsetOf(m_cursor->selectionEnd()));
        selection.setCursorPosition(window.offsetOf(position));
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent moved(this, window.offsetOf(position));
        QAccessible::updateAccessibility(&moved);
    }
}

void DocumentView::announceEdit(qint64 position, qint64 removed, qint64 added)
{
    if (!QAccessible::isActive()) {
        m_accessibleText.forget();
        return;
    }
    const std::optional<AccessibleTextWindow::Edit> edit = m_accessibleText.change(text(), position, removed, added);
    if (!edit)
        return;
    if (edit->removed.isEmpty()) {
        QAccessibleTextInsertEvent inserted(this, edit->offset, edit->added);
        QAccessible::updateAccessibility(&inserted);
    } else if (edit->added.isEmpty()) {
        QAccessibleTextRemoveEvent removedText(this, edit->offset, edit->removed);
        QAccessible::updateAccessibility(&removedText);
    } else {
        QAccessibleTextUpdateEvent updated(this, edit->offset, edit->removed, edit->added);
        QAccessible::updateAccessibility(&updated);
    }
}

const AccessibleTextWindow &DocumentView::accessibleText() const
{
    m_accessibleText.follow(text(), *m_rows, m_cursor->position());
    return m_accessibleText;
}

// Input methods ----------------------------------------------------------------------------

void DocumentView::commitPreedit()
{
    if (m_preedit.text.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    m_preedit = {};
    m_preeditLayout.reset();
    viewport()->update();
}

void DocumentView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!canEdit()) {
        event->ignore();
        return;
    }
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    const QString &commit = event->commitString();
    const bool input = !commit.isEmpty() || event->preeditString() != m_preedit.text || event->replacementLength() > 0;
    // As in QPlainTextEdit, composing or committing text takes the selection's place; only
    // where nothing was selected does it type over.
    const bool overtype = m_overtype && !m_cursor->hasSelection();
    // A commit takes the selection's place in the same step, as it does in a text box.
    if (input && (commit.isEmpty() || event->replacementStart() != 0 || event->replacementLength() > 0))
        m_cursor->removeSelection();
    if (event->replacementStart() != 0 || event->replacementLength() > 0) {
        const qint64 from = placeByUnits(text(), m_cursor->position(), event->replacementStart());
        const qint64 to = placeByUnits(text(), from, event->replacementLength());
        m_document->replace(from, to, commit);
    } else if (!commit.isEmpty()) {
        // Each commit a step of its own, as a text box's input method makes it.
        m_cursor->type(commit, overtype, Document::Edit::Other);
    }
    m_preedit = {};
    m_preedit.text = event->preeditString();
    m_preedit.place = m_cursor->position();
    m_preedit.caret = int(m_preedit.text.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preedit.caret = attribute.start;
            m_preedit.caretVisible = attribute.length > 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                m_preedit.formats.append(QTextLayout::FormatRange{attribute.start, attribute.length, format});
        }
    }
    m_preeditLayout.reset();
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition);
    event->accept();
}

QVariant DocumentView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const ViewRow row = caretRow();
    const qint64 caret = m_cursor->position(), anchor = m_cursor->anchor();
    const auto rowText = [&](qint64 from, qint64 to) { return text().text(from, to); };
    switch (query) {
    case Qt::ImEnabled:
        return canEdit();
    case Qt::ImCursorRectangle:
        return caretRect().translated(viewport()->pos());
    case Qt::ImAnchorRectangle:
        return placeRect(anchor).value_or(caretRect()).toAlignedRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(rowText(row.start, caret).size());
    case Qt::ImAnchorPosition:
        return int(rowText(row.start, std::clamp(anchor, row.start, row.end)).size());
    case Qt::ImSurroundingText:
        return rowText(row.start, row.end);
    case Qt::ImTextBeforeCursor:
        return rowText(row.start, caret);
    case Qt::ImTextAfterCursor:
        return rowText(caret, row.end);
    case Qt::ImCurrentSelection:
        if (m_cursor->selectionEnd() - m_cursor->selectionStart() > InputMethodSelectionBytes)
            return QString();
        return rowText(m_cursor->selectionStart(), m_cursor->selectionEnd());
    case Qt::ImHints:
        return int(inputMethodHints() | Qt::ImhMultiLine);
    case Qt::ImReadOnly:
        return !canEdit();
    case Qt::ImEnterKeyType:
        return Qt::EnterKeyReturn;
    case Qt::ImMaximumTextLength:
    case Qt::ImAbsolutePosition:
        // Neither a limit, nor a count of characters from the text's start that is cheap.
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
