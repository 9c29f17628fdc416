/*
 * Checks that TextDecoder turns bytes in several encodings into UTF-8 with CR LF breaks, and how
 * it deals with failures, stops and files that change while read. Text goes from the decoder into
 * a TextSink: RecordingSink notes calls that come out of order, and HookedSink runs a test's own
 * code in the middle of a decode. Expected values are written out by hand, come from Qt's
 * converters, or come from decoding the same bytes in memory. The random tests use fixed seeds, so
 * a failing case comes back on the next run.
 */
#include "testfiles.h"

#include "core/backgroundsink.h"
#include "core/failure.h"
#include "core/filesize.h"
#include "core/textdecoder.h"
#include "core/textsink.h"
#include "core/transcoding/utf8check.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <new>
#include <stop_token>

namespace {

// Records what it is given and how: room asked for once, before any text, exactly what
// comes. It may be fed on another thread, so it notes misuse for the test to check
// afterwards rather than checking there.
class RecordingSink : public TextSink
{
public:
    void reserve(qsizetype bytes) override
    {
        if (reserved >= 0)
            misuse << "room asked for twice";
        reserved = bytes;
    }
    void append(QByteArrayView utf8) override
    {
        if (reserved < 0)
            misuse << "text before room";
        text += utf8;
        ++pieces;
    }
    // Has to come before reserve() and at most once. It may also not come at all, which leaves
    // partEncoding empty and is no misuse.
    void notePartEncoding(PartFile::Encoding encoding) override
    {
        if (reserved >= 0)
            misuse << "parts' encoding told after the room";
        if (partEncoding)
            misuse << "parts' encoding told twice";
        partEncoding = encoding;
    }
    // What was told against the rules, in order; empty when all went right.
    QString problems() const
    {
        QStringList all = misuse;
        // The room asked for must be the exact size of the text, not just enough for it: 10 bytes
        // asked for and 9 given is a problem.
        if (reserved != text.size())
            all << QString("%1 bytes asked for, %2 given").arg(reserved).arg(text.size());
        return all.join("; ");
    }

    // -1 stands for "not asked yet", which keeps it apart from a request for 0 bytes.
    qsizetype reserved = -1;
    QByteArray text;
    int pieces = 0;
    std::optional<PartFile::Encoding> partEncoding;
    QStringList misuse;
};

// Lets a test act at the moments the decoder hands text on.
class HookedSink : public TextSink
{
public:
    void reserve(qsizetype) override
    {
        if (onReserve)
            onReserve();
    }
    void append(QByteArrayView utf8) override
    {
        text += utf8;
        // The count goes up before the hook runs, so a hook that throws on piece 2 leaves pieces
        // at 2.
        if (onAppend)
            onAppend(++pieces);
    }
    std::function<void()> onReserve;
    std::function<void(int piece)> onAppend;
    QByteArray text;
    int pieces = 0;
};

// Misuse of the sink takes the place of the text, in angle brackets, so one comparison of the
// result checks both the bytes and the order of the calls.
QByteArray decodedFile(const QString &path)
{
    RecordingSink sink;
    TextDecoder::decodeFile(path, sink);
    const QString problems = sink.problems();
    return problems.isEmpty() ? sink.text : "<" + problems.toUtf8() + ">";
}

} // namespace

class TestDecoding : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void encodings_data();
    void encodings();
    void everyCodePageByteSurvives();
    void fileSize();
    void decodeFile();
    void decodeFileFailures();
    void largeTextsAcrossSteps_data();
    void largeTextsAcrossSteps();
    void fileChangingWhileRead_data();
    void fileChangingWhileRead();
    void stopEndsTheWork();
    void backgroundSinkPassesTextAndFailures();
    void utf8CheckAgreesWithTheReader();
};

