/*
 * Shows a text as rows of equal height and hands keys, mouse, drops and input method events to a
 * TextControl, which holds the caret and does the editing. The control answers with signals: a
 * changed text drops the rows found so far, shifts the screen's rows and renews the scroll bars,
 * and a finished command brings the caret into view. The screen rows own the top row, and the
 * vertical bar is set from it; m_barFollowsTop marks those moments, so that the bar's own signal
 * does not set the top row in turn. The row finder and the screen rows belong to one text and are
 * built anew when the document is replaced.
 */
#include "ui/editor/documentview.h"

#include "ui/editor/documentviewaccessible.h"
#include "ui/editor/screenrows.h"
#include "ui/editor/textboxkeys.h"
#include "ui/editor/textcontrol.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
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
// The most text an input method is given as the selection.
constexpr qint64 InputMethodSelectionBytes = qint64(64) << 10;

// (logical pixels) at the given device pixel ratio.
QPixmap continuationArrow(qreal side, qreal ratio, const QColor &colour)
{
    // The pixmap is sized in device pixels and then told its ratio, so the painter below works in
    // logical ones: a side of 16 at ratio 1.5 makes 24 by 24 pixels.
    QPixmap arrow(QSize(qCeil(side * ratio), qCeil(side * ratio)));
    arrow.setDevicePixelRatio(ratio);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    painter.setRenderHint(QPainter::Antialiasing);
    // The line is a ninth of the side thick, but at least one logical pixel: side 18 gives 2, side
    // 6 gives 1.
    painter.setPen(QPen(colour, std::max<qreal>(1.0, side / 9), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Points are given as fractions of the side, so the arrow keeps its form at any size. The
    // first line runs down and then right; the second is the head, with its tip where the first
    // one ends.
    const auto at = [side](qreal x, qreal y) { return QPointF(x * side, y * side); };
    painter.drawPolyline(QPolygonF({at(0.25, 0.1), at(0.25, 0.65), at(0.85, 0.65)}));
    painter.drawPolyline(QPolygonF({at(0.62, 0.45), at(0.85, 0.65), at(0.62, 0.85)}));
    return arrow;
}


} // namespace

DocumentView::DocumentView(QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_control(std::make_unique<TextControl>(static_cast<TextRows &>(*this)))
{
    // A static local is initialised once, so the first view installs the factory and later ones do
    // not install it again. The comma expression is there to give the variable a value.
    static const bool accessibleInstalled = (QAccessible::installFactory(DocumentViewAccessible::create), true);
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, &DocumentView::verticalActionTriggered);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentView::verticalValueChanged);
    // The connections come before setDocument, because documentReplaced, which creates m_rows and
    // m_screen, is reached through the control's signal.
    connectControl();
    updateReadOnly();
    setDocument(nullptr);
}

DocumentView::~DocumentView() = default;

// What the control does, the view shows and tells.
void DocumentView::connectControl()
{
    TextControl *control = m_control.get();
    connect(control, &TextControl::documentReplaced, this, &DocumentView::documentReplaced);
    connect(control, &TextControl::textChanged, this, &DocumentView::textChanged);
    connect(control, &TextControl::textReadsOtherwise, this, &DocumentView::textReadsOtherwise);
    connect(control, &TextControl::readingProgressed, this, &DocumentView::updateScrollBars);
    connect(control, &TextControl::editableChanged, this, &DocumentView::editableChanged);
    connect(control, &TextControl::caretMoved, this, &DocumentView::announceCaret);
    connect(control, &TextControl::commandDone, this, &DocumentView::commandDone);
    connect(control, &TextControl::preeditChanged, this, &DocumentView::preeditChanged);
    // The overtype mode alters how the caret is drawn, so a repaint will do; hitAt asks for the
    // mode each time it runs.
    connect(control, &TextControl::overtypeChanged, viewport(), qOverload<>(&QWidget::update));
    connect(control, &TextControl::copyRefused, this, &DocumentView::copyRefused);
}

const Document &DocumentView::text() const
{
    return m_control->text();
}

void DocumentView::setDocument(Document *document)
{
    m_control->setDocument(document);
}

Document *DocumentView::document() const
{
    return m_control->document();
}

