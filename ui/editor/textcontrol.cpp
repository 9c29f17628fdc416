#include "ui/editor/textcontrol.h"

#include "ui/editor/documentcursor.h"
#include "ui/editor/selectionmimedata.h"
#include "ui/editor/textrows.h"

#include <QDrag>
#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QMimeData>
#include <QTextCharFormat>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// The most text offered as the X11 selection as it is when selected.
constexpr qint64 EagerSelectionBytes = qint64(64) << 10;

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

// Whether the object is the widget or lies inside it: a drop on a view or on its viewport.
bool isWithin(const QObject *object, const QObject *widget)
{
    for (; object; object = object->parent()) {
        if (object == widget)
            return true;
    }
    return false;
}

} // namespace

TextControl::TextControl(TextRows &rows, QObject *parent)
    : QObject(parent)
    , m_rows(rows)
    , m_cursor(std::make_unique<DocumentCursor>(m_emptyText))
    , m_clicks(std::make_unique<ClickSelection>(m_cursor->boundaries()))
{
}

TextControl::~TextControl() = default;

const Document &TextControl::text() const
{
    return m_document ? *m_document : m_emptyText;
}

void TextControl::setDocument(Document *document)
{
    if (m_document)
        disconnect(m_document, nullptr, this, nullptr);
    m_document = document;
    if (document) {
        connect(document, &Document::changed, this, &TextControl::followEdit);
        connect(document, &Document::encodingChanged, this, &TextControl::followEncoding);
        connect(document, &Document::progressed, this, &TextControl::readingProgressed);
        connect(document, &Document::completed, this, &TextControl::editableChanged);
        connect(document, &Document::failed, this, &TextControl::editableChanged);
        connect(document, &QObject::destroyed, this, &TextControl::detachDocument);
    }
    // The clicks' words go with the text they were found in.
    m_clicks.reset();
    m_cursor = std::make_unique<DocumentCursor>(document ? *document : m_emptyText);
    m_clicks = std::make_unique<ClickSelection>(m_cursor->boundaries());
    m_caretAtRowEnd = false;
    m_desiredX.reset();
    m_preedit = {};
    ++*m_changes;
    emit documentReplaced();
}

void TextControl::detachDocument()
{
    // The document is being deleted: nothing of it may be read any more.
    m_document = nullptr;
    setDocument(nullptr);
}

void TextControl::setReadOnly(bool readOnly)
{
    if (readOnly == m_readOnly)
        return;
    m_readOnly = readOnly;
    emit editableChanged();
}

bool TextControl::canEdit() const
{
    return m_document && m_document->isEditable() && !m_readOnly;
}

qint64 TextControl::caretPosition() const
{
    return m_cursor->position();
}

qint64 TextControl::anchorPosition() const
{
    return m_cursor->anchor();
}

qint64 TextControl::selectionStart() const
{
    return m_cursor->selectionStart();
}

qint64 TextControl::selectionEnd() const
{
    return m_cursor->selectionEnd();
}

bool TextControl::hasSelection() const
{
    return m_cursor->hasSelection();
}

void TextControl::setSelection(qint64 anchor, qint64 caret)
{
    command([&] { m_cursor->select(text().characterStart(anchor), text().characterStart(caret)); });
}

void TextControl::setOvertypeOn(bool on)
{
    m_overtype = on;
    emit overtypeChanged();
}

// What the document says, the control follows: an edit moves the caret with the text. The word
// or line a double or triple click took is gone with it, as a text box's is once its selection
// is replaced: the mouse selects by characters again, from the anchor as the edit left it.
void TextControl::followEdit(qint64 position, qint64 removed, qint64 added)
{
    const qint64 oldAnchor = m_cursor->anchor(), oldPosition = m_cursor->position();
    ++*m_changes;
    m_clicks->reset();
    m_cursor->follow(position, removed, added);
    emit textChanged(position, removed, added);
    if (m_cursor->anchor() != oldAnchor || m_cursor->position() != oldPosition)
        emit caretMoved(oldAnchor, oldPosition);
}

void TextControl::followEncoding()
{
    ++*m_changes;
    emit textReadsOtherwise();
}

// Commands -----------------------------------------------------------------------------------

template <class Change>
void TextControl::command(Change change, Reveal reveal)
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

void TextControl::afterCommand(qint64 oldAnchor, qint64 oldPosition, Reveal reveal)
{
    const bool moved = m_cursor->anchor() != oldAnchor || m_cursor->position() != oldPosition;
    emit commandDone(moved || reveal == Reveal::Always);
    if (!moved)
        return;
    emit caretMoved(oldAnchor, oldPosition);
    // The X11 selection follows the selection, but a drag offers it once, when it ends.
    if (!m_selecting && m_cursor->hasSelection())
        offerSelection();
}

ViewRow TextControl::caretRow() const
{
    return m_rows.rowOf(m_cursor->position(), m_caretAtRowEnd);
}

