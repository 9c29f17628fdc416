/*
 * Makes every test text from the same random lines of Windows-1252 bytes, which writeText()
 * collects in blocks of about a megabyte and converts to the form asked for. The public functions
 * only choose that form. Sizes count the bytes written, after conversion. A file that cannot be
 * opened throws std::runtime_error.
 */
#include "benchdata.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <stdexcept>

namespace {

// About 50 bytes a line, so 100 MB make some 2 million lines.
QByteArray line(QRandomGenerator &random)
{
    // Windows-1252 bytes, not UTF-8: \xE9 is é, \xEF is ï and \x80 the euro sign. A hex escape
    // takes in all hex digits that follow, so a letter from a to f right after one needs the
    // literal split.
    static const char *const words[] = {"split",  "part",   "line", "file",  "caf\xE9",
                                        "na\xEFve", "\x80uro", "text", "large", "log",
                                        "2026-12-15", "INFO", "ERROR", "value=", "0x1F"};
    QByteArray text;
    // The upper bound is excluded: 2 to 13 words.
    const int count = random.bounded(2, 14);
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            text += ' ';
        text += words[random.bounded(int(std::size(words)))];
    }
    return text;
}

enum class Form { Lines, LfLines, Utf16, Utf8, Utf8WithoutMark, OneLine };

void writeText(const QString &path, qint64 bytes, Form form)
{
    const bool utf16 = form == Form::Utf16;
    const QByteArray lineEnd = form == Form::OneLine ? QByteArray(" ")
        : form == Form::LfLines                      ? QByteArray("\n")
                                                     : QByteArray("\r\n");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write " + path.toStdString());
    // A fixed seed, so that runs of the same size and form measure the same bytes.
    QRandomGenerator random(20261215);
    QByteArray block;
    qint64 written = 0;
    if (utf16)
        written += file.write("\xFF\xFE", 2);
    if (form == Form::Utf8)
        written += file.write("\xEF\xBB\xBF", 3);
    // Whole blocks are written, so a text ends up to about one block past the size asked for,
    // twice that in UTF-16, where each byte becomes two.
    while (written < bytes) {
        block.clear();
        while (block.size() < (1 << 20))
            block += line(random) + lineEnd;
        if (utf16) {
            const QString text = QStringDecoder("windows-1252").decode(block);
            written += file.write(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
        } else if (form == Form::Utf8 || form == Form::Utf8WithoutMark) {
            // An arrow, which the code page lacks, now and then.
            const QString text = QStringDecoder("windows-1252").decode(block);
            // The arrow stands on a line of its own after each block, so even a small text has
            // one.
            written += file.write(text.toUtf8() + "\xE2\x86\x92\r\n");
        } else {
            written += file.write(block);
        }
    }
    // Until here spaces stood in for the breaks; this ends the long line and adds a short one.
    if (form == Form::OneLine)
        file.write("\r\nend\r\n");
}

} // namespace

void BenchData::writeWindows1252(const QString &path, qint64 bytes, Breaks breaks)
{
    writeText(path, bytes, breaks == Breaks::Lf ? Form::LfLines : Form::Lines);
}

void BenchData::writeUtf16(const QString &path, qint64 bytes)
{
    writeText(path, bytes, Form::Utf16);
}

void BenchData::writeUtf8(const QString &path, qint64 bytes, bool mark)
{
    writeText(path, bytes, mark ? Form::Utf8 : Form::Utf8WithoutMark);
}

void BenchData::writeOneLine(const QString &path, qint64 bytes)
{
    writeText(path, bytes, Form::OneLine);
}

void BenchData::appendLastLine(const QString &path, const QString &word)
{
    QFile file(path);
    if (!file.open(QIODevice::Append))
        throw std::runtime_error("cannot write " + path.toStdString());
    // Written as single bytes, which suits the Windows-1252 texts; a character beyond Latin-1 in
    // the word would be lost.
    file.write("the last line, where " + word.toLatin1() + " stands alone\r\n");
}
