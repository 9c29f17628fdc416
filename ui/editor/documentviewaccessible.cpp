/*
 * Turns a screen reader's calls into questions and commands to one DocumentView, and keeps no
 * state of its own. Qt reaches it through create(), then asks interface_cast() for the text
 * interfaces. Offsets coming in become document places through the view's AccessibleTextWindow,
 * and places going out become offsets the same way. Edits all pass through replaceText() to the
 * view, so its rule on when the text may change holds here too.
 */
#include "ui/editor/documentviewaccessible.h"

#include "ui/editor/documentview.h"

DocumentViewAccessible::DocumentViewAccessible(DocumentView *view)
    : QAccessibleWidget(view, QAccessible::EditableText)
{
}

// Qt tries the object's own class name and then those of its base classes, so a subclass of
// DocumentView is served as well. Null leaves the object to other factories.
QAccessibleInterface *DocumentViewAccessible::create(const QString &className, QObject *object)
{
    if (className != QLatin1String("DocumentView"))
        return nullptr;
    auto *view = qobject_cast<DocumentView *>(object);
    return view ? new DocumentViewAccessible(view) : nullptr;
}

DocumentView *DocumentViewAccessible::view() const
{
    return static_cast<DocumentView *>(widget());
}

void *DocumentViewAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // The caller gets a bare void pointer, and each base lies at its own address in the object:
    // the cast must name the exact interface asked for.
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface *>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface *>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State DocumentViewAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.selectableText = true;
    state.editable = view()->canEdit();
    state.readOnly = !view()->canEdit();
    return state;
}

QString DocumentViewAccessible::text(QAccessible::Text type) const
{
    if (type == QAccessible::Value)
        return view()->accessibleText().text();
    return QAccessibleWidget::text(type);
}

void DocumentViewAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const
{
    *startOffset = *endOffset = 0;
    const DocumentView *shown = view();
    // With anchor and caret together nothing is selected, and both offsets stay 0.
    if (selectionIndex != 0 || shown->anchorPosition() == shown->caretPosition())
        return;
    // The anchor may lie after the caret: anchor 50 and caret 20 are told as the range from 20 to
    // 50.
    const AccessibleTextWindow &window = shown->accessibleText();
    *startOffset = window.offsetOf(std::min(shown->anchorPosition(), shown->caretPosition()));
    *endOffset = window.offsetOf(std::max(shown->anchorPosition(), shown->caretPosition()));
}

int DocumentViewAccessible::selectionCount() const
{
    return view()->anchorPosition() == view()->caretPosition() ? 0 : 1;
}

void DocumentViewAccessible::addSelection(int startOffset, int endOffset)
{
    // The view has one selection, so an added one replaces it.
    setSelection(0, startOffset, endOffset);
}

void DocumentViewAccessible::removeSelection(int selectionIndex)
{
    if (selectionIndex == 0)
        view()->setSelection(view()->caretPosition(), view()->caretPosition());
}

void DocumentViewAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const AccessibleTextWindow &window = view()->accessibleText();
    // The start becomes the anchor and the end the caret. Both places are worked out before the
    // view changes anything.
    view()->setSelection(window.placeOf(startOffset), window.placeOf(endOffset));
}

int DocumentViewAccessible::cursorPosition() const
{
    return view()->accessibleText().offsetOf(view()->caretPosition());
}

void DocumentViewAccessible::setCursorPosition(int position)
{
    const qint64 place = view()->accessibleText().placeOf(position);
    view()->setSelection(place, place);
}

QString DocumentViewAccessible::text(int startOffset, int endOffset) const
{
    return view()->accessibleText().text().mid(startOffset, endOffset - startOffset);
}

int DocumentViewAccessible::characterCount() const
{
    return int(view()->accessibleText().text().size());
}

QRect DocumentViewAccessible::characterRect(int offset) const
{
    const AccessibleTextWindow &window = view()->accessibleText();
    const std::optional<QRectF> start = view()->placeRect(window.placeOf(offset));
    if (!start)
        return QRect();
    const std::optional<QRectF> end = view()->placeRect(window.placeOf(offset + 1));
    QRectF character = *start;
    // A place's rectangle is its caret's, so the width comes from the next place: lefts of 40 and
    // 48 give 8. At a row's end, or where text runs leftwards, the caret's own width stays.
    if (end && end->top() == start->top() && end->left() > start->left())
        character.setRight(end->left());
    return QRectF(view()->viewport()->mapToGlobal(character.topLeft()), character.size()).toAlignedRect();
}

int DocumentViewAccessible::offsetAtPoint(const QPoint &point) const
{
    const QPoint inside = view()->viewport()->mapFromGlobal(point);
    if (!view()->viewport()->rect().contains(inside))
        return -1;
    const AccessibleTextWindow &window = view()->accessibleText();
    const qint64 place = view()->placeAt(inside);
    // The view may be scrolled away from the caret, so a place on screen can lie outside the
    // window and have no offset.
    return window.contains(place) ? window.offsetOf(place) : -1;
}

void DocumentViewAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    const AccessibleTextWindow &window = view()->accessibleText();
    // The end goes first, so that the start has the last word when both don't fit on screen.
    view()->ensureVisible(window.placeOf(endIndex));
    view()->ensureVisible(window.placeOf(startIndex));
}

QString DocumentViewAccessible::attributes(int offset, int *startOffset, int *endOffset) const
{
    // Plain text: one run without attributes.
    Q_UNUSED(offset);
    *startOffset = 0;
    *endOffset = characterCount();
    return QString();
}

void DocumentViewAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void DocumentViewAccessible::insertText(int offset, const QString &text)
{
    replaceText(offset, offset, text);
}

void DocumentViewAccessible::replaceText(int startOffset, int endOffset, const QString &text)
{
    const AccessibleTextWindow &window = view()->accessibleText();
    view()->replaceText(window.placeOf(startOffset), window.placeOf(endOffset), text);
}
