#pragma once

#include "core/text/document.h"
#include "ui/editor/clickselection.h"
#include "ui/editor/rowlayout.h"
#include "ui/editor/textboxkeys.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

class DocumentCursor;
class QInputMethodEvent;
class QKeyEvent;
class QMimeData;
class TextRows;

// What a plain Qt text box does to its text, without painting it: the keys' commands (see
// TextBoxKeys), typing and overtype, the clipboard and the X11 selection, undo and redo, the
// mouse's clicks by characters, words and lines, text dragged out and dropped in, and an input
// method's commits and the text it composes. It holds the document and the caret and anchor on
// it, and tells its view what moved and what changed; the rows the text is shown on are the
// view's, asked for (TextRows) by the commands that go by rows.
//
// The text can be edited only while its document is editable and the control is not read-only;
// with no document the control works on an empty text and changes nothing.
class TextControl : public QObject
{
    Q_OBJECT

public:
    using Hit = ClickSelection::Hit;

    // The rows outlive the control.
    explicit TextControl(TextRows &rows, QObject *parent = nullptr);
    ~TextControl() override;

    // Not owned; null for none. The control forgets a document that is deleted.
    void setDocument(Document *document);
    Document *document() const { return m_document; }
    // The document, or an empty text while there is none.
    const Document &text() const;
    // A view that is disabled makes its control read-only: a run holds the text then.
    void setReadOnly(bool readOnly);
    // Whether keys, the mouse, input methods and the commands may change the text.
    bool canEdit() const;

    qint64 caretPosition() const;
    qint64 anchorPosition() const;
    qint64 selectionStart() const;
    qint64 selectionEnd() const;
    bool hasSelection() const;
    // Where a long line is cut, whether the caret is at the end of the row above rather than at
    // the start of the row below: End leaves it there, as a text box leaves it at the end of a
    // wrapped line.
    bool isCaretAtRowEnd() const { return m_caretAtRowEnd; }
    void setSelection(qint64 anchor, qint64 caret);
    bool isOvertypeOn() const { return m_overtype; }
    void setOvertypeOn(bool on);

    // A key's command, or the text it types: false for a key the text box does not answer.
    bool keyPress(const QKeyEvent *event);
    // False while the text cannot be edited.
    bool inputMethodEvent(const QInputMethodEvent *event);
    // The text an input method is composing at the caret, not in the text yet.
    const RowLayout::Preedit &preedit() const { return m_preedit; }
    // Has the input method commit what it composes, as a click elsewhere does.
    void commitPreedit();
    // Replaces [from, to) as one step, for a screen reader; only while the text can be edited.
    void replaceText(qint64 from, qint64 to, const QString &text);

    // The mouse, at the places its view finds under it. A press of the left button: a click
    // puts the caret down, unless it is on the selection, which it may drag (see mightDrag());
    // a Shift+click moves the caret and keeps the anchor; a third click selects the line.
    enum class Press { Click, ShiftClick, TripleClick };
    void mousePress(const Hit &hit, Press press);
    // Selects the word under the mouse, and goes on by words as the mouse moves.
    void mouseDoubleClick(const Hit &hit);
    // Whether the mouse selects as it moves with its button held, after a press or a double
    // click; then each move goes to mouseMove().
    bool isSelecting() const { return m_selecting; }
    void mouseMove(const Hit &hit);
    void mouseRelease(const Hit &hit);
    // The middle button released: the X11 selection goes in at the hit.
    void pasteSelectionAt(const Hit &hit);
    // After a press on the selection: its text is dragged (startDrag()) once the mouse has gone
    // far enough, else the release puts the caret down.
    bool mightDrag() const { return m_mightDrag; }
    // The drag's source is the view, which the drop events name (see drop()).
    void startDrag(QObject *source);
    bool acceptsDrop(const QMimeData *mime) const;
    // The text dropped at the place, from this control's own drag (`fromHere`) or another's:
    // false when nothing goes in, the text being read-only or the drag's own text dropped onto
    // itself.
    bool drop(const QString &dropped, qint64 place, bool fromHere, Qt::DropAction action);

    // The most text that is copied, cut or dragged: more is refused (copyRefused()).
    static constexpr qint64 CopyLimit = qint64(256) << 20;

public slots:
    void copy();
    void cut();
    void paste();
    void selectAll();
    void undo();
    void redo();
    void deleteSelection();

signals:
    // Another document, or none, is worked on: whatever was found in the last one is gone.
    void documentReplaced();
    // [position, position + removed) is now [position, position + added), the caret and the
    // anchor already moved with it: by a command or by anyone else.
    void textChanged(qint64 position, qint64 removed, qint64 added);
    // The text reads otherwise from here on (see Document::encodingChanged()).
    void textReadsOtherwise();
    // More of the text's file is read and its lines counted.
    void readingProgressed();
    // Whether the text can be edited may have changed (see canEdit()).
    void editableChanged();
    // The caret or the anchor moved, from the places given: by a command or by an edit.
    void caretMoved(qint64 oldAnchor, qint64 oldPosition);
    // A command is done: a key's always brings the caret on screen (`revealCaret`), the
    // mouse's only when it moved it. Told before caretMoved().
    void commandDone(bool revealCaret);
    void preeditChanged();
    void overtypeChanged();
    // A copy, cut or drag of the selection's `bytes` was refused: more than `limit`. Its words
    // are the owner's to tell.
    void copyRefused(qint64 bytes, qint64 limit);

private:
    // Keys bring the caret on screen, as in a text box; the mouse only when it moves it.
    enum class Reveal { Always, IfMoved };

    void detachDocument();
    void followEdit(qint64 position, qint64 removed, qint64 added);
    void followEncoding();

    // Commands, each a change of the caret or the text followed by what follows any.
    template <class Change>
    void command(Change change, Reveal reveal = Reveal::Always);
    void afterCommand(qint64 oldAnchor, qint64 oldPosition, Reveal reveal);
    ViewRow caretRow() const;
    void run(TextBoxKeys::KeyCommand command);
    void move(TextBoxKeys::Command command, bool extend);
    void moveByRows(int count, bool extend);
    void movePage(int direction, bool extend);
    void edit(TextBoxKeys::Command command);
    void setCaret(qint64 place, bool keepAnchor, bool atRowEnd = false);
    void select(const ClickSelection::Selection &selection);
    void extendSelection(const Hit &hit);
    void pasteFrom(QClipboard::Mode mode);
    bool isSelectionCopyable();
    void offerSelection();
    void dropText(const QString &dropped, qint64 place, bool move);
    void commit(const QInputMethodEvent *event, bool overtype);
    void compose(const QInputMethodEvent *event);

    TextRows &m_rows;
    QPointer<Document> m_document;
    Document m_emptyText;
    std::unique_ptr<DocumentCursor> m_cursor;
    std::unique_ptr<ClickSelection> m_clicks;
    // Counts the text's changes, for the selections offered to other programs.
    std::shared_ptr<quint64> m_changes = std::make_shared<quint64>(0);
    bool m_readOnly = false;

    bool m_caretAtRowEnd = false;
    bool m_caretPlaced = false; // by the command under way, on a side of a row
    std::optional<qreal> m_desiredX;
    bool m_keepsDesiredX = false;
    bool m_overtype = false;
    bool m_selecting = false;
    bool m_mightDrag = false;
    RowLayout::Preedit m_preedit;
};
