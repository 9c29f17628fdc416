#include "ui/documentview.h"

#include "ui/documentcursor.h"
#include "ui/documentviewaccessible.h"
#include "ui/screenrows.h"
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
#include <QScopedValueRollback>
#include <QScrollBar>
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
// The most text offered as the X11 selection as it is when selected.
constexpr qint64 EagerSelectionBytes = qint64(64) << 10;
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
    // The screen's rows and the clicks' words go with the text they were found in.
    m_screen.reset();
    m_clicks.reset();
    m_rows = std::make_unique<RowFinder>(text());
    m_cursor = std::make_unique<DocumentCursor>(document ? *document : m_emptyText);
    m_screen = std::make_unique<ScreenRows>(text(), *m_rows);
    m_clicks = std::make_unique<ClickSelection>(m_cursor->boundaries());
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    ++*m_changes;
    m_accessibleText.forget();
    horizontalScrollBar()->setValue(0);
    updateShape();
    updateScrollBars();
    editableChanged();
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
    command([&] { m_cursor->select(text().characterStart(anchor), text().characterStart(caret)); });
}

void DocumentView::setOvertypeOn(bool on)
{
    m_overtype = on;
    viewport()->update();
}

// What the document says, the view follows: an edit moves the caret and the top row with the
// text, and whatever it touched is laid out again. The word or line a double or triple click
// took is gone with it, as a text box's is once its selection is replaced: the mouse selects by
// characters again, from the anchor as the edit left it.
void DocumentView::textChanged(qint64 position, qint64 removed, qint64 added)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    ++*m_changes;
    m_clicks->reset();
    m_cursor->follow(position, removed, added);
    m_dropPlace.reset();
    m_rows->forgetFrom(position);
    m_screen->follow(position, removed, added);
    announceEdit(position, removed, added);
    updateScrollBars();
    if (m_cursor->anchor() != oldAnchor || m_cursor->position() != oldPosition)
        announceCaret(oldAnchor, oldPosition);
}

void DocumentView::textReadsOtherwise()
{
    ++*m_changes;
    m_rows->forget();
    m_screen->forget(m_rows->rowAt(m_screen->top().start));
    m_accessibleText.forget();
    updateScrollBars();
}

// Geometry ---------------------------------------------------------------------------------

qreal DocumentView::rowHeight() const
{
    // Whole device pixels, so that rows and selections stay sharp at any scale.
    const qreal ratio = devicePixelRatioF();
    return std::ceil(QFontMetricsF(font()).height() * ratio) / ratio;
}

int DocumentView::marginWidth() const
{
    return qRound(QFontMetricsF(font()).height());
}

qreal DocumentView::textLeft() const
{
    return marginWidth() + Padding;
}

int DocumentView::fullRowCount() const
{
    return m_screen->shape().fullRows;
}

