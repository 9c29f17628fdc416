#pragma once

#include "core/splittext.h"

#include <QByteArray>

// The lines collected for one part, as the view's UTF-8. Lines taken from the view are only
// looked at where they lie, not copied, as long as nothing else is in the buffer; keep()
// copies them when they must outlive the next request to the view.
class PartBuffer
{
public:
    // lines: whole lines of the view with their breaks; the last may lack its break (the
    // text's last line).
    void append(const TextPieces &lines);
    void keep();
    void clear();
    bool isEmpty() const { return m_owned.isEmpty() && m_borrowed.isEmpty(); }
    TextPieces bytes() const { return m_owned.isEmpty() ? m_borrowed : TextPieces{QByteArrayView(m_owned)}; }

private:
    QByteArray m_owned;
    TextPieces m_borrowed;
};
