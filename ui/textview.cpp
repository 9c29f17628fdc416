#include "ui/textview.h"

#include "ui/documentsink.h"

#include <new>

TextView::TextView(QWidget *parent)
    : QsciScintilla(parent)
{
    send(SCI_SETPASTECONVERTENDINGS, 1);
    setWrapMode(WrapNone);
    setFolding(NoFoldStyle);
    // QsciScintilla shows annotations, and with them on the editor measures every line of
    // a document it is given: a quarter of a second for a text of 30 million lines.
    send(SCI_ANNOTATIONSETVISIBLE, ANNOTATION_HIDDEN);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    send(SCI_SETHSCROLLBAR, 1);
    send(SCI_SETSCROLLWIDTH, 1);
    send(SCI_SETSCROLLWIDTHTRACKING, 1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    clearText();
}

long TextView::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return SendScintilla(message, wParam, lParam);
}

int TextView::lineCount() const
{
    const long length = send(SCI_GETLENGTH);
    if (length == 0)
        return 0;
    const long lines = send(SCI_GETLINECOUNT);
    const bool endsWithBreak = send(SCI_POSITIONFROMLINE, lines - 1) == length;
    return int(endsWithBreak ? lines - 1 : lines);
}

QByteArrayView TextView::allText()
{
    const long length = send(SCI_GETLENGTH);
    const auto *data = reinterpret_cast<const char *>(send(SCI_GETCHARACTERPOINTER));
    return QByteArrayView(data, length);
}

QByteArrayView TextView::lineRange(int first, int last)
{
    const long start = send(SCI_POSITIONFROMLINE, first);
    long end = send(SCI_POSITIONFROMLINE, last + 1);
    if (end < 0)
        end = send(SCI_GETLENGTH);
    return allText().sliced(start, end - start);
}

void TextView::showDocument(void *document)
{
    send(SCI_SETDOCPOINTER, 0, reinterpret_cast<long>(document));
    // The view holds its own reference now.
    send(SCI_RELEASEDOCUMENT, 0, reinterpret_cast<long>(document));
    // The encoding and the breaks belong to the document.
    setUtf8(true);
    setEolMode(EolWindows);
    send(SCI_SETUNDOCOLLECTION, 1);
    send(SCI_EMPTYUNDOBUFFER);
    try {
        // The caret's line is laid out whole, which a line of many megabytes may not fit.
        send(SCI_GOTOPOS, 0);
    } catch (const std::bad_alloc &) {
        clearText();
        throw;
    }
    emit textChanged();
}

void TextView::replaceText(QByteArrayView utf8)
{
    DocumentSink document(*this);
    document.reserve(utf8.size());
    document.append(utf8);
    showDocument(document.takeDocument());
}

void TextView::clearText()
{
    replaceText(QByteArrayView());
}

void TextView::setLocked(bool locked)
{
    send(SCI_SETREADONLY, locked);
}