// What the screen rows depend on: the room for rows, the font, the tab stops (every eight
// spaces) and how far into the rows the view shows.
void DocumentView::updateShape()
{
    const qreal room = viewport()->height() - Padding;
    ScreenRows::Shape shape;
    shape.rows = std::max(1, int(std::ceil(room / rowHeight())));
    shape.fullRows = std::max(1, int(room / rowHeight()));
    shape.font = font();
    shape.tabStop = 8 * QFontMetricsF(font()).horizontalAdvance(u' ');
    shape.reach = horizontalScrollBar()->value() + viewport()->width() - textLeft();
    m_screen->setShape(shape);
    viewport()->update();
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

ViewRow DocumentView::rowAtY(qreal y) const
{
    const int index = int(std::floor((y - Padding) / rowHeight()));
    const std::vector<ViewRow> &rows = m_screen->visible();
    if (index >= 0)
        return rows[size_t(std::min<int>(index, int(rows.size()) - 1))];
    // Above the view, while a drag selects on past its top.
    return m_screen->rowsFrom(rows.front(), index);
}

DocumentView::Hit DocumentView::hitAt(QPointF point) const
{
    Hit hit;
    hit.row = rowAtY(point.y());
    hit.x = point.x() - textLeft() + horizontalScrollBar()->value();
    // In overtype mode the mouse points at characters, as in QPlainTextEdit.
    hit.place = m_screen->layoutOf(hit.row).placeAt(hit.x, m_overtype);
    hit.atRowEnd = hit.place == hit.row.end && !hit.row.endsLine;
    return hit;
}

qint64 DocumentView::placeAt(QPointF point) const
{
    return hitAt(point).place;
}

std::optional<QRectF> DocumentView::placeRect(qint64 place) const
{
    const std::vector<ViewRow> &rows = m_screen->visible();
    const ViewRow row = place == m_cursor->position() ? caretRow() : m_rows->rowAt(place);
    const auto found = std::find(rows.begin(), rows.end(), row);
    if (found == rows.end())
        return std::nullopt;
    const qreal top = Padding + qreal(found - rows.begin()) * rowHeight();
    const qreal x = textLeft() - horizontalScrollBar()->value() + m_screen->layoutOf(row).xOf(place);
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

void DocumentView::scrollToRow(const ViewRow &row)
{
    const ViewRow last = m_screen->lastPageTop();
    const ViewRow top = row.start > last.start ? last : row;
    if (top == m_screen->top())
        return;
    m_screen->setTop(top);
    {
        const QScopedValueRollback following(m_barFollowsTop, true);
        verticalScrollBar()->setValue(scrollUnits(top.start));
    }
    viewport()->update();
    if (hasFocus())
        updateMicroFocus();
}

void DocumentView::scrollRows(int count)
{
    scrollToRow(m_screen->rowsFrom(m_screen->top(), count));
}

void DocumentView::updateScrollBars()
{
    QScrollBar *bar = verticalScrollBar();
    const ViewRow last = m_screen->lastPageTop();
    if (m_screen->top().start > last.start)
        m_screen->setTop(last);
    const std::vector<ViewRow> &rows = m_screen->visible();
    {
        // The bar follows the top row here, never the other way round.
        const QScopedValueRollback following(m_barFollowsTop, true);
        bar->setRange(0, scrollUnits(last.start));
        bar->setPageStep(std::max(1, scrollUnits(rows.back().end) - scrollUnits(rows.front().start)));
        bar->setSingleStep(std::max(1, bar->pageStep() / fullRowCount()));
        bar->setValue(scrollUnits(m_screen->top().start));
    }
    updateHorizontalRange();
    viewport()->update();
}

void DocumentView::updateHorizontalRange()
{
    QScrollBar *bar = horizontalScrollBar();
    const int room = viewport()->width() - int(textLeft());
    bar->setRange(0, std::max(0, int(std::ceil(m_screen->widest())) + 2 - room));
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
    verticalScrollBar()->setSliderPosition(scrollUnits(m_screen->top().start));
}

void DocumentView::verticalValueChanged(int value)
{
    if (m_barFollowsTop)
        return;
    const bool atEnd = value >= verticalScrollBar()->maximum();
    m_screen->setTop(atEnd ? m_screen->lastPageTop() : m_rows->rowAt(placeOfScrollUnits(value)));
    viewport()->update();
}

void DocumentView::scrollContentsBy(int dx, int dy)
{
    // The vertical bar is followed in verticalValueChanged; the horizontal one is read when
    // painting, and tells the rows how far into them to lay out.
    Q_UNUSED(dy);
    if (dx != 0)
        updateShape();
    viewport()->update();
}

void DocumentView::ensureVisible(qint64 place)
{
    const ViewRow row = place == m_cursor->position() ? caretRow() : m_rows->rowAt(place);
    const std::vector<ViewRow> &rows = m_screen->visible();
    const auto shown = std::find(rows.begin(), rows.end(), row);
    if (row.start < m_screen->top().start)
        scrollToRow(row);
    else if (shown == rows.end() || shown - rows.begin() >= fullRowCount())
        scrollToRow(m_screen->rowsFrom(row, 1 - fullRowCount()));
    const qreal x = m_screen->layoutOf(row).xOf(place);
    updateHorizontalRange();
    QScrollBar *bar = horizontalScrollBar();
    const qreal room = viewport()->width() - textLeft();
    if (x < bar->value())
        bar->setValue(int(std::floor(x)));
    else if (x + 1 > bar->value() + room)
        bar->setValue(int(std::ceil(x + 1 - room)));
}

void DocumentView::centerOn(qint64 place)
{
    if (!m_screen)
        return;
    const ViewRow row = place == m_cursor->position() ? caretRow() : m_rows->rowAt(place);
    const std::vector<ViewRow> &rows = m_screen->visible();
    const auto shown = std::find(rows.begin(), rows.end(), row);
    if (shown == rows.end() || shown - rows.begin() >= fullRowCount())
        scrollToRow(m_screen->rowsFrom(row, -(fullRowCount() / 2)));
    ensureVisible(place);
}

void DocumentView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateShape();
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

template <class Change>
void DocumentView::command(Change change, Reveal reveal)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    m_caretPlaced = false;
    m_keepsDesiredX = false;
    change();
    // A caret moved by the text, not put on a row's side, is at the start of a row; the x that
    // Up and Down keep to lasts only through Up and Down.
    const bool moved = m_cursor->position() != oldPosition || m_cursor->anchor() != oldAnchor;
    if (moved && !m_caretPlaced)
        m_caretAtRowEnd = false;
    if (!m_keepsDesiredX)
        m_desiredX.reset();
    afterCommand(oldAnchor, oldPosition, reveal);
}

void DocumentView::afterCommand(qint64 oldAnchor, qint64 oldPosition, Reveal reveal)
{
    const bool moved = m_cursor->anchor() != oldAnchor || m_cursor->position() != oldPosition;
    if (moved || reveal == Reveal::Always)
        ensureVisible(m_cursor->position());
    restartBlinking();
    updateMicroFocus();
    if (!moved)
        return;
    announceCaret(oldAnchor, oldPosition);
    // The X11 selection follows the selection, but a drag offers it once, when it ends.
    if (!m_selecting && m_cursor->hasSelection())
        offerSelection();
}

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
    const TextBoxKeys::KeyCommand key = TextBoxKeys::commandFor(event);
    const bool editable = canEdit();
    // A read-only QPlainTextEdit pages with the space bar.
    if (!editable && event->key() == Qt::Key_Space && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        scrollRows(event->modifiers() & Qt::ShiftModifier ? -fullRowCount() : fullRowCount());
    } else if (key.command != TextBoxKeys::Command::None && (editable || !TextBoxKeys::isEdit(key.command))) {
        run(key);
    } else if (editable && TextBoxKeys::typesText(event)) {
        command([&] { m_cursor->type(event->text(), m_overtype); });
    } else {
        // Not the text's: the window may have a use for it.
        event->ignore();
        return;
    }
    m_clicks->reset();
    event->accept();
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
    if (TextBoxKeys::isMove(key.command))
        command([&] { move(key.command, key.extend); });
    else
        command([&] { edit(key.command); });
}

