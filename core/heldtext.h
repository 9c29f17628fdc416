#pragma once

#include "core/splittext.h"
#include "core/textpieces.h"

#include <optional>

// A text held in memory, as the text view holds it: a run reads its bytes where they lie,
// so they must stay there, unchanged, until the run has reported its end.
class HeldText : public SplitText
{
public:
    virtual TextPieces all() const = 0;
    // Lines first to last, with the breaks between and after them (the text's last line may
    // have none).
    virtual TextPieces lines(qint64 first, qint64 last) const = 0;
    // The parts' encoding when it is known without a look at the text: Windows1252 for a
    // text read in the code page and unedited since, Utf8 for one read as UTF-8 without a
    // mark, edited or not. None when the text must be looked at.
    virtual std::optional<PartFile::Encoding> knownPartEncoding() const = 0;

    PartFile::Encoding partEncoding(WorkerThread &helper) const override;
    void writePart(PartWriter &writer, const QString &path, qint64 first, qint64 last,
                   qint64 nextLast) const override;
};
