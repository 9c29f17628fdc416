#include "splitdriver.h"
#include "testfiles.h"
#include "core/encodings/textencoding.h"
#include "core/encodings/transcoding/windows1252.h"
#include "core/split/partfile.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <iterator>
#include <type_traits>

using namespace Qt::StringLiterals;

namespace {

const QByteArray Utf8Mark = "\xEF\xBB\xBF";
const char *const Breaks[] = {"\r", "\n", "\r\n", "\n\r"};

// CR LF is one break; any other CR or LF is a break of its own, so LF CR is two. Every break
// becomes CR LF, and a text that is not empty ends with one.
template <class Text>
Text normalised(const Text &text)
{
    Text out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == '\r' || text.at(i) == '\n') {
            if (text.at(i) == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n')
                ++i;
            out += "\r\n";
        } else {
            out += text.at(i);
        }
    }
    if (!out.isEmpty() && !out.endsWith("\r\n"))
        out += "\r\n";
    return out;
}

// Lines of random length, many of them empty, ended by random breaks; the last one
// sometimes without.
template <class Text, class Character>
Text randomLines(QRandomGenerator &random, Character character)
{
    Text text;
    const int lines = random.bounded(1, 80);
    for (int line = 0; line < lines; ++line) {
        const int length = random.bounded(3) == 0 ? 0 : random.bounded(1, 60);
        for (int i = 0; i < length; ++i)
            text += character();
        if (line < lines - 1 || random.bounded(2) == 0)
            text += Breaks[random.bounded(4)];
    }
    return text;
}

QByteArray randomCodePageText(QRandomGenerator &random)
{
    QByteArray text = randomLines<QByteArray>(random, [&random] {
        char byte;
        do
            byte = char(random.bounded(256));
        while (byte == '\r' || byte == '\n');
        return byte;
    });
    // These first bytes are a byte-order mark: the file would be read as UTF-8 or UTF-16.
    if (text.startsWith("\xEF\xBB\xBF") || text.startsWith("\xFF\xFE") || text.startsWith("\xFE\xFF"))
        text[0] = 'x';
    return text;
}

// Characters from every corner a part must carry: ASCII, Latin-1, the code page's own
// above 0x7F, CJK and Hangul, and emoji beyond the BMP (surrogate pairs in UTF-16).
QString randomCharacter(QRandomGenerator &random)
{
    char32_t c = 0;
    switch (random.bounded(6)) {
    case 0: c = char32_t(random.bounded(0x20, 0x7F)); break;
    case 1: c = char32_t(random.bounded(0xA0, 0x100)); break;
    case 2: c = U"\u20AC\u201C\u2122\u0160\u0178"[random.bounded(5)]; break;
    case 3: c = char32_t(random.bounded(0x4E00, 0xA000)); break;
    case 4: c = char32_t(random.bounded(0xAC00, 0xD7A4)); break;
    case 5: c = char32_t(random.bounded(0x1F300, 0x1F650)); break;
    }
    return QString::fromUcs4(&c, 1);
}

QString randomUnicodeText(QRandomGenerator &random)
{
    QString text = randomLines<QString>(random, [&random] { return randomCharacter(random); });
    // At least one character the code page lacks, wherever it falls.
    qsizetype at = random.bounded(text.size() + 1);
    if (at < text.size() && text.at(at).isLowSurrogate())
        --at; // never between the halves of a pair
    text.insert(at, QStringLiteral("\U0001F600"));
    return text;
}

enum class Encoding { Utf16Le, Utf16Be, Utf8 };

