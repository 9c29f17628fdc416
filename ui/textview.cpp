#include "ui/textview.h"

#include "core/textsink.h"

#include <exception>
#include <new>

TextView::TextView(QWidget *parent)
    : QsciScintilla(parent)
{
    newDocument();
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

void TextView::newDocument()
{
    const long document = send(SCI_CREATEDOCUMENT, 0,
                               SC_DOCUMENTOPTION_STYLES_NONE | SC_DOCUMENTOPTION_TEXT_LARGE);
    send(SCI_SETDOCPOINTER, 0, document);
    // The view holds its own reference now.
    send(SCI_RELEASEDOCUMENT, 0, document);
    // The encoding and the breaks belong to the document.
    setUtf8(true);
    setEolMode(EolWindows);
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

namespace {

// The editor reports running out of memory as a status, not by throwing.
class EditorSink : public TextSink
{
public:
    explicit EditorSink(const TextView &view) : m_view(view) { }

    void reserve(qsizetype bytes) override
    {
        // One byte more than the text: the editor grows its buffer again when an insertion
        // would fill it to the last byte.
        send(QsciScintillaBase::SCI_ALLOCATE, bytes + 1);
        check();
    }
    void append(QByteArrayView utf8) override
    {
        // By length, not as a C string: a NUL in the text is kept.
        const long before = send(QsciScintillaBase::SCI_GETLENGTH);
        send(QsciScintillaBase::SCI_APPENDTEXT, utf8.size(), reinterpret_cast<long>(utf8.data()));
        check();
        if (send(QsciScintillaBase::SCI_GETLENGTH) != before + utf8.size())
            throw std::bad_alloc();
    }

private:
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const
    {
        return m_view.SendScintilla(message, wParam, lParam);
    }
    void check() const
    {
        if (send(QsciScintillaBase::SCI_GETSTATUS) != QsciScintillaBase::SC_STATUS_OK)
            throw std::bad_alloc();
    }

    const TextView &m_view;
};

} // namespace

void TextView::replaceText(const std::function<void(TextSink &)> &fill)
{
    // Unmasked, every insertion would also be copied into a UTF-16 string for accessibility,
    // a transient twice the size of the text.
    const long mask = send(SCI_GETMODEVENTMASK);
    send(SCI_SETMODEVENTMASK, 0);
    send(SCI_SETUNDOCOLLECTION, 0);
    send(SCI_CLEARALL);
    EditorSink sink(*this);
    std::exception_ptr failure;
    try {
        fill(sink);
    } catch (...) {
        failure = std::current_exception();
        // A document that ran out of memory halfway through an insertion refuses every
        // later change, clearing included: it is dropped for a new one.
        send(SCI_SETSTATUS, SC_STATUS_OK);
        newDocument();
        send(SCI_SETUNDOCOLLECTION, 0);
    }
    send(SCI_EMPTYUNDOBUFFER);
    send(SCI_SETUNDOCOLLECTION, 1);
    send(SCI_SETMODEVENTMASK, mask);
    send(SCI_GOTOPOS, 0);
    emit textChanged();
    if (failure)
        std::rethrow_exception(failure);
}

void TextView::replaceText(QByteArrayView utf8)
{
    replaceText([utf8](TextSink &sink) {
        sink.reserve(utf8.size());
        sink.append(utf8);
    });
}

void TextView::clearText()
{
    replaceText(QByteArrayView());
}
