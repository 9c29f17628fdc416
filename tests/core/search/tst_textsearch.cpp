#include "splitdriver.h"
#include "testfiles.h"
#include "textforms.h"
#include "core/search/byteprobes.h"
#include "core/search/searchrun.h"
#include "core/search/textsearch.h"
#include "core/text/document.h"
#include "core/text/documenttext.h"
#include "core/text/lineindex.h"
#include "core/text/memorybudget.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Words of both cases, letters of the code page beyond ASCII and others beyond it (but for the
// code page), in lines of every break.
QString randomText(QRandomGenerator &random, bool codePage)
{
    static const QStringList words = {"needle", "Needle", "NEEDLE", "hay", "stack", "\u00E9t\u00E9", "\u00C9T\u00C9",
                                      "na\u00EFve", "\u20AC", "nee", "dle", "\u00FF\u0178", "\u0161\u0160", "kilo"};
    // The Kelvin sign and the long s fold to ASCII letters; the sigmas to one another; Deseret's
    // letters are cased beyond the first plane.
    static const QStringList wide = {"\u4E2D\u6587", "\U0001F600", "\u0101", "\u212Ailo", "\u017Ftack",
                                     "\u03C3\u03C2\u03A3", "\U00010400\U00010428"};
    static const QStringList breaks = {"\n", "\r\n", "\r", " ", " ", " "};
    QString text;
    const int count = random.bounded(0, 400);
    for (int i = 0; i < count; ++i) {
        text += !codePage && random.bounded(8) == 0 ? wide.at(random.bounded(wide.size()))
                                                      : words.at(random.bounded(words.size()));
        text += breaks.at(random.bounded(breaks.size()));
    }
    return text;
}

QString seen(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
}

// The step a search reads a text in.
constexpr qint64 StepBytes = qint64(1) << 20;
// What each helper of a search looks at in one go, in a long text.
constexpr qint64 StretchBytes = qint64(8) << 20;

// Characters of a word to look for: letters of both cases, of the code page beyond ASCII and,
// but for the code page, characters that fold to ASCII letters or beyond the first plane.
QStringList wordCharacters(QRandomGenerator &random, bool codePage, int count)
{
    static const QStringList letters = {"a", "B", "c", "D", "e", "F", "g", "H", "i", "J", "k", "L", "m", "s",
                                        "\u00E9", "\u00C9", "\u00FF", "\u0178", "\u0161", "\u0160", "\u20AC"};
    static const QStringList wide = {"\u212A", "\u017F", "\u03C3", "\u03A3", "\u03C2", "\U00010400", "\U00010428",
                                     "\U0001F600", "\u4E2D"};
    QStringList word;
    for (int i = 0; i < count; ++i) {
        const bool beyond = !codePage && random.bounded(4) == 0;
        word << (beyond ? wide.at(random.bounded(wide.size())) : letters.at(random.bounded(letters.size())));
    }
    return word;
}

// The same characters, each in a case picked at random, as a user might type them.
QString inAnyCase(QRandomGenerator &random, const QStringList &characters, bool codePage)
{
    QString text;
    for (const QString &c : characters) {
        QStringList cases = {c, c.toLower(), c.toUpper()};
        if (!codePage && c.compare(u"k", Qt::CaseInsensitive) == 0)
            cases << "\u212A";
        if (!codePage && c.compare(u"s", Qt::CaseInsensitive) == 0)
            cases << "\u017F";
        text += cases.at(random.bounded(cases.size()));
    }
    return text;
}

// A text between what the word's characters are made of, so that it holds the word only where
// it is put: letters the word never has, and characters that share bytes with the word's.
QString filler(QRandomGenerator &random, bool codePage, int count)
{
    static const QStringList pieces = {"n", "o", "p", "q", "r", "t", "u", "v", "w", "x", "y", "z", " ", " ", "\r\n",
                                       "\n", "\r", "\u00FC", "\u00C0", "\u2019"};
    static const QStringList wide = {"\u2192", "\u4E8C", "\U0001F601", "\u03C0"};
    QString text;
    while (text.size() < count) {
        const bool beyond = !codePage && random.bounded(8) == 0;
        text += beyond ? wide.at(random.bounded(wide.size())) : pieces.at(random.bounded(pieces.size()));
    }
    return text;
}

