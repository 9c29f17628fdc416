#pragma once

#include "core/splittext.h"

class TextView;

// A text view's text held still for a split run: the view refuses changes until this goes,
// and the text stays where it lies, so the run's thread may read it while the view paints.
class LockedText : public SplitText
{
public:
    explicit LockedText(TextView &view);
    ~LockedText() override;

    LockedText(const LockedText &) = delete;
    LockedText &operator=(const LockedText &) = delete;

    int lineCount() const override { return m_lineCount; }
    TextPieces all() const override;
    TextPieces lines(int first, int last) const override;
    bool isCodePageText() const override;

private:
    TextView &m_view;
    int m_lineCount;
};