// A break ends a line rather than opening one, so the count is the number of breaks, plus one when
// text follows the last: "a\r\n\r\n" has 2 lines, "a\rb\nc\r\nd" has 4.
void TestDecoding::lineBreaks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("lines");

    QTest::newRow("empty file") << QByteArray() << QByteArray() << 0;
    QTest::newRow("only CR LF") << QByteArray("\r\n") << QByteArray("\r\n") << 1;
    QTest::newRow("every kind of break") << QByteArray("a\rb\nc\r\nd") << QByteArray("a\r\nb\r\nc\r\nd") << 4;
    // Only CR followed by LF is one break. Here LF and CR each become a CR LF, which leaves an
    // empty line between a and b.
    QTest::newRow("LF CR is two breaks") << QByteArray("a\n\rb") << QByteArray("a\r\n\r\nb") << 3;
    QTest::newRow("trailing break opens no line") << QByteArray("a\r\n\r\n") << QByteArray("a\r\n\r\n") << 2;
    QTest::newRow("no break") << QByteArray("abc") << QByteArray("abc") << 1;
    QTest::newRow("lone CR at the end") << QByteArray("a\r") << QByteArray("a\r\n") << 1;
    // The first CR stands alone and the second pairs with the LF, so three bytes make two breaks.
    QTest::newRow("CR CR LF") << QByteArray("\r\r\n") << QByteArray("\r\n\r\n") << 2;
    // The size is given because QByteArray would otherwise end the literal at its NUL.
    QTest::newRow("NUL is kept") << QByteArray("a\0b", 3) << QByteArray("a\0b", 3) << 1;
}

void TestDecoding::lineBreaks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, text);
    QFETCH(int, lines);
    const QByteArray decoded = TextDecoder::decode(bytes);
    QCOMPARE(decoded, text);
    QCOMPARE(TextDecoder::lineCountOf(decoded), lines);
}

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
    // These bytes would spell U+D800, a surrogate, which UTF-8 does not allow.
    QTest::newRow("surrogate in UTF-8 form") << QByteArray("\xED\xA0\x80")
                                             << QStringLiteral("\u00ED\u00A0\u20AC") << "code page";
    // C0 AF would spell "/" in two bytes where one is enough, and UTF-8 allows the shortest form
    // only.
    QTest::newRow("overlong form") << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF") << "code page";
    QTest::newRow("code page specials") << QByteArray("\x80\x9F\xA0\xFF")
                                        << QStringLiteral("\u20AC\u0178\u00A0\u00FF") << "code page";
    QTest::newRow("undefined bytes are C1 controls") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                                     << QStringLiteral("\u0081\u008D\u008F\u0090\u009D")
                                                     << "code page";
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFEh\0\xE9\0\n\0", 8) << QStringLiteral("h\u00E9\r\n") << "";
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF\0h\x20\xAC\0\r", 8) << QStringLiteral("h\u20AC\r\n") << "";
    // With the low byte first the units are D83D and DE00, a pair that makes the one character
    // U+1F600.
    QTest::newRow("UTF-16 pair") << QByteArray("\xFF\xFE\x3D\xD8\x00\xDE", 6) << QStringLiteral("\U0001F600") << "";
    // D83D is followed by h instead of a low surrogate, so it alone is replaced and h is still
    // read.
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
    // A mark settles the encoding, so bad bytes are replaced and do not turn the file into code
    // page text. E2 82 is the start of a character cut short and gives one U+FFFD; ED may not be
    // followed by A0, so ED, A0 and 80 give one each. The literal is split so that the letters are
    // not taken as further hex digits.
    QTest::newRow("UTF-8 invalid bytes, rest kept")
        << QByteArray("\xEF\xBB\xBF" "a\xFF" "b\xE2\x82" "c\xED\xA0\x80" "d")
        << QStringLiteral("a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFDd") << "";
    QTest::newRow("UTF-8 truncated at the end") << QByteArray("\xEF\xBB\xBF" "a\xF0\x9F\x98")
                                                << QStringLiteral("a\uFFFD") << "";
    // Two of the mark's three bytes are no mark, and as UTF-8 they are a character cut short, so
    // the code page is left.
    QTest::newRow("short of a mark") << QByteArray("\xEF\xBB") << QStringLiteral("\u00EF\u00BB") << "code page";
    QTest::newRow("only a mark") << QByteArray("\xFF\xFE") << QString() << "";
}

