#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArrayView>

// The editable plain text view: UTF-8, CR LF breaks, no margins, lexer, folding, wrapping
// or annotations, and documents without style storage so that a text of hundreds of
// megabytes fits.
class TextView : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    int lineCount() const;
    // Contiguous bytes of the view's text, valid until the text changes. The first call
    // after a change may move the text within its buffer.
    QByteArrayView allText();
    // Lines first to last, with the breaks between and after them (the last line of the
    // text may have none).
    QByteArrayView lineRange(int first, int last);

    // Shows a document made by a DocumentSink in place of the current one, whole, outside
    // the undo history, with a single textChanged(). Takes over the document's reference.
    // Throws std::bad_alloc, leaving the view empty, when the editor cannot show it.
    void showDocument(void *document);
    // Throws std::bad_alloc, leaving the text as it was, when the editor cannot hold it.
    void replaceText(QByteArrayView utf8);
    void clearText();

    // While locked the text cannot change and its bytes stay where allText() found them.
    void setLocked(bool locked);

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
};