void DocumentView::move(TextBoxKeys::Command command, bool extend)
{
    using TextBoxKeys::Command;
    using Move = DocumentCursor::Move;
    // Left and Right, plain or by word, go the other way through a right-to-left row.
    const bool backwards = (command == Command::PreviousCharacter || command == Command::PreviousWord)
        != m_screen->layoutOf(caretRow()).isRightToLeft();
    switch (command) {
    case Command::NextCharacter:
    case Command::PreviousCharacter:
        return m_cursor->move(backwards ? Move::PreviousGrapheme : Move::NextGrapheme, extend);
    case Command::NextWord:
    case Command::PreviousWord:
        return m_cursor->move(backwards ? Move::PreviousWord : Move::NextWord, extend);
    case Command::NextRow:
    case Command::PreviousRow:
        return moveByRows(command == Command::NextRow ? 1 : -1, extend);
    case Command::NextPage:
    case Command::PreviousPage:
        return movePage(command == Command::NextPage ? 1 : -1, extend);
    case Command::RowStart:
        return setCaret(caretRow().start, extend);
    case Command::RowEnd:
        return setCaret(caretRow().end, extend, !caretRow().endsLine);
    case Command::TextStart:
    case Command::TextEnd:
        return m_cursor->move(command == Command::TextStart ? Move::TextStart : Move::TextEnd, extend);
    default:
        return;
    }
}