// A text built in the bytes of a form, with its decoded model.
struct BuiltText
{
    QString text;
    QByteArray bytes;
    QStringEncoder encoder;

    explicit BuiltText(const TextForm &form) : encoder(form.encoding) { }
    void append(const QString &more)
    {
        text += more;
        bytes += QByteArray(encoder.encode(more));
    }
    // Filler until the bytes are about `size` long (never past it by more than a character).
    void fillTo(QRandomGenerator &random, bool codePage, qint64 size)
    {
        while (bytes.size() + 1024 < size)
            append(filler(random, codePage, 200));
        while (bytes.size() < size)
            append(filler(random, codePage, 1));
    }
};

// Where a search finds its matches against where the model has them: the text as the document
// decodes it, with the place of each of its UTF-16 units.
struct Model
{
    QString text;
    QList<qint64> offsets;

    // The unit at or after a place.
    qsizetype unitAt(qint64 place) const
    {
        return std::lower_bound(offsets.begin(), offsets.end(), place) - offsets.begin();
    }
    // The first match that begins in [from, to), or the last when backward.
    std::optional<TextSearch::Match> expected(const QString &needle, bool caseSensitive, qint64 from, qint64 to,
                                              bool backward) const
    {
        const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
        const qsizetype first = unitAt(from), end = unitAt(to);
        const qsizetype at = backward ? (end == 0 ? -1 : text.lastIndexOf(needle, end - 1, sensitivity))
                                      : text.indexOf(needle, first, sensitivity);
        if (at < 0 || at < first || at >= end)
            return std::nullopt;
        return TextSearch::Match{offsets.at(at), offsets.at(at + needle.size())};
    }
};

Model modelOf(const Document &document)
{
    Model model;
    model.text = document.text(0, document.size(), &model.offsets);
    return model;
}

QString describe(const std::optional<TextSearch::Match> &match)
{
    return match ? QString("[%1, %2)").arg(match->from).arg(match->to) : QString("none");
}

} // namespace

class TestTextSearch : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { MemoryBudget::setCeiling(-1); }
    void findsWhatTheModelFinds_data();
    void findsWhatTheModelFinds();
    void matchesAcrossTheChunksItReads_data();
    void matchesAcrossTheChunksItReads();
    void findsNeedlesOfEveryLengthAtTheEdges_data();
    void findsNeedlesOfEveryLengthAtTheEdges();
    void findsANeedleLongerThanAStep_data();
    void findsANeedleLongerThanAStep();
    void probesGiveTheSameCandidatesWithEveryInstructionSet();
    void findsMatchesInTheirOrderAcrossHelpersStretches_data();
    void findsMatchesInTheirOrderAcrossHelpersStretches();
    void searchRunWrapsAtTheEnds_data();
    void searchRunWrapsAtTheEnds();
    void searchRunStopsWhenAsked();
    void searchRunFailsOnAFileCutShort();
};

void TestTextSearch::findsWhatTheModelFinds_data()
{
    addTextFormRows();
}

