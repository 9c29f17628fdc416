#pragma once

#include "core/text/documenttext.h"
#include "core/text/piecetable.h"

#include <QtGlobal>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

// A text's undo history: each step the pieces an edit replaced and those it put in, so that an
// undo or a redo puts pieces back and never copies text; runs of typing and of deleting joined
// into one step as a text box joins them; edits made as one step; and the step at which the
// text was last unmodified. Apart from Document, which reads its file and answers its view, so
// that what makes a step can be read and tested on a text of its own, with no file being read.
class EditHistory
{
public:
    // What an edit is to the history, as a text box groups them: characters typed one after
    // another join one step, and so do characters deleted one after another with Backspace, or
    // with Delete at one place.
    enum class Edit { Typing, DeletingBack, DeletingForward, Other };
    // Where the text a step changed lies now: [position, position + removed) before it is
    // [position, position + added) after it.
    struct Change
    {
        qint64 position = 0;
        qint64 removed = 0; // bytes before
        qint64 added = 0;   // bytes now
    };

    // Takes in the edit just made to the text, as its replace() told it; it changed something.
    // Steps undone before it can no longer be redone.
    void add(Edit edit, const DocumentText::Replaced &replaced, const DocumentText &text);
    // The edits that `edits` makes are one step, however many and wherever they lie, as a text
    // box takes an input method's commit beside a selection with the selection it replaces; no
    // edit after them joins that step. Groups within it are part of it.
    void editAsOneStep(const std::function<void()> &edits);

    // Whether the steps in force differ from those at the last markUnmodified() (or at the
    // start), undone steps aside.
    bool isModified() const { return m_unmodified != m_done; }
    void markUnmodified();

    bool isUndoAvailable() const { return m_done > 0; }
    bool isRedoAvailable() const { return m_done < m_steps.size(); }
    // Put the text back as it was before the last step in force, or after the next undone one.
    // Only while one is available.
    Change undo(DocumentText &text);
    Change redo(DocumentText &text);

private:
    struct Step
    {
        Edit edit;
        Change change;
        qsizetype index;
        std::vector<PieceTable::Piece> before;
        std::vector<PieceTable::Piece> after;
    };

    void joinPieces(const DocumentText::Replaced &replaced, const PieceTable &table);
    bool joinLastStep(Edit edit, const Change &change, const DocumentText::Replaced &replaced, const PieceTable &table);

    std::vector<Step> m_steps;
    std::size_t m_done = 0;  // steps in force; those after them may be redone
    bool m_joinable = false; // the last step may take the next edit in
    // The steps in force when the text was last unmodified; none once those steps are gone.
    std::optional<std::size_t> m_unmodified = 0;
    // While edits are made as one step: whether the first of them made it.
    std::optional<bool> m_oneStepMade;
};
