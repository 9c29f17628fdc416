#pragma once

#include <QByteArrayView>
#include <QList>

// Bytes of a text in the order they come, where they lie: a text held in one place is one
// piece, one that its holder keeps with other bytes between is several.
using TextPieces = QList<QByteArrayView>;

// The text a split run cuts, seen read-only: UTF-8 with CR LF breaks, as the text view holds
// it. It is asked for on the run's own thread only, and the bytes it gives must stay where
// they are, unchanged, until the run has reported its end: a thread of the run's reads them.
class SplitText
{
public:
    virtual ~SplitText() = default;

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    virtual int lineCount() const = 0;
    virtual TextPieces all() const = 0;
    // Lines first to last, with the breaks between and after them (the text's last line may
    // have none).
    virtual TextPieces lines(int first, int last) const = 0;
    // True when every character is known to be one of the code page's, so that a run need
    // not look; false when it may hold others.
    virtual bool isCodePageText() const = 0;
};