void TestDecoding::encodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QFETCH(QString, parts);
    RecordingSink sink;
    TextDecoder::decode(bytes, sink);
    QVERIFY2(sink.problems().isEmpty(), qPrintable(sink.problems()));
    QCOMPARE(QString::fromUtf8(sink.text), text);
    // Stays empty when the sink was told no encoding, which is what the rows with "" expect.
    QString told;
    if (sink.partEncoding == PartFile::Encoding::Windows1252)
        told = "code page";
    else if (sink.partEncoding == PartFile::Encoding::Utf8)
        told = "UTF-8";
    else if (sink.partEncoding)
        told = "UTF-8 with a mark";
    QCOMPARE(told, parts);
}

// Every byte but CR and LF must come back as the character the code page gives it, the five
// bytes Windows-1252 leaves undefined as the C1 controls of the same value.
void TestDecoding::everyCodePageByteSurvives()
{
    // The array begins 00 01, which is no mark, and 80 right after 7F is ill-formed UTF-8, so all
    // of it is read in the code page.
    QByteArray bytes;
    for (int b = 0; b < 256; ++b) {
        // These two would come back as CR LF, and the text would no longer match the reference
        // character for character.
        if (b != '\r' && b != '\n')
            bytes += char(b);
    }
    QStringDecoder reference("windows-1252");
    QVERIFY(reference.isValid());
    const QString expected = reference.decode(bytes);
    QCOMPARE(QString::fromUtf8(TextDecoder::decode(bytes)), expected);
    // With CR and LF left out, later bytes stand two places earlier: 0x81 is at index 127. These
    // two lines check the reference itself, on an undefined byte and on the euro sign.
    QCOMPARE(expected.at(0x81 - 2), QChar(0x81));
    QCOMPARE(expected.at(0x80 - 2), QChar(0x20AC));
}

void TestDecoding::fileSize()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("nine.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(900, 'x'));
    // Closing writes out what QFile still holds in its buffer; the size on disk could be short of
    // 900 before that.
    file.close();
    QCOMPARE(FileSizeOf(file.fileName()), qint64(900));
    // A file that is not there and an empty path both give 0 rather than a failure.
    QCOMPARE(FileSizeOf(dir.filePath("missing.txt")), qint64(0));
    QCOMPARE(FileSizeOf(QString()), qint64(0));
}

void TestDecoding::decodeFile()
{
    QTemporaryDir dir;
    QFile file(dir.filePath("a.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xFEx\0\n\0", 6);
    file.close();
    QCOMPARE(decodedFile(file.fileName()), QByteArray("x\r\n"));

    QFile empty(dir.filePath("empty.txt"));
    QVERIFY(empty.open(QIODevice::WriteOnly));
    empty.close();
    // The sink must be asked for 0 bytes even here, or decodedFile() would return a problem
    // instead of nothing.
    QCOMPARE(decodedFile(empty.fileName()), QByteArray());
}

void TestDecoding::decodeFileFailures()
{
    QTemporaryDir dir;
    const QString missing = dir.filePath("gone.txt");
    // A path with nothing there and a path that is a directory must both end in a Failure that
    // names the path.
    for (const QString &path : {missing, dir.path()}) {
        try {
            RecordingSink sink;
            TextDecoder::decodeFile(path, sink);
            QFAIL("no failure");
        } catch (const Failure &failure) {
            QVERIFY2(failure.message().contains(path), qPrintable(failure.message()));
            // Asks for more than 20 characters besides the path, so a message that only repeats
            // the path does not pass.
            QVERIFY(failure.message().size() > path.size() + 20);
        }
    }
}

void TestDecoding::largeTextsAcrossSteps_data()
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
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") << QByteArray("UTF-16LE") << QByteArray();
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") << QByteArray("UTF-16BE") << QByteArray();
}