// The screen's rows go with the text they were found in.
void DocumentView::documentReplaced()
{
    // The old screen rows were built on the old row finder, so they go before the finder is
    // replaced.
    m_screen.reset();
    m_rows = std::make_unique<RowFinder>(text());
    m_screen = std::make_unique<ScreenRows>(text(), *m_rows);
    // The found row and the accessible text hold places of the text before, which mean nothing in
    // the new one.
    m_foundRow.reset();
    m_accessibleText.forget();
    horizontalScrollBar()->setValue(0);
    // The shape reads the horizontal bar, so the bar is put back to 0 first. The vertical range in
    // turn needs the shape's count of full rows, so updateScrollBars comes after it.
    updateShape();
    updateScrollBars();
    editableChanged();
}

bool DocumentView::canEdit() const
{
    return m_control->canEdit();
}

void DocumentView::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    updateReadOnly();
}

// The background a read-only line edit has in most styles: the text is as sharp as ever.
void DocumentView::updateReadOnly()
{
    viewport()->setBackgroundRole(m_readOnly ? QPalette::Window : QPalette::Base);
    // To the control a disabled view is read-only too, while the background goes by m_readOnly
    // alone. changeEvent calls this again when the view is enabled or disabled.
    m_control->setReadOnly(m_readOnly || !isEnabled());
}

void DocumentView::editableChanged()
{
    // The attribute is set before the input method is told to ask again, so that its queries meet
    // the new state.
    setAttribute(Qt::WA_InputMethodEnabled, canEdit());
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
    viewport()->update();
}

qint64 DocumentView::caretPosition() const
{
    return m_control->caretPosition();
}

qint64 DocumentView::anchorPosition() const
{
    return m_control->anchorPosition();
}

void DocumentView::setSelection(qint64 anchor, qint64 caret)
{
    m_control->setSelection(anchor, caret);
}

bool DocumentView::isOvertypeOn() const
{
    return m_control->isOvertypeOn();
}

void DocumentView::setOvertypeOn(bool on)
{
    m_control->setOvertypeOn(on);
}

// An edit moves the top row with the text, and whatever it touched is laid out again; the
// control has moved the caret with it already.
void DocumentView::textChanged(qint64 position, qint64 removed, qint64 added)
{
    // Both hold places from before the edit. A drop marker is set again by the next drag move.
    m_foundRow.reset();
    m_dropPlace.reset();
    // The finder drops its rows from the edit onward before the screen, which was built on it,
    // follows the edit. The scroll bars come last, as they read the new top row and the rows under
    // it.
    m_rows->forgetFrom(position);
    m_screen->follow(position, removed, added);
    announceEdit(position, removed, added);
    updateScrollBars();
}

void DocumentView::textReadsOtherwise()
{
    m_foundRow.reset();
    // The places stay but the rows may break elsewhere, so the finder has to forget first; the row
    // at the old top's start is then looked up afresh and becomes the one the screen starts from.
    m_rows->forget();
    m_screen->forget(m_rows->rowAt(m_screen->top().start));
    m_accessibleText.forget();
    updateScrollBars();
}

// After every command: the caret on screen where it should be, shown at once, and the input
// method told where it went.
void DocumentView::commandDone(bool revealCaret)
{
    // Scrolling comes before updateMicroFocus, so that the input method is given the caret's
    // rectangle where it ends up.
    if (revealCaret)
        ensureVisible(caretPosition());
    restartBlinking();
    updateMicroFocus();
}

void DocumentView::preeditChanged()
{
    m_screen->setPreedit(m_control->preedit());
    viewport()->update();
}

// The rows the control asks for -----------------------------------------------------------

ViewRow DocumentView::rowOf(qint64 place, bool atRowEnd) const
{
    // Asked for by every paint and input-method query: found once for each caret and text.
    if (m_foundRow && m_foundRow->place == place && m_foundRow->atRowEnd == atRowEnd)
        return m_foundRow->row;
    ViewRow row = m_rows->rowAt(place);
    // Where a long line wraps, one place is both the end of a row and the start of the next. With
    // rows 0 to 80 and 80 to 160, place 80 gives the second row, or the first when atRowEnd is
    // set.
    if (atRowEnd && row.continuesLine && row.start == place) {
        if (const std::optional<ViewRow> above = m_rows->rowAbove(row))
            row = *above;
    }
    // The key is the place and its side alone, so whatever changes the text or its reading must
    // reset this, as documentReplaced, textChanged and textReadsOtherwise do.
    m_foundRow = FoundRow{place, atRowEnd, row};
    return row;
}

