#include "core/encodings/transcoding/linebreaks.h"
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

} // namespace

class TestTranscodingBlocks : public QObject
{
    Q_OBJECT

private slots:
    void lineBreaks_data();
    void lineBreaks();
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

QTEST_GUILESS_MAIN(TestTranscodingBlocks)
#include "tst_transcodingblocks.moc"
