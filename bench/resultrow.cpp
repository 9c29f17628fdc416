/*
 * Builds the rows of a benchmark table, decides whether each meets its target, and prints them as
 * Markdown. The three factories fill the same struct, and its isBound flag and `why` text then
 * steer both the wording of the cells and the verdict. Values stay in seconds or bytes throughout
 * and are converted only while being turned into text.
 */
#include "resultrow.h"

#include <algorithm>
#include <cstdio>

namespace {

QString shown(double value, Unit unit)
{
    switch (unit) {
    case Unit::Seconds:
        return QString::number(value, 'f', 3) + " s";
    case Unit::Milliseconds:
        return QString::number(value * 1e3, 'f', 1) + " ms";
    case Unit::Microseconds:
        return QString::number(value * 1e6, 'f', 1) + " us";
    case Unit::Megabytes:
        return QString::number(value / (1 << 20), 'f', 1) + " MB";
    }
    return {};
}

// Three significant digits: 1.25 gives "1.25x", and 2 gives "2.0x".
QString times(double ratio)
{
    // 1.0 reads better than 1.
    QString text = QString::number(ratio, 'g', 3);
    if (!text.contains(u'.'))
        text += ".0";
    return text + "x";
}

QString comparedWith(const ResultRow &row)
{
    if (row.theirs.isEmpty())
        return "-";
    // A bound is a single value, so its median and worst are equal and one figure is enough.
    if (row.isBound)
        return (row.yardstick.isEmpty() ? QString() : row.yardstick + ": ") + shown(row.theirs.median(), row.unit);
    return row.yardstick + ": " + shown(row.theirs.median(), row.unit) + " (worst "
        + shown(row.theirs.worst(), row.unit) + ")";
}

QString target(const ResultRow &row)
{
    if (row.isReference())
        return "none: " + row.why;
    if (row.isBound)
        return "at most " + shown(row.theirs.median(), row.unit);
    if (row.worstLimit == row.limit)
        return "at most " + times(row.limit);
    return "at most " + times(row.limit) + ", worst " + times(row.worstLimit);
}

} // namespace

ResultRow ResultRow::against(const QString &name, const Sample &ours, Unit unit, const QString &yardstick,
                             const Sample &theirs, double limit, double worstLimit)
{
    // A worst limit of 0 or less stands for "same as limit", which target() then words as one
    // figure.
    return ResultRow{name, ours, unit, yardstick, theirs, false, limit, worstLimit > 0 ? worstLimit : limit, {}};
}

ResultRow ResultRow::within(const QString &name, const Sample &ours, Unit unit, double bound, const QString &label)
{
    // With both limits at 1, the row is met when the slowest run is within the bound; the median
    // then is as well.
    return ResultRow{name, ours, unit, label, Sample::bound(bound), true, 1, 1, {}};
}

ResultRow ResultRow::reference(const QString &name, const Sample &ours, Unit unit, const QString &yardstick,
                               const Sample &theirs, const QString &why)
{
    // `why` must not be empty: it alone marks the row as a reference, and without it met() would
    // hold the row to limits of 1.
    return ResultRow{name, ours, unit, yardstick, theirs, false, 1, 1, why};
}

double ResultRow::medianRatio() const
{
    // An empty or zero yardstick gives 0 instead of a division by zero.
    return theirs.median() > 0 ? ours.median() / theirs.median() : 0;
}

double ResultRow::worstRatio() const
{
    return theirs.worst() > 0 ? ours.worst() / theirs.worst() : 0;
}

bool ResultRow::met() const
{
    if (isReference())
        return true;
    // Multiplying avoids dividing by a zero yardstick. With a limit of 1.5 and a yardstick of 0.2
    // s median and 0.3 s worst, ours may reach 0.3 and 0.45 s. A row without runs of ours is not
    // met, though its median and worst read as 0.
    return !ours.isEmpty() && ours.median() <= limit * theirs.median() && ours.worst() <= worstLimit * theirs.worst();
}

void printTable(const QString &title, const QList<ResultRow> &rows)
{
    std::printf("\n%s\n\n| case | runs | median | worst | compared with: median (worst) | ratio of medians | ratio of "
                "worsts | target | met |\n|---|---|---|---|---|---|---|---|---|\n",
                qPrintable(title));
    for (const ResultRow &row : rows) {
        const bool ratios = !row.theirs.isEmpty();
        std::printf("| %s | %lld | %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(row.name),
                    static_cast<long long>(row.ours.count()), qPrintable(shown(row.ours.median(), row.unit)),
                    qPrintable(shown(row.ours.worst(), row.unit)), qPrintable(comparedWith(row)),
                    ratios ? qPrintable(QString::number(row.medianRatio(), 'f', 2)) : "-",
                    ratios ? qPrintable(QString::number(row.worstRatio(), 'f', 2)) : "-", qPrintable(target(row)),
                    row.isReference() ? "-" : row.met() ? "yes" : "NO");
    }
    std::fflush(stdout);
}

bool allMet(const QList<ResultRow> &rows)
{
    // Reference rows count as met, and so does an empty list.
    return std::all_of(rows.begin(), rows.end(), [](const ResultRow &row) { return row.met(); });
}