ViewRow DocumentView::rowsFrom(const ViewRow &row, int count) const
{
    return m_screen->rowsFrom(row, count);
}

const RowLayout &DocumentView::layoutOf(const ViewRow &row) const
{
    return m_screen->layoutOf(row);
}

int DocumentView::pageRows() const
{
    // A row cut off by the lower edge does not count, so a page is what can be read in full.
    return fullRowCount();
}

void DocumentView::scrollRows(int count)
{
    // A negative count goes up. scrollToRow holds the result to the top of the last page.
    scrollToRow(m_screen->rowsFrom(m_screen->top(), count));
}

// Geometry ---------------------------------------------------------------------------------

qreal DocumentView::rowHeight() const
{
    // Whole device pixels, so that rows and selections stay sharp at any scale.
    const qreal ratio = devicePixelRatioF();
    // A font 17.3 high at ratio 1.5 takes 25.95 device pixels, rounded up to 26, which makes rows
    // 17.33 logical pixels high.
    return std::ceil(QFontMetricsF(font()).height() * ratio) / ratio;
}

int DocumentView::marginWidth() const
{
    // As wide as the font is high, which leaves room for the arrow that paintMargin draws.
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
    // With room for 205 pixels and rows of 20, 11 rows are laid out, the last one cut off, and 10
    // are full. Both counts are at least 1 however small the view is, and updateScrollBars divides
    // by the second.
    shape.rows = std::max(1, int(std::ceil(room / rowHeight())));
    shape.fullRows = std::max(1, int(room / rowHeight()));
    shape.font = font();
    shape.tabStop = 8 * QFontMetricsF(font()).horizontalAdvance(u' ');
    // The distance from the start of the text to the view's right edge: scrolled by 100, 500 wide
    // and with the text at 24, it is 576. It changes with the horizontal bar, so scrollContentsBy
    // calls this function again.
    shape.reach = horizontalScrollBar()->value() + viewport()->width() - textLeft();
    m_screen->setShape(shape);
    viewport()->update();
}

ViewRow DocumentView::caretRow() const
{
    return rowOf(caretPosition(), m_control->isCaretAtRowEnd());
}

ViewRow DocumentView::rowAtY(qreal y) const
{
    // Rounding down, not towards zero, keeps a point above the view apart from the first row: with
    // rows of 20, y = -10 gives -0.7 and so index -1.
    const int index = int(std::floor((y - Padding) / rowHeight()));
    const std::vector<ViewRow> &rows = m_screen->visible();
    // A point below the last visible row counts as on that row.
    if (index >= 0)
        return rows[size_t(std::min<int>(index, int(rows.size()) - 1))];
    // Above the view, while a drag selects on past its top.
    return m_screen->rowsFrom(rows.front(), index);
}

DocumentView::Hit DocumentView::hitAt(QPointF point) const
{
    Hit hit;
    hit.row = rowAtY(point.y());
    // The margin is taken off and the scrolled distance added, so x counts from the start of the
    // row's text, as placeAt of the layout expects.
    hit.x = point.x() - textLeft() + horizontalScrollBar()->value();
    // In overtype mode the mouse points at characters, as in QPlainTextEdit.
    hit.place = m_screen->layoutOf(hit.row).placeAt(hit.x, isOvertypeOn());
    // The end of a row that wraps is also the start of the next one. The flag keeps the caret on
    // the row that was clicked.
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
    // The caret may stand at the end of a wrapped row, which rowAt cannot know from the place
    // alone; caretRow does. Other places take the row that rowAt finds.
    const ViewRow row = place == caretPosition() ? caretRow() : m_rows->rowAt(place);
    const auto found = std::find(rows.begin(), rows.end(), row);
    // A row that is not on screen has no rectangle. caretRect turns that into an empty one, and
    // the input method query for the anchor falls back on the caret's.
    if (found == rows.end())
        return std::nullopt;
    const qreal top = Padding + qreal(found - rows.begin()) * rowHeight();
    const qreal x = textLeft() - horizontalScrollBar()->value() + m_screen->layoutOf(row).xOf(place);
    return QRectF(x, top, 1, rowHeight());
}