// Up and Down keep to the x where the caret was before the first of them, as in a text box.
void DocumentView::moveByRows(int count, bool extend)
{
    const ViewRow from = caretRow();
    const qreal x = m_desiredX.value_or(m_screen->layoutOf(from).xOf(m_cursor->position()));
    const ViewRow to = m_screen->rowsFrom(from, count);
    if (to == from) {
        // Shift+Up on the first row selects to the text's start, Shift+Down on the last to its
        // end; Up and Down there leave the caret, and the x they keep to, where they were.
        if (extend)
            setCaret(count < 0 ? 0 : text().size(), true);
        m_keepsDesiredX = !extend;
        return;
    }
    const qint64 place = m_screen->layoutOf(to).placeAt(x);
    setCaret(place, extend, place == to.end && !to.endsLine);
    m_desiredX = x;
    m_keepsDesiredX = true;
}

// A page down shows the row below the last whole one at the top, and takes the caret as many
// rows down, as QPlainTextEdit does; at the text's end the caret goes to the last row.
void DocumentView::movePage(int direction, bool extend)
{
    const int rows = direction * fullRowCount();
    const ViewRow from = caretRow();
    const qreal x = m_desiredX.value_or(m_screen->layoutOf(from).xOf(m_cursor->position()));
    scrollRows(rows);
    const ViewRow to = m_screen->rowsFrom(from, rows);
    const qint64 place = m_screen->layoutOf(to).placeAt(x);
    setCaret(place, extend, place == to.end && !to.endsLine);
    m_desiredX = x;
    m_keepsDesiredX = true;
}

void DocumentView::edit(TextBoxKeys::Command command)
{
    using TextBoxKeys::Command;
    switch (command) {
    case Command::DeletePrevious:
        return m_cursor->deletePrevious();
    case Command::DeleteNext:
        return m_cursor->deleteNext();
    case Command::DeletePreviousWord:
        return m_cursor->deletePreviousWord();
    case Command::DeleteNextWord:
        return m_cursor->deleteNextWord();
    case Command::DeleteToLineEnd:
        return m_cursor->deleteToLineEnd();
    case Command::InsertLineBreak:
        return m_cursor->insert(u"\n");
    default:
        return;
    }
}

void DocumentView::setCaret(qint64 place, bool keepAnchor, bool atRowEnd)
{
    m_cursor->setPosition(place, keepAnchor);
    m_caretAtRowEnd = atRowEnd;
    m_caretPlaced = true;
}

void DocumentView::select(const ClickSelection::Selection &selection)
{
    m_cursor->select(selection.anchor, selection.caret);
    m_caretAtRowEnd = selection.atRowEnd;
    m_caretPlaced = true;
}

bool DocumentView::isSelectionCopyable()
{
    const qint64 size = m_cursor->selectionEnd() - m_cursor->selectionStart();
    if (size <= CopyLimit)
        return true;
    emit copyRefused(size, CopyLimit);
    return false;
}

void DocumentView::offerSelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    const qint64 start = m_cursor->selectionStart(), end = m_cursor->selectionEnd();
    if (!m_document || !clipboard->supportsSelection() || start == end || end - start > CopyLimit)
        return;
    // A selection of a few pages is taken at once, and outlives edits, as a text box's does; a
    // larger one is read only if it is pasted, and not once the text has changed.
    if (end - start <= EagerSelectionBytes)
        clipboard->setText(text().text(start, end), QClipboard::Selection);
    else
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
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (canEdit() && !pasted.isEmpty())
        command([&] { m_cursor->insert(pasted); });
}

void DocumentView::deleteSelection()
{
    if (canEdit() && m_cursor->hasSelection())
        command([&] { m_cursor->removeSelection(); });
}

void DocumentView::selectAll()
{
    command([&] { m_cursor->select(0, text().size()); });
}

void DocumentView::undo()
{
    if (canEdit() && m_document->isUndoAvailable()) {
        command([&] {
            const Document::Change change = m_document->undo();
            setCaret(change.position + change.added, false);
        });
    }
}

