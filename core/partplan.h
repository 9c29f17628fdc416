#pragma once

#include <QtGlobal>

// How a run cuts a text's lines into parts of consecutive lines: every part but the last takes
// the whole-number share of the lines, and the last takes what is left over as well (10 lines
// in 3 parts: 3, 3 and 4). Parts and lines are counted from 0.
class PartPlan
{
public:
    PartPlan(qint64 lines, int parts) : m_lines(lines), m_parts(parts), m_perPart(parts > 0 ? lines / parts : 0) { }

    qint64 lineCount() const { return m_lines; }
    int partCount() const { return m_parts; }
    qint64 linesPerPart() const { return m_perPart; }
    qint64 firstLine(int part) const { return part * m_perPart; }
    // Before firstLine() when the part has no lines, as every part but the last has when the
    // text has fewer lines than parts.
    qint64 lastLine(int part) const { return part + 1 < m_parts ? firstLine(part) + m_perPart - 1 : m_lines - 1; }
    qint64 lineCountOf(int part) const { return lastLine(part) - firstLine(part) + 1; }

private:
    qint64 m_lines;
    int m_parts;
    qint64 m_perPart;
};
