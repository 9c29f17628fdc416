/*
 * Checks, as a table, which encoding the parts of a text are written in, given the file's mark,
 * the encoding it was read as and whether the characters fit the code page. The test builds a
 * TextOrigin and two callbacks from each row, asks PartEncodingRule::encodingOf and compares the
 * answer. It also compares whether the callback over the file's characters was called, so a
 * needless look fails a row even when the encoding is right.
 */
#include "core/split/partencodingrule.h"

#include <QTest>

namespace {

using Encoding = PartFile::Encoding;
using Mark = TextOrigin::Mark;

} // namespace

class TestPartEncodingRule : public QObject
{
    Q_OBJECT

private slots:
    void encodingOfEveryText_data();
    void encodingOfEveryText();
};

void TestPartEncodingRule::encodingOfEveryText_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("readAs");
    QTest::addColumn<bool>("fitsAsRead");   // what the reading found
    QTest::addColumn<bool>("fileFitsNow");  // the file's characters left in the text
    QTest::addColumn<bool>("typedFits");
    QTest::addColumn<int>("parts");
    // Whether the file's characters are looked at: a look that may go over gigabytes.
    QTest::addColumn<bool>("fileLooked");

    // readAs is how the file was read and parts how a part is to be written, two different enums.
    // Both cross the table as int, as the columns are declared, and the test casts mark and readAs
    // back.
    const auto row = [](const char *why, Mark mark, TextEncoding readAs, bool fitsAsRead, bool fileFitsNow, bool typedFits,
                        Encoding parts, bool fileLooked) {
        QTest::newRow(why) << int(mark) << int(readAs) << fitsAsRead << fileFitsNow << typedFits << int(parts) << fileLooked;
    };
    row("typed text alone, all the code page's: the code page", Mark::NoFile, TextEncoding::Utf8, true, true, true,
        Encoding::Windows1252, false);
    row("typed text alone, a character beyond the code page: UTF-8 with a mark", Mark::NoFile, TextEncoding::Utf8, true,
        true, false, Encoding::Utf8WithMark, false);
    // The same three false, false, true values give UTF-8 with a mark to a marked text; without a
    // mark, UTF-8 stays as it is whatever the characters.
    row("UTF-8 without a mark: as its file is, without a look", Mark::Unmarked, TextEncoding::Utf8, false, false, true,
        Encoding::Utf8, false);
    row("UTF-8 without a mark, a character beyond the code page typed: still as its file is", Mark::Unmarked,
        TextEncoding::Utf8, false, false, false, Encoding::Utf8, false);
    row("the code page without a mark, typed within it: byte for byte", Mark::Unmarked, TextEncoding::Windows1252, true,
        true, true, Encoding::Windows1252, false);
    row("the code page without a mark, a character beyond it typed: UTF-8 with a mark, nothing lost", Mark::Unmarked,
        TextEncoding::Windows1252, true, true, false, Encoding::Utf8WithMark, false);

    for (const auto &[name, encoding] : {std::pair{"UTF-8", TextEncoding::Utf8}, std::pair{"UTF-16 LE", TextEncoding::Utf16Le},
                                         std::pair{"UTF-16 BE", TextEncoding::Utf16Be}}) {
        // The bindings are copied into variables of the lambda because C++17 does not let a lambda
        // capture a structured binding.
        const auto marked = [&, name = name, encoding = encoding](const char *why, bool fitsAsRead, bool fileFitsNow,
                                                                    bool typedFits, Encoding parts, bool fileLooked) {
            const QByteArray named = QByteArray(name) + " with a mark, " + why;
            // The encoding's name in front keeps the row names apart across the three turns of the
            // loop, which add 6 rows each, 18 in all.
            row(named.constData(), Mark::Marked, encoding, fitsAsRead, fileFitsNow, typedFits, parts, fileLooked);
        };
        marked("read within the code page, typed within it: the code page, no second look", true, true, true,
               Encoding::Windows1252, false);
        marked("read within the code page, a character beyond it typed: UTF-8 with a mark", true, true, false,
               Encoding::Utf8WithMark, false);
        marked("read beyond the code page, those characters deleted since: the code page", false, true, true,
               Encoding::Windows1252, true);
        // The typed character alone would settle this row, yet the look at the file is expected
        // too: the rule does not let the typed text spare it.
        marked("read beyond the code page, deleted since, but a character beyond it typed: UTF-8 with a mark", false,
               true, false, Encoding::Utf8WithMark, true);
        marked("read beyond the code page and still so: UTF-8 with a mark", false, false, true, Encoding::Utf8WithMark,
               true);
        marked("beyond the code page as read, as it is and as typed: UTF-8 with a mark", false, false, false,
               Encoding::Utf8WithMark, true);
    }
}

// Every text a run may meet, by what the reading found, what the text holds now and what was
// typed into it; a file read as UTF-16 without a mark, or marked as the code page, there is not.
void TestPartEncodingRule::encodingOfEveryText()
{
    QFETCH(int, mark);
    QFETCH(int, readAs);
    QFETCH(bool, fitsAsRead);
    QFETCH(bool, fileFitsNow);
    QFETCH(bool, typedFits);
    QFETCH(int, parts);
    QFETCH(bool, fileLooked);
    const TextOrigin origin{Mark(mark), TextEncoding(readAs), fitsAsRead};
    bool looked = false;
    // The first callback stands for the costly look and notes that it was called. The second keeps
    // no note, so the table says nothing of when the typed text is looked at.
    const PartEncodingRule::Looks looks{[&] {
                                            looked = true;
                                            return fileFitsNow;
                                        },
                                        [&] { return typedFits; }};
    QCOMPARE(int(PartEncodingRule::encodingOf(origin, looks)), parts);
    QCOMPARE(looked, fileLooked);
}

QTEST_GUILESS_MAIN(TestPartEncodingRule)
#include "tst_partencodingrule.moc"
