#include "core/text/edithistory.h"

#include <QScopeGuard>

#include <algorithm>

namespace {

// Two changes one after the other, as one: from the first place either touched to the last,
// in the text before both and after both.
EditHistory::Change joinedChange(const EditHistory::Change &first, const EditHistory::Change &second)
{
    const qint64 start = std::min(first.position, second.position);
    const qint64 end = std::max(first.position + first.added, second.position + second.removed);
    return {start, end - (first.added - first.removed) - start, end + (second.added - second.removed) - start};
}

} // namespace

void EditHistory::add(Edit edit, const DocumentText::Replaced &replaced, const DocumentText &text)
{
    const Change change{replaced.position, replaced.removed, replaced.added};
    if (m_unmodified > m_done)
        m_unmodified.reset();
    m_steps.resize(m_done);
    if (m_oneStepMade.value_or(false)) {
        Step &last = m_steps.back();
        joinPieces(replaced, text.table());
        last.change = joinedChange(last.change, change);
    } else if (!joinLastStep(edit, change, replaced, text.table())) {
        m_steps.push_back(Step{edit, change, replaced.index, replaced.before, replaced.after});
    }
    if (m_oneStepMade)
        m_oneStepMade = true;
    m_done = m_steps.size();
    m_joinable = true;
}

// The last step takes in the pieces of the edit just made, which may lie apart from its own:
// those the last put in [a1, a1 + n1) and those the new one replaced [a2, a2 + m2). Before
// both, the pieces from the first of them to the end of the last held the last step's before
// in place of its after; those between, which neither changed, are in both.
void EditHistory::joinPieces(const DocumentText::Replaced &replaced, const PieceTable &table)
{
    Step &last = m_steps.back();
    const qsizetype a1 = last.index, n1 = qsizetype(last.after.size());
    const qsizetype a2 = replaced.index, m2 = qsizetype(replaced.before.size());
    const qsizetype grown = qsizetype(replaced.after.size()) - m2;
    const qsizetype first = std::min(a1, a2), end = std::max(a1 + n1, a2 + m2);
    const auto &pieces = table.pieces();
    const auto pieceBeforeNewStep = [&](qsizetype k) {
        return k >= a2 && k < a2 + m2 ? replaced.before[std::size_t(k - a2)] : pieces[std::size_t(k < a2 ? k : k + grown)];
    };
    std::vector<PieceTable::Piece> before;
    for (qsizetype k = first; k < a1; ++k)
        before.push_back(pieceBeforeNewStep(k));
    before.insert(before.end(), last.before.begin(), last.before.end());
    for (qsizetype k = a1 + n1; k < end; ++k)
        before.push_back(pieceBeforeNewStep(k));
    last.index = first;
    last.before = std::move(before);
    last.after.assign(pieces.begin() + first, pieces.begin() + end + grown);
}

// The step joins the last one when both are typing, one character after the other, or both
// deleting from one place on: undone, they go together as a text box takes them back.
bool EditHistory::joinLastStep(Edit edit, const Change &change, const DocumentText::Replaced &replaced,
                               const PieceTable &table)
{
    if (!m_joinable || m_steps.empty() || m_steps.back().edit != edit || edit == Edit::Other)
        return false;
    Step &last = m_steps.back();
    Change joined = last.change;
    switch (edit) {
    case Edit::Typing:
        if (change.removed != 0 || change.position != last.change.position + last.change.added)
            return false;
        joined.added += change.added;
        break;
    case Edit::DeletingBack:
        if (change.added != 0 || change.position + change.removed != last.change.position)
            return false;
        joined = Change{change.position, last.change.removed + change.removed, 0};
        break;
    case Edit::DeletingForward:
        if (change.added != 0 || change.position != last.change.position)
            return false;
        joined.removed += change.removed;
        break;
    case Edit::Other:
        return false;
    }
    // Only steps whose pieces touch or overlap.
    const qsizetype a1 = last.index, n1 = qsizetype(last.after.size());
    const qsizetype a2 = replaced.index, m2 = qsizetype(replaced.before.size());
    if (a2 > a1 + n1 || a2 + m2 < a1)
        return false;
    joinPieces(replaced, table);
    last.change = joined;
    return true;
}

void EditHistory::editAsOneStep(const std::function<void()> &edits)
{
    if (m_oneStepMade) {
        edits();
        return;
    }
    m_oneStepMade = false;
    const auto over = qScopeGuard([this] {
        if (*m_oneStepMade)
            m_joinable = false;
        m_oneStepMade.reset();
    });
    edits();
}

void EditHistory::markUnmodified()
{
    m_unmodified = m_done;
    // An edit joined to the step before would change the text without a step of its own.
    m_joinable = false;
}

EditHistory::Change EditHistory::undo(DocumentText &text)
{
    Q_ASSERT(isUndoAvailable());
    const Step &step = m_steps[--m_done];
    text.restore(step.index, qsizetype(step.after.size()), step.before);
    m_joinable = false;
    return Change{step.change.position, step.change.added, step.change.removed};
}

EditHistory::Change EditHistory::redo(DocumentText &text)
{
    Q_ASSERT(isRedoAvailable());
    const Step &step = m_steps[m_done++];
    text.restore(step.index, qsizetype(step.before.size()), step.after);
    m_joinable = false;
    return step.change;
}