QRect DocumentView::caretRect() const
{
    return placeRect(caretPosition()).value_or(QRectF()).toAlignedRect();
}

// Scrolling --------------------------------------------------------------------------------

int DocumentView::scrollUnits(qint64 place) const
{
    const qint64 size = text().size();
    // Up to ScrollUnits a unit is one byte. A larger text is scaled down: in one of 2^32 bytes,
    // place 2^31 becomes unit 2^29.
    if (size <= ScrollUnits)
        return int(place);
    return int(std::floor(double(place) / double(size) * double(ScrollUnits)));
}

qint64 DocumentView::placeOfScrollUnits(int units) const
{
    const qint64 size = text().size();
    if (size <= ScrollUnits)
        return units;
    // Rounded up because scrollUnits rounds down. In a text one and a half times ScrollUnits long,
    // unit 1 gives place 2, which turns back into 1; place 1 would turn back into 0.
    return std::min(size, qint64(std::ceil(double(units) / double(ScrollUnits) * double(size))));
}

void DocumentView::scrollToRow(const ViewRow &row)
{
    const ViewRow last = m_screen->lastPageTop();
    // No row below the top of the last page can be the top, so the view does not scroll on into
    // emptiness.
    const ViewRow top = row.start > last.start ? last : row;
    if (top == m_screen->top())
        return;
    m_screen->setTop(top);
    {
        // setValue calls verticalValueChanged at once. The flag makes that return, as a place
        // worked back from rounded units could lie in another row than the one just set. The
        // braces end the flag with the call.
        const QScopedValueRollback following(m_barFollowsTop, true);
        verticalScrollBar()->setValue(scrollUnits(top.start));
    }
    viewport()->update();
    // The caret's rectangle has moved with the rows, though its place in the text is the same.
    if (hasFocus())
        updateMicroFocus();
}

void DocumentView::updateScrollBars()
{
    QScrollBar *bar = verticalScrollBar();
    const ViewRow last = m_screen->lastPageTop();
    // A shorter text or a higher view can leave the top row below the last page's top, so it is
    // put right before the visible rows are read.
    if (m_screen->top().start > last.start)
        m_screen->setTop(last);
    const std::vector<ViewRow> &rows = m_screen->visible();
    {
        // The bar follows the top row here, never the other way round.
        const QScopedValueRollback following(m_barFollowsTop, true);
        // The range ends at the last page's top, not at the end of the text, so the slider at its
        // end shows a full last page.
        bar->setRange(0, scrollUnits(last.start));
        // The page step is the part of the text on screen, in units. In a scaled text a screen of
        // short rows can come to 0 units, hence the minimum of 1.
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
    // With a widest row of 800.2 and room for 500, the range ends at 801 + 2 - 500 = 303. The two
    // extra pixels leave space after the row's end, where the caret can stand.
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
    // Dragging the slider and jumping to an end are left to verticalValueChanged.
    default:
        return;
    }
    // Qt has already moved the slider by its own step and takes the bar's value from it after this
    // slot. Putting the slider at the top row makes the bar agree with the rows scrolled.
    const QScopedValueRollback following(m_barFollowsTop, true);
    verticalScrollBar()->setSliderPosition(scrollUnits(m_screen->top().start));
}

void DocumentView::verticalValueChanged(int value)
{
    if (m_barFollowsTop)
        return;
    // The maximum is taken as the last page itself, because a place worked back from rounded units
    // may fall short of it or beyond.
    const bool atEnd = value >= verticalScrollBar()->maximum();
    m_screen->setTop(atEnd ? m_screen->lastPageTop() : m_rows->rowAt(placeOfScrollUnits(value)));
    viewport()->update();
}

void DocumentView::scrollContentsBy(int dx, int dy)
{
    // The vertical bar is followed in verticalValueChanged; the horizontal one is read when
    // painting, and tells the rows how far into them to lay out.
    Q_UNUSED(dy);
    // The reach in the shape depends on the horizontal bar, so rows are laid out further along
    // before they are painted.
    if (dx != 0)
        updateShape();
    viewport()->update();
}

