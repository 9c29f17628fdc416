#pragma once

#include <QtGlobal>

#include <algorithm>
#include <optional>

// How a run cuts a text's lines into parts of consecutive lines: every part but the last takes
// the whole-number share of the lines, and the last takes what is left over as well (10 lines
// in 3 parts: 3, 3 and 4). Parts and lines are counted from 0.
class PartPlan
{
public:
    // A run of one part would copy the text: the window's part count box and the command line
    // both start here.
    static constexpr int FewestParts = 2;

    PartPlan(qint64 lines, int parts) : m_lines(lines), m_parts(parts), m_perPart(parts > 0 ? lines / parts : 0) { }

    qint64 lineCount() const { return m_lines; }
    int partCount() const { return m_parts; }
    qint64 linesPerPart() const { return m_perPart; }
    qint64 firstLine(int part) const { return part * m_perPart; }
    // Before firstLine() when the part has no lines, as every part but the last has when the
    // text has fewer lines than parts.
    qint64 lastLine(int part) const { return part + 1 < m_parts ? firstLine(part) + m_perPart - 1 : m_lines - 1; }
    qint64 lineCountOf(int part) const { return lastLine(part) - firstLine(part) + 1; }

    // The part that holds the line.
    int partOf(qint64 line) const
    {
        return m_perPart > 0 ? int(std::min<qint64>(line / m_perPart, m_parts - 1)) : m_parts - 1;
    }
    // The part whose first line this is, if any holds lines.
    std::optional<int> partBeginningAt(qint64 line) const
    {
        if (line < 0 || line >= m_lines)
            return std::nullopt;
        const int part = partOf(line);
        return firstLine(part) == line ? std::optional<int>(part) : std::nullopt;
    }
    // The first line of the next part after the line's, or of the line's own part when the line
    // is past its start and `backward`, or of the part before.
    std::optional<qint64> nextStart(qint64 line, bool backward) const
    {
        if (m_lines <= 0 || m_parts <= 0)
            return std::nullopt;
        int part = partOf(std::clamp<qint64>(line, 0, m_lines - 1));
        if (backward && firstLine(part) >= line)
            --part;
        else if (!backward)
            ++part;
        if (part < 0 || part >= m_parts || lineCountOf(part) <= 0)
            return std::nullopt;
        return firstLine(part);
    }

private:
    qint64 m_lines;
    int m_parts;
    qint64 m_perPart;
};
