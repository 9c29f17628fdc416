#pragma once

#include "core/heldtext.h"

class TextEditor;

// A text view's text lent to a split run, from START to the run's end: while the lease lives,
// the view refuses every change to its text (edits, a new text, clearing) and the text's bytes
// stay where they lie, so the run's threads may read them while the view paints. Made only by
// TextView::lease(); the text is the user's again when the lease goes.
class TextLease : public HeldText
{
public:
    ~TextLease() override;

    TextLease(const TextLease &) = delete;
    TextLease &operator=(const TextLease &) = delete;

    qint64 lineCount() const override { return m_lineCount; }
    TextPieces all() const override;
    TextPieces lines(qint64 first, qint64 last) const override;
    std::optional<PartFile::Encoding> knownPartEncoding() const override;

private:
    friend class TextView;
    // The editor must be held still already.
    explicit TextLease(TextEditor &editor);

    TextEditor &m_editor;
    const int m_lineCount;
};
