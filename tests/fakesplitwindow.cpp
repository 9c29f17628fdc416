/*
 * Holds the fake window's text with an index of its line starts, and records what it is told to
 * show.
 */
#include "fakesplitwindow.h"

#include "core/textdecoder.h"

void FakeSplitWindow::setText(const QByteArray &text)
{
    m_text = TextDecoder::decode(text);
    // For "a\nb" the starts are 0 and 2.
    m_lineStarts = {0};
    for (qsizetype i = m_text.indexOf('\n'); i >= 0; i = m_text.indexOf('\n', i + 1))
        m_lineStarts << i + 1;
}

int FakeSplitWindow::lineCount() const
{
    return int(TextDecoder::lineCountOf(m_text));
}

QByteArrayView FakeSplitWindow::lines(int first, int last)
{
    // A line runs up to the start of the next one, its break included; the final line runs to the
    // end of the text.
    const qsizetype end = last + 1 < m_lineStarts.size() ? m_lineStarts.at(last + 1) : m_text.size();
    return QByteArrayView(m_text).sliced(m_lineStarts.at(first), end - m_lineStarts.at(first));
}

void FakeSplitWindow::setPercentText(const QString &text)
{
    percent = text;
    percentsSeen << text;
}

void FakeSplitWindow::applyControlSet(ControlSet set)
{
    controlSets << set;
}

void FakeSplitWindow::processEvents()
{
    ++eventPasses;
    if (duringEvents)
        duringEvents(eventPasses);
}