// Random texts, some edited into pieces, searched from random places both ways, with and
// without case, for words that are there (in another case, across pieces) and that are not:
// every match is where QString finds it in the same text.
void TestTextSearch::findsWhatTheModelFinds()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form * 2 + held + 3));
    QTemporaryDir dir;
    MemoryBudget::setCeiling(held ? -1 : 0);
    for (int round = 0; round < 20; ++round) {
        QString original = randomText(random, codePage);
        if (codePage)
            original += u'\u00FC'; // a byte that is no UTF-8, or the text would be read as UTF-8
        const QString path = dir.filePath(QString("text%1.txt").arg(round));
        QVERIFY(writeFile(path, how.bytesOf(original)));
        Document document(path);
        QSignalSpy completed(&document, &Document::completed);
        QVERIFY(document.isComplete() || completed.wait());
        QString model = seen(original);
        // Edits now and then, so that matches cross from the file's bytes into typed text.
        for (int edit = 0; edit < (round % 2) * 8; ++edit) {
            QList<qint64> offsets;
            document.text(0, document.size(), &offsets);
            qsizetype at = random.bounded(model.size() + 1);
            if (at < model.size() && model.at(at).isLowSurrogate())
                --at;
            const QString typed = QStringList{"dle", "Nee", "\u00E9", "x"}.at(random.bounded(4));
            document.replace(offsets.at(at), offsets.at(at), typed);
            model.insert(at, typed);
        }
        QList<qint64> offsets;
        QCOMPARE(document.text(0, document.size(), &offsets), model);
        const DocumentText contents = document.contents();
        for (int query = 0; query < 30; ++query) {
            static const QStringList needles = {"needle", "NEEDLE", "Needle", "eedl", "\u00E9t\u00E9", "\u00C9T\u00C9",
                                                "dle\nhay", "\U0001F600", "absent", "e", "\u20AC", "KILO", "STACK",
                                                "\u0178\u00FF", "\u0160", "\u03A3\u03C3", "\U00010428"};
            const QString needle = needles.at(random.bounded(needles.size()));
            const bool caseSensitive = random.bounded(2) == 0;
            const bool backward = random.bounded(2) == 0;
            qsizetype from = random.bounded(model.size() + 1);
            if (from < model.size() && model.at(from).isLowSurrogate())
                --from;
            const Qt::CaseSensitivity sensitivity = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
            // Forward: the first match that begins at or after the place; backward: the last that
            // begins before it.
            qsizetype expected = backward ? (from == 0 ? -1 : model.lastIndexOf(needle, from - 1, sensitivity))
                                          : model.indexOf(needle, from, sensitivity);
            // A match never takes in a line break, as in a text box.
            if (needle.contains(u'\n'))
                expected = -1;
            const TextSearch search(needle, caseSensitive);
            const std::optional<TextSearch::Match> found =
                backward ? search.find(contents, 0, offsets.at(from), true) : search.find(contents, offsets.at(from), contents.size(), false);
            const QString context = QString("round %1: \"%2\" %3, %4, from %5 in \"%6\"")
                                        .arg(round).arg(needle).arg(caseSensitive ? "with case" : "without case")
                                        .arg(backward ? "backward" : "forward").arg(from).arg(model.left(200));
            QVERIFY2(found.has_value() == (expected >= 0), qPrintable(context));
            if (found) {
                QVERIFY2(found->from == offsets.at(expected), qPrintable(context + QString(": found at %1").arg(found->from)));
                QVERIFY2(found->to == offsets.at(expected + needle.size()), qPrintable(context));
            }
        }
    }
}

void TestTextSearch::matchesAcrossTheChunksItReads_data()
{
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("caseSensitive");
    QTest::addColumn<QByteArray>("mark");
    QTest::newRow("held, with case") << true << true << QByteArray();
    QTest::newRow("from the file, without case") << false << false << QByteArray();
    QTest::newRow("UTF-16, from the file, without case") << false << false << QByteArray("\xFF\xFE");
}

// A text of megabytes is read a megabyte at a time: a match across the edge of two is found,
// forward and backward, at every place around the edge.
void TestTextSearch::matchesAcrossTheChunksItReads()
{
    QFETCH(bool, held);
    QFETCH(bool, caseSensitive);
    QFETCH(QByteArray, mark);
    const bool utf16 = !mark.isEmpty();
    QTemporaryDir dir;
    MemoryBudget::setCeiling(held ? -1 : 0);
    constexpr qsizetype Edge = qsizetype(1) << 20;
    for (qsizetype before = -7; before <= 7; ++before) {
        const qsizetype at = (utf16 ? Edge / 2 : Edge) + before;
        const QString text = QString(at, u'x') + "N\u00E9edle" + QString(Edge / 2, u'y');
        QStringEncoder encoder(utf16 ? "UTF-16LE" : "UTF-8");
        const QString path = dir.filePath(QString("text%1.txt").arg(before + 7));
        QVERIFY(writeFile(path, mark + QByteArray(encoder.encode(text))));
        Document document(path);
        QSignalSpy completed(&document, &Document::completed);
        QVERIFY(document.isComplete() || completed.wait());
        const TextSearch search(caseSensitive ? "N\u00E9edle" : "n\u00C9EDLE", caseSensitive);
        const qint64 place = utf16 ? at * 2 : at;
        const std::optional<TextSearch::Match> forward = search.find(document.contents(), 0, document.size(), false);
        QVERIFY(forward);
        QCOMPARE(forward->from, place);
        const std::optional<TextSearch::Match> backward = search.find(document.contents(), 0, document.size(), true);
        QVERIFY(backward);
        QCOMPARE(backward->from, place);
        QVERIFY(!search.find(document.contents(), place + 1, document.size(), false));
    }
}

