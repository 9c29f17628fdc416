#include "testfiles.h"
#include "core/failure.h"
#include "core/filetext.h"
#include "core/partfile.h"
#include "core/textdecoder.h"
#include "core/textsink.h"
#include "core/workerthread.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

using Encoding = PartFile::Encoding;

class StringSink : public TextSink
{
public:
    void reserve(qsizetype) override { }
    void append(QByteArrayView utf8) override { text += utf8; }
    void notePartEncoding(Encoding encoding) override { partEncoding = encoding; }
    QByteArray text;
    std::optional<Encoding> partEncoding;
};

// The text as a load gives it, cut into lines as a run from it cuts them.
class LoadedText
{
public:
    explicit LoadedText(const QByteArray &fileBytes)
    {
        StringSink sink;
        TextDecoder::decode(fileBytes, sink);
        m_text = sink.text;
        m_partEncoding = sink.partEncoding;
        m_lineStarts = {0};
        for (qsizetype i = m_text.indexOf('\n'); i >= 0; i = m_text.indexOf('\n', i + 1))
            m_lineStarts << i + 1;
        if (m_text.endsWith('\n'))
            m_lineStarts.removeLast();
    }
    qint64 lineCount() const { return TextDecoder::lineCountOf(m_text); }
    Encoding encoding() const { return m_partEncoding ? *m_partEncoding : PartFile::encodingFor(m_text); }
    // What a run from the loaded text writes for lines [first, first + count), less the mark.
    QByteArray part(qint64 first, qint64 count, Encoding encoding) const
    {
        const auto startOf = [this](qint64 line) {
            return line < m_lineStarts.size() ? m_lineStarts.at(line) : m_text.size();
        };
        const qint64 end = std::min(first + count, lineCount());
        const qsizetype from = startOf(std::min(first, end));
        QByteArray bytes = PartFile::encode(QByteArrayView(m_text).sliced(from, startOf(end) - from), encoding);
        return encoding == Encoding::Utf8WithMark ? bytes.sliced(3) : bytes;
    }
    const QByteArray &text() const { return m_text; }

private:
    QByteArray m_text;
    std::optional<Encoding> m_partEncoding;
    QList<qsizetype> m_lineStarts;
};

struct Written
{
    QByteArray bytes;
    qsizetype largestStep = 0;
    bool done = false;
};

Written writeLines(FileText &file, qint64 first, qint64 count, Encoding encoding, std::stop_token stop = {})
{
    Written written;
    written.done = file.writeLines(first, count, encoding, [&](QByteArrayView bytes) {
        written.bytes += bytes;
        written.largestStep = std::max(written.largestStep, bytes.size());
    }, stop);
    return written;
}


