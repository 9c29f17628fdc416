#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The lines collected for one part, as the view's UTF-8, each line ended by its break.
class PartBuffer
{
public:
    // lines: whole lines of the view; the last may lack its break (the text's last line).
    void append(QByteArrayView lines);
    void clear() { m_bytes.clear(); }
    bool isEmpty() const { return m_bytes.isEmpty(); }
    QByteArrayView bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
};
