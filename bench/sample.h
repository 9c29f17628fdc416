#pragma once

#include <QList>

// The figures one measure gave over its runs. A user meets every run, the slowest too: a
// row gives the median and the worst, never the best, which hid a start of 2.3 s among
// starts of 0.15 s.
class Sample
{
public:
    Sample() = default;
    explicit Sample(QList<double> values);
    // A bound a figure is held to: its median and its worst are the bound.
    static Sample bound(double value);

    void add(double value);
    void add(const Sample &other);

    bool isEmpty() const { return m_values.isEmpty(); }
    qsizetype count() const { return m_values.size(); }
    double median() const;
    // The largest: more time or more memory is worse, for every figure measured.
    double worst() const;

private:
    QList<double> m_values;
};