void DocumentView::ensureVisible(qint64 place)
{
    const ViewRow row = place == caretPosition() ? caretRow() : m_rows->rowAt(place);
    const std::vector<ViewRow> &rows = m_screen->visible();
    const auto shown = std::find(rows.begin(), rows.end(), row);
    // A row above the view becomes the top row. One below, or cut off by the lower edge, becomes
    // the last full row: with 10 full rows the top is then the row 9 above it.
    if (row.start < m_screen->top().start)
        scrollToRow(row);
    else if (shown == rows.end() || shown - rows.begin() >= fullRowCount())
        scrollToRow(m_screen->rowsFrom(row, 1 - fullRowCount()));
    const qreal x = m_screen->layoutOf(row).xOf(place);
    // Laying out this row may have made widest() larger. The bar holds its value to its range, so
    // the range is renewed before the bar is moved.
    updateHorizontalRange();
    QScrollBar *bar = horizontalScrollBar();
    const qreal room = viewport()->width() - textLeft();
    // The bar moves no further than needed. With x = 600 and room for 500 it goes to 101, so that
    // the caret, one pixel wide, is inside the edge.
    if (x < bar->value())
        bar->setValue(int(std::floor(x)));
    else if (x + 1 > bar->value() + room)
        bar->setValue(int(std::ceil(x + 1 - room)));
}

void DocumentView::centerOn(qint64 place)
{
    if (!m_screen)
        return;
    const ViewRow row = place == caretPosition() ? caretRow() : m_rows->rowAt(place);
    const std::vector<ViewRow> &rows = m_screen->visible();
    const auto shown = std::find(rows.begin(), rows.end(), row);
    // A row that is already shown in full stays where it is. Otherwise it goes to the middle: with
    // 10 full rows, 5 rows are put above it.
    if (shown == rows.end() || shown - rows.begin() >= fullRowCount())
        scrollToRow(m_screen->rowsFrom(row, -(fullRowCount() / 2)));
    // This adds the sideways scrolling, and brings back a row that the limits at the text's ends
    // have kept from the middle.
    ensureVisible(place);
}

void DocumentView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The shape comes first, since the last page's top depends on how many full rows there are.
    updateShape();
    updateScrollBars();
}

void DocumentView::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // A mostly sideways turn goes to the base class, which moves the horizontal bar.
    if (std::abs(delta.x()) > std::abs(delta.y())) {
        QAbstractScrollArea::wheelEvent(event);
        return;
    }
    // Fine wheels and touch pads send parts of a notch of 120, which are saved up here. Three
    // deltas of 50 make 150: one notch is scrolled and 30 stay for the next event.
    m_wheelRemainder += delta.y();
    const int notches = m_wheelRemainder / QWheelEvent::DefaultDeltasPerStep;
    m_wheelRemainder -= notches * QWheelEvent::DefaultDeltasPerStep;
    // A positive delta means the wheel was turned away from the user, which goes up the text,
    // hence the minus sign.
    scrollRows(-notches * QApplication::wheelScrollLines());
    event->accept();
}

// Keys and commands ------------------------------------------------------------------------

bool DocumentView::event(QEvent *event)
{
    // A text box's own keys come before the window's shortcuts, as in QPlainTextEdit.
    if (event->type() == QEvent::ShortcutOverride && canEdit()
        && TextBoxKeys::overridesShortcut(static_cast<QKeyEvent *>(event))) {
        // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary key press, so it
        // reaches keyPressEvent and sets off no shortcut.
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
    // A key the control does not take stays ignored, and Qt offers it to the parent widget.
    event->setAccepted(m_control->keyPress(event));
}

void DocumentView::copy()
{
    m_control->copy();
}

void DocumentView::cut()
{
    m_control->cut();
}

void DocumentView::paste()
{
    m_control->paste();
}

void DocumentView::deleteSelection()
{
    m_control->deleteSelection();
}

void DocumentView::selectAll()
{
    m_control->selectAll();
}

void DocumentView::undo()
{
    m_control->undo();
}

void DocumentView::redo()
{
    m_control->redo();
}

void DocumentView::replaceText(qint64 from, qint64 to, const QString &replacement)
{
    m_control->replaceText(from, to, replacement);
}

// The mouse --------------------------------------------------------------------------------

void DocumentView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // The middle button is accepted here because its release pastes the selection. Other
        // buttons are left to the parent.
        event->setAccepted(event->button() == Qt::MiddleButton);
        return;
    }
    // Before the place under the mouse is found: the composed text goes into the text first.
    m_control->commitPreedit();
    m_mousePoint = m_pressPoint = event->position();
    using Press = TextControl::Press;
    // Shift has to be the one modifier held; together with Ctrl, for example, the press is a plain
    // click.
    Press press = event->modifiers() == Qt::ShiftModifier ? Press::ShiftClick : Press::Click;
    // Qt reports a third click as an ordinary press. It counts as a triple click while the timer
    // started by the double click runs and the mouse has stayed within the drag distance.
    if (m_tripleClickTimer.isActive()
        && (m_mousePoint - m_tripleClickPoint).manhattanLength() < QApplication::startDragDistance()) {
        m_tripleClickTimer.stop();
        press = Press::TripleClick;
    }
    m_control->mousePress(hitAt(m_mousePoint), press);
}

