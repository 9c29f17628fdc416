// libFuzzer target: a text file's bytes read by a Document, held in memory or read from the
// file, edited, and written as a part by its snapshot; then, read from the file, the file cut
// short or rewritten under the text.
//
// Every input is a file: byte 0 says how it is kept and where it lies, the rest are its bytes.
// Bit 0 of byte 0: read from the file rather than held. Bits 1 and 2: the bytes come right
// after a filler of ASCII lines that ends, byte 1 bytes before (1) the edge of the line
// index's 64 KB blocks or (2) the edge of the 1 MB steps the file is read in, so that a break
// or a character meets those edges; the filler is in the encoding of the mark the bytes begin
// with (bits 3 and 4: none, UTF-8, UTF-16 LE, UTF-16 BE). The checks below must hold for all;
// the first that does not prints what it expected and what it got, and aborts, so libFuzzer
// keeps the input.

#include "dumpbytes.h"
#include "core/split/documentsnapshot.h"
#include "core/split/partwriter.h"
#include "core/split/splittext.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QString>
#include <QTemporaryDir>
#include <QThread>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>


namespace {

constexpr char32_t Replacement = 0xFFFD;

struct Shown
{
    const char *label;
    QByteArrayView bytes;
};

[[noreturn]] void fail(const char *what, QByteArrayView input, std::initializer_list<Shown> more = {})
{
    std::fprintf(stderr, "\n==== document check failed: %s\n", what);
    dumpBytes("file", input, 512);
    for (const Shown &shown : more)
        dumpBytes(shown.label, shown.bytes, 512);
    std::fflush(stderr);
    std::abort();
}

// ---------------------------------------------------------------------------------------
// A reference reader written apart from core/: whole code point sequences first, then the
// line breaks.

// Windows-1252, 0x80 to 0x9F; the five bytes the code page leaves undefined keep the C1
// control of the same value. The rest is Latin-1.
constexpr std::array<char32_t, 32> CodePageHigh = {
    U'\u20AC', 0x81,      U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
    U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', 0x8D,      U'\u017D', 0x8F,
    0x90,      U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
    U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', 0x9D,      U'\u017E', U'\u0178',
};

char32_t codePageCharacter(unsigned char byte)
{
    return byte >= 0x80 && byte < 0xA0 ? CodePageHigh[byte - 0x80] : char32_t(byte);
}

bool fitsCodePage(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char32_t h : CodePageHigh) {
        if (h == c)
            return true;
    }
    return false;
}

// UTF-8 with one U+FFFD per maximal subpart of an ill-formed sequence (Unicode 3.9, table
// 3-7 for the ranges of the second byte).
std::u32string referenceUtf8(const unsigned char *p, size_t n)
{
    std::u32string out;
    size_t i = 0;
    while (i < n) {
        const unsigned lead = p[i];
        if (lead < 0x80) {
            out += char32_t(lead);
            ++i;
            continue;
        }
        size_t length;
        unsigned secondLow = 0x80, secondHigh = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead == 0xE0) {
            length = 3;
            secondLow = 0xA0;
        } else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) {
            length = 3;
        } else if (lead == 0xED) {
            length = 3;
            secondHigh = 0x9F;
        } else if (lead == 0xF0) {
            length = 4;
            secondLow = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            length = 4;
        } else if (lead == 0xF4) {
            length = 4;
            secondHigh = 0x8F;
        } else {
            out += Replacement;
            ++i;
            continue;
        }
        // How many bytes from i on form a well-formed start.
        size_t good = 1;
        while (good < length && i + good < n) {
            const unsigned b = p[i + good];
            const unsigned low = good == 1 ? secondLow : 0x80;
            const unsigned high = good == 1 ? secondHigh : 0xBF;
            if (b < low || b > high)
                break;
            ++good;
        }
        if (good < length) {
            out += Replacement;
        } else {
            const unsigned leadBits = length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07;
            char32_t c = lead & leadBits;
            for (size_t k = 1; k < length; ++k)
                c = (c << 6) | (p[i + k] & 0x3F);
            out += c;
        }
        i += good;
    }
    return out;
}