QByteArray encoded(const QString &text, Encoding encoding)
{
    if (encoding == Encoding::Utf8)
        return Utf8Mark + text.toUtf8();
    const bool bigEndian = encoding == Encoding::Utf16Be;
    QByteArray bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    for (const QChar unit : text) {
        const char high = char(unit.unicode() >> 8);
        const char low = char(unit.unicode() & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

QString nameOf(NamingScheme scheme, int number)
{
    switch (scheme) {
    case NamingScheme::OriginalNamePartIndex: return QString("novelPart%1.txt").arg(number);
    case NamingScheme::PartIndex: return QString("Part%1.txt").arg(number);
    case NamingScheme::Index: return QString("%1.txt").arg(number);
    }
    return {};
}

const char *schemeName(NamingScheme scheme)
{
    switch (scheme) {
    case NamingScheme::OriginalNamePartIndex: return "Original File Name + Part + Index";
    case NamingScheme::PartIndex: return "Part + Index";
    case NamingScheme::Index: return "Index";
    }
    return "";
}

constexpr NamingScheme Schemes[] = {NamingScheme::OriginalNamePartIndex, NamingScheme::PartIndex,
                                    NamingScheme::Index};

struct Run
{
    std::optional<SplitRun::Refusal> refusal;
    QStringList boxes;
    QStringList names;  // every entry of the output folder, sorted
    QList<QByteArray> parts; // the expected names' contents, in order
};

Run splitIntoParts(const QByteArray &source, int parts, NamingScheme scheme, Keeping keeping = Keeping::Held)
{
    QTemporaryDir out;
    Run run;
    const SplitOutcome outcome =
        splitFile(SplitSettings{"/docs/novel.txt", out.path(), parts, scheme}, source, {}, keeping);
    run.refusal = outcome.refusal;
    run.boxes = outcome.boxes;
    run.names = QDir(out.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (int number = 1; number <= parts; ++number)
        run.parts << readFile(out.filePath(nameOf(scheme, number)));
    return run;
}

QStringList expectedNames(NamingScheme scheme, int parts)
{
    QStringList names;
    for (int number = 1; number <= parts; ++number)
        names << nameOf(scheme, number);
    names.sort();
    return names;
}

// Where two texts first differ, with a little of each from there.
template <class Text>
QString firstDifference(const Text &actual, const Text &expected)
{
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual.at(at) == expected.at(at))
        ++at;
    // Code units in hex: bytes, or UTF-16 units, shown as they are, broken or not.
    const auto excerpt = [at](const Text &text) {
        QStringList units;
        for (const auto unit : text.mid(at, 8)) {
            if constexpr (std::is_same_v<Text, QString>)
                units << QString::number(unit.unicode(), 16);
            else
                units << QString::number(uchar(unit), 16);
        }
        return units.join(' ');
    };
    return QString("sizes %1 and %2 (expected), first difference at %3: [%4] instead of [%5]")
        .arg(actual.size()).arg(expected.size()).arg(at).arg(excerpt(actual), excerpt(expected));
}

// Parts 1 to N-1 take (lines / N) lines each and the last one the rest.
QString partSizeProblem(const QList<qsizetype> &lineCounts, qsizetype lines)
{
    const qsizetype parts = lineCounts.size();
    for (qsizetype i = 0; i < parts; ++i) {
        const qsizetype expected = i < parts - 1 ? lines / parts : lines - (parts - 1) * (lines / parts);
        if (lineCounts.at(i) != expected)
            return QString("part %1 holds %2 lines instead of %3")
                .arg(i + 1).arg(lineCounts.at(i)).arg(expected);
    }
    return {};
}

QString runProblem(const Run &run, NamingScheme scheme, int parts, bool emptyText)
{
    if (run.refusal != (emptyText ? std::optional(SplitRun::Refusal::NoText) : std::nullopt))
        return run.refusal ? QString("refusal %1").arg(int(*run.refusal)) : QString("no refusal");
    if (emptyText)
        return run.names.isEmpty() ? QString() : "written: " + run.names.join(' ');
    if (run.boxes != QStringList{"Lintrel -Done-: File is splitted successfully!"})
        return "boxes: " + run.boxes.join(" | ");
    if (run.names != expectedNames(scheme, parts))
        return QString("%1 entries written: %2").arg(run.names.size()).arg(run.names.mid(0, 12).join(' '));
    return {};
}

} // namespace

class TestSplitProperties : public QObject
{
    Q_OBJECT

private slots:
    void codePageTextsComeBackByteForByte();
    void unicodeTextsComeBackAsUtf8_data();
    void unicodeTextsComeBackAsUtf8();
    void everyOffsetWithinABlock_data();
    void everyOffsetWithinABlock();
    void blockStepsGiveTheSameBytes_data();
    void blockStepsGiveTheSameBytes();
    void largePartsComeBackByteForByte_data();
    void largePartsComeBackByteForByte();
    void codePageCheckOfALargeText_data();
    void codePageCheckOfALargeText();
};

void TestSplitProperties::codePageTextsComeBackByteForByte()
{
    QRandomGenerator random(1252);
    for (int round = 0; round < 120; ++round) {
        const QByteArray source = randomCodePageText(random);
        const QByteArray expected = normalised(source);
        const qsizetype lines = expected.count("\r\n");
        for (const NamingScheme scheme : Schemes) {
            const int parts = random.bounded(1, int(lines) + 3);
            // Held or read from its file, whole or in pieces: the same parts.
            const Keeping keeping = EveryKeeping[round % std::size(EveryKeeping)];
            const Run run = splitIntoParts(source, parts, scheme, keeping);
            const QString where = QString("round %1 (%5), %2 lines in %3 parts named by %4: ")
                                      .arg(round).arg(lines).arg(parts).arg(schemeName(scheme)).arg(nameOf(keeping));

            const QString problem = runProblem(run, scheme, parts, expected.isEmpty());
            QVERIFY2(problem.isEmpty(), qPrintable(where + problem));
            if (expected.isEmpty())
                continue;
            QByteArray joined;
            QList<qsizetype> lineCounts;
            for (qsizetype i = 0; i < run.parts.size(); ++i) {
                const QByteArray &part = run.parts.at(i);
                // A mark is allowed only where the text itself holds those bytes.
                QVERIFY2(!part.startsWith(Utf8Mark) || expected.mid(joined.size(), 3) == Utf8Mark,
                         qPrintable(where + QString("part %1 starts with a byte-order mark").arg(i + 1)));
                joined += part;
                lineCounts << part.count("\r\n");
            }
            QVERIFY2(joined == expected, qPrintable(where + firstDifference(joined, expected)));
            const QString sizes = partSizeProblem(lineCounts, lines);
            QVERIFY2(sizes.isEmpty(), qPrintable(where + sizes));
        }
    }
}

void TestSplitProperties::unicodeTextsComeBackAsUtf8_data()
{
    QTest::addColumn<Encoding>("encoding");
    QTest::addColumn<quint32>("start");

    QTest::newRow("UTF-16 LE") << Encoding::Utf16Le << 16u;
    QTest::newRow("UTF-16 BE") << Encoding::Utf16Be << 61u;
    QTest::newRow("UTF-8") << Encoding::Utf8 << 8u;
}

void TestSplitProperties::unicodeTextsComeBackAsUtf8()
{
    QFETCH(Encoding, encoding);
    QFETCH(quint32, start);

    QRandomGenerator random(start);
    for (int round = 0; round < 50; ++round) {
        const QString text = randomUnicodeText(random);
        const QString expected = normalised(text);
        const qsizetype lines = expected.count("\r\n");
        for (const NamingScheme scheme : Schemes) {
            const int parts = random.bounded(1, int(lines) + 3);
            const Keeping keeping = EveryKeeping[round % std::size(EveryKeeping)];
            const Run run = splitIntoParts(encoded(text, encoding), parts, scheme, keeping);
            const QString where = QString("round %1 (%5), %2 lines in %3 parts named by %4: ")
                                      .arg(round).arg(lines).arg(parts).arg(schemeName(scheme)).arg(nameOf(keeping));

            const QString problem = runProblem(run, scheme, parts, false);
            QVERIFY2(problem.isEmpty(), qPrintable(where + problem));
            QString joined;
            QList<qsizetype> lineCounts;
            for (qsizetype i = 0; i < run.parts.size(); ++i) {
                const QByteArray &part = run.parts.at(i);
                const QString opening = QString::fromLatin1(part.left(3).toHex(' '));
                QVERIFY2(part.startsWith(Utf8Mark),
                         qPrintable(where + QString("part %1 starts with [%2]").arg(i + 1).arg(opening)));
                const QString decoded = QString::fromUtf8(part.sliced(Utf8Mark.size()));
                joined += decoded;
                lineCounts << decoded.count("\r\n");
            }
            QVERIFY2(joined == expected, qPrintable(where + firstDifference(joined, expected)));
            const QString sizes = partSizeProblem(lineCounts, lines);
            QVERIFY2(sizes.isEmpty(), qPrintable(where + sizes));
        }
    }
}

void TestSplitProperties::everyOffsetWithinABlock_data()
{
    QTest::addColumn<QString>("special");
    QTest::addColumn<PartFile::BlockSteps>("steps");

    const std::pair<const char *, QString> specials[] = {
        {"Latin-1 letter, two bytes in UTF-8", u"\u00E9"_s},
        {"euro sign, three bytes", u"\u20AC"_s},
        {"undefined byte, a C1 control", u"\u0081"_s},
        {"C1 control below the pairs, C2 85", u"\u0085"_s},
        {"no-break space, C2 A0", u"\u00A0"_s},
        {"two letters", u"\u00E9\u00FF"_s},
        {"letter and euro", u"\u00E9\u20AC"_s},
        {"quote and dash", u"\u201C\u2014"_s},
        {"trade mark", u"\u2122"_s},
        {"letter beyond Latin-1", u"\u0152"_s},
        {"break", u"\r\n"_s},
        {"lone CR", u"\r"_s},
        {"lone LF", u"\n"_s},
        {"arrow, beyond the code page", u"\u2192"_s},
        {"U+2000, beyond the code page", u"\u2000"_s},
        {"U+0800, lead E0", u"\u0800"_s},
        {"U+D7FF, lead ED", u"\uD7FF"_s},
        {"emoji, four bytes", u"\U0001F600"_s},
    };
    const std::pair<PartFile::BlockSteps, const char *> steps[] = {
        {PartFile::BlockSteps::Sse2, "SSE2"},
        {PartFile::BlockSteps::Ssse3, "SSSE3"},
        {PartFile::BlockSteps::Avx512, "AVX-512"},
    };
    for (const auto &[step, stepName] : steps) {
        if (!PartFile::availableBlockSteps().contains(step))
            continue;
        for (const auto &[name, special] : specials)
            QTest::addRow("%s, %s", name, stepName) << special << step;
    }
}

// The encoder takes text a block at a time where it can: a character of each kind, at every
// distance from the one before, falls at every place in a block and across two blocks.
void TestSplitProperties::everyOffsetWithinABlock()
{
    QFETCH(QString, special);
    QFETCH(PartFile::BlockSteps, steps);

    QString text;
    for (int gap = 0; gap < 140; ++gap)
        text += QString(gap, 'a') + special + QString(gap % 7, 'b') + u'\u00E9';
    text += u"\r\n"_s;
    PartFile::useBlockSteps(steps);
    const auto widest = qScopeGuard([] { PartFile::useBlockSteps(PartFile::availableBlockSteps().constLast()); });

    QCOMPARE(PartFile::encode(text.toUtf8(), PartFile::Encoding::Utf8WithMark), Utf8Mark + normalised(text).toUtf8());
    // The code page's bytes, where it has every character.
    QByteArray codePage;
    for (const char32_t c : normalised(text).toUcs4()) {
        const auto high = std::find(std::begin(Windows1252::HighControls), std::end(Windows1252::HighControls), c);
        if (c < 0x80 || (c >= 0xA0 && c < 0x100))
            codePage += char(c);
        else if (high != std::end(Windows1252::HighControls))
            codePage += char(0x80 + (high - std::begin(Windows1252::HighControls)));
        else
            return;
    }
    QCOMPARE(PartFile::encode(text.toUtf8(), PartFile::Encoding::Windows1252), codePage);
}

void TestSplitProperties::blockStepsGiveTheSameBytes_data()
{
    QTest::addColumn<PartFile::BlockSteps>("steps");

    if (PartFile::availableBlockSteps().contains(PartFile::BlockSteps::Ssse3))
        QTest::newRow("SSSE3") << PartFile::BlockSteps::Ssse3;
    if (PartFile::availableBlockSteps().contains(PartFile::BlockSteps::Avx512))
        QTest::newRow("AVX-512") << PartFile::BlockSteps::Avx512;
    if (QTest::currentDataTag() == nullptr && !PartFile::availableBlockSteps().contains(PartFile::BlockSteps::Ssse3))
        QSKIP("this processor has only the plainest steps");
}

// Bytes a view may hold, valid or not (a byte that is no character goes through as one),
// strung together at random: every way a block can end, at every place in it.
void TestSplitProperties::blockStepsGiveTheSameBytes()
{
    QFETCH(PartFile::BlockSteps, steps);

    const char *const tokens[] = {
        "a", "text ", "\r\n", "\r", "\n", "\xC3\xA9", "\xC2\xA0", "\xC2\x85", "\xE2\x82\xAC", "\xE2\x80\x9C",
        "\xE2\x84\xA2", "\xE2\x80\x80", "\xE2\x86\x92", "\xE0\xA0\x80", "\xED\x9F\xBF", "\xF0\x9F\x98\x80",
        "\xC5\x92", "\x80", "\xC3", "\xE2\x82", "\xFF", "\xC3\x41",
    };
    const auto widest = qScopeGuard([] { PartFile::useBlockSteps(PartFile::availableBlockSteps().constLast()); });
    QRandomGenerator random(64);
    for (int round = 0; round < 300; ++round) {
        QByteArray text;
        const int count = random.bounded(1, 1500);
        // Mostly plain text, so that blocks get long before something stops them.
        for (int i = 0; i < count; ++i)
            text += tokens[random.bounded(4) ? random.bounded(2) : random.bounded(int(std::size(tokens)))];
        for (const auto encoding : {PartFile::Encoding::Windows1252, PartFile::Encoding::Utf8WithMark}) {
            PartFile::useBlockSteps(PartFile::BlockSteps::Sse2);
            const QByteArray expected = PartFile::encode(text, encoding);
            PartFile::useBlockSteps(steps);
            const QByteArray encoded = PartFile::encode(text, encoding);
            QVERIFY2(encoded == expected, qPrintable(QString("round %1, %2: ").arg(round)
                                                     .arg(encoding == PartFile::Encoding::Windows1252 ? "code page" : "UTF-8")
                                                     + firstDifference(encoded, expected)));
        }
    }
}

void TestSplitProperties::largePartsComeBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QByteArray>("expected"); // the parts joined
    QTest::addColumn<Keeping>("keeping");

    // Lines of random length, in stretches of 300 KB ended by CR LF alone, which are written
    // as they lie, between stretches ended by an LF alone, which are made CR LF; bytes beyond
    // ASCII among them, so that the text is the code page's and its parts are too.
    QRandomGenerator random(2600);
    const auto lines = [&](qsizetype size, bool latin1) {
        QByteArray text;
        while (text.size() < size) {
            const int length = random.bounded(120);
            for (int i = 0; i < length; ++i) {
                const int byte = random.bounded(latin1 ? 0x80 : 0xE0) + 0x20;
                text += char(latin1 && byte >= 0x80 ? byte + 0x20 : byte);
            }
            text += text.size() / (300 << 10) % 3 == 0 ? "\r\n" : "\n";
        }
        return text;
    };
    const QByteArray codePage = lines(8 << 20, false);
    QTest::newRow("code page text, held") << codePage << normalised(codePage) << Keeping::Held;
    QTest::newRow("code page text, from its file") << codePage << normalised(codePage) << Keeping::FromFile;
    const QByteArray latin1 = lines(4 << 20, true);
    const QString text = QString::fromLatin1(latin1);
    const QByteArray utf16 = "\xFF\xFE" + QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QTest::newRow("LF text in UTF-16, decoded") << utf16 << normalised(latin1) << Keeping::Held;
}

// Parts of megabytes are made a run at a time and written, a room of a megabyte at a time,
// on a thread of their own: every kind of making comes back whole and in order.
void TestSplitProperties::largePartsComeBackByteForByte()
{
    QFETCH(QByteArray, source);
    QFETCH(QByteArray, expected);
    QFETCH(Keeping, keeping);

    const Run run = splitIntoParts(source, 3, NamingScheme::PartIndex, keeping);
    QCOMPARE(runProblem(run, NamingScheme::PartIndex, 3, false), QString());
    const QByteArray joined = run.parts.join();
    QVERIFY2(joined == expected, qPrintable(firstDifference(joined, expected)));
    QCOMPARE(run.parts.at(1).count("\r\n"), expected.count("\r\n") / 3);
}

void TestSplitProperties::codePageCheckOfALargeText_data()
{
    QTest::addColumn<double>("where"); // of the text's length; negative: nowhere
    QTest::addColumn<PartFile::Encoding>("encoding");

    QTest::newRow("every character fits") << -1.0 << PartFile::Encoding::Windows1252;
    QTest::newRow("an arrow near the start") << 0.01 << PartFile::Encoding::Utf8WithMark;
    QTest::newRow("an arrow at the middle") << 0.5 << PartFile::Encoding::Utf8WithMark;
    QTest::newRow("an arrow near the end") << 0.99 << PartFile::Encoding::Utf8WithMark;
}

// A large text is checked a block at a time where it can: a character the code page lacks
// counts wherever it falls.
void TestSplitProperties::codePageCheckOfALargeText()
{
    QFETCH(double, where);
    QFETCH(PartFile::Encoding, encoding);

    QByteArray text;
    while (text.size() < (12 << 20))
        text += "caf\xC3\xA9 \xC3\xA9t\xC3\xA9 \xE2\x82\xAC\r\n";
    if (where >= 0) {
        qsizetype at = qsizetype(text.size() * where);
        while ((text[at] & 0xC0) == 0x80)
            --at;
        text.insert(at, "\xE2\x86\x92");
    }
    QCOMPARE(TextEncodings::fitsCodePage(TextEncoding::Utf8, text), encoding == PartFile::Encoding::Windows1252);
}

QTEST_GUILESS_MAIN(TestSplitProperties)
#include "tst_splitproperties.moc"
