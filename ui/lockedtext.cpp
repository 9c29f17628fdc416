/*
 * Locks the view on construction and unlocks it on destruction, and passes reads of the text on to
 * the view in between.
 */
#include "ui/lockedtext.h"

#include "ui/textview.h"

LockedText::LockedText(TextView &view)
    : m_view(view)
{
    m_view.setLocked(true);
    m_lineCount = m_view.lineCount();
}

LockedText::~LockedText()
{
    m_view.setLocked(false);
}

TextPieces LockedText::all() const
{
    // An empty text has no last line: 0 - 1 would ask for line -1.
    return m_lineCount == 0 ? TextPieces() : m_view.lines(0, m_lineCount - 1);
}

bool LockedText::isCodePageText() const
{
    return m_view.isCodePageText();
}

TextPieces LockedText::lines(int first, int last) const
{
    return m_view.lines(first, last);
}
