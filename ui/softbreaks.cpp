#include "ui/softbreaks.h"

#include <algorithm>

void SoftBreaks::reset(std::vector<qint64> positions)
{
    m_positions = std::move(positions);
    m_deletions.clear();
}

bool SoftBreaks::startsAt(qint64 position) const
{
    return std::binary_search(m_positions.begin(), m_positions.end(), position);
}

qsizetype SoftBreaks::countBefore(qint64 position) const
{
    return std::lower_bound(m_positions.begin(), m_positions.end(), position) - m_positions.begin();
}

qint64 SoftBreaks::positionOf(qint64 textOffset) const
{
    // The i-th soft break lies at its position less those of the i before it in the text, and
    // that only grows with i.
    qsizetype low = 0;
    qsizetype high = count();
    while (low < high) {
        const qsizetype middle = low + (high - low) / 2;
        if (at(middle) - Size * middle < textOffset)
            low = middle + 1;
        else
            high = middle;
    }
    return textOffset + Size * low;
}

void SoftBreaks::noteInsertion(qint64 position, qint64 length, bool undoing)
{
    const auto from = std::lower_bound(m_positions.begin(), m_positions.end(), position);
    for (auto it = from; it != m_positions.end(); ++it)
        *it += length;
    if (!undoing || m_deletions.empty())
        return;
    Deletion deletion = std::move(m_deletions.back());
    m_deletions.pop_back();
    if (deletion.position != position || deletion.length != length) {
        // Out of step with the document's history: nothing recorded can be trusted.
        m_deletions.clear();
        return;
    }
    std::vector<qint64> restored;
    for (qint64 offset : deletion.offsets)
        restored.push_back(position + offset);
    m_positions.insert(std::lower_bound(m_positions.begin(), m_positions.end(), position), restored.begin(),
                       restored.end());
}

void SoftBreaks::noteDeletion(qint64 position, qint64 length, bool undoing)
{
    const qint64 end = position + length;
    // A break that began before the deletion and lost its LF to it is gone too: its CR alone
    // is no soft break.
    const auto from = std::lower_bound(m_positions.begin(), m_positions.end(), position - Size + 1);
    const auto to = std::lower_bound(from, m_positions.end(), end);
    if (!undoing) {
        Deletion deletion{position, length, {}};
        for (auto it = from; it != to; ++it) {
            if (*it >= position && *it + Size <= end)
                deletion.offsets.push_back(*it - position);
        }
        m_deletions.push_back(std::move(deletion));
    }
    for (auto it = to; it != m_positions.end(); ++it)
        *it -= length;
    m_positions.erase(from, to);
}
