#include "core/encodings/transcoding/linebreaks.h"
#include "core/encodings/transcoding/utf8check.h"
#include "core/encodings/transcoding/wideblocks.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QTest>

namespace {

// A piece as the blocks take it: every lone CR or LF becomes CR LF, a CR LF stays; a CR last
// stands alone, and an LF first has no CR before it.
QByteArray withCrLf(const QByteArray &piece)
{
    QByteArray out;
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const char byte = piece.at(i);
        if (byte != '\r' && byte != '\n') {
            out += byte;
            continue;
        }
        if (byte == '\r' && i + 1 < piece.size() && piece.at(i + 1) == '\n')
            ++i;
        out += "\r\n";
    }
    return out;
}

// Bytes of every kind, with CRs and LFs put on purpose where blocks of 16, 32 and 64 bytes
// begin and end (one before, at and after each edge), and anywhere else.
QByteArray randomPiece(QRandomGenerator &random)
{
    const int length = random.bounded(400);
    QByteArray piece(length, 'a');
    for (char &byte : piece)
        byte = char(random.bounded(4) == 0 ? random.bounded(256) : 'a' + random.bounded(26));
    const int breaks = random.bounded(length / 8 + 2);
    for (int i = 0; i < breaks && length > 0; ++i) {
        const int edge = 16 << random.bounded(3);
        const int at = random.bounded(2) == 0 ? (random.bounded(length / edge + 1) * edge + random.bounded(3) - 1)
                                              : random.bounded(length);
        if (at < 0 || at >= length)
            continue;
        static const char *const kinds[] = {"\r", "\n", "\r\n", "\n\r"};
        const QByteArray kind = kinds[random.bounded(4)];
        piece.replace(at, std::min<qsizetype>(kind.size(), length - at), kind.first(std::min<qsizetype>(kind.size(), length - at)));
    }
    return piece;
}

using Check = bool (*)(const unsigned char *, const unsigned char *);

bool isWellFormed(Check check, const QByteArray &bytes)
{
    const auto *begin = reinterpret_cast<const unsigned char *>(bytes.constData());
    return check(begin, begin + bytes.size());
}

const QByteArrayList WellFormed = {"a", "\n", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xED\x9F\xBF",
                                   "\xEE\x80\x80", "\xF4\x8F\xBF\xBF", "\xC2\x80", "\xEF\xBF\xBD", "\xE0\xA0\x80"};
const QByteArrayList IllFormed = {"\x80", "\xBF", "\xC3", "\xE2\x82", "\xF0\x9F\x98", "\xC0\xAF", "\xC1\xBF",
                                  "\xE0\x9F\xBF", "\xED\xA0\x80", "\xF0\x8F\xBF\xBF", "\xF4\x90\x80\x80",
                                  "\xF5\x80\x80\x80", "\xFF", "\xFE", "\xC3\xA9\xA9", "\xE2\x82\xAC\x80"};

// Well-formed characters strung together, with stretches of plain ASCII long enough to be
// passed over four blocks at a time.
QByteArray wellFormedText(QRandomGenerator &random, qsizetype length)
{
    QByteArray text;
    while (text.size() < length) {
        if (random.bounded(8) == 0)
            text += QByteArray(random.bounded(300), 'x');
        else
            text += WellFormed.at(random.bounded(WellFormed.size()));
    }
    return text;
}

} // namespace

class TestTranscodingBlocks : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
    void utf8Check_data();
    void utf8Check();
};

void TestTranscodingBlocks::lineBreaks_data()
{
    QTest::addColumn<bool>("wide");

    QTest::newRow("16 bytes at a time") << false;
    if (WideBlocks::available())
        QTest::newRow("64 bytes at a time") << true;
}

// The breaks made CR LF, and whether any needs it, as a byte at a time would find them.
void TestTranscodingBlocks::lineBreaks()
{
    QFETCH(bool, wide);

    QRandomGenerator random(1310);
    for (int round = 0; round < 20000; ++round) {
        const QByteArray piece = randomPiece(random);
        const QByteArray expected = withCrLf(piece);
        const auto *begin = reinterpret_cast<const unsigned char *>(piece.constData());
        const auto *end = begin + piece.size();
        QByteArray copied(2 * piece.size() + LineBreaks::CopySlack, Qt::Uninitialized);
        copied.resize(LineBreaks::copyWithCrLf(begin, end, copied.data(), wide) - copied.constData());
        QVERIFY2(copied == expected, piece.toHex(' ').constData());
        QVERIFY2(LineBreaks::hasLoneBreaks(begin, end, wide) == (expected != piece), piece.toHex(' ').constData());
    }
}

void TestTranscodingBlocks::utf8Check_data()
{
    QTest::addColumn<void *>("check");

    if (__builtin_cpu_supports("ssse3"))
        QTest::newRow("SSSE3, 16 bytes at a time") << reinterpret_cast<void *>(&Utf8Check::Detail::isWellFormedSsse3);
    if (__builtin_cpu_supports("avx2"))
        QTest::newRow("AVX2, 32 bytes at a time") << reinterpret_cast<void *>(&Utf8Check::Detail::isWellFormedAvx2);
    if (WideBlocks::available())
        QTest::newRow("AVX-512, 64 bytes at a time") << reinterpret_cast<void *>(&Utf8Check::Detail::isWellFormedAvx512);
    if (QTest::currentDataTag() == nullptr && !__builtin_cpu_supports("ssse3"))
        QSKIP("this processor has no blocks to check in");
}

// Against the reader, a character at a time: each ill-formed sequence at every place of a
// text that crosses several stretches of four blocks (at and around every edge of a block,
// after plain stretches that skip the lookups, at the very end), and random texts of every
// length around a block's.
void TestTranscodingBlocks::utf8Check()
{
    QFETCH(void *, check);
    const auto blocks = reinterpret_cast<Check>(check);
    const auto plain = &Utf8Check::isWellFormedPlain;

    QRandomGenerator random(88);
    // Plain ASCII in the middle for more than two stretches of the widest blocks.
    const QByteArray text = wellFormedText(random, 400) + QByteArray(600, 'x') + wellFormedText(random, 400);
    QVERIFY(isWellFormed(plain, text));
    QVERIFY(isWellFormed(blocks, text));
    for (const QByteArray &fault : IllFormed) {
        for (qsizetype at = 0; at <= text.size(); ++at) {
            QByteArray faulty = text;
            faulty.insert(at, fault);
            const bool expected = isWellFormed(plain, faulty);
            QVERIFY2(isWellFormed(blocks, faulty) == expected, qPrintable(QString("%1 at %2").arg(fault.toHex(' ')).arg(at)));
            faulty.truncate(at + fault.size());
            QVERIFY2(isWellFormed(blocks, faulty) == isWellFormed(plain, faulty),
                     qPrintable(QString("%1 at the end, %2").arg(fault.toHex(' ')).arg(at)));
        }
    }
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes = wellFormedText(random, random.bounded(600));
        if (round % 2 == 0)
            bytes.insert(random.bounded(bytes.size() + 1), IllFormed.at(random.bounded(IllFormed.size())));
        QVERIFY2(isWellFormed(blocks, bytes) == isWellFormed(plain, bytes), bytes.toHex(' ').constData());
    }
}

QTEST_GUILESS_MAIN(TestTranscodingBlocks)
#include "tst_transcodingblocks.moc"