const QByteArray Marks[] = {QByteArray(), "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};

// Random text in the file's own encoding with all that decoding treats on its own: each kind
// of break, NUL, characters of the code page and beyond it (when `wide`), and bytes or units
// that are no character. Lines are short or, now and then, far longer than a read.
// With a mark, or unmarked: in the code page (random bytes), or in UTF-8 when `unmarkedUtf8`.
// `wide` adds characters beyond the code page and, but for unmarked UTF-8, ill-formed ones.
QByteArray randomFile(QRandomGenerator &random, const QByteArray &mark, qsizetype size, bool wide,
                      bool unmarkedUtf8 = false)
{
    static const char *const breaks[] = {"\r", "\n", "\r\n", "\n\r"};
    const bool utf16 = mark.size() == 2, bigEndian = mark == "\xFE\xFF";
    const auto unit = [&](char16_t u) {
        const char high = char(u >> 8), low = char(u & 0xFF);
        QByteArray bytes(1, bigEndian ? high : low);
        return bytes += bigEndian ? low : high;
    };
    const auto character = [&](char32_t c) {
        const QString text = QString::fromUcs4(&c, 1);
        if (!utf16)
            return text.toUtf8();
        QByteArray bytes;
        for (QChar u : text)
            bytes += unit(u.unicode());
        return bytes;
    };
    QByteArray bytes = mark;
    const qsizetype runLength = random.bounded(8) == 0 ? size / 2 : 40;
    while (bytes.size() < size) {
        const int kind = random.bounded(12);
        if (kind < 4) {
            const QByteArray text = breaks[random.bounded(4)];
            for (char b : text)
                bytes += utf16 ? unit(char16_t(b)) : QByteArray(1, b);
        } else if (kind < 6) {
            for (qsizetype n = random.bounded(runLength); n > 0; --n)
                bytes += utf16 ? unit(char16_t('a' + n % 26)) : QByteArray(1, char('a' + n % 26));
        } else if (kind == 6) {
            bytes += utf16 ? unit(0) : QByteArray(1, '\0');
        } else if (mark.isEmpty() && !unmarkedUtf8) {
            bytes += char(random.bounded(0x80, 0x100));
        } else if (kind < 10) {
            // Latin-1, and the code page's signs beyond it.
            const char32_t signs[] = {0xE9, 0xA0, 0xFF, 0x20AC, 0x201C, 0x2122, 0x0178};
            bytes += character(signs[random.bounded(7)]);
        } else if (wide && kind == 10) {
            const char32_t others[] = {0x4E2D, 0x1F600, 0x1F4A9, 0x0101, 0xFFFD};
            bytes += character(others[random.bounded(5)]);
        } else if (wide && utf16) {
            // A surrogate on its own, high or low.
            bytes += unit(random.bounded(2) ? 0xD83D : 0xDE00);
        } else if (wide && !unmarkedUtf8) {
            const char *const broken[] = {"\xFF", "\x80", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xF0\x9F\x98"};
            bytes += broken[random.bounded(6)];
        }
    }
    if (utf16 && random.bounded(4) == 0)
        bytes += 'x'; // an odd byte at the end
    return bytes;
}

void writeFileOrFail(const QString &path, const QByteArray &bytes)
{
    if (!writeFile(path, bytes))
        QFAIL("cannot write the test file");
}

QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const Failure &failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

class TestFileText : public QObject
{
    Q_OBJECT

private slots:
    void partsAreWhatALoadedTextGives_data();
    void partsAreWhatALoadedTextGives();
    void countsLines_data();
    void countsLines();
    void countsPastTwoToThe31Lines();
    void headIsABeginningOfTheText_data();
    void headIsABeginningOfTheText();
    void refusesWhatALoadRefuses();
    void changedFileFails_data();
    void changedFileFails();
    void stopEndsTheWork();
};

void TestFileText::partsAreWhatALoadedTextGives_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<bool>("unmarkedUtf8");
    QTest::newRow("code page") << Marks[0] << false;
    QTest::newRow("UTF-8 without a mark") << Marks[0] << true;
    QTest::newRow("UTF-8") << Marks[1] << false;
    QTest::newRow("UTF-16 LE") << Marks[2] << false;
    QTest::newRow("UTF-16 BE") << Marks[3] << false;
}

// Random files, read in small and in full-sized steps, in wide and narrow blocks, ahead or not, cut into parts at random: each part
// written again now and then, and now and then lines far from the last. Every part must be
// the bytes a run from the loaded text writes, in the encoding the count chose and in the
// other one.
void TestFileText::partsAreWhatALoadedTextGives()
{
    QFETCH(QByteArray, mark);
    QFETCH(bool, unmarkedUtf8);
    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    QRandomGenerator random(quint32(mark.size()) * 131 + (mark.isEmpty() ? 0 : uchar(mark[0])) + unmarkedUtf8);
    WorkerThread readAhead;
    for (int round = 0; round < 400; ++round) {
        const bool large = round % 100 == 99;
        const QByteArray bytes =
            randomFile(random, mark, large ? 3'000'000 : random.bounded(1, 600), round % 3 != 0, unmarkedUtf8);
        writeFileOrFail(path, bytes);
        const LoadedText loaded(bytes);
        // Blocks of 64 bytes need reads and steps of a few of them.
        const bool wide = random.bounded(2) == 0;
        FileText::Reading reading{2 * random.bounded(8, 300), 2 * random.bounded(4, 200), wide};
        const bool ahead = random.bounded(2) == 0;
        FileText file(path, large ? FileText::Reading{.wideBlocks = wide} : reading, ahead ? &readAhead : nullptr);
        const auto context = [&] {
            return QString("round %1, %2 bytes, %3 blocks%4: %5").arg(round).arg(bytes.size()).arg(wide ? "wide" : "narrow")
                .arg(ahead ? ", read ahead" : "")
                .arg(QString(bytes.left(64).toHex(' ')));
        };

        const std::optional<FileText::Count> count = file.count();
        QVERIFY(count);
        QVERIFY2(count->lines == loaded.lineCount(), qPrintable(context()));
        QVERIFY2(count->encoding == loaded.encoding(), qPrintable(context()));
        if (unmarkedUtf8)
            QCOMPARE(count->encoding, Encoding::Utf8);

        const qint64 lines = count->lines;
        const Encoding encoding = random.bounded(4) == 0
            ? (count->encoding == Encoding::Windows1252 ? Encoding::Utf8WithMark : Encoding::Windows1252)
            : count->encoding;
        for (qint64 first = 0; first <= lines;) {
            const qint64 length = random.bounded(qint64(0), std::max<qint64>(2, lines / 3) + 1);
            const int act = random.bounded(10);
            const qint64 from = act == 0 ? random.bounded(qint64(0), lines + 2) : first;
            for (int again = act == 1 ? 2 : 1; again > 0; --again) {
                const Written written = writeLines(file, from, length, encoding);
                QVERIFY(written.done);
                QVERIFY2(written.bytes == loaded.part(from, length, encoding),
                         qPrintable(QString("%1; lines %2 + %3").arg(context()).arg(from).arg(length)));
                if (large)
                    QVERIFY(written.largestStep <= 1 << 20);
            }
            if (act != 0)
                first += std::max<qint64>(length, 1);
        }
    }
}

void TestFileText::countsLines_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<qint64>("lines");
    QTest::addColumn<Encoding>("encoding");

    // Text without a mark is written as it was read: UTF-8 when it is well-formed UTF-8 (ASCII
    // and nothing at all are), else the code page.
    QTest::newRow("empty") << QByteArray() << qint64(0) << Encoding::Utf8;
    QTest::newRow("only a mark") << QByteArray("\xFF\xFE") << qint64(0) << Encoding::Windows1252;
    QTest::newRow("a break alone") << QByteArray("\r\n") << qint64(1) << Encoding::Utf8;
    QTest::newRow("LF CR, then a line") << QByteArray("\n\rx") << qint64(3) << Encoding::Utf8;
    QTest::newRow("lone CR at the end") << QByteArray("x\r") << qint64(1) << Encoding::Utf8;
    QTest::newRow("UTF-8 without a mark") << QByteArray("G\xC3\xB6ttsche\nx\xE4\xB8\xAD") << qint64(2)
                                          << Encoding::Utf8;
    QTest::newRow("a code page byte at the end") << QByteArray("G\xC3\xB6ttsche\nx\xF6") << qint64(2)
                                                 << Encoding::Windows1252;
    QTest::newRow("UTF-8 cut short at the end") << QByteArray("x\n\xE4\xB8") << qint64(2) << Encoding::Windows1252;
    QTest::newRow("UTF-8 in the code page") << QByteArray("\xEF\xBB\xBF\xE2\x82\xAC\n") << qint64(1)
                                            << Encoding::Windows1252;
    QTest::newRow("UTF-8 beyond it") << QByteArray("\xEF\xBB\xBFx\nx\xE4\xB8\xAD") << qint64(2)
                                     << Encoding::Utf8WithMark;
    QTest::newRow("UTF-16 break, then an odd byte") << QByteArray("\xFF\xFE\n\0x", 5) << qint64(2)
                                                    << Encoding::Utf8WithMark;
    QTest::newRow("UTF-16 odd byte that would end a break") << QByteArray("\xFE\xFF\x01\0\n", 5) << qint64(1)
                                                            << Encoding::Utf8WithMark;
}