void DocumentView::redo()
{
    if (canEdit() && m_document->isRedoAvailable()) {
        command([&] {
            const Document::Change change = m_document->redo();
            setCaret(change.position + change.added, false);
        });
    }
}

void DocumentView::replaceText(qint64 from, qint64 to, const QString &replacement)
{
    if (!canEdit())
        return;
    command([&] {
        m_cursor->select(from, to);
        m_cursor->insert(replacement);
    });
}

// The mouse --------------------------------------------------------------------------------

void DocumentView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->setAccepted(event->button() == Qt::MiddleButton);
        return;
    }
    commitPreedit();
    m_mousePoint = event->position();
    m_selecting = true;
    const Hit hit = hitAt(m_mousePoint);
    const bool onSelection = m_cursor->hasSelection() && hit.place >= m_cursor->selectionStart()
        && hit.place <= m_cursor->selectionEnd() && hit.x >= 0 && hit.x <= m_screen->layoutOf(hit.row).width();
    if (m_tripleClickTimer.isActive()
        && (m_mousePoint - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClickTimer.stop();
        command([&] { select(m_clicks->selectLine(hit.place)); }, Reveal::IfMoved);
    } else if (event->modifiers() == Qt::ShiftModifier) {
        command([&] { extendSelection(hit); }, Reveal::IfMoved);
    } else if (onSelection) {
        // Maybe the start of a drag; a click lets the selection go when the button is released.
        m_mightDrag = true;
        m_selecting = false;
        m_pressPoint = m_mousePoint;
    } else {
        m_clicks->reset();
        command([&] { setCaret(hit.place, false, hit.atRowEnd); }, Reveal::IfMoved);
    }
}