// Texts of several megabytes are decoded a step at a time: breaks and characters that
// straddle two steps must come out as if decoded at once.
void TestDecoding::largeTextsAcrossSteps()
{
    QFETCH(QByteArray, mark);
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, tail);

    // Pieces are joined at random, so a "\r" with a "\n" after it becomes a single break. That is
    // why the expected text is worked out from the finished text and not piece by piece.
    const QStringList pieces = {"plain ascii words ", "\r\n", "\r", "\n", "\n\r", "\u00E9t\u00E9",
                                "\u20AC", "x", "  "};
    // Characters the code page lacks. They are put in about once in 50 pieces, and not at all for
    // windows-1252, which could not encode them.
    const QStringList wide = {"\u4E2D\u6587", "\U0001F600"};
    QRandomGenerator random(7);
    QString text;
    // The size counts UTF-16 units, so the UTF-16 files come to about 10 million bytes.
    while (text.size() < 5'000'000) {
        const bool outside = encoding != "windows-1252" && random.bounded(50) == 0;
        text += outside ? wide.at(random.bounded(2)) : pieces.at(random.bounded(pieces.size()));
    }
    // QStringEncoder writes no mark by default, so the row's mark is put in front by hand.
    QStringEncoder encoder(encoding.constData());
    const QByteArray bytes = mark + QByteArray(encoder.encode(text)) + tail;
    // The E9 at the end makes the file ill-formed UTF-8, so what is expected is every byte read as
    // the code page: an é, stored as C3 A9, comes out as two characters.
    if (!tail.isEmpty())
        text = QStringDecoder("windows-1252").decode(bytes);

    QTemporaryDir dir;
    QFile file(dir.filePath("large.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();

    QString expected = text;
    // Every break is first brought down to one LF, then widened. Replacing the pairs first
    // matters: with lone CRs replaced before them, a CR LF would turn into two breaks.
    expected.replace("\r\n", "\n").replace('\r', '\n').replace("\n", "\r\n");
    QCOMPARE(decodedFile(file.fileName()), expected.toUtf8());
    QCOMPARE(TextDecoder::decode(bytes), expected.toUtf8());
}

void TestDecoding::fileChangingWhileRead_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("whole");

    // "whole" tells whether all of the text the file had at first must come out, or only a
    // beginning of it.
    QTest::newRow("cut short while decoded") << "truncate at piece 1" << false;
    // reserve() comes before any text, so the file has shrunk to 100 bytes by the time the first
    // piece is made.
    QTest::newRow("emptied between counting and decoding") << "truncate at reserve" << false;
    QTest::newRow("grows while decoded") << "grow at piece 1" << true;
    // The path then leads to another file, and the text must still be that of the one the decoder
    // opened.
    QTest::newRow("replaced while decoded") << "replace at piece 1" << true;
}

// Another program may change a file while it loads (a log rotated as it is opened): the
// load ends with the text read so far, or the text the file had, and never faults.
void TestDecoding::fileChangingWhileRead()
{
    QFETCH(QString, change);
    QFETCH(bool, whole);

    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    // About 4.7 MB. It has to be too much for one piece, since a file cut at piece 1 is expected
    // to give less than the whole text.
    const QByteArray bytes = numberedLines(400000, "\n");
    QVERIFY(writeFile(path, bytes));
    QVERIFY(writeFile(dir.filePath("new.txt"), "new\n"));
    const QByteArray expected = TextDecoder::decode(bytes);

    // The change is made inside the call to decodeFile, where a failed QVERIFY would only leave
    // the lambda. The outcome is kept here and checked afterwards.
    bool changed = false;
    const auto act = [&] {
        QFile file(path);
        if (change.startsWith("truncate"))
            changed = file.resize(100);
        else if (change.startsWith("grow"))
            changed = file.open(QIODevice::Append) && file.write(QByteArray(1 << 20, 'x')) == 1 << 20;
        else
            changed = QFile::remove(path) && QFile::rename(dir.filePath("new.txt"), path);
    };
    HookedSink sink;
    if (change.endsWith("reserve"))
        sink.onReserve = act;
    else
        sink.onAppend = [&](int piece) {
            // The change is made once: a second replacement would find new.txt gone and set
            // changed to false.
            if (piece == 1)
                act();
        };
    TextDecoder::decodeFile(path, sink);

    QVERIFY(changed);
    if (whole) {
        QVERIFY(sink.text == expected);
    } else {
        // How much comes out depends on how far the decoder had read, so only two things are
        // asked: it is less than the whole, and nothing in it differs from the beginning of the
        // text.
        QVERIFY(sink.text.size() < expected.size());
        QVERIFY(expected.startsWith(sink.text));
    }
}

