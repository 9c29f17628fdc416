#pragma once

#include <QByteArrayView>

// The text a split run cuts, seen read-only: UTF-8 with CR LF breaks, as the text view holds
// it. It is asked for on the run's own thread only, and the bytes it gives must stay where
// they are, unchanged, until the run has reported its end: a thread of the run's reads them.
class SplitText
{
public:
    virtual ~SplitText() = default;

    // A break at the very end opens no line: "" has 0 lines, "\r\n" has 1.
    virtual int lineCount() const = 0;
    virtual QByteArrayView all() const = 0;
    // Lines first to last, contiguous, with the breaks between and after them (the text's
    // last line may have none).
    virtual QByteArrayView lines(int first, int last) const = 0;
};
