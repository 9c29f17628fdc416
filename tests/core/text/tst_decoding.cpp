#include "testfiles.h"
#include "core/encodings/transcoding/utf8check.h"
#include "core/encodings/transcoding/windows1252.h"
#include "core/shared/failure.h"
#include "core/split/documentsnapshot.h"
#include "core/split/splittext.h"
#include "core/text/document.h"
#include "core/text/filesize.h"
#include "core/text/memorybudget.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A file's bytes as a document reads them: its text (each break "\n") and how its parts would
// be written ("code page", "UTF-8", "UTF-8 with a mark").
struct Read
{
    QString text;
    QString parts;
};

Read readAsDocument(const QByteArray &bytes, bool held = true)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    if (!writeFile(path, bytes))
        return {"<not written>", {}};
    MemoryBudget::setCeiling(held ? -1 : 0);
    Document document(path);
    MemoryBudget::setCeiling(-1);
    QSignalSpy completed(&document, &Document::completed);
    if (!document.isComplete() && !completed.wait(30000))
        return {"<never read>", {}};
    const PartFile::Encoding encoding = DocumentSnapshot::of(document)->partEncoding();
    const char *parts = encoding == PartFile::Encoding::Windows1252 ? "code page"
        : encoding == PartFile::Encoding::Utf8                      ? "UTF-8"
                                                                    : "UTF-8 with a mark";
    return {document.text(0, document.size()), parts};
}

QString seen(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

} // namespace

class TestDecoding : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { MemoryBudget::setCeiling(-1); }
    void encodings_data();
    void encodings();
    void everyCodePageByteSurvives();
    void fileSize();
    void openFailures();
    void largeTextsAcrossReads_data();
    void largeTextsAcrossReads();
    void utf8CheckAgreesWithTheReader();
};

void TestDecoding::encodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // How the parts are written, as far as it follows from the file: "code page" and "UTF-8"
    // for a file without a mark, read as such; "" when the text must be looked at.
    QTest::addColumn<QString>("parts");

    QTest::newRow("UTF-8 mark skipped") << QByteArray("\xEF\xBB\xBFh\xC3\xA9") << QStringLiteral("h\u00E9") << "";
    QTest::newRow("UTF-8 without mark") << QByteArray("h\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80")
                                        << QStringLiteral("h\u00E9 \u20AC \U0001F600") << "UTF-8";
    QTest::newRow("ASCII without mark is UTF-8") << QByteArray("plain\n") << QStringLiteral("plain\r\n") << "UTF-8";
    QTest::newRow("empty file is UTF-8") << QByteArray() << QString() << "UTF-8";
    QTest::newRow("U+FFFD itself is well-formed") << QByteArray("\xEF\xBF\xBD") << QStringLiteral("\uFFFD")
                                                  << "UTF-8";
    // One byte that is no UTF-8, anywhere, makes every byte the code page's.
    QTest::newRow("ill-formed byte after UTF-8") << QByteArray("h\xC3\xA9 \xE9") << QStringLiteral("h\u00C3\u00A9 \u00E9")
                                                 << "code page";
    QTest::newRow("UTF-8 cut short at the end") << QByteArray("a\xF0\x9F\x98")
                                                << QStringLiteral("a\u00F0\u0178\u02DC") << "code page";
    QTest::newRow("surrogate in UTF-8 form") << QByteArray("\xED\xA0\x80")
                                             << QStringLiteral("\u00ED\u00A0\u20AC") << "code page";
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF") << "code page";
    QTest::newRow("code page specials") << QByteArray("\x80\x9F\xA0\xFF")
                                        << QStringLiteral("\u20AC\u0178\u00A0\u00FF") << "code page";
    QTest::newRow("undefined bytes are C1 controls") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                                     << QStringLiteral("\u0081\u008D\u008F\u0090\u009D")
                                                     << "code page";
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEh\0\xE9\0\n\0", 8) << QStringLiteral("h\u00E9\r\n") << "";
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0h\x20\xAC\0\r", 8) << QStringLiteral("h\u20AC\r\n") << "";
    QTest::newRow("UTF-16 pair") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << QStringLiteral("\U0001F600") << "";
    QTest::newRow("UTF-16 lone high surrogate") << QByteArray("\xFF\xFE\x3D\xD8h\0", 6)
                                                << QStringLiteral("\uFFFDh") << "";
    QTest::newRow("UTF-16 lone low surrogate") << QByteArray("\xFF\xFE\x00\xDEh\0", 6)
                                               << QStringLiteral("\uFFFDh") << "";
    QTest::newRow("UTF-16 odd trailing byte") << QByteArray("\xFF\xFEh\0i", 5) << QStringLiteral("h\uFFFD") << "";
    // Long enough for a block to be counted at once, with one byte beyond it.
    QTest::newRow("UTF-16 LE odd length, a block long")
        << QByteArray("\xFF\xFE" + QByteArray("a\0", 2).repeated(9) + "b") << QStringLiteral("aaaaaaaaa\uFFFD") << "";
    QTest::newRow("UTF-16 BE odd length, a block long")
        << QByteArray("\xFE\xFF" + QByteArray("\0a", 2).repeated(9) + "b")
        << QStringLiteral("aaaaaaaaa\uFFFD") << "";
    QTest::newRow("UTF-8 invalid bytes, rest kept")
        << QByteArray("\xEF\xBB\xBF" "a\xFF" "b\xE2\x82" "c\xED\xA0\x80" "d")
        << QStringLiteral("a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFDd") << "";
    QTest::newRow("UTF-8 truncated at the end") << QByteArray("\xEF\xBB\xBF" "a\xF0\x9F\x98")
                                                << QStringLiteral("a\uFFFD") << "";
    QTest::newRow("short of a mark") << QByteArray("\xEF\xBB") << QStringLiteral("\u00EF\u00BB") << "code page";
    QTest::newRow("only a mark") << QByteArray("\xFF\xFE") << QString() << "";
}

