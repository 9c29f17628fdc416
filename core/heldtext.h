#pragma once

#include "core/splittext.h"
#include "core/textpieces.h"

// A text held in memory, as the text view holds it: a run reads its bytes where they lie,
// so they must stay there, unchanged, until the run has reported its end.
class HeldText : public SplitText
{
public:
    virtual TextPieces all() const = 0;
    // Lines first to last, with the breaks between and after them (the text's last line may
    // have none).
    virtual TextPieces lines(qint64 first, qint64 last) const = 0;
    // True when every character is known to be one of the code page's, so that a run need
    // not look; false when it may hold others.
    virtual bool isCodePageText() const = 0;

    PartFile::Encoding partEncoding(WorkerThread &helper) const override;
    void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last,
                   qint64 nextLast) const override;
};
