/*
 * Keeps the figures in the order they were added and works out the median and worst anew at each
 * call, giving 0 when there are none.
 */
#include "sample.h"

#include <algorithm>

Sample::Sample(QList<double> values)
    : m_values(std::move(values))
{
}

Sample Sample::bound(double value)
{
    return Sample({value});
}

void Sample::add(double value)
{
    m_values << value;
}

void Sample::add(const Sample &other)
{
    m_values << other.m_values;
}

double Sample::median() const
{
    if (m_values.isEmpty())
        return 0;
    // Sorts a copy; 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
    QList<double> sorted = m_values;
    std::sort(sorted.begin(), sorted.end());
    const qsizetype middle = sorted.size() / 2;
    return sorted.size() % 2 == 1 ? sorted.at(middle) : (sorted.at(middle - 1) + sorted.at(middle)) / 2;
}

double Sample::worst() const
{
    return m_values.isEmpty() ? 0 : *std::max_element(m_values.begin(), m_values.end());
}
