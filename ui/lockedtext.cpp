#include "ui/lockedtext.h"

#include "ui/textview.h"

LockedText::LockedText(TextView &view)
    : m_view(view)
{
    m_view.setLocked(true);
    // Gathers the text in one piece now, on the GUI thread: later look-ups move nothing.
    m_all = m_view.allText();
}

LockedText::~LockedText()
{
    m_view.setLocked(false);
}

int LockedText::lineCount() const
{
    return m_view.lineCount();
}

QByteArrayView LockedText::lines(int first, int last) const
{
    return m_view.lineRange(first, last);
}