void DocumentView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_mousePoint = event->position();
    if (m_mightDrag && (m_mousePoint - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
        startDrag();
    if (!m_selecting)
        return;
    command([&] { extendSelection(hitAt(m_mousePoint)); }, Reveal::IfMoved);
    const bool outside = m_mousePoint.y() < 0 || m_mousePoint.y() >= viewport()->height();
    if (outside && !m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(AutoScrollMilliseconds, this);
    else if (!outside)
        m_autoScrollTimer.stop();
}

void DocumentView::mouseReleaseEvent(QMouseEvent *event)
{
    const Hit hit = hitAt(event->position());
    if (event->button() == Qt::LeftButton) {
        m_autoScrollTimer.stop();
        m_selecting = false;
        if (std::exchange(m_mightDrag, false))
            command([&] { setCaret(hit.place, false, hit.atRowEnd); }, Reveal::IfMoved);
        if (m_cursor->hasSelection())
            offerSelection();
    } else if (event->button() == Qt::MiddleButton && canEdit() && QGuiApplication::clipboard()->supportsSelection()) {
        command([&] { setCaret(hit.place, false, hit.atRowEnd); }, Reveal::IfMoved);
        pasteFrom(QClipboard::Selection);
    }
}

// A word on a row with text, as QPlainTextEdit selects it; dragging on selects word by word.
void DocumentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_mousePoint = m_tripleClickPoint = event->position();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    m_mightDrag = false;
    m_selecting = false;
    const Hit hit = hitAt(m_mousePoint);
    command([&] {
        if (const std::optional<ClickSelection::Selection> word = m_clicks->selectWord(hit))
            select(*word);
        else
            setCaret(hit.place, false, hit.atRowEnd);
    }, Reveal::IfMoved);
    m_selecting = true;
}

void DocumentView::extendSelection(const Hit &hit)
{
    const std::optional<ClickSelection::Selection> selection =
        m_clicks->extend(hit, m_screen->layoutOf(hit.row), m_cursor->anchor());
    if (selection)
        select(*selection);
}

void DocumentView::autoScroll()
{
    scrollRows(m_mousePoint.y() < 0 ? -1 : 1);
    command([&] { extendSelection(hitAt(m_mousePoint)); }, Reveal::IfMoved);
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
    if (action == Qt::MoveAction && elsewhere && m_cursor->selectionStart() == start && m_cursor->selectionEnd() == end)
        deleteSelection();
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
    if (ours && place >= m_cursor->selectionStart() && place <= m_cursor->selectionEnd()) {
        // Onto itself: nothing moves.
        event->setDropAction(Qt::IgnoreAction);
        event->accept();
        viewport()->update();
        return;
    }
    dropText(event->mimeData()->text(), place, ours && event->dropAction() == Qt::MoveAction);
    event->acceptProposedAction();
}

// The dropped text goes in where it was dropped; text moved within the view then leaves where
// it was. The caret follows the text in, as in QPlainTextEdit.
void DocumentView::dropText(const QString &dropped, qint64 place, bool move)
{
    command([&] {
        const qint64 movedStart = m_cursor->selectionStart(), movedEnd = m_cursor->selectionEnd();
        m_cursor->setPosition(place);
        m_cursor->insert(dropped);
        const qint64 end = m_cursor->position();
        if (!move)
            return;
        // What was moved lies after what came in, or before it.
        const qint64 shift = movedStart > place ? end - place : 0;
        m_cursor->select(movedStart + shift, movedEnd + shift);
        m_cursor->removeSelection();
        setCaret(shift ? end : end - (movedEnd - movedStart), false);
    });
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

std::vector<DocumentView::ShownRow> DocumentView::shownRows() const
{
    std::vector<ShownRow> shown;
    if (!m_screen)
        return shown;
    const std::vector<ViewRow> &rows = m_screen->visible();
    if (rows.empty() || text().size() == 0)
        return shown;
    // The top row's line is counted in the line index; the rows under it follow from it.
    qint64 line = text().rowAt(rows.front().start).number;
    const qreal height = rowHeight();
    shown.reserve(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        if (i > 0 && !rows[i].continuesLine)
            ++line;
        shown.push_back({line, !rows[i].continuesLine, QRectF(0, Padding + qreal(i) * height, viewport()->width(), height)});
    }
    return shown;
}

void DocumentView::reserveLeftBand(int width)
{
    setViewportMargins(width, 0, 0, 0);
}

void DocumentView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    const qreal widestBefore = m_screen->widest();
    paintRows(painter);
    paintMargin(painter);
    // A row wider than any before widens the horizontal range, once the painting is done.
    if (m_screen->widest() > widestBefore)
        QMetaObject::invokeMethod(this, &DocumentView::updateHorizontalRange, Qt::QueuedConnection);
    emit rowsPainted();
}

void DocumentView::paintRows(QPainter &painter)
{
    const QPalette &colours = palette();
    const std::vector<ViewRow> &rows = m_screen->visible();
    const ViewRow caret = caretRow();
    const bool caretShown = hasFocus() && m_caretShown;
    const RowLayout::Selection selection{m_cursor->selectionStart(), m_cursor->selectionEnd()};
    const qreal height = rowHeight(), ascent = QFontMetricsF(font()).ascent();
    const qreal left = textLeft() - horizontalScrollBar()->value();
    painter.setClipRect(QRectF(marginWidth(), 0, viewport()->width() - marginWidth(), viewport()->height()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ViewRow &row = rows[i];
        const QPointF topLeft(left, Padding + qreal(i) * height);
        const RowLayout &layout = m_screen->layoutOf(row);
        layout.draw(painter, topLeft, ascent, colours, selection, marginWidth() - left, viewport()->width() - left);
        // A selected line break shows as a space's width of highlight after its line.
        if (row.endsLine && row.end < text().size() && selection.start <= row.end && selection.end > row.end
            && layout.isWhole()) {
            const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');
            painter.fillRect(QRectF(left + layout.width(), topLeft.y(), space, height), colours.brush(QPalette::Highlight));
        }
        painter.setPen(colours.color(QPalette::Text));
        if (caretShown && row == caret)
            layout.drawCaret(painter, topLeft, ascent, m_cursor->position(), m_overtype && !m_cursor->hasSelection());
        if (m_dropPlace && *m_dropPlace >= row.start && *m_dropPlace <= row.end)
            layout.drawCaret(painter, topLeft, ascent, *m_dropPlace, false);
    }
    painter.setClipping(false);
}

void DocumentView::paintMargin(QPainter &painter)
{
    // Drawn once for each look: a screen of a long line shows dozens.
    const qreal height = rowHeight();
    const qreal side = std::min<qreal>(marginWidth() - 2, height);
    const Arrow arrow{side, devicePixelRatioF(), palette().color(QPalette::Disabled, QPalette::Text)};
    if (!(m_arrow == arrow)) {
        m_arrowPicture = continuationArrow(side, arrow.ratio, arrow.colour);
        m_arrow = arrow;
    }
    const std::vector<ViewRow> &rows = m_screen->visible();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].continuesLine)
            painter.drawPixmap(QPointF(1, Padding + qreal(i) * height + (height - side) / 2), m_arrowPicture);
    }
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
    if (event->type() == QEvent::EnabledChange) {
        editableChanged();
    } else if (event->type() == QEvent::FontChange) {
        updateShape();
        updateScrollBars();
    }
}

