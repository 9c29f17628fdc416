#pragma once

#include "core/partfile.h"
#include "core/textpieces.h"
#include "ui/editcommands.h"
#include "ui/softbreaks.h"

#include <Qsci/qsciscintilla.h>

struct LoadedDocument;

// The editor inside a TextView: UTF-8, CR LF breaks, no lexer, folding, wrapping or
// annotations, and documents without style storage so that a text of hundreds of megabytes
// fits. A long line is shown in pieces, a small arrow in the margin marking each piece that
// goes on from the one above (see DocumentSink); its text is one line all the same, and
// everything here but the editor's own messages speaks of the text.
// textChanged() comes with each new text shown; edits are announced only while a screen
// reader listens (see the constructor).
class TextEditor : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TextEditor(QWidget *parent = nullptr);

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    int lineCount() const;
    // Lines first to last, with the breaks between and after them (the last line of the
    // text may have none), where they lie in the view: valid until the text changes. The
    // first call after a change may move the text within its buffer.
    TextPieces lines(int first, int last) const;
    // The whole text, as one new array.
    QByteArray textBytes() const;
    // The parts' encoding while it is known without a look at the text (see HeldText): as the
    // decoder told it, but for code page text once anything has been inserted.
    std::optional<PartFile::Encoding> knownPartEncoding() const { return m_knownPartEncoding; }

    // Shows a document made by a DocumentSink in place of the current one, whole, outside
    // the undo history, with a single textChanged(). Takes over the document's reference.
    // Throws std::bad_alloc, leaving the view empty, when the editor cannot show it. All
    // three refuse, and return false, while the text is held still.
    bool showDocument(LoadedDocument loaded);
    // Throws std::bad_alloc, leaving the text as it was, when the editor cannot hold it.
    bool replaceText(QByteArrayView utf8);
    bool clearText();

    // The selection's ends as offsets into the text; a caret where two pieces of a line join
    // is put at the end of the first.
    struct Selection
    {
        qint64 anchor;
        qint64 caret;
        bool operator==(const Selection &) const = default;
    };
    Selection selection() const;
    void setSelection(Selection selection);
    // Where a position of the editor's (as its SCI_ messages give them) lies in the text.
    qint64 textOffset(long position) const { return m_softBreaks.textOffsetOf(position); }

    // While held still, nothing changes the text and its bytes stay where they lie: for a
    // run that reads them on other threads (see TextLease). Holding fails, and changes
    // nothing, when a soft break is no longer where its CR LF is.
    bool holdStill();
    void letGo();
    bool isHeldStill() const { return m_heldStill; }
    // A text shown only to be looked at: keys and the mouse do not change it. Until the next
    // text is shown.
    void setEditable(bool editable);

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // The keys a plain text box answers, as EditCommands gives them; characters typed with
    // Ctrl or Alt are not text.
    void keyPressEvent(QKeyEvent *event) override;
    // Selections are of the text, never rectangles of lines: Ctrl and Alt make no difference
    // to the mouse.
    bool viewportEvent(QEvent *event) override;
    // A word cut by a soft break is selected whole.
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // What the clipboard and drags get: the text, without soft breaks.
    QMimeData *toMimeData(const QByteArray &text, bool rectangular) const override;
    // What comes in is plain text, whatever its source says.
    QByteArray fromMimeData(const QMimeData *source, bool &rectangular) const override;

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    void noteEdit(int position, int type, int length);
    void markContinuations();
    // The view's line where the text's line starts.
    long viewLine(int line) const;

    QWidget *m_disabledWash;
    SoftBreaks m_softBreaks;
    EditCommands m_commands{*this, m_softBreaks};
    bool m_followsEdits = false;
    std::optional<PartFile::Encoding> m_knownPartEncoding;
    bool m_heldStill = false;
    bool m_editable = true;
};