std::u32string referenceUtf16(const unsigned char *p, size_t n, bool bigEndian)
{
    auto unitAt = [&](size_t i) -> char32_t {
        return bigEndian ? char32_t(p[i]) << 8 | p[i + 1] : char32_t(p[i + 1]) << 8 | p[i];
    };
    std::u32string out;
    const size_t units = n / 2;
    for (size_t u = 0; u < units; ++u) {
        const char32_t unit = unitAt(2 * u);
        const bool high = unit >= 0xD800 && unit <= 0xDBFF;
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (high && u + 1 < units) {
            const char32_t next = unitAt(2 * (u + 1));
            if (next >= 0xDC00 && next <= 0xDFFF) {
                out += 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++u;
                continue;
            }
        }
        out += high || low ? Replacement : unit;
    }
    if (n % 2 != 0)
        out += Replacement;
    return out;
}

QByteArray toUtf8(const std::u32string &text);

// Bytes without a mark are UTF-8 when they are well-formed UTF-8: when reading them as UTF-8
// and writing that again gives the same bytes.
bool isWellFormedUtf8(const unsigned char *p, size_t n)
{
    return toUtf8(referenceUtf8(p, n)) == QByteArrayView(p, qsizetype(n));
}

std::u32string referenceCodePoints(QByteArrayView bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = size_t(bytes.size());
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF)
        return referenceUtf8(p + 3, n - 3);
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE)
        return referenceUtf16(p + 2, n - 2, false);
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF)
        return referenceUtf16(p + 2, n - 2, true);
    if (isWellFormedUtf8(p, n))
        return referenceUtf8(p, n);
    std::u32string out;
    for (size_t i = 0; i < n; ++i)
        out += codePageCharacter(p[i]);
    return out;
}

// Plain UTF-8 encoding (Qt's own conversions treat a leading U+FEFF as a mark and drop it).
QByteArray toUtf8(const std::u32string &text)
{
    QByteArray out;
    out.reserve(qsizetype(text.size()) * 4);
    for (char32_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | c >> 6);
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | c >> 12);
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | c >> 18);
            out += char(0x80 | (c >> 12 & 0x3F));
            out += char(0x80 | (c >> 6 & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}


// The file's bytes as the reference reads them, each break one "\n".
std::u32string referenceText(const std::u32string &codePoints)
{
    std::u32string out;
    for (size_t i = 0; i < codePoints.size(); ++i) {
        if (codePoints[i] == U'\r' && i + 1 < codePoints.size() && codePoints[i + 1] == U'\n')
            continue; // the LF ends the break
        out += codePoints[i] == U'\r' ? U'\n' : codePoints[i];
    }
    return out;
}

// By hand: Qt's own conversions take a leading U+FEFF for a mark and drop it.
QString toQString(const std::u32string &text)
{
    QString out;
    for (char32_t c : text) {
        if (QChar::requiresSurrogates(c))
            out.append(QChar(QChar::highSurrogate(c))).append(QChar(QChar::lowSurrogate(c)));
        else
            out.append(QChar(char16_t(c)));
    }
    return out;
}

// What a part of the whole text holds: each line and its CR LF, in the encoding given.
QByteArray partBytes(const QString &text, PartFile::Encoding encoding)
{
    QString lines = text;
    if (!lines.isEmpty() && !lines.endsWith(u'\n'))
        lines += u'\n';
    lines.replace(u'\n', QStringLiteral("\r\n"));
    std::u32string codePoints;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool pair = lines.at(i).isHighSurrogate() && i + 1 < lines.size() && lines.at(i + 1).isLowSurrogate();
        codePoints += pair ? QChar::surrogateToUcs4(lines.at(i), lines.at(i + 1)) : char32_t(lines.at(i).unicode());
        i += pair;
    }
    if (encoding != PartFile::Encoding::Windows1252)
        return (encoding == PartFile::Encoding::Utf8WithMark ? QByteArray("\xEF\xBB\xBF") : QByteArray())
            + toUtf8(codePoints);
    QByteArray bytes;
    for (char32_t c : codePoints) {
        int byte = c < 0x100 && !(c >= 0x80 && c < 0xA0) ? int(c) : -1;
        for (int i = 0; i < 32 && byte < 0; ++i)
            byte = CodePageHigh[i] == c ? 0x80 + i : -1;
        bytes += byte < 0 ? '?' : char(byte);
    }
    return bytes;
}

