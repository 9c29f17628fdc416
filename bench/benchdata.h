#pragma once

#include <QString>

// Test texts made on the spot: lines of words of varying length, some of them accented.
namespace BenchData {

enum class Breaks { CrLf, Lf };

// A Windows-1252 text of about `bytes` bytes with CR LF breaks, or LF ones as Linux programs
// write them.
void writeWindows1252(const QString &path, qint64 bytes, Breaks breaks = Breaks::CrLf);
// The same kind of text as UTF-16 little-endian with its byte-order mark.
void writeUtf16(const QString &path, qint64 bytes);
// The same kind of text as UTF-8, with its byte-order mark or without, with a character
// Windows-1252 lacks in every megabyte.
void writeUtf8(const QString &path, qint64 bytes, bool mark = true);
// The same words in Windows-1252 as one line of about `bytes` bytes, then a short line: a
// minified export.
void writeOneLine(const QString &path, qint64 bytes);

// Appends a line that holds a word no other line holds, for a search to find at the very end.
void appendLastLine(const QString &path, const QString &word);

} // namespace BenchData
