/*
 * Reads and writes whole files and builds texts whose content follows from line numbers.
 */
#include "testfiles.h"

#include <QFile>

#include <cstring>

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // A partial write counts as failure.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray numberedLines(int count, QByteArrayView lineBreak)
{
    QByteArray text;
    for (int i = 0; i < count; ++i) {
        text += "line " + QByteArray::number(i);
        text += lineBreak;
    }
    return text;
}

QByteArray logLines(qint64 first, qint64 count)
{
    QByteArray bytes(count * LogLineSize, Qt::Uninitialized);
    char *at = bytes.data();
    for (qint64 line = first; line < first + count; ++line, at += LogLineSize) {
        std::memcpy(at, "line ", 5);
        qint64 rest = line;
        // Fills nine digits from the right, padding with zeros: 42 puts '2' at 13, '4' at 12 and
        // '0' at 5 to 11. Numbers from 1000000000 up would lose their leading digits.
        for (int digit = 13; digit >= 5; --digit, rest /= 10)
            at[digit] = char('0' + rest % 10);
        at[14] = '\r';
        at[15] = '\n';
    }
    return bytes;
}