void TestDecoding::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, parts);
    for (const bool held : {true, false}) {
        const Read read = readAsDocument(bytes, held);
        QCOMPARE(read.text, seen(text));
        // As a file without a mark was read; any other in the code page when every character
        // of it is the code page's.
        const bool fits = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
            return !c.isSurrogate() && Windows1252::fromUnicode(c.unicode()) >= 0;
        });
        const QString expected = !parts.isEmpty() ? parts : fits ? "code page" : "UTF-8 with a mark";
        QCOMPARE(read.parts, expected);
    }
}

// Every byte but CR and LF must come back as the character the code page gives it, the five
// bytes Windows-1252 leaves undefined as the C1 controls of the same value.
void TestDecoding::everyCodePageByteSurvives()
{
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            bytes += char(b);
    }
    QStringDecoder reference("windows-1252");
    QVERIFY(reference.isValid());
    const QString expected = reference.decode(bytes);
    // A byte that is no UTF-8 keeps the text from being read as UTF-8.
    QCOMPARE(readAsDocument(bytes + "\xFF").text, expected + u'\u00FF');
    QCOMPARE(expected.at(0x81 - 2), QChar(0x81));
    QCOMPARE(expected.at(0x80 - 2), QChar(0x20AC));
}

void TestDecoding::fileSize()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("nine.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(900, 'x'));
    file.close();
    QCOMPARE(FileSizeOf(file.fileName()), qint64(900));
    QCOMPARE(FileSizeOf(dir.filePath("missing.txt")), qint64(0));
    QCOMPARE(FileSizeOf(QString()), qint64(0));
}

// A file that cannot be read as a text is refused with a message that names it.
void TestDecoding::openFailures()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.txt");
    for (const QString &path : {missing, dir.path()}) {
        try {
            Document document(path);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QCOMPARE(failure.failure().kind, FileFailure::Kind::CannotOpen);
            QCOMPARE(failure.failure().path, path);
            QVERIFY(!failure.failure().systemReason.isEmpty());
        }
    }
}