void DocumentView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    m_mousePoint = event->position();
    // A small tremble of the hand is not a drag: the mouse must first be startDragDistance away
    // from where it was pressed.
    if (m_control->mightDrag() && (m_mousePoint - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
        m_control->startDrag(this);
    if (!m_control->isSelecting())
        return;
    m_control->mouseMove(hitAt(m_mousePoint));
    // A mouse held still outside the view sends no more moves, so a timer goes on scrolling until
    // the mouse comes back in or the button is released.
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
        m_control->mouseRelease(hit);
    } else if (event->button() == Qt::MiddleButton) {
        m_control->pasteSelectionAt(hit);
    }
}

void DocumentView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The point and the timer set here are what mousePressEvent needs to know a triple click.
    m_mousePoint = m_tripleClickPoint = event->position();
    m_tripleClickTimer.start(QApplication::doubleClickInterval(), this);
    m_control->mouseDoubleClick(hitAt(m_mousePoint));
}

void DocumentView::autoScroll()
{
    // After the scroll the same mouse point lies over another row, so handing it to the control
    // again carries the selection along.
    scrollRows(m_mousePoint.y() < 0 ? -1 : 1);
    m_control->mouseMove(hitAt(m_mousePoint));
}

void DocumentView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretShown = !m_caretShown;
        viewport()->update();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll();
    } else if (event->timerId() == m_tripleClickTimer.timerId()) {
        // The timer would go on firing, so it is stopped at its first timeout. From then on
        // isActive() tells mousePressEvent that the time for a triple click has passed.
        m_tripleClickTimer.stop();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void DocumentView::dragEnterEvent(QDragEnterEvent *event)
{
    if (m_control->acceptsDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DocumentView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_control->acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // paintRows draws a second caret at this place to show where the text would go.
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
    // The marker goes first, so that it does not stay behind on any of the ways out below.
    m_dropPlace.reset();
    if (!m_control->acceptsDrop(event->mimeData())) {
        event->ignore();
        return;
    }
    // mouseMoveEvent gives this view to startDrag as the source, so a drag from here is known by
    // it.
    const bool ours = event->source() == this;
    if (m_control->drop(event->mimeData()->text(), placeAt(event->position()), ours, event->dropAction())) {
        event->acceptProposedAction();
        return;
    }
    // Onto itself: nothing moves.
    event->setDropAction(Qt::IgnoreAction);
    // The event counts as handled, while IgnoreAction tells the source of the drag that nothing
    // was moved.
    event->accept();
    viewport()->update();
}

void DocumentView::contextMenuEvent(QContextMenuEvent *event)
{
    const bool editable = canEdit();
    const bool selected = m_control->hasSelection();
    QMenu menu(this);
    const auto add = [&](const QString &caption, QKeySequence::StandardKey key, bool enabled, auto slot) {
        // The key is put after a tab in the caption, which QMenu shows in its shortcut column. It
        // is text alone: no shortcut is registered that could compete with the keys the control
        // handles. UnknownKey gives an empty string, and so a bare caption.
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        QAction *action = menu.addAction(shortcut.isEmpty() ? caption : caption + u'\t' + shortcut);
        action->setEnabled(enabled);
        connect(action, &QAction::triggered, m_control.get(), slot);
    };
    // The test for editable comes first, so the document is asked about its history only while it
    // can be edited.
    add(tr("&Undo"), QKeySequence::Undo, editable && document()->isUndoAvailable(), &TextControl::undo);
    add(tr("&Redo"), QKeySequence::Redo, editable && document()->isRedoAvailable(), &TextControl::redo);
    menu.addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, editable && selected, &TextControl::cut);
    add(tr("&Copy"), QKeySequence::Copy, selected, &TextControl::copy);
    add(tr("&Paste"), QKeySequence::Paste, editable && !QGuiApplication::clipboard()->text().isEmpty(),
        &TextControl::paste);
    add(tr("Delete"), QKeySequence::UnknownKey, editable && selected, &TextControl::deleteSelection);
    menu.addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, text().size() > 0, &TextControl::selectAll);
    // exec returns when the menu has closed, so the menu and its actions can live on the stack.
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
    // The band lies outside the viewport, so the coordinates used in painting and in hitAt do not
    // change with its width.
    setViewportMargins(width, 0, 0, 0);
}

