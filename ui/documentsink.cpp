#include "ui/documentsink.h"

#include "ui/softbreaks.h"
#include "ui/textview.h"

#include <climits>
#include <cstddef>
#include <cstring>
#include <new>

// The editor's loader, as its documentation gives it ("Loading in the background");
// QScintilla's headers do not carry it.
class ILoader
{
public:
    virtual int Release() = 0;
    // Returns a status code from SC_STATUS_*.
    virtual int AddData(const char *data, std::ptrdiff_t length) = 0;
    virtual void *ConvertToDocument() = 0;
};

namespace {

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

} // namespace

DocumentSink::DocumentSink(const TextView &view)
    : m_view(view)
{
}

DocumentSink::~DocumentSink()
{
    if (m_loader)
        m_loader->Release();
}

void DocumentSink::reserve(qsizetype bytes)
{
    if (m_loader)
        return;
    const qsizetype softBreakRoom = SoftBreaks::Size * (bytes / PieceBytes + 1);
    // The view learns of edits with positions of an int: past that, soft breaks could not
    // follow them, and long lines are left whole.
    m_breaksLines = bytes + softBreakRoom < INT_MAX;
    // The editor copies its whole buffer into a larger one when an insertion would leave
    // less than two bytes free, and so does the first request for the text in one piece (a
    // gigabyte moved on the GUI thread when a run starts). Room left for typing puts off the
    // first copy after the load, seconds at a gigabyte, past hours of typing; the editor fills
    // the room, so it costs its size in memory.
    constexpr qsizetype TypingRoom = 64 << 10;
    m_loader = reinterpret_cast<ILoader *>(
        m_view.SendScintilla(QsciScintillaBase::SCI_CREATELOADER,
                             bytes + TypingRoom + (m_breaksLines ? softBreakRoom : 0),
                             QsciScintillaBase::SC_DOCUMENTOPTION_STYLES_NONE
                                 | QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE));
    if (!m_loader)
        throw std::bad_alloc();
}

void DocumentSink::append(QByteArrayView utf8)
{
    if (!m_loader)
        reserve(utf8.size());
    if (!m_breaksLines) {
        add(utf8);
        return;
    }
    while (!utf8.isEmpty()) {
        // Looks back from the end of what may still go on the line: for ordinary text each
        // look finds a break within a few bytes and moves on by nearly a piece.
        const qsizetype room = PieceBytes - m_lineBytes;
        if (room > 0) {
            const qsizetype span = std::min(room, utf8.size());
            if (const void *found = memrchr(utf8.data(), '\n', size_t(span))) {
                const qsizetype next = static_cast<const char *>(found) - utf8.data() + 1;
                add(utf8.first(next));
                utf8 = utf8.sliced(next);
                m_lineBytes = 0;
                continue;
            }
            add(utf8.first(span));
            utf8 = utf8.sliced(span);
            m_lineBytes += span;
            continue;
        }
        // The line is a piece long: it breaks before the next character, unless that is the
        // line's own break.
        qsizetype cut = 0;
        while (cut < utf8.size() && isContinuationByte(utf8[cut]))
            ++cut;
        add(utf8.first(cut));
        utf8 = utf8.sliced(cut);
        if (utf8.isEmpty())
            break;
        if (utf8.front() == '\r' || utf8.front() == '\n')
            m_lineBytes = 0;
        else
            addSoftBreak();
    }
}

void DocumentSink::add(QByteArrayView utf8)
{
    if (utf8.isEmpty())
        return;
    // By length, not as a C string: a NUL in the text is kept.
    if (m_loader->AddData(utf8.data(), utf8.size()) != QsciScintillaBase::SC_STATUS_OK)
        throw std::bad_alloc();
    m_added += utf8.size();
}

void DocumentSink::addSoftBreak()
{
    m_softBreaks.push_back(m_added);
    add("\r\n");
    m_lineBytes = 0;
}

LoadedDocument DocumentSink::takeDocument()
{
    if (!m_loader)
        reserve(0);
    LoadedDocument loaded{m_loader->ConvertToDocument(), std::move(m_softBreaks), m_codePageText};
    m_loader = nullptr;
    m_softBreaks.clear();
    return loaded;
}