void TestDecoding::largeTextsAcrossReads_data()
{
    QTest::addColumn<QByteArray>("mark");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("tail"); // bytes after the text

    QTest::newRow("Windows-1252") << QByteArray() << QByteArray("windows-1252") << QByteArray();
    QTest::newRow("UTF-8") << QByteArray("\xEF\xBB\xBF") << QByteArray("UTF-8") << QByteArray();
    QTest::newRow("UTF-8 without mark") << QByteArray() << QByteArray("UTF-8") << QByteArray();
    // Found megabytes on: every byte before it is the code page's all the same.
    QTest::newRow("UTF-8 without mark, a code page byte at the end")
        << QByteArray() << QByteArray("UTF-8") << QByteArray("\xE9");
    QTest::newRow("UTF-8 without mark, a code page byte megabytes before the end")
        << QByteArray() << QByteArray("UTF-8") << QByteArray("\xE9") + QByteArray(3'000'000, 'a');
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << QByteArray("UTF-16LE") << QByteArray();
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << QByteArray("UTF-16BE") << QByteArray();
}

// Texts of several megabytes are read a step at a time and indexed in blocks: breaks and
// characters that straddle two must come out as anywhere else.
void TestDecoding::largeTextsAcrossReads()
{
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, tail);

    const QStringList pieces = {"plain ascii words ", "\r\n", "\r", "\n", "\n\r", "\u00E9t\u00E9",
                                "\u20AC", "x", "  "};
    const QStringList wide = {"\u4E2D\u6587", "\U0001F600"};
    QRandomGenerator random(7);
    QString text;
    while (text.size() < 5'000'000) {
        const bool outside = encoding != "windows-1252" && random.bounded(50) == 0;
        text += outside ? wide.at(random.bounded(2)) : pieces.at(random.bounded(pieces.size()));
    }
    QStringEncoder encoder(encoding.constData());
    const QByteArray bytes = mark + QByteArray(encoder.encode(text)) + tail;
    if (!tail.isEmpty())
        text = QStringDecoder("windows-1252").decode(bytes);

    const QString expected = seen(text);
    for (const bool held : {true, false})
        QCOMPARE(readAsDocument(bytes, held).text, expected);
}

// The check 16 bytes at a time against the reader's, a character at a time, on bytes that are
// nearly UTF-8: sequences of every length, each now and then cut short, too long or overlong,
// at every place relative to the 16-byte blocks, and at the very end.
void TestDecoding::utf8CheckAgreesWithTheReader()
{
    static const QByteArrayList pieces = {"a", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                                          "\xEE\x80\x80", "\xF4\x8F\xBF\xBF", "\xC2\x80", "\xEF\xBF\xBD"};
    static const QByteArrayList faults = {"\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xC1\xBF",
                                          "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                                          "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xC3\xA9\xA9"};
    if (!__builtin_cpu_supports("ssse3"))
        QSKIP("The checks in blocks need SSSE3 at least");
    const bool avx2 = __builtin_cpu_supports("avx2");
    QRandomGenerator random(11);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        const int length = random.bounded(140);
        while (bytes.size() < length)
            bytes += pieces.at(random.bounded(pieces.size()));
        if (round % 2 == 0)
            bytes.insert(random.bounded(bytes.size() + 1), faults.at(random.bounded(faults.size())));
        const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
        const auto *end = begin + bytes.size();
        const bool wellFormed = Utf8Check::isWellFormedPlain(begin, end);
        QVERIFY2(Utf8Check::Detail::isWellFormedSsse3(begin, end) == wellFormed, bytes.toHex(' ').constData());
        if (avx2)
            QVERIFY2(Utf8Check::Detail::isWellFormedAvx2(begin, end) == wellFormed, bytes.toHex(' ').constData());
    }
}

QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_decoding.moc"
