#include "core/text/piecetable.h"

#include <algorithm>

qsizetype PieceTable::indexAt(qint64 position) const
{
    // The last piece that begins at or before the position, of those with bytes after it.
    const auto found = std::upper_bound(m_positions.begin(), m_positions.end() - 1, position);
    return std::max<qsizetype>(0, (found - m_positions.begin()) - 1);
}

qsizetype PieceTable::indexOfBreak(qint64 n) const
{
    // The first sum of n or more, less one.
    const auto found = std::lower_bound(m_breaks.begin(), m_breaks.end(), n);
    return found == m_breaks.end() ? count() : (found - m_breaks.begin()) - 1;
}

void PieceTable::replace(qsizetype first, qsizetype last, const std::vector<Piece> &pieces)
{
    std::vector<Piece> kept;
    kept.reserve(pieces.size());
    std::copy_if(pieces.begin(), pieces.end(), std::back_inserter(kept), [](const Piece &piece) { return piece.length > 0; });
    m_pieces.erase(m_pieces.begin() + first, m_pieces.begin() + last);
    m_pieces.insert(m_pieces.begin() + first, kept.begin(), kept.end());
    sumFrom(first);
}

void PieceTable::sumFrom(qsizetype index)
{
    m_positions.resize(m_pieces.size() + 1);
    m_breaks.resize(m_pieces.size() + 1);
    for (size_t i = size_t(index); i < m_pieces.size(); ++i) {
        m_positions[i + 1] = m_positions[i] + m_pieces[i].length;
        m_breaks[i + 1] = m_breaks[i] + m_pieces[i].breaks;
    }
}
