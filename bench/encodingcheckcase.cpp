#include "encodingcheckcase.h"

#include "casetools.h"
#include "core/encodings/textencoding.h"
#include "core/text/lineindex.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>

namespace {

// The blocks one by one, each with the unit after it, as the document's reading hands them on.
qint64 indexSeconds(QByteArrayView bytes)
{
    QElapsedTimer timer;
    timer.start();
    LineIndex index(bytes.size(), TextEncoding::Utf8);
    for (qint64 block = 0; block < bytes.size(); block += LineIndex::BlockBytes) {
        const qint64 end = std::min<qint64>(bytes.size(), block + LineIndex::BlockBytes);
        std::optional<unsigned> next;
        if (end < bytes.size())
            next = TextEncodings::unitAt(TextEncoding::Utf8, bytes.data() + end);
        index.addBlock(bytes.sliced(block, end - block), next);
    }
    if (!index.isComplete())
        return -1;
    return timer.nsecsElapsed();
}

qint64 checkSeconds(QByteArrayView bytes, bool &wellFormed)
{
    QElapsedTimer timer;
    timer.start();
    wellFormed = TextEncodings::isWellFormedUtf8(bytes);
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
        const qint64 index = indexSeconds(bytes);
        if (index < 0)
            return CaseTools::fail("the index was not complete");
        bool checked = false;
        const qint64 check = checkSeconds(bytes, checked);
        wellFormed = wellFormed && checked;
        figures << "index=" + CaseTools::seconds(index) << "check=" + CaseTools::seconds(check);
    }
    CaseTools::print(figures << "wellFormed=" + QString::number(wellFormed ? 1 : 0));
    return 0;
}