bool fitsCodePage(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!fitsCodePage(text.at(i).unicode()))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------

QString g_folder;

struct Kept
{
    bool fromFile;
    int filler; // 0, or 1 and 2 for the edges above
    int mark;   // 0 none, 1 UTF-8, 2 UTF-16 LE, 3 UTF-16 BE
    int before; // bytes before the edge where the fuzzed bytes begin
};

// The file, and where the checks look: from a row start just before the fuzzed bytes (a
// filler of megabytes is not gone through for every input), as a place of the document and as
// the breaks before it; the text of that row's filler; and the mark and the fuzzed bytes, which
// the reference reads alone, as the filler (ASCII, ending in no CR) changes nothing of how
// they read.
struct File
{
    QByteArray bytes;
    qint64 from = 0;
    qint64 breaksBefore = 0;
    QString rowStart;
    QByteArray markAndBytes;
    bool unmarked = true;
    int readAfter = 0; // characters of the reference's text that are not the file's
};

File fileOf(const Kept &kept, QByteArrayView bytes)
{
    static const QByteArray marks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
    File file;
    file.bytes = marks[kept.mark];
    if (kept.filler != 0) {
        const qsizetype edge = kept.filler == 1 ? qsizetype(64) << 10 : qsizetype(1) << 20;
        const int unit = kept.mark >= 2 ? 2 : 1;
        // Rows of "abcd" up to the edge less `before`, counted after the mark.
        const qsizetype units = std::max<qsizetype>(0, edge - kept.before) / unit;
        QByteArray filler;
        filler.reserve(units * unit);
        for (qsizetype u = 0; u < units; ++u) {
            const char c = "abcd\n"[u % 5];
            if (kept.mark == 2)
                filler.append(c).append('\0');
            else if (kept.mark == 3)
                filler.append('\0').append(c);
            else
                filler.append(c);
        }
        file.bytes += filler;
        file.from = units / 5 * 5 * unit;
        file.breaksBefore = units / 5;
        file.rowStart = QStringLiteral("abcd").left(units % 5);
    }
    file.bytes += bytes;
    file.markAndBytes = marks[kept.mark] + bytes.toByteArray();
    // After a filler the bytes are no mark, whatever they begin with: an "a" before them, which
    // the reference's text then loses, keeps them from being one.
    file.unmarked = kept.mark == 0;
    if (kept.filler != 0 && kept.mark == 0)
        file.markAndBytes.prepend('a');
    file.readAfter = kept.filler != 0 && kept.mark == 0 ? 1 : 0;
    return file;
}

