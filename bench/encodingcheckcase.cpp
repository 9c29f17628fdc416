#include "encodingcheckcase.h"

#include "casetools.h"
#include "core/encodings/textencoding.h"
#include "core/text/lineindex.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace {

// What the reading does with each step of a megabyte: it reads the step into memory of its
// own, where it stays in the processor's cache while it is indexed and checked.
constexpr qint64 StepBytes = qint64(1) << 20;

bool isContinuation(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// A step's check begins and ends at a character's start, as the reading's does.
qint64 characterStart(QByteArrayView bytes, qint64 at)
{
    while (at < bytes.size() && isContinuation(bytes[at]))
        ++at;
    return at;
}

struct Repeat
{
    qint64 indexNanoseconds = 0;
    qint64 checkNanoseconds = 0;
    bool complete = false;
    bool wellFormed = true;
};

// The blocks one by one, each with the unit after it, as the document's reading hands them
// on; and the same bytes checked, both timed over bytes in the cache, as the reading meets
// them after each step is read.
Repeat measureOnce(QByteArrayView bytes)
{
    Repeat repeat;
    LineIndex index(bytes.size(), TextEncoding::Utf8);
    QByteArray step(StepBytes + 4, Qt::Uninitialized);
    QElapsedTimer timer;
    for (qint64 start = 0; start < bytes.size(); start += StepBytes) {
        const qint64 end = std::min<qint64>(bytes.size(), start + StepBytes);
        const qint64 copied = std::min<qint64>(bytes.size(), end + 4) - start;
        std::copy_n(bytes.data() + start, copied, step.data());
        const QByteArrayView inStep(step.constData(), copied);
        timer.start();
        for (qint64 block = 0; block < end - start; block += LineIndex::BlockBytes) {
            const qint64 blockEnd = std::min<qint64>(end - start, block + LineIndex::BlockBytes);
            std::optional<unsigned> next;
            if (start + blockEnd < bytes.size())
                next = TextEncodings::unitAt(TextEncoding::Utf8, inStep.data() + blockEnd);
            index.addBlock(inStep.sliced(block, blockEnd - block), next);
        }
        repeat.indexNanoseconds += timer.nsecsElapsed();
        const qint64 from = characterStart(inStep, 0);
        const qint64 to = end == bytes.size() ? copied : characterStart(inStep, end - start);
        timer.start();
        repeat.wellFormed = TextEncodings::isWellFormedUtf8(inStep.sliced(from, to - from)) && repeat.wellFormed;
        repeat.checkNanoseconds += timer.nsecsElapsed();
    }
    repeat.complete = index.isComplete();
    return repeat;
}

// Both over the whole text at once, which the memory's speed bounds.
qint64 wholeCheckNanoseconds(QByteArrayView bytes)
{
    QElapsedTimer timer;
    timer.start();
    TextEncodings::isWellFormedUtf8(bytes);
    return timer.nsecsElapsed();
}

} // namespace

int EncodingCheckCase::measure(const QString &path, int repeats)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return CaseTools::fail("the text cannot be read");
    const QByteArray bytes = file.readAll();
    QStringList figures;
    bool wellFormed = true;
    for (int repeat = 0; repeat < repeats; ++repeat) {
        const Repeat once = measureOnce(bytes);
        if (!once.complete)
            return CaseTools::fail("the index was not complete");
        wellFormed = wellFormed && once.wellFormed;
        figures << "index=" + CaseTools::seconds(once.indexNanoseconds)
                << "check=" + CaseTools::seconds(once.checkNanoseconds)
                << "checkFromMemory=" + CaseTools::seconds(wholeCheckNanoseconds(bytes));
    }
    CaseTools::print(figures << "wellFormed=" + QString::number(wellFormed ? 1 : 0));
    return 0;
}