void TestFileText::countsLines()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qint64, lines);
    QFETCH(Encoding, encoding);
    QTemporaryDir dir;
    writeFileOrFail(dir.filePath("a.txt"), bytes);
    FileText file(dir.filePath("a.txt"));
    QList<qint64> told;
    const std::optional<FileText::Count> count = file.count({}, [&](qint64 read) { told << read; });
    QVERIFY(count);
    QCOMPARE(count->lines, lines);
    QCOMPARE(count->encoding, encoding);
    QCOMPARE(told, lines > 0 ? QList<qint64>{bytes.size()} : QList<qint64>());
}

// No count of 32 bits anywhere: 2^31 + 2 lines, the last without a break.
void TestFileText::countsPastTwoToThe31Lines()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("breaks.txt");
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    const QByteArray block(1 << 20, '\n');
    for (int i = 0; i < 2048; ++i)
        QVERIFY(out.write(block) == block.size());
    QVERIFY(out.write("\r\nlast") == 6);
    out.close();

    FileText file(path);
    QList<qint64> told;
    const std::optional<FileText::Count> count = file.count({}, [&](qint64 read) { told << read; });
    QVERIFY(count);
    QCOMPARE(count->lines, (qint64(1) << 31) + 2);
    QVERIFY(told.size() > 100);
    QCOMPARE(told.last(), file.size());
    const qint64 last = (qint64(1) << 31) + 1;
    QCOMPARE(writeLines(file, last - 1, 5, Encoding::Windows1252).bytes, QByteArray("\r\nlast\r\n"));
}