bool TextControl::keyPress(const QKeyEvent *event)
{
    if (!m_document)
        return false;
    const TextBoxKeys::KeyCommand key = TextBoxKeys::commandFor(event);
    const bool editable = canEdit();
    // A read-only QPlainTextEdit pages with the space bar.
    if (!editable && event->key() == Qt::Key_Space && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) {
        m_rows.scrollRows(event->modifiers() & Qt::ShiftModifier ? -m_rows.pageRows() : m_rows.pageRows());
    } else if (key.command != TextBoxKeys::Command::None && (editable || !TextBoxKeys::isEdit(key.command))) {
        run(key);
    } else if (editable && TextBoxKeys::typesText(event)) {
        command([&] { m_cursor->type(event->text(), m_overtype); });
    } else {
        // Not the text's: the window may have a use for it.
        return false;
    }
    m_clicks->reset();
    return true;
}

void TextControl::run(TextBoxKeys::KeyCommand key)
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

void TextControl::move(TextBoxKeys::Command command, bool extend)
{
    using TextBoxKeys::Command;
    using Move = DocumentCursor::Move;
    // Left and Right, plain or by word, go the other way through a right-to-left row.
    const bool backwards = (command == Command::PreviousCharacter || command == Command::PreviousWord)
        != m_rows.layoutOf(caretRow()).isRightToLeft();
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
void TextControl::moveByRows(int count, bool extend)
{
    const ViewRow from = caretRow();
    const qreal x = m_desiredX.value_or(m_rows.layoutOf(from).xOf(m_cursor->position()));
    const ViewRow to = m_rows.rowsFrom(from, count);
    if (to == from) {
        // Shift+Up on the first row selects to the text's start, Shift+Down on the last to its
        // end; Up and Down there leave the caret, and the x they keep to, where they were.
        if (extend)
            setCaret(count < 0 ? 0 : text().size(), true);
        m_keepsDesiredX = !extend;
        return;
    }
    const qint64 place = m_rows.layoutOf(to).placeAt(x);
    setCaret(place, extend, place == to.end && !to.endsLine);
    m_desiredX = x;
    m_keepsDesiredX = true;
}

// A page down shows the row below the last whole one at the top, and takes the caret as many
// rows down, as QPlainTextEdit does; at the text's end the caret goes to the last row.
void TextControl::movePage(int direction, bool extend)
{
    const int rows = direction * m_rows.pageRows();
    const ViewRow from = caretRow();
    const qreal x = m_desiredX.value_or(m_rows.layoutOf(from).xOf(m_cursor->position()));
    m_rows.scrollRows(rows);
    const ViewRow to = m_rows.rowsFrom(from, rows);
    const qint64 place = m_rows.layoutOf(to).placeAt(x);
    setCaret(place, extend, place == to.end && !to.endsLine);
    m_desiredX = x;
    m_keepsDesiredX = true;
}

void TextControl::edit(TextBoxKeys::Command command)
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

void TextControl::setCaret(qint64 place, bool keepAnchor, bool atRowEnd)
{
    m_cursor->setPosition(place, keepAnchor);
    m_caretAtRowEnd = atRowEnd;
    m_caretPlaced = true;
}

void TextControl::select(const ClickSelection::Selection &selection)
{
    m_cursor->select(selection.anchor, selection.caret);
    m_caretAtRowEnd = selection.atRowEnd;
    m_caretPlaced = true;
}

// The clipboard ------------------------------------------------------------------------------

bool TextControl::isSelectionCopyable()
{
    const qint64 size = m_cursor->selectionEnd() - m_cursor->selectionStart();
    if (size <= CopyLimit)
        return true;
    emit copyRefused(size, CopyLimit);
    return false;
}

void TextControl::offerSelection()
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

void TextControl::copy()
{
    if (!m_cursor->hasSelection() || !isSelectionCopyable())
        return;
    QGuiApplication::clipboard()->setText(text().text(m_cursor->selectionStart(), m_cursor->selectionEnd()));
}

void TextControl::cut()
{
    if (!canEdit() || !m_cursor->hasSelection() || !isSelectionCopyable())
        return;
    copy();
    deleteSelection();
}

void TextControl::paste()
{
    pasteFrom(QClipboard::Clipboard);
}

void TextControl::pasteFrom(QClipboard::Mode mode)
{
    const QString pasted = QGuiApplication::clipboard()->text(mode);
    if (canEdit() && !pasted.isEmpty())
        command([&] { m_cursor->insert(pasted); });
}

void TextControl::deleteSelection()
{
    if (canEdit() && m_cursor->hasSelection())
        command([&] { m_cursor->removeSelection(); });
}

void TextControl::selectAll()
{
    command([&] { m_cursor->select(0, text().size()); });
}

void TextControl::undo()
{
    if (canEdit() && m_document->isUndoAvailable()) {
        command([&] {
            const Document::Change change = m_document->undo();
            setCaret(change.position + change.added, false);
        });
    }
}

void TextControl::redo()
{
    if (canEdit() && m_document->isRedoAvailable()) {
        command([&] {
            const Document::Change change = m_document->redo();
            setCaret(change.position + change.added, false);
        });
    }
}

void TextControl::replaceText(qint64 from, qint64 to, const QString &replacement)
{
    if (!canEdit())
        return;
    command([&] {
        m_cursor->select(from, to);
        m_cursor->insert(replacement);
    });
}

// The mouse ----------------------------------------------------------------------------------

void TextControl::mousePress(const Hit &hit, Press press)
{
    m_selecting = true;
    const bool onSelection = m_cursor->hasSelection() && hit.place >= m_cursor->selectionStart()
        && hit.place <= m_cursor->selectionEnd() && hit.x >= 0 && hit.x <= m_rows.layoutOf(hit.row).width();
    if (press == Press::TripleClick) {
        command([&] { select(m_clicks->selectLine(hit.place)); }, Reveal::IfMoved);
    } else if (press == Press::ShiftClick) {
        command([&] { extendSelection(hit); }, Reveal::IfMoved);
    } else if (onSelection) {
        // Maybe the start of a drag; a click lets the selection go when the button is released.
        m_mightDrag = true;
        m_selecting = false;
    } else {
        m_clicks->reset();
        command([&] { setCaret(hit.place, false, hit.atRowEnd); }, Reveal::IfMoved);
    }
}

void TextControl::mouseMove(const Hit &hit)
{
    command([&] { extendSelection(hit); }, Reveal::IfMoved);
}

void TextControl::mouseRelease(const Hit &hit)
{
    m_selecting = false;
    if (std::exchange(m_mightDrag, false))
        command([&] { setCaret(hit.place, false, hit.atRowEnd); }, Reveal::IfMoved);
    if (m_cursor->hasSelection())
        offerSelection();
}

void TextControl::pasteSelectionAt(const Hit &hit)
{
    if (!canEdit() || !QGuiApplication::clipboard()->supportsSelection())
        return;
    command([&] { setCaret(hit.place, false, hit.atRowEnd); }, Reveal::IfMoved);
    pasteFrom(QClipboard::Selection);
}

// A word on a row with text, as QPlainTextEdit selects it; dragging on selects word by word.
void TextControl::mouseDoubleClick(const Hit &hit)
{
    m_mightDrag = false;
    m_selecting = false;
    command([&] {
        if (const std::optional<ClickSelection::Selection> word = m_clicks->selectWord(hit))
            select(*word);
        else
            setCaret(hit.place, false, hit.atRowEnd);
    }, Reveal::IfMoved);
    m_selecting = true;
}

void TextControl::extendSelection(const Hit &hit)
{
    const std::optional<ClickSelection::Selection> selection =
        m_clicks->extend(hit, m_rows.layoutOf(hit.row), m_cursor->anchor());
    if (selection)
        select(*selection);
}

// Dragging and dropping ----------------------------------------------------------------------

void TextControl::startDrag(QObject *source)
{
    m_mightDrag = false;
    if (!isSelectionCopyable())
        return;
    const qint64 start = m_cursor->selectionStart(), end = m_cursor->selectionEnd();
    auto *drag = new QDrag(source);
    drag->setMimeData(new SelectionMimeData(m_document, start, end, m_changes));
    const bool editable = canEdit();
    const Qt::DropAction action = drag->exec(editable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction,
                                             editable ? Qt::MoveAction : Qt::CopyAction);
    // A move into this text was made where it was dropped; one elsewhere takes the text away.
    const bool elsewhere = !isWithin(drag->target(), source);
    if (action == Qt::MoveAction && elsewhere && m_cursor->selectionStart() == start && m_cursor->selectionEnd() == end)
        deleteSelection();
}

bool TextControl::acceptsDrop(const QMimeData *mime) const
{
    // Files dropped go to whatever loads them (see FileDropTarget), never into the text.
    return canEdit() && mime->hasText() && !mime->hasUrls();
}

bool TextControl::drop(const QString &dropped, qint64 place, bool fromHere, Qt::DropAction action)
{
    if (!canEdit() || (fromHere && place >= m_cursor->selectionStart() && place <= m_cursor->selectionEnd()))
        return false;
    dropText(dropped, place, fromHere && action == Qt::MoveAction);
    return true;
}

// The dropped text goes in where it was dropped; text moved within the view then leaves where
// it was. The caret follows the text in, as in QPlainTextEdit.
void TextControl::dropText(const QString &dropped, qint64 place, bool move)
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

// Input methods ------------------------------------------------------------------------------

void TextControl::commitPreedit()
{
    if (m_preedit.text.isEmpty())
        return;
    QGuiApplication::inputMethod()->commit();
    m_preedit = {};
    emit preeditChanged();
}

bool TextControl::inputMethodEvent(const QInputMethodEvent *event)
{
    if (!canEdit())
        return false;
    const QString &committed = event->commitString();
    const bool replaces = event->replacementStart() != 0 || event->replacementLength() > 0;
    // What QPlainTextEdit takes for input: a replacement that replaces nothing and commits
    // nothing leaves the selection alone.
    const bool input = !committed.isEmpty() || event->replacementLength() > 0 || event->preeditString() != m_preedit.text;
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
    return true;
}

void TextControl::commit(const QInputMethodEvent *event, bool overtype)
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

void TextControl::compose(const QInputMethodEvent *event)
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
    m_preedit = preedit;
    emit preeditChanged();
}
