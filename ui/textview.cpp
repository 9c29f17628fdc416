#include "ui/textview.h"

#include <new>

TextView::TextView(QWidget *parent)
    : QsciScintilla(parent)
{
    const long document = send(SCI_CREATEDOCUMENT, 0,
                               SC_DOCUMENTOPTION_STYLES_NONE | SC_DOCUMENTOPTION_TEXT_LARGE);
    send(SCI_SETDOCPOINTER, 0, document);
    // The view holds its own reference now.
    send(SCI_RELEASEDOCUMENT, 0, document);

    setUtf8(true);
    setEolMode(EolWindows);
    send(SCI_SETPASTECONVERTENDINGS, 1);
    setWrapMode(WrapNone);
    setFolding(NoFoldStyle);
    for (int margin = 0; margin < 5; ++margin)
        setMarginWidth(margin, 0);
    send(SCI_SETHSCROLLBAR, 1);
    send(SCI_SETSCROLLWIDTH, 1);
    send(SCI_SETSCROLLWIDTHTRACKING, 1);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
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
    const auto *data = reinterpret_cast<const char *>(send(SCI_GETRANGEPOINTER, start, end - start));
    return QByteArrayView(data, end - start);
}

void TextView::replaceText(QByteArrayView utf8)
{
    send(SCI_SETUNDOCOLLECTION, 0);
    send(SCI_CLEARALL);
    // By length, not as a C string: a NUL in the text is kept.
    send(SCI_APPENDTEXT, utf8.size(), reinterpret_cast<long>(utf8.data()));
    // The editor reports running out of memory as a status, not by throwing.
    const bool refused = send(SCI_GETSTATUS) != SC_STATUS_OK || send(SCI_GETLENGTH) != utf8.size();
    if (refused) {
        send(SCI_SETSTATUS, SC_STATUS_OK);
        send(SCI_CLEARALL);
    }
    send(SCI_EMPTYUNDOBUFFER);
    send(SCI_SETUNDOCOLLECTION, 1);
    send(SCI_GOTOPOS, 0);
    if (refused)
        throw std::bad_alloc();
}

void TextView::clearText()
{
    replaceText(QByteArrayView());
}