void TestFileText::headIsABeginningOfTheText_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<bool>("unmarkedUtf8");
    QTest::newRow("code page") << Marks[0] << false;
    QTest::newRow("UTF-8 without a mark") << Marks[0] << true;
    QTest::newRow("UTF-8") << Marks[1] << false;
    QTest::newRow("UTF-16 LE") << Marks[2] << false;
    QTest::newRow("UTF-16 BE") << Marks[3] << false;
}

// Wherever the head ends, in a character, a surrogate pair or a CR LF, what it gives is
// the beginning of the text read whole, short of it by a character or so.
void TestFileText::headIsABeginningOfTheText()
{
    QFETCH(QByteArray, mark);
    QFETCH(bool, unmarkedUtf8);
    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    QRandomGenerator random(5);
    const QByteArray bytes = randomFile(random, mark, 300, true, unmarkedUtf8);
    writeFileOrFail(path, bytes);
    const QByteArray text = TextDecoder::decode(bytes);
    FileText file(path);
    for (qint64 size = 16; size <= bytes.size() + 2; ++size) {
        StringSink sink;
        file.decodeHead(size, sink);
        QVERIFY2(text.startsWith(sink.text), qPrintable(QString("head of %1").arg(size)));
        QCOMPARE(sink.partEncoding.has_value(), mark.isEmpty());
        // Short of the text of those bytes by a few at most; UTF-8 cut inside a character would
        // read as the code page.
        qsizetype fewer = std::min(mark.size() + size - 8, bytes.size());
        while (unmarkedUtf8 && fewer < bytes.size() && (uchar(bytes[fewer]) & 0xC0) == 0x80)
            --fewer;
        const qsizetype fewShort = TextDecoder::decode(bytes.first(fewer)).size();
        QVERIFY2(sink.text.size() >= fewShort - 3, qPrintable(QString("head of %1").arg(size)));
    }
}

