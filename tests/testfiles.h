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
