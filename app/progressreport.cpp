/*
 * Turns a count of written parts into a bar, a pace and an estimate of the time left, or into a
 * closing line. The caller supplies the count; the bytes come from the part files' sizes, added up
 * as the count grows. The clock runs from construction, so both the pace and the summary's seconds
 * start there.
 */
#include "app/progressreport.h"

#include <QFileInfo>
#include <QLocale>

#include <cstdio>

namespace {

constexpr int BarWidth = 24;

QString sizeText(qint64 bytes)
{
    // The C locale keeps the decimal point the same for every user. The traditional format counts
    // in steps of 1024, so 1,048,576 bytes read as 1.0 MB.
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
}

QString timeText(qint64 milliseconds)
{
    // Rounded to the nearest second: 89,600 ms become 90 s, shown as 1:30.
    const qint64 seconds = (milliseconds + 500) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

ProgressReport::ProgressReport(PartNaming naming, int partCount, bool toTerminal)
    : m_naming(std::move(naming))
    , m_partCount(partCount)
    , m_toTerminal(toTerminal)
{
    m_clock.start();
}

qint64 ProgressReport::bytesOf(int written)
{
    // Each file is looked at once, when its part is first counted, so a part must be complete by
    // then. Part numbers start at 1, hence the + 1.
    for (; m_counted < written; ++m_counted)
        m_bytes += QFileInfo(m_naming.path(m_counted + 1)).size();
    return m_bytes;
}

void ProgressReport::show(int written)
{
    if (!m_toTerminal)
        return;
    const qint64 bytes = bytesOf(written);
    // At least 1 ms, since the rate below divides by it.
    const qint64 elapsed = std::max<qint64>(m_clock.elapsed(), 1);
    // Rounded down: 500 of 1000 parts fill 12 of the 24 places.
    const int filled = int(qint64(BarWidth) * written / m_partCount);
    // Parts have as many lines each: the parts' pace tells the time left.
    const QString left = written > 0 ? timeText(elapsed * (m_partCount - written) / written) : QStringLiteral("-:--");
    const QString line = QStringLiteral("[%1%2] %3/%4 parts  %5  %6/s  %7 left")
                             .arg(QString(filled, u'#'), QString(BarWidth - filled, u'.'))
                             .arg(written)
                             .arg(m_partCount)
                             .arg(sizeText(bytes), sizeText(bytes * 1000 / elapsed), left);
    // Back to the line's start, the line, and the rest of the last one cleared.
    std::fprintf(stderr, "\r%s\033[K", qUtf8Printable(line));
    std::fflush(stderr);
}

void ProgressReport::clear()
{
    if (m_toTerminal)
        std::fputs("\r\033[K", stderr);
}

void ProgressReport::summarize(int written, const QString &stoppedBy)
{
    clear();
    const QString what = QStringLiteral("%1 of %2 parts (%3) written to '%4' in %5 s")
                             .arg(written)
                             .arg(m_partCount)
                             .arg(sizeText(bytesOf(written)), m_naming.folder)
                             .arg(m_clock.elapsed() / 1000.0, 0, 'f', 1);
    const QString line = stoppedBy.isEmpty() ? what : QStringLiteral("stopped by %1: %2").arg(stoppedBy, what);
    std::fprintf(stderr, "lintrel split: %s\n", qUtf8Printable(line));
}
