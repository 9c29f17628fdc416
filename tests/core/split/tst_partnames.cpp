/*
 * Checks how a source path is cut into extension and base name, and how a part's path is put
 * together from them. Each test runs once per row of its _data function, which Qt Test calls
 * first. Only strings are compared, so the paths in the rows need not exist on disk.
 */
#include "core/split/partnames.h"

#include <QTest>

class TestPartNames : public QObject
{
    Q_OBJECT

private slots:
    void pieces_data();
    void pieces();
    void partPath_data();
    void partPath();
};

// The expected base name is the file name less its last four characters, wherever the dot is:
// "report.html" has 11, so 7 remain, "report.". A name under four characters stays whole.
void TestPartNames::pieces_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("baseName");

    QTest::newRow("usual") << "/docs/novel.txt" << "txt" << "novel";
    QTest::newRow("long extension keeps its dot") << "/docs/report.html" << "html" << "report.";
    QTest::newRow("no dot") << "/docs/README" << "README" << "RE";
    // A dot that opens the name does not separate an extension, so the whole name counts as one,
    // dot included.
    QTest::newRow("leading dot only") << "/docs/.profile" << ".profile" << ".pro";
    QTest::newRow("short name stays whole") << "/docs/a.c" << "c" << "a.c";
    QTest::newRow("four characters") << "/docs/abcd" << "abcd" << "";
    QTest::newRow("ending in a dot") << "/docs/notes." << "" << "no";
    QTest::newRow("no folder") << "data.csv" << "csv" << "data";
    QTest::newRow("dot in a folder only") << "/my.docs/README" << "README" << "RE";
    QTest::newRow("backslash is no separator") << "/x/a\\b.txt" << "txt" << "a\\b";
    QTest::newRow("colon is no separator") << "/x/c:b.txt" << "txt" << "c:b";
    // The emoji takes two UTF-16 units. Cutting four units instead of four characters would leave
    // half of its surrogate pair after "ab".
    QTest::newRow("character beyond the BMP counts once")
        << QString("/x/ab\U0001F600txt") << QString("ab\U0001F600txt") << "ab";
}

void TestPartNames::pieces()
{
    // The names and types fetched must match the columns added in the _data function, or the test
    // aborts.
    QFETCH(QString, source);
    QFETCH(QString, extension);
    QFETCH(QString, baseName);
    QCOMPARE(ExtensionOf(source), extension);
    QCOMPARE(BaseNameOf(source), baseName);
}

// A path is folder, "/", the scheme's name, "." and extension, joined with no tidying.
void TestPartNames::partPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<NamingScheme>("scheme");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("path");

    const auto original = NamingScheme::OriginalNamePartIndex;
    const auto part = NamingScheme::PartIndex;
    const auto index = NamingScheme::Index;
    const QString novel = "/docs/novel.txt";
    QTest::newRow("scheme 1") << "/out" << original << 3 << novel << "/out/novelPart3.txt";
    QTest::newRow("scheme 2") << "/out" << part << 3 << novel << "/out/Part3.txt";
    QTest::newRow("scheme 3") << "/out" << index << 3 << novel << "/out/3.txt";
    QTest::newRow("report.html") << "/out" << original << 1 << "/docs/report.html"
                                 << "/out/report.Part1.html";
    QTest::newRow("data.csv") << "/out" << original << 1 << "/docs/data.csv" << "/out/dataPart1.csv";
    QTest::newRow("README") << "/out" << original << 1 << "/docs/README" << "/out/REPart1.README";
    // One dot is the joiner and the other belongs to the extension ".profile".
    QTest::newRow(".profile") << "/out" << original << 1 << "/docs/.profile"
                              << "/out/.proPart1..profile";
    QTest::newRow("a.c") << "/out" << original << 1 << "/docs/a.c" << "/out/a.cPart1.c";
    QTest::newRow("abcd") << "/out" << original << 1 << "/docs/abcd" << "/out/Part1.abcd";
    // The extension is empty, yet the joining dot stays.
    QTest::newRow("notes.") << "/out" << part << 1 << "/docs/notes." << "/out/Part1.";
    QTest::newRow("root folder doubles the separator") << "/" << part << 1 << novel << "//Part1.txt";
    QTest::newRow("folder ending in a separator") << "/out/" << index << 2 << novel << "/out//2.txt";
    QTest::newRow("two digits, no padding") << "/out" << index << 12 << novel << "/out/12.txt";
    QTest::newRow("relative folder as written") << "out" << part << 1 << novel << "out/Part1.txt";
}

void TestPartNames::partPath()
{
    QFETCH(QString, folder);
    QFETCH(NamingScheme, scheme);
    QFETCH(int, number);
    QFETCH(QString, source);
    QFETCH(QString, path);
    QCOMPARE(PartPath(folder, scheme, number, source), path);
}

QTEST_APPLESS_MAIN(TestPartNames)
#include "tst_partnames.moc"