// Screen readers ---------------------------------------------------------------------------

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
    if (m_screen->preedit().text.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    m_screen->setPreedit({});
    viewport()->update();
}

void DocumentView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!canEdit()) {
        event->ignore();
        return;
    }
    const QString &committed = event->commitString();
    const bool replaces = event->replacementStart() != 0 || event->replacementLength() > 0;
    // What QPlainTextEdit takes for input: a replacement that replaces nothing and commits
    // nothing leaves the selection alone.
    const bool input = !committed.isEmpty() || event->replacementLength() > 0
        || event->preeditString() != m_screen->preedit().text;
    // As in QPlainTextEdit, composing or committing takes the selection's place, the commit and
    // what it replaces beside it in the same step; where nothing was selected a commit types
    // over in overtype mode.
    const bool overtype = m_overtype && !m_cursor->hasSelection();
    command([&] {
        m_document->editAsOneStep([&] {
            if (input && (committed.isEmpty() || replaces))
                m_cursor->removeSelection();
            commit(event, overtype);
        });
        compose(event);
    });
    event->accept();
}

void DocumentView::commit(const QInputMethodEvent *event, bool overtype)
{
    if (event->replacementStart() != 0 || event->replacementLength() > 0) {
        // Characters around the caret, counted as UTF-16 units; the caret goes with the text.
        const qint64 from = placeByUnits(text(), m_cursor->position(), event->replacementStart());
        const qint64 to = placeByUnits(text(), from, event->replacementLength());
        m_document->replace(from, to, event->commitString());
    } else if (!event->commitString().isEmpty()) {
        // Each commit a step of its own, as a text box's input method makes it.
        m_cursor->type(event->commitString(), overtype, Document::Edit::Other);
    }
}

void DocumentView::compose(const QInputMethodEvent *event)
{
    RowLayout::Preedit preedit;
    preedit.text = event->preeditString();
    preedit.place = m_cursor->position();
    preedit.caret = int(preedit.text.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            preedit.caret = attribute.start;
            preedit.caretVisible = attribute.length > 0;
        } else if (attribute.type == QInputMethodEvent::TextFormat) {
            const QTextCharFormat format = attribute.value.value<QTextFormat>().toCharFormat();
            if (format.isValid())
                preedit.formats.append(QTextLayout::FormatRange{attribute.start, attribute.length, format});
        }
    }
    m_screen->setPreedit(preedit);
}

QVariant DocumentView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const ViewRow row = caretRow();
    const qint64 caret = m_cursor->position(), anchor = m_cursor->anchor();
    const auto textOf = [this](qint64 from, qint64 to) { return text().text(from, to); };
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
        return int(textOf(row.start, caret).size());
    case Qt::ImAnchorPosition:
        return int(textOf(row.start, std::clamp(anchor, row.start, row.end)).size());
    case Qt::ImSurroundingText:
        return textOf(row.start, row.end);
    case Qt::ImTextBeforeCursor:
        return textOf(row.start, caret);
    case Qt::ImTextAfterCursor:
        return textOf(caret, row.end);
    case Qt::ImCurrentSelection:
        if (m_cursor->selectionEnd() - m_cursor->selectionStart() > InputMethodSelectionBytes)
            return QString();
        return textOf(m_cursor->selectionStart(), m_cursor->selectionEnd());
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