void TestTextSearch::findsNeedlesOfEveryLengthAtTheEdges_data()
{
    addTextFormRows();
}

// A word put at the very start and end of a text, across an edge of the line index's blocks,
// beside line breaks, twice in a row, and across a piece of typed text; near it, the same word
// with one character changed. Needles of its first 1 to 33 characters, around the widths the
// search looks at in one go, are found where the model finds them, one after the other both
// ways. Then with the search's step moved to fall before, at, inside and after a match.
void TestTextSearch::findsNeedlesOfEveryLengthAtTheEdges()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form * 2 + held + 101));
    const QStringList word = wordCharacters(random, codePage, 40);
    const QString whole = word.join(QString());
    QStringList changed = word;
    changed[20] = "q";
    const auto someCase = [&] { return inAnyCase(random, word, codePage); };

    // The word as it is, which a search with case finds too, and in another case beside it.
    BuiltText built(how);
    built.append(whole);
    // A byte that is no UTF-8, or the text would be read as UTF-8.
    built.append(codePage ? "\u00FC " : " ");
    built.fillTo(random, codePage, LineIndex::BlockBytes - 24);
    const qsizetype typedAt = built.text.size() + word.mid(0, 12).join(QString()).size();
    built.append(whole);
    built.append(changed.join(QString()) + "\r\n" + whole + whole + "\r\n" + someCase() + "\n");
    built.fillTo(random, codePage, StepBytes - 40);
    const qsizetype acrossStep = built.text.size();
    built.append(whole + " " + inAnyCase(random, changed, codePage) + " " + someCase());
    built.fillTo(random, codePage, StepBytes + 3000);
    built.append(whole);

    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    QVERIFY(writeFile(path, how.mark + built.bytes));
    MemoryBudget::setCeiling(held ? -1 : 0);
    Document document(path);
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());
    // Held once its copy is over.
    QTRY_COMPARE(document.isHeld(), held);
    // The character at typedAt typed again: the same text, in a piece of typed UTF-8.
    {
        const Model before = modelOf(document);
        QCOMPARE(before.text, seen(built.text));
        const qsizetype unit = before.unitAt(before.offsets.at(seen(built.text.left(typedAt)).size()));
        const qsizetype past = before.text.at(unit).isHighSurrogate() ? unit + 2 : unit + 1;
        document.replace(before.offsets.at(unit), before.offsets.at(past), before.text.mid(unit, past - unit));
    }
    const Model model = modelOf(document);
    QCOMPARE(model.text, seen(built.text));
    QVERIFY(document.contents().table().count() > 1);
    const DocumentText contents = document.contents();
    const qint64 size = contents.size();
    const qint64 stepEdgeAt = model.offsets.at(seen(built.text.left(acrossStep)).size());

    for (const bool caseSensitive : {true, false}) {
        for (const int length : {1, 2, 15, 16, 17, 31, 32, 33}) {
            const QString needle =
                caseSensitive ? word.mid(0, length).join(QString()) : inAnyCase(random, word.mid(0, length), codePage);
            const TextSearch search(needle, caseSensitive);
            const QString context = QString("\"%1\" of %2 characters %3").arg(needle).arg(length)
                                        .arg(caseSensitive ? "with case" : "without case");
            int matches = 0;
            // Forward from each match to the next, and back from each to the one before.
            for (qint64 from = 0;;) {
                const auto expected = model.expected(needle, caseSensitive, from, size, false);
                const auto found = search.find(contents, from, size, false);
                QVERIFY2(describe(found) == describe(expected),
                         qPrintable(context + QString(" forward from %1: %2 for %3").arg(from).arg(describe(found), describe(expected))));
                if (!found)
                    break;
                ++matches;
                from = model.offsets.at(model.unitAt(found->from) + 1);
                if (from == found->from)
                    from = model.offsets.at(model.unitAt(found->from) + 2);
            }
            QVERIFY2(matches >= 6, qPrintable(context));
            for (qint64 to = size;;) {
                const auto expected = model.expected(needle, caseSensitive, 0, to, true);
                const auto found = search.find(contents, 0, to, true);
                QVERIFY2(describe(found) == describe(expected),
                         qPrintable(context + QString(" back from %1: %2 for %3").arg(to).arg(describe(found), describe(expected))));
                if (!found)
                    break;
                to = found->from;
            }
            // The step's edge from `from` on falls around the match across the step.
            const qint64 needleBytes = model.expected(needle, caseSensitive, stepEdgeAt, size, false)->to - stepEdgeAt;
            for (const qint64 edge : {stepEdgeAt - 1, stepEdgeAt, stepEdgeAt + 1, stepEdgeAt + needleBytes / 2,
                                      stepEdgeAt + needleBytes - 1, stepEdgeAt + needleBytes}) {
                const qint64 from = contents.characterStart(edge - StepBytes);
                const qint64 to = std::min(size, from + StepBytes + 100);
                for (const bool backward : {false, true}) {
                    const auto expected = model.expected(needle, caseSensitive, from, to, backward);
                    const auto found = search.find(contents, from, to, backward);
                    QVERIFY2(describe(found) == describe(expected),
                             qPrintable(context + QString(" in [%1, %2) %3: %4 for %5").arg(from).arg(to)
                                            .arg(backward ? "backward" : "forward").arg(describe(found), describe(expected))));
                }
            }
        }
    }
    // Not there at all, in any case.
    QVERIFY(!TextSearch(whole + "q", false).find(contents, 0, size, false));
    QVERIFY(!TextSearch(changed.join(QString()).replace("q", "p"), false).find(contents, 0, size, true));
}

