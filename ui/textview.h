#pragma once

#include <Qsci/qsciscintilla.h>

#include <QByteArrayView>

#include <functional>

class TextSink;

// The editable plain text view: UTF-8, CR LF breaks, no margins, lexer, folding or wrapping,
// and a document without style storage so that a text of hundreds of megabytes fits.
class TextView : public QsciScintilla
{
    Q_OBJECT

public:
    explicit TextView(QWidget *parent = nullptr);

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    int lineCount() const;
    // See SplitWindow: contiguous bytes of the view's buffer, valid until the view changes.
    QByteArrayView allText();
    QByteArrayView lineRange(int first, int last);

    // Replaces the whole text in one go, outside the undo history and without notifications
    // but a single textChanged() at the end: fill() gets a sink that takes the new text into
    // room made once for all of it. Throws std::bad_alloc, leaving the view empty, when the
    // editor cannot hold the text; whatever fill() throws leaves the view empty too.
    void replaceText(const std::function<void(TextSink &)> &fill);
    void replaceText(QByteArrayView utf8);
    void clearText();

private:
    void newDocument();
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
};