std::unique_ptr<Document> opened(const QString &path, bool fromFile)
{
    MemoryBudget::setCeiling(fromFile ? 0 : -1);
    auto document = std::make_unique<Document>(path);
    MemoryBudget::setCeiling(-1);
    if (!document->isComplete() && !document->failure()) {
        QEventLoop loop;
        QObject::connect(document.get(), &Document::completed, &loop, &QEventLoop::quit);
        QObject::connect(document.get(), &Document::failed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // A text to be held is read from its file until its copy is over: the checks of a held
    // text read held bytes.
    while (document->keeping() == Document::Keeping::BeingHeld && !document->failure())
        QThread::usleep(50);
    return document;
}

// The text from the file's `from` on, its counts and its last rows against the model.
void compare(const Document &document, const File &file, const QString &model, const char *when)
{
    const QString text = document.text(file.from, document.size());
    const QString &expected = model;
    if (text != expected)
        fail(when, file.bytes, {{"text", text.toUtf8()}, {"expected", expected.toUtf8()}});
    const QStringList lines = expected.split(u'\n');
    if (document.breakCount() != file.breaksBefore + lines.size() - 1)
        fail("the breaks are not counted right", file.bytes);
    // A break at the very end opens no line.
    const qint64 rows = file.breaksBefore + lines.size();
    if (document.lineCount() != (lines.constLast().isEmpty() ? rows - 1 : rows))
        fail("the lines are not counted right", file.bytes);
    for (qsizetype n = 0; n < lines.size(); n = n < 20 ? n + 1 : std::max(n + 1, lines.size() - 20)) {
        const Document::Row row = document.row(file.breaksBefore + n);
        if (document.text(row.start, row.end) != lines.at(n))
            fail("a row is not where it should be", file.bytes,
                 {{"row", document.text(row.start, row.end).toUtf8()}, {"expected", lines.at(n).toUtf8()}});
    }
}

// The text's lines from `from` on written as one part must be what the rules give.
void comparePart(const Document &document, const File &file, const QString &model, PartFile::Encoding expected)
{
    const std::unique_ptr<SplitText> text = DocumentSnapshot::of(document);
    const PartFile::Encoding encoding = text->partEncoding();
    if (encoding != expected)
        fail("the parts' encoding is not the rules'", file.bytes);
    if (document.lineCount() <= file.breaksBefore)
        return;
    PartWriter writer(encoding);
    const QString path = g_folder + QStringLiteral("/part");
    text->writePart(writer, path, file.breaksBefore, document.lineCount() - 1);
    QFile part(path);
    if (!part.open(QIODevice::ReadOnly))
        fail("no part was written", file.bytes);
    const QByteArray written = part.readAll();
    const QByteArray bytes = partBytes(model, encoding);
    if (written != bytes)
        fail("the part is not the text's lines", file.bytes, {{"part", written}, {"expected", bytes}});
}

// The file cut short under a text read from it, at a place near the fuzzed bytes (the edges,
// 0 and 1 byte, among them) or rewritten: whatever is asked of the text is still answered as
// promised, and the document fails.
void cutShortUnderTheText(Document &document, const File &file, const QString &path, QRandomGenerator &random)
{
    const qint64 fileSize = file.bytes.size();
    const qint64 places[] = {0, 1, fileSize - 1, file.from + random.bounded(qint64(file.markAndBytes.size()) + 1)};
    const qint64 cut = std::clamp<qint64>(places[random.bounded(4)], 0, fileSize - 1);
    if (fileSize == 0 || !QFile::resize(path, cut))
        return;
    // Rewritten to its size within the clock's tick, a file may look as it was: only a size
    // that differs is sure to be seen.
    const bool rewritten = random.bounded(4) == 0;
    if (rewritten) {
        QFile refilled(path);
        if (!refilled.open(QIODevice::WriteOnly | QIODevice::Append)
            || refilled.write(QByteArray(fileSize - cut, "\n\rx"[random.bounded(3)])) != fileSize - cut)
            return;
    }
    const qint64 size = document.size();
    const qint64 breaks = document.breakCount();
    for (int look = 0; look < 40; ++look) {
        const qint64 at = look < 3 ? (size * look) / 2 : random.bounded(size + 1);
        const qint64 start = document.characterStart(at);
        if (start < 0 || start > size)
            fail("a character's start lies outside the text", file.bytes);
        for (const qint64 limit : {qint64(8), qint64(2048)}) {
            const qint64 rowStart = document.rowStartBefore(start, limit);
            if (rowStart == -1 ? start <= limit : rowStart < std::max<qint64>(0, start - limit) || rowStart > start)
                fail("a row's start is not where it may be", file.bytes);
            const qint64 rowEnd = document.rowEndAfter(start, limit);
            if (rowEnd == -1 ? size - start <= limit : rowEnd < start || rowEnd > std::min(size, start + limit))
                fail("a row's end is not where it may be", file.bytes);
        }
        const qint64 to = document.characterStart(std::min(size, start + random.bounded(2000)));
        QList<qint64> offsets;
        const QString text = document.text(start, to, &offsets);
        if (offsets.size() != text.size() + 1 || offsets.constLast() != to || (!text.isEmpty() && offsets.constFirst() != start)
            || !std::is_sorted(offsets.cbegin(), offsets.cend()))
            fail("a stretch's characters are not given their places", file.bytes);
        for (const Document::Row &row : {document.rowAt(start), document.row(random.bounded(breaks + 1))}) {
            if (row.number < 0 || row.number > breaks || row.start < 0 || row.start > row.end || row.end > row.next
                || row.next > size)
                fail("a row lies outside the text", file.bytes);
        }
        if (document.lineCount() < 0)
            fail("the lines are fewer than none", file.bytes);
    }
    document.checkSource();
    if (!rewritten && document.isEditable())
        fail("a text whose file was cut short is still editable", file.bytes);
}

PartFile::Encoding expectedEncoding(bool partsInUtf8, const QString &text)
{
    if (partsInUtf8)
        return PartFile::Encoding::Utf8;
    return fitsCodePage(text) ? PartFile::Encoding::Windows1252 : PartFile::Encoding::Utf8WithMark;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    static QTemporaryDir folder(QStringLiteral("/dev/shm/lintrel-fuzz-XXXXXX"));
    g_folder = folder.isValid() ? folder.path() : QStringLiteral("/tmp");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const Kept kept{(data[0] & 1) != 0, (data[0] >> 1) % 3, (data[0] >> 3) & 3, data[1]};
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));
    const File file = fileOf(kept, bytes);

    const QString path = g_folder + QStringLiteral("/file.txt");
    {
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(file.bytes) != file.bytes.size())
            return 0;
    }
    const std::unique_ptr<Document> document = opened(path, kept.fromFile);
    if (!document->isEditable())
        fail("a file that stays as it is did not read", file.bytes,
             {{"why", document->failure() ? document->failure()->path.toUtf8() : QByteArray("not complete")}});

    const auto *p = reinterpret_cast<const unsigned char *>(file.markAndBytes.constData());
    const size_t n = size_t(file.markAndBytes.size());
    const bool unmarked = file.unmarked
        && !(n >= 2 && ((p[0] == 0xFF && p[1] == 0xFE) || (p[0] == 0xFE && p[1] == 0xFF)))
        && !(n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF);
    const bool partsInUtf8 = unmarked && isWellFormedUtf8(p, n);
    // The text from `from` on.
    QString model = file.rowStart + toQString(referenceText(referenceCodePoints(file.markAndBytes))).sliced(file.readAfter);
    compare(*document, file, model, "the text read is not the reference's");
    comparePart(*document, file, model, expectedEncoding(partsInUtf8, model));

    // Edits from the bytes themselves, after `from`: replace, type, delete; then undo all and
    // redo all.
    QRandomGenerator random(quint32(qHash(file.bytes)));
    QStringList states{model};
    for (int step = 0; step < 6; ++step) {
        QList<qint64> offsets;
        document->text(file.from, document->size(), &offsets);
        const qsizetype length = model.size();
        qsizetype from = random.bounded(length + 1), to = random.bounded(3) == 0 ? random.bounded(length + 1) : from;
        if (from > to)
            std::swap(from, to);
        const QStringView tail(model);
        if (from < length && tail.at(from).isLowSurrogate())
            --from;
        if (to < length && tail.at(to).isLowSurrogate())
            ++to;
        static const QStringList inserts = {"", "x", "\n", "\r\n", "\u00E9", "\u20AC", "\u4E2D", "\U0001F600", "a\rb"};
        const QString inserted = inserts.at(random.bounded(inserts.size()));
        document->replace(offsets.at(from), offsets.at(to), inserted);
        QString seen = inserted;
        seen.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
        model.replace(from, to - from, seen);
        compare(*document, file, model, "an edit did not give the model's text");
        states << model;
    }
    comparePart(*document, file, model, expectedEncoding(partsInUtf8, model));
    while (document->isUndoAvailable())
        document->undo();
    compare(*document, file, states.constFirst(), "undone, the text is not the file's");
    while (document->isRedoAvailable())
        document->redo();
    compare(*document, file, model, "redone, the text is not the last one");
    // An empty text is held even without room: a held text is its own once read.
    if (!document->isHeld())
        cutShortUnderTheText(*document, file, path, random);
    return 0;
}
