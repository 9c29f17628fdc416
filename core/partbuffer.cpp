/*
 * Borrows the first lines as views and copies them into owned bytes once more arrive, so only one
 * of the two members holds text at a time.
 */
#include "core/partbuffer.h"

namespace {

void appendLines(QByteArray &to, const TextPieces &lines)
{
    for (QByteArrayView piece : lines)
        to.append(piece);
    const QByteArrayView last = lines.isEmpty() ? QByteArrayView() : lines.constLast();
    // A last line "a" is stored as "a\r\n", so lines appended later start afresh.
    if (!last.isEmpty() && !last.endsWith('\n') && !last.endsWith('\r'))
        to.append("\r\n");
}

} // namespace

void PartBuffer::append(const TextPieces &lines)
{
    if (lines.isEmpty())
        return;
    if (isEmpty()) {
        m_borrowed = lines;
        return;
    }
    keep();
    appendLines(m_owned, lines);
}

void PartBuffer::keep()
{
    if (m_borrowed.isEmpty())
        return;
    appendLines(m_owned, m_borrowed);
    m_borrowed.clear();
}

void PartBuffer::clear()
{
    m_owned.clear();
    m_borrowed.clear();
}
