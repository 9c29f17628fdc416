#include "ui/documentsink.h"

#include "ui/softbreaks.h"

#include <Qsci/qsciscintillabase.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <utility>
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

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t';
}

// Letters, digits and '_' of ASCII; other characters are told apart no further here.
bool isAsciiWordByte(char byte)
{
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')
           || byte == '_';
}

bool isAsciiPunctuation(char byte)
{
    return byte > ' ' && byte < 0x7F && !isAsciiWordByte(byte);
}

} // namespace

DocumentSink::DocumentSink(const QsciScintillaBase &editor, qsizetype pieceBytes)
    : m_editor(editor)
    , m_pieceBytes(std::max<qsizetype>(pieceBytes, 8))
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
    // Pieces are at least half full.
    const qsizetype softBreakRoom = SoftBreaks::Size * (bytes / (m_pieceBytes / 2) + 1);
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
        m_editor.SendScintilla(QsciScintillaBase::SCI_CREATELOADER,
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
        if (m_pending.isEmpty()) {
            m_pending = utf8.sliced(addPieces(utf8)).toByteArray();
            return;
        }
        // The pending piece goes on in these bytes; a piece's worth of them settles where it ends.
        const qsizetype taken = std::min(utf8.size(), m_pieceBytes + 1);
        QByteArray joined = std::exchange(m_pending, QByteArray());
        const qsizetype pendingBytes = joined.size();
        joined.append(utf8.first(taken));
        const qsizetype added = addPieces(joined);
        if (added >= pendingBytes) {
            utf8 = utf8.sliced(added - pendingBytes);
        } else {
            m_pending = joined.sliced(added);
            utf8 = utf8.sliced(taken);
        }
    }
}

qsizetype DocumentSink::addPieces(QByteArrayView utf8)
{
    qsizetype from = 0;
    for (;;) {
        const QByteArrayView rest = utf8.sliced(from);
        // Looks back from the end of what may go on the piece: for ordinary text each look
        // finds a break within a few bytes and moves on by nearly a piece.
        const qsizetype span = std::min(m_pieceBytes, rest.size());
        if (const void *found = memrchr(rest.data(), '\n', size_t(span))) {
            const qsizetype next = static_cast<const char *>(found) - rest.data() + 1;
            add(rest.first(next));
            from += next;
            continue;
        }
        if (rest.size() <= m_pieceBytes)
            return from;
        // The line is longer than a piece, unless what follows a full piece is its own break.
        if (rest[m_pieceBytes] == '\r' || rest[m_pieceBytes] == '\n') {
            add(rest.first(m_pieceBytes));
            from += m_pieceBytes;
            continue;
        }
        const qsizetype end = pieceEnd(rest.first(m_pieceBytes + 1));
        add(rest.first(end));
        addSoftBreak();
        from += end;
    }
}

qsizetype DocumentSink::pieceEnd(QByteArrayView pieceAndNext) const
{
    const qsizetype full = pieceAndNext.size() - 1;
    const qsizetype earliest = full / 2;
    const auto endsAt = [&](qsizetype end, auto between) {
        for (; end > earliest; --end) {
            if (between(pieceAndNext[end - 1], pieceAndNext[end]))
                return end;
        }
        return qsizetype(0);
    };
    if (const qsizetype end = endsAt(full, [](char last, char next) { return isBlank(last) && !isBlank(next); }))
        return end;
    const auto wordMeetsPunctuation = [](char last, char next) {
        return (isAsciiWordByte(last) && isAsciiPunctuation(next)) || (isAsciiPunctuation(last) && isAsciiWordByte(next));
    };
    if (const qsizetype end = endsAt(full, wordMeetsPunctuation))
        return end;
    // Never inside a character.
    qsizetype end = full;
    while (end > 1 && isContinuationByte(pieceAndNext[end]))
        --end;
    return end;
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
}

void DocumentSink::discard()
{
    if (m_loader)
        m_loader->Release();
    m_loader = nullptr;
    m_added = 0;
    m_pending.clear();
    m_softBreaks.clear();
    m_partEncoding.reset();
}

LoadedDocument DocumentSink::takeDocument()
{
    if (!m_loader)
        reserve(0);
    add(std::exchange(m_pending, QByteArray()));
    LoadedDocument loaded{m_loader->ConvertToDocument(), std::move(m_softBreaks), m_partEncoding};
    m_loader = nullptr;
    m_softBreaks.clear();
    return loaded;
}
