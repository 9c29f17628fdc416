#include "core/partbuffer.h"

void PartBuffer::append(QByteArrayView lines)
{
    if (lines.isEmpty())
        return;
    m_bytes.append(lines);
    if (!lines.endsWith('\n') && !lines.endsWith('\r'))
        m_bytes.append("\r\n");
}