void TestTextSearch::findsANeedleLongerThanAStep_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("caseSensitive");
    QTest::newRow("code page, held, with case") << 0 << true << true;
    QTest::newRow("UTF-16 LE, from the file, without case") << 3 << false << false;
}

// A needle of more bytes than the search reads at a time, after two that differ from it in
// their first or last character only: found where it is, both ways, and nowhere after.
void TestTextSearch::findsANeedleLongerThanAStep()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    QFETCH(bool, caseSensitive);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form * 4 + held * 2 + caseSensitive + 7));
    const int unit = form >= 3 ? 2 : 1;
    // Letters of both cases, about one in eight beyond ASCII.
    QString whole;
    for (qint64 i = 0; i < StepBytes / unit + 100; ++i)
        whole += QChar(random.bounded(8) == 0 ? u'\u00E9' : char16_t(u'a' + random.bounded(13)));
    QString other = whole;
    for (QChar &c : other)
        c = random.bounded(2) ? c.toUpper() : c;
    BuiltText built(how);
    built.append(codePage ? "\u00FC" : "");
    built.fillTo(random, codePage, 1000);
    built.append("q" + whole.mid(1) + " ");
    built.fillTo(random, codePage, 2000);
    built.append(whole.chopped(1) + "q ");
    built.fillTo(random, codePage, StepBytes / 2);
    const qint64 at = built.bytes.size();
    built.append(caseSensitive ? whole : other);
    built.fillTo(random, codePage, built.bytes.size() + 1000);

    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    QVERIFY(writeFile(path, how.mark + built.bytes));
    MemoryBudget::setCeiling(held ? -1 : 0);
    Document document(path);
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());
    const DocumentText contents = document.contents();
    const qint64 length = whole.size() * unit;
    const TextSearch search(whole, caseSensitive);
    for (const bool backward : {false, true}) {
        const std::optional<TextSearch::Match> found = search.find(contents, 0, contents.size(), backward);
        QVERIFY(found);
        QCOMPARE(found->from, at);
        QCOMPARE(found->to, at + length);
    }
    QVERIFY(!search.find(contents, at + unit, contents.size(), false));
}

