#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Files as tests make and check them.

// The file's bytes, or "<missing>" when it cannot be read.
QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// "line 0", "line 1"... each followed by the break.
QByteArray numberedLines(int count, QByteArrayView lineBreak = "\r\n");

// A log of lines of 16 bytes each ("line 000000042\r\n"), so that the bytes at any offset
// are known without keeping hundreds of megabytes of them around. Its bytes are its own
// decoded text: ASCII with CR LF breaks. Lines first to first + count - 1.
inline constexpr qint64 LogLineSize = 16;
QByteArray logLines(qint64 first, qint64 count);