void TestDecoding::stopEndsTheWork()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("long.txt");
    QVERIFY(writeFile(path, numberedLines(400000)));
    std::stop_source stop;
    HookedSink sink;
    sink.onAppend = [&](int) { stop.request_stop(); };
    TextDecoder::decodeFile(path, sink, stop.get_token());
    // The stop is asked for while the first piece is handed on, so the decoder has to look at the
    // token before it hands on a second.
    QCOMPARE(sink.pieces, 1);

    // Asked before the first step, nothing is read.
    HookedSink untouched;
    bool reserved = false;
    untouched.onReserve = [&] { reserved = true; };
    // The token belongs to the source stopped above, so it is already set when this call begins.
    TextDecoder::decodeFile(path, untouched, stop.get_token());
    QVERIFY(!reserved);
    QCOMPARE(untouched.pieces, 0);
}

// Text handed on through another thread arrives whole and in order; a failure there reaches
// the thread that decodes.
void TestDecoding::backgroundSinkPassesTextAndFailures()
{
    const QByteArray bytes = numberedLines(300000, "\r");
    RecordingSink target;
    {
        BackgroundSink background(target);
        TextDecoder::decode(bytes, background);
        // The target is read only after this call and the end of the scope, since until then
        // another thread may be adding to it.
        background.finish();
    }
    QVERIFY2(target.problems().isEmpty(), qPrintable(target.problems()));
    QVERIFY(target.text == TextDecoder::decode(bytes));

    HookedSink failing;
    failing.onAppend = [](int piece) {
        if (piece == 2)
            throw std::bad_alloc();
    };
    bool thrown = false;
    // Decoding and finish() stand in the same try, so the test passes whichever of them hands the
    // failure on.
    try {
        BackgroundSink background(failing);
        TextDecoder::decode(bytes, background);
        background.finish();
    } catch (const std::bad_alloc &) {
        thrown = true;
    }
    QVERIFY(thrown);
    // No piece may follow the one that failed.
    QCOMPARE(failing.pieces, 2);
}

// Runs the tests with a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_decoding.moc"

// The check 16 bytes at a time against the reader's, a character at a time, on bytes that are
// nearly UTF-8: sequences of every length, each now and then cut short, too long or overlong,
// at every place relative to the 16-byte blocks, and at the very end.
void TestDecoding::utf8CheckAgreesWithTheReader()
{
    // Among them are characters at the edges of what is allowed: U+0080, the first of two bytes;
    // U+D7FF and U+E000, on either side of the surrogates; and U+10FFFF, the last of all.
    static const QByteArrayList pieces = {"a", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                                          "\xEE\x80\x80", "\xF4\x8F\xBF\xBF", "\xC2\x80", "\xEF\xBF\xBD"};
    // Several lie just past those edges: ED A0 80 would be U+D800, F4 90 80 80 would be U+110000,
    // and E0 9F BF is U+07FF in a byte too many.
    static const QByteArrayList faults = {"\x80", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xC1\xBF",
                                          "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                                          "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xC3\xA9\xA9"};
    if (!__builtin_cpu_supports("ssse3"))
        QSKIP("The checks in blocks need SSSE3 at least");
    // The wider check is run only where the processor has AVX2, as its instructions would end the
    // program elsewhere; the SSSE3 check is compared in every round.
    const bool avx2 = __builtin_cpu_supports("avx2");
    QRandomGenerator random(11);
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // From 0 to 139 bytes, before the last piece runs over by up to three: empty input, input
        // shorter than a block, and several blocks with a rest.
        const int length = random.bounded(140);
        while (bytes.size() < length)
            bytes += pieces.at(random.bounded(pieces.size()));
        // Every other round gets one fault, at any byte from the start to the very end, so it can
        // also split a character.
        if (round % 2 == 0)
            bytes.insert(random.bounded(bytes.size() + 1), faults.at(random.bounded(faults.size())));
        const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
        const auto *end = begin + bytes.size();
        // This check is the measure for the other two, so the test need not know which rounds are
        // well-formed.
        const bool wellFormed = Utf8Check::isWellFormedPlain(begin, end);
        // A failure prints the bytes in hex, which is enough to repeat the case by itself.
        QVERIFY2(Utf8Check::Detail::isWellFormedSsse3(begin, end) == wellFormed, bytes.toHex(' ').constData());
        if (avx2)
            QVERIFY2(Utf8Check::Detail::isWellFormedAvx2(begin, end) == wellFormed, bytes.toHex(' ').constData());
    }
}