// The probes' scans in blocks of 16 and 32 bytes give the candidates the byte-by-byte scan
// gives, at the blocks' edges and in the bytes at the end too short for a block; and every
// place where each of a match's bytes is right is one of them.
void TestTextSearch::probesGiveTheSameCandidatesWithEveryInstructionSet()
{
    QList<ByteProbes::Instructions> sets = {ByteProbes::Instructions::Plain};
#if defined(__x86_64__)
    sets << ByteProbes::Instructions::Sse2;
    if (__builtin_cpu_supports("avx2"))
        sets << ByteProbes::Instructions::Avx2;
#endif
    QRandomGenerator random(5);
    static const QByteArray alphabet("aAbBkK\xC3\xA9\x89\xE2\x84\xAA\x00");
    for (int round = 0; round < 300; ++round) {
        QByteArray bytes;
        const int size = random.bounded(1, 300);
        for (int i = 0; i < size; ++i)
            bytes += alphabet.at(random.bounded(alphabet.size()));
        std::vector<ByteProbes::Place> places(random.bounded(1, 40));
        for (qsizetype i = 0; i < qsizetype(places.size()); ++i) {
            for (int k = random.bounded(1, 4); k > 0; --k)
                places[i].bytes.set(static_cast<unsigned char>(alphabet.at(random.bounded(alphabet.size()))));
            places[i].character = i / 2;
        }
        const TextEncoding encoding = round % 2 ? TextEncoding::Utf8 : TextEncoding::Utf16Le;
        QList<QList<qsizetype>> candidates;
        for (const ByteProbes::Instructions instructions : sets) {
            const ByteProbes probes(places, encoding, instructions);
            const qsizetype limit = bytes.size() - probes.reach() + 1;
            QList<qsizetype> found;
            for (qsizetype at = limit > 0 ? probes.next(bytes.constData(), bytes.size(), 0, limit) : 0; at < limit;
                 at = probes.next(bytes.constData(), bytes.size(), at + 1, limit))
                found << at;
            candidates << found;
        }
        for (qsizetype i = 1; i < candidates.size(); ++i)
            QCOMPARE(candidates.at(i), candidates.at(0));
        for (qsizetype at = 0; at + qsizetype(places.size()) <= bytes.size(); ++at) {
            bool match = true;
            for (qsizetype k = 0; k < qsizetype(places.size()); ++k)
                match = match && places[k].bytes.test(static_cast<unsigned char>(bytes.at(at + k)));
            QVERIFY2(!match || candidates.at(0).contains(at), qPrintable(QString("round %1 at %2").arg(round).arg(at)));
        }
    }
}

void TestTextSearch::findsMatchesInTheirOrderAcrossHelpersStretches_data()
{
    QTest::addColumn<int>("form");
    QTest::addColumn<bool>("held");
    QTest::newRow("code page, held") << 0 << true;
    QTest::newRow("code page, from the file") << 0 << false;
    QTest::newRow("UTF-16 BE, from the file") << 4 << false;
}

// A text long enough for helper threads, each looking at a stretch of it, with a word across the
// first two edges between stretches and one in the last stretch: each is found in its turn both
// ways, whichever helper is done first.
void TestTextSearch::findsMatchesInTheirOrderAcrossHelpersStretches()
{
    QFETCH(int, form);
    QFETCH(bool, held);
    const TextForm &how = TextForms[form];
    const bool codePage = how.isCodePage();
    QRandomGenerator random(quint32(form + held * 8 + 11));
    const QStringList word = wordCharacters(random, codePage, 20);
    BuiltText built(how);
    built.append(codePage ? "\u00FC" : "");
    QList<qint64> places;
    for (const qint64 at : {StretchBytes - 5, 2 * StretchBytes - 30, 2 * StretchBytes + 1000}) {
        built.fillTo(random, codePage, at);
        places << built.bytes.size();
        built.append(inAnyCase(random, word, codePage));
    }
    built.fillTo(random, codePage, built.bytes.size() + 4000);
    QTemporaryDir dir;
    const QString path = dir.filePath("text.txt");
    QVERIFY(writeFile(path, how.mark + built.bytes));
    MemoryBudget::setCeiling(held ? -1 : 0);
    Document document(path);
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());
    const DocumentText contents = document.contents();
    const qint64 size = contents.size();
    const TextSearch search(inAnyCase(random, word, codePage), false);
    qint64 from = 0;
    for (const qint64 at : places) {
        const std::optional<TextSearch::Match> found = search.find(contents, from, size, false);
        QVERIFY(found);
        QCOMPARE(found->from, at);
        from = at + 1;
    }
    QVERIFY(!search.find(contents, from, size, false));
    qint64 to = size;
    for (auto at = places.crbegin(); at != places.crend(); ++at) {
        const std::optional<TextSearch::Match> found = search.find(contents, 0, to, true);
        QVERIFY(found);
        QCOMPARE(found->from, *at);
        to = *at;
    }
    QVERIFY(!search.find(contents, 0, to, true));
}