void DocumentView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event);
    QPainter painter(viewport());
    // Rows are laid out while they are painted, which can raise widest(), so the value from before
    // is kept to compare.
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
    // The blink timer flips m_caretShown; without focus no caret is drawn, whatever the flag says.
    const bool caretShown = hasFocus() && m_caretShown;
    const RowLayout::Selection selection{m_control->selectionStart(), m_control->selectionEnd()};
    const qreal height = rowHeight(), ascent = QFontMetricsF(font()).ascent();
    const qreal left = textLeft() - horizontalScrollBar()->value();
    // Text scrolled sideways would otherwise be drawn over the margin with its arrows.
    painter.setClipRect(QRectF(marginWidth(), 0, viewport()->width() - marginWidth(), viewport()->height()));
    for (size_t i = 0; i < rows.size(); ++i) {
        const ViewRow &row = rows[i];
        const QPointF topLeft(left, Padding + qreal(i) * height);
        const RowLayout &layout = m_screen->layoutOf(row);
        // The last two arguments are the visible stretch, counted from the row's start. With a
        // margin of 20, the text at 24, the bar at 100 and a view 500 wide, left is -76 and the
        // stretch is 96 to 576.
        layout.draw(painter, topLeft, ascent, colours, selection, marginWidth() - left, viewport()->width() - left);
        // A selected line break shows as a space's width of highlight after its line.
        if (row.endsLine && row.end < text().size() && selection.start <= row.end && selection.end > row.end
            && layout.isWhole()) {
            // With a row that ends at 12, a selection from 5 to 13 takes in the break and gets
            // this space; one from 5 to 12 does not.
            const qreal space = QFontMetricsF(font()).horizontalAdvance(u' ');
            painter.fillRect(QRectF(left + layout.width(), topLeft.y(), space, height), colours.brush(QPalette::Highlight));
        }
        painter.setPen(colours.color(QPalette::Text));
        // The rows are compared, not the places: where a line wraps, the caret's place belongs to
        // two rows, and caretRow has chosen one. The overtype form is drawn only with nothing
        // selected, as typing then replaces the selection instead.
        if (caretShown && row == caret)
            layout.drawCaret(painter, topLeft, ascent, m_control->caretPosition(), isOvertypeOn() && !m_control->hasSelection());
        if (m_dropPlace && *m_dropPlace >= row.start && *m_dropPlace <= row.end)
            layout.drawCaret(painter, topLeft, ascent, *m_dropPlace, false);
    }
    painter.setClipping(false);
}

void DocumentView::paintMargin(QPainter &painter)
{
    // Drawn once for each look: a screen of a long line shows dozens.
    const qreal height = rowHeight();
    // Two pixels less than the margin, as the arrow is drawn one pixel in from the left, and no
    // higher than a row.
    const qreal side = std::min<qreal>(marginWidth() - 2, height);
    const Arrow arrow{side, devicePixelRatioF(), palette().color(QPalette::Disabled, QPalette::Text)};
    // Size, pixel ratio and colour together decide the picture, so a new font, screen or palette
    // has it drawn again.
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
    // The caret shows at once, whatever phase the blinking was in, so it does not vanish while it
    // is being moved.
    m_caretShown = true;
    const int flash = QApplication::cursorFlashTime();
    // The flash time covers one showing and one hiding, so the timer runs at half of it: 1000 ms
    // gives a change every 500. At 0 or less the caret stands still.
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
    // Being enabled decides whether the control may edit, and the font decides the height of the
    // rows and so how many fit.
    if (event->type() == QEvent::EnabledChange) {
        updateReadOnly();
    } else if (event->type() == QEvent::FontChange) {
        updateShape();
        updateScrollBars();
    }
}

