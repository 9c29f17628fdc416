/*
 * Passes reads through to the held editor, counts its lines once at the start, and lets the editor
 * go on destruction.
 */
#include "ui/textlease.h"

#include "ui/texteditor.h"

TextLease::TextLease(TextEditor &editor)
    : m_editor(editor)
    , m_lineCount(editor.lineCount())
{
}

TextLease::~TextLease()
{
    m_editor.letGo();
}

TextPieces TextLease::all() const
{
    // An empty text has 0 lines, so there is no last line to ask for.
    return m_lineCount == 0 ? TextPieces() : m_editor.lines(0, m_lineCount - 1);
}

std::optional<PartFile::Encoding> TextLease::knownPartEncoding() const
{
    return m_editor.knownPartEncoding();
}

TextPieces TextLease::lines(qint64 first, qint64 last) const
{
    // The view holds fewer lines than an int counts.
    return m_editor.lines(int(first), int(last));
}