void TestTextSearch::searchRunWrapsAtTheEnds_data()
{
    QTest::addColumn<qint64>("from");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<qint64>("found"); // -1 for none
    QTest::addColumn<bool>("wrapped");

    // "one needle two needle three": needles at 4 and 15.
    QTest::newRow("forward to the first") << qint64(0) << false << qint64(4) << false;
    QTest::newRow("forward from the first") << qint64(4) << false << qint64(4) << false;
    QTest::newRow("forward past the first") << qint64(5) << false << qint64(15) << false;
    QTest::newRow("forward past the last wraps") << qint64(16) << false << qint64(4) << true;
    QTest::newRow("forward from the end wraps") << qint64(27) << false << qint64(4) << true;
    QTest::newRow("back from the end") << qint64(27) << true << qint64(15) << false;
    QTest::newRow("back from the last") << qint64(15) << true << qint64(4) << false;
    QTest::newRow("back from the first wraps") << qint64(4) << true << qint64(15) << true;
    QTest::newRow("back from the start wraps") << qint64(0) << true << qint64(15) << true;
}

void TestTextSearch::searchRunWrapsAtTheEnds()
{
    QFETCH(qint64, from);
    QFETCH(bool, backward);
    QFETCH(qint64, found);
    QFETCH(bool, wrapped);
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.txt"), "one needle two needle three"));
    Document document(dir.filePath("a.txt"));
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());

    SearchRun run(document.contents(), "Needle", false, backward, from);
    QSignalSpy foundSpy(&run, &SearchRun::found);
    QVERIFY(foundSpy.wait());
    QCOMPARE(foundSpy.at(0).at(0).toLongLong(), found);
    QCOMPARE(foundSpy.at(0).at(1).toLongLong(), found + 6);
    QCOMPARE(foundSpy.at(0).at(2).toBool(), wrapped);

    SearchRun absent(document.contents(), "needles", true, backward, from);
    QSignalSpy notFound(&absent, &SearchRun::notFound);
    QVERIFY(notFound.wait());
}

// Stopped, or deleted, during a search of a large text read from its file: no word from it,
// and no wait for the whole text to be read.
void TestTextSearch::searchRunStopsWhenAsked()
{
    QTemporaryDir dir;
    QVERIFY(writeFile(dir.filePath("a.txt"), QByteArray(64 << 20, 'x')));
    MemoryBudget::setCeiling(0);
    Document document(dir.filePath("a.txt"));
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());
    auto run = std::make_unique<SearchRun>(document.contents(), "needle", true, false, 0);
    QSignalSpy ended(run.get(), &SearchRun::notFound);
    run->stop();
    QVERIFY(!ended.wait(500));
    run = std::make_unique<SearchRun>(document.contents(), "needle", true, false, 0);
    run.reset();
}

// A text read from its file, cut short on disk before the search reaches its end: the search
// fails, whichever helper read past the end, and tells no match.
void TestTextSearch::searchRunFailsOnAFileCutShort()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("a.txt");
    QVERIFY(writeFile(path, QByteArray(3 * StretchBytes, 'x')));
    MemoryBudget::setCeiling(0);
    Document document(path);
    QSignalSpy completed(&document, &Document::completed);
    QVERIFY(document.isComplete() || completed.wait());
    QVERIFY(QFile::resize(path, StretchBytes + 10));
    for (const bool backward : {false, true}) {
        SearchRun run(document.contents(), "needle", false, backward, backward ? document.size() : 0);
        QSignalSpy failed(&run, &SearchRun::failed);
        QSignalSpy found(&run, &SearchRun::found);
        QSignalSpy notFound(&run, &SearchRun::notFound);
        QVERIFY(failed.wait());
        QCOMPARE(found.size() + notFound.size(), 0);
    }
}

QTEST_GUILESS_MAIN(TestTextSearch)
#include "tst_textsearch.moc"
