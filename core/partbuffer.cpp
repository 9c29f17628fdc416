#include "core/partbuffer.h"

namespace {

void appendLines(QByteArray &to, QByteArrayView lines)
{
    to.append(lines);
    if (!lines.isEmpty() && !lines.endsWith('\n') && !lines.endsWith('\r'))
        to.append("\r\n");
}

} // namespace

void PartBuffer::append(QByteArrayView lines)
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
    m_borrowed = QByteArrayView();
}

void PartBuffer::clear()
{
    m_owned.clear();
    m_borrowed = QByteArrayView();
}