// Screen readers ---------------------------------------------------------------------------

void DocumentView::announceCaret(qint64 oldAnchor, qint64 oldPosition)
{
    const qint64 anchor = m_control->anchorPosition(), position = m_control->caretPosition();
    // A selection has changed if there was one before or is one now, and an end has moved. Anchor
    // and caret going from 5, 5 to 6, 6 is a mere caret move; from 5, 6 to 6, 6 the selection is
    // given up, which counts.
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
    // Screen readers are given offsets in a window of text around the caret, not places in the
    // document, so the window is brought to the caret before any offset is taken.
    const AccessibleTextWindow &window = accessibleText();
    if (selectionChanges) {
        QAccessibleTextSelectionEvent selection(this, window.offsetOf(m_control->selectionStart()),
                                                window.offsetOf(m_control->selectionEnd()));
        selection.setCursorPosition(window.offsetOf(position));
        QAccessible::updateAccessibility(&selection);
    } else {
        QAccessibleTextCursorEvent moved(this, window.offsetOf(position));
        QAccessible::updateAccessibility(&moved);
    }
}

void DocumentView::announceEdit(qint64 position, qint64 removed, qint64 added)
{
    // With nobody listening the window is not kept in step with edits, so it is dropped, and the
    // next call of accessibleText() sets it up again.
    if (!QAccessible::isActive()) {
        m_accessibleText.forget();
        return;
    }
    const std::optional<AccessibleTextWindow::Edit> edit = m_accessibleText.change(text(), position, removed, added);
    if (!edit)
        return;
    // The kind of event follows from which side is empty: nothing removed is an insertion, nothing
    // added a removal, and "cat" replaced by "dog" an update.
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
    // The window is brought up to date at each call, so offsets should be taken from the result
    // right away and not be kept past the next edit or caret move.
    m_accessibleText.follow(text(), *m_rows, m_control->caretPosition());
    return m_accessibleText;
}

// Input methods ----------------------------------------------------------------------------

void DocumentView::inputMethodEvent(QInputMethodEvent *event)
{
    event->setAccepted(m_control->inputMethodEvent(event));
}

QVariant DocumentView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The caret's row stands for the surrounding text in the answers below, so a very long line is
    // not copied out for each query.
    const ViewRow row = caretRow();
    const qint64 caret = m_control->caretPosition(), anchor = m_control->anchorPosition();
    const auto textOf = [this](qint64 from, qint64 to) { return text().text(from, to); };
    switch (query) {
    case Qt::ImEnabled:
        return canEdit();
    case Qt::ImCursorRectangle:
        // The rectangle is in the viewport's coordinates and the input method expects the
        // widget's, which differ when reserveLeftBand has put a band beside the viewport.
        return caretRect().translated(viewport()->pos());
    case Qt::ImAnchorRectangle:
        return placeRect(anchor).value_or(caretRect()).toAlignedRect().translated(viewport()->pos());
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Positions count the characters of the QString given as surrounding text, not places in
        // the document, so the text up to the caret is fetched and measured.
        return int(textOf(row.start, caret).size());
    case Qt::ImAnchorPosition:
        // An anchor outside the row is held to its nearer end: for a row from 100 to 180, an
        // anchor at 40 is reported as position 0.
        return int(textOf(row.start, std::clamp(anchor, row.start, row.end)).size());
    case Qt::ImSurroundingText:
        return textOf(row.start, row.end);
    case Qt::ImTextBeforeCursor:
        return textOf(row.start, caret);
    case Qt::ImTextAfterCursor:
        return textOf(caret, row.end);
    case Qt::ImCurrentSelection:
        // A selection of more than 65536 bytes is answered with an empty string and is not copied
        // out.
        if (m_control->selectionEnd() - m_control->selectionStart() > InputMethodSelectionBytes)
            return QString();
        return textOf(m_control->selectionStart(), m_control->selectionEnd());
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
