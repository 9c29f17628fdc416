#pragma once

#include "sample.h"

#include <QList>
#include <QString>

// How a row's figures are shown. Times are kept in seconds and memory in bytes whatever the
// unit they are shown in.
enum class Unit { Seconds, Milliseconds, Microseconds, Megabytes };

// A row of the benchmark's tables: one of Lintrel's figures over its runs beside a yardstick
// taken as many times, or beside a bound. It is met when both its median and its worst run are
// within their targets: the worst run is what a user meets on a bad day, and counts as much.
struct ResultRow
{
    // Ours held to the yardstick: its median to `limit` times the yardstick's median, its worst
    // to `worstLimit` times the yardstick's worst (`limit` too when none is given).
    static ResultRow against(const QString &name, const Sample &ours, Unit unit, const QString &yardstick,
                             const Sample &theirs, double limit, double worstLimit = 0);
    // Each run held to a bound, shown by `label` as well when one is given.
    static ResultRow within(const QString &name, const Sample &ours, Unit unit, double bound,
                            const QString &label = {});
    // Beside the yardstick for what it shows, held to nothing; `why` takes the target's place.
    static ResultRow reference(const QString &name, const Sample &ours, Unit unit, const QString &yardstick,
                               const Sample &theirs, const QString &why);

    double medianRatio() const;
    double worstRatio() const;
    bool met() const;
    bool isReference() const { return !why.isEmpty(); }

    QString name;
    Sample ours;
    Unit unit = Unit::Seconds;
    QString yardstick; // for a bound, what it is made of, if anything
    Sample theirs;
    bool isBound = false;
    double limit = 1;
    double worstLimit = 1;
    QString why;
};

void printTable(const QString &title, const QList<ResultRow> &rows);
bool allMet(const QList<ResultRow> &rows);