void TestFileText::refusesWhatALoadRefuses()
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    for (const QString &path : {dir.filePath("missing.txt"), dir.path(), pipe}) {
        const QString loaded = failureOf([&] {
            StringSink sink;
            TextDecoder::decodeFile(path, sink);
        });
        QVERIFY2(loaded.contains(path), qPrintable(loaded));
        QCOMPARE(failureOf([&] { FileText file(path); }), loaded);
    }
}

void TestFileText::changedFileFails_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("grown") << "grow";
    QTest::newRow("cut short") << "truncate";
    QTest::newRow("modified in place") << "touch";
    QTest::newRow("replaced") << "replace";
    QTest::newRow("removed") << "remove";
}

// A file another program changes after it was opened fails the count and any part, before
// a part is begun or once it is written; a file put back as it was still counts as changed.
void TestFileText::changedFileFails()
{
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    const QByteArray bytes = numberedLines(100000, "\n");
    writeFileOrFail(path, bytes);
    const auto act = [&] {
        QFile file(path);
        if (change == "grow")
            QVERIFY(file.open(QIODevice::Append) && file.write("more\n") == 5);
        else if (change == "truncate")
            QVERIFY(file.resize(100));
        else if (change == "touch")
            QVERIFY(file.open(QIODevice::ReadWrite) && file.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime));
        else if (change == "replace")
            QVERIFY(writeFile(dir.filePath("new.txt"), bytes) && ::rename(QFile::encodeName(dir.filePath("new.txt")).constData(), QFile::encodeName(path).constData()) == 0);
        else
            QVERIFY(QFile::remove(path));
    };
    const QString countChanged = QString("The file \"%1\" changed while its lines were counted.").arg(path);
    const QString splitChanged = QString("The file \"%1\" changed while it was split.").arg(path);

    FileText before(path);
    QVERIFY(!before.hasChanged());
    QCOMPARE(before.count()->lines, 100000);
    act();
    QVERIFY(before.hasChanged());
    QCOMPARE(failureOf([&] { before.count(); }), countChanged);
    bool written = false;
    QCOMPARE(failureOf([&] { before.writeLines(0, 10, Encoding::Windows1252, [&](QByteArrayView) { written = true; }); }),
             splitChanged);
    QVERIFY(!written);

    // Changed while a part is written, the next piece read ahead meanwhile: the part fails.
    writeFileOrFail(path, bytes);
    WorkerThread readAhead;
    FileText whileWritten(path, &readAhead);
    bool changed = false;
    QCOMPARE(failureOf([&] {
                 whileWritten.writeLines(0, 100000, Encoding::Windows1252, [&](QByteArrayView) {
                     if (!std::exchange(changed, true))
                         act();
                 });
             }),
             splitChanged);
    QVERIFY(changed);
}

void TestFileText::stopEndsTheWork()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    const QByteArray bytes = numberedLines(2'000'000, "\n");
    writeFileOrFail(path, bytes);
    const LoadedText loaded(bytes);
    WorkerThread readAhead;
    FileText file(path, &readAhead);

    std::stop_source stop;
    int told = 0;
    QVERIFY(!file.count(stop.get_token(), [&](qint64) {
        ++told;
        stop.request_stop();
    }));
    QCOMPARE(told, 1);

    // Stopped within a part, which is then written again whole; the next goes on from it.
    std::stop_source stopPart;
    int steps = 0;
    QVERIFY(!file.writeLines(1000, 1'500'000, Encoding::Windows1252, [&](QByteArrayView) {
        if (++steps == 2)
            stopPart.request_stop();
    }, stopPart.get_token()));
    QVERIFY(steps < 30);
    QVERIFY(writeLines(file, 1000, 1'500'000, Encoding::Windows1252).bytes == loaded.part(1000, 1'500'000, Encoding::Windows1252));
    QVERIFY(writeLines(file, 1'501'000, 5, Encoding::Windows1252).bytes == loaded.part(1'501'000, 5, Encoding::Windows1252));
}

QTEST_GUILESS_MAIN(TestFileText)
#include "tst_filetext.moc"
