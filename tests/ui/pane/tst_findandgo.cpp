#include "testfiles.h"
#include "windowdriver.h"
#include "core/text/document.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/findbar.h"
#include "ui/pane/partmarkband.h"
#include "ui/pane/textview.h"
#include "ui/window/gotolinedialog.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolTip>

// Finding text, going to a line and to the parts' first lines, driven through the window's keys
// and buttons as a user does.
class TestFindAndGo : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void find_data();
    void find();
    void findsWhatWasTyped();
    void findBarKeys();
    void escapeStopsASearch();
    void goToLine_data();
    void goToLine();
    void jumpsFarShowTheLineInTheMiddle();
    void partStarts();
    void partMarksFollowTheSettingsAndEdits();
    void partMarkBand();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Loads a text, shows the window and gives the text the focus, caret at its start.
    void load(const QByteArray &bytes);
    // The [anchor, caret) of the view's selection, the anchor first.
    using Selection = std::pair<qint64, qint64>;
    Selection selection() const;
    FindBar *findBar() const { return m_driver->textView()->findBar(); }
    QLineEdit *findField() const { return findBar()->findChild<QLineEdit *>("findField"); }
    QString findStatus() const { return findBar()->findChild<QLabel *>("findStatus")->text(); }
    // Presses the key in the widget that has the focus, as a keyboard does.
    static void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Ctrl+G, the number typed into the dialog and OK; the dialog's label as it showed.
    QString goToLineByKeys(const QString &number);
    qint64 caretLine() const { return m_driver->textView()->caretLine(); }
    QStringList partMarks() const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
    std::unique_ptr<BoxCapture> m_boxes;
};

void TestFindAndGo::initTestCase()
{
    QCoreApplication::setApplicationName("Lintrel");
}

void TestFindAndGo::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_boxes = std::make_unique<BoxCapture>();
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
}

void TestFindAndGo::cleanup()
{
    m_driver.reset();
    m_window.reset();
    m_boxes.reset();
}

void TestFindAndGo::load(const QByteArray &bytes)
{
    QVERIFY(writeFile(file("text.txt"), bytes));
    QVERIFY(m_driver->drop(file("text.txt")));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_driver->documentView()->setFocus();
    QTRY_VERIFY(m_driver->documentView()->hasFocus());
    m_driver->documentView()->setSelection(0, 0);
}

TestFindAndGo::Selection TestFindAndGo::selection() const
{
    return {m_driver->documentView()->anchorPosition(), m_driver->documentView()->caretPosition()};
}

void TestFindAndGo::press(int key, Qt::KeyboardModifiers modifiers)
{
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
}

QString TestFindAndGo::goToLineByKeys(const QString &number)
{
    QString label;
    QTimer::singleShot(0, this, [&] {
        auto *dialog = qobject_cast<GoToLineDialog *>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        auto guard = qScopeGuard([dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
        label = dialog->findChild<QLabel *>()->text();
        auto *field = dialog->findChild<QLineEdit *>("lineField");
        QTest::keyClicks(field, number);
        QTest::keyClick(field, Qt::Key_Return);
    });
    press(Qt::Key_G, Qt::ControlModifier);
    return label;
}

void TestFindAndGo::find_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<int>("key"); // with Shift when backward
    QTest::addColumn<bool>("backward");
    QTest::addColumn<qint64>("foundAt"); // -1: not found, the selection left as it was
    QTest::addColumn<QString>("status");

    const QByteArray text = "Alpha beta\nGAMMA alpha\nbeta gamma";
    QTest::newRow("next, any case") << text << qint64(0) << "alpha" << false << int(Qt::Key_Return) << false
                                    << qint64(0) << "";
    QTest::newRow("next past the caret") << text << qint64(1) << "alpha" << false << int(Qt::Key_Return) << false
                                         << qint64(17) << "";
    QTest::newRow("F3 finds the next") << text << qint64(1) << "alpha" << false << int(Qt::Key_F3) << false
                                       << qint64(17) << "";
    QTest::newRow("matching case") << text << qint64(0) << "gamma" << true << int(Qt::Key_Return) << false
                                   << qint64(28) << "";
    QTest::newRow("wraps at the end") << text << qint64(18) << "Alpha" << true << int(Qt::Key_Return) << false
                                      << qint64(0) << "Went on from the start";
    QTest::newRow("previous") << text << qint64(33) << "beta" << false << int(Qt::Key_Return) << true
                              << qint64(23) << "";
    QTest::newRow("Shift+F3 finds the previous") << text << qint64(23) << "beta" << false << int(Qt::Key_F3) << true
                                                  << qint64(6) << "";
    QTest::newRow("wraps at the start") << text << qint64(3) << "gamma" << false << int(Qt::Key_Return) << true
                                        << qint64(28) << "Went on from the end";
    QTest::newRow("not found") << text << qint64(4) << "delta" << false << int(Qt::Key_Return) << false
                               << qint64(-1) << "Not found";
    QTest::newRow("not found in that case") << text << qint64(4) << "ALPHA" << true << int(Qt::Key_Return) << false
                                            << qint64(-1) << "Not found";
    QTest::newRow("last characters of the text") << text << qint64(0) << "mma" << true << int(Qt::Key_Return)
                                                 << false << qint64(30) << "";
    // Places are the text's bytes: UTF-8 here.
    QTest::newRow("non-ASCII, any case") << QByteArray("straße\nSTRASSE Äpfel") << qint64(0) << "äpfel" << false
                                         << int(Qt::Key_Return) << false << qint64(16) << "";
    QTest::newRow("empty text") << QByteArray() << qint64(0) << "a" << false << int(Qt::Key_Return) << false
                                << qint64(-1) << "Not found";
}

void TestFindAndGo::find()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, caret);
    QFETCH(QString, needle);
    QFETCH(bool, matchCase);
    QFETCH(int, key);
    QFETCH(bool, backward);
    QFETCH(qint64, foundAt);
    QFETCH(QString, status);

    load(text);
    if (text.isEmpty())
        QVERIFY(!m_driver->button("startButton")->isEnabled() || m_driver->document()->size() == 0);
    m_driver->documentView()->setSelection(caret, caret);
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(findBar()->isVisible());
    QTRY_VERIFY(findField()->hasFocus());
    // Typed, as far as QTest types: it knows no keys beyond ASCII.
    findField()->insert(needle);
    findBar()->findChild<QCheckBox *>("matchCase")->setChecked(matchCase);
    press(key, backward ? Qt::ShiftModifier : Qt::NoModifier);

    const auto expected = foundAt < 0 ? std::pair(caret, caret) : std::pair(foundAt, foundAt + needle.toUtf8().size());
    QTRY_COMPARE(findStatus(), status);
    QTRY_COMPARE(selection(), expected);
    // The focus stays in the field, for the next Enter.
    QVERIFY(findField()->hasFocus());
}

// Edits are searched as the text now reads, and a selected match is passed over by the next
// search, not found again.
void TestFindAndGo::findsWhatWasTyped()
{
    load("one\ntwo\n");
    m_driver->documentView()->setSelection(4, 4);
    QTest::keyClicks(m_driver->documentView(), "needle ");
    press(Qt::Key_End);
    QTest::keyClicks(m_driver->documentView(), " needle");
    m_driver->documentView()->setSelection(0, 0);

    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(findField(), "needle");
    press(Qt::Key_Return);
    QTRY_COMPARE(selection(), Selection(4, 10));
    press(Qt::Key_Return);
    QTRY_COMPARE(selection(), Selection(15, 21));
    press(Qt::Key_Return);
    QTRY_COMPARE(selection(), Selection(4, 10));
    QCOMPARE(findStatus(), QString("Went on from the start"));
}

void TestFindAndGo::findBarKeys()
{
    load("first line\nsecond line\n");
    // The Find button opens the bar as Ctrl+F does; a selection of one line comes into its field.
    m_driver->documentView()->setSelection(6, 10);
    m_driver->button("findButton")->click();
    QVERIFY(findBar()->isVisible());
    QCOMPARE(findField()->text(), QString("line"));
    QCOMPARE(findField()->selectedText(), QString("line"));

    // Escape closes the bar and gives the text the focus back.
    press(Qt::Key_Escape);
    QVERIFY(!findBar()->isVisible());
    QTRY_VERIFY(m_driver->documentView()->hasFocus());

    // F3 in the text finds again what the field holds, with the bar closed.
    m_driver->documentView()->setSelection(10, 10);
    press(Qt::Key_F3);
    QTRY_COMPARE(selection(), Selection(18, 22));
    QVERIFY(findBar()->isVisible());
    // Escape in the text closes the bar too.
    m_driver->documentView()->setFocus();
    QTRY_VERIFY(m_driver->documentView()->hasFocus());
    press(Qt::Key_Escape);
    QVERIFY(!findBar()->isVisible());

    // A selection over a line break stays out of the field; an empty field and F3 open the bar.
    findField()->clear();
    m_driver->documentView()->setSelection(3, 14);
    press(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(findField()->text(), QString());
    press(Qt::Key_Escape);
    press(Qt::Key_F3);
    QVERIFY(findBar()->isVisible());
    QTRY_VERIFY(findField()->hasFocus());
    QCOMPARE(selection(), Selection(3, 14));

    // During a run the text is locked: neither key nor button finds.
    press(Qt::Key_Escape);
    m_driver->button("findButton")->setEnabled(false);
    press(Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!findBar()->isVisible());
}

// A search is stopped before it can answer: nothing moves and nothing is said, and the bar
// stays for the next.
void TestFindAndGo::escapeStopsASearch()
{
    load("abc\nabc\n");
    press(Qt::Key_F, Qt::ControlModifier);
    QTest::keyClicks(findField(), "abc");
    m_driver->documentView()->setSelection(1, 1);
    // Its answer waits for the event loop: Escape comes first.
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    QTest::qWait(200);
    QCOMPARE(selection(), Selection(1, 1));
    QCOMPARE(findStatus(), QString());
    QVERIFY(findBar()->isVisible());
    press(Qt::Key_Escape);
    QVERIFY(!findBar()->isVisible());

    // Typing into the text stops a search too: it would find what is no longer there.
    press(Qt::Key_F3);
    QTest::keyClicks(m_driver->documentView(), "x");
    QTest::qWait(200);
    QCOMPARE(selection(), Selection(2, 2));
    QCOMPARE(findStatus(), QString());
}

void TestFindAndGo::goToLine_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<qint64>("line");

    QTest::newRow("first") << "1" << qint64(1);
    QTest::newRow("middle") << "3" << qint64(3);
    QTest::newRow("last") << "5" << qint64(5);
    QTest::newRow("beyond the end") << "99" << qint64(5);
    QTest::newRow("far beyond the end") << "999999999999999999" << qint64(5);
}

void TestFindAndGo::goToLine()
{
    QFETCH(QString, number);
    QFETCH(qint64, line);

    load("l1\r\nline 2\r\nl3\r\nl4\r\nlast\r\n");
    m_driver->documentView()->setSelection(1, 4);
    QCOMPARE(goToLineByKeys(number), QString("&Line (1 to 5):"));
    QCOMPARE(caretLine(), line);
    const qint64 start = m_driver->document()->row(line - 1).start;
    QCOMPARE(selection(), std::pair(start, start));
    // The text has the keys again, shortcuts included, with no window manager to help.
    QTRY_COMPARE(QApplication::focusWidget(), m_driver->documentView());
}

// The row of the line on screen, from the top one; -1 when it is not shown.
static int rowOfLine(const DocumentView *view, qint64 line)
{
    const std::vector<DocumentView::ShownRow> rows = view->shownRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].line == line && rows[i].beginsLine)
            return int(i);
    }
    return -1;
}

void TestFindAndGo::jumpsFarShowTheLineInTheMiddle()
{
    load(numberedLines(300));
    DocumentView *view = m_driver->documentView();
    const int middle = int(view->shownRows().size()) / 2;

    const auto goTo = [&](qint64 line) {
        goToLineByKeys(QString::number(line));
        QTRY_COMPARE(QApplication::focusWidget(), view);
    };
    goTo(150);
    QVERIFY(std::abs(rowOfLine(view, 149) - middle) <= 1);
    // A line on screen already: nothing scrolls.
    const qint64 top = view->shownRows().front().line;
    goTo(top + 2);
    QCOMPARE(view->shownRows().front().line, top);
    // The last line: as far down as the text goes, the last page shown.
    goTo(300);
    QVERIFY(rowOfLine(view, 299) > middle);

    // A match far away is shown the same way.
    view->setSelection(0, 0);
    m_driver->button("findButton")->click();
    QTest::keyClicks(findField(), "line 277");
    QTest::keyClick(findField(), Qt::Key_Return);
    QTRY_COMPARE(caretLine(), 278);
    QVERIFY(std::abs(rowOfLine(view, 277) - middle) <= 1);
}

void TestFindAndGo::partStarts()
{
    // Ten lines in three parts: lines 1 to 3, 4 to 6 and 7 to 10.
    load(numberedLines(10));
    m_driver->partCountBox()->setValue(3);
    m_driver->documentView()->setSelection(2, 2);
    const QList<std::pair<int, qint64>> steps = {
        {Qt::Key_F8, 4}, {Qt::Key_F8, 7}, {Qt::Key_F8, 7}, {-Qt::Key_F8, 4}, {-Qt::Key_F8, 1}, {-Qt::Key_F8, 1},
    };
    for (const auto &[key, line] : steps) {
        press(std::abs(key), key < 0 ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(caretLine(), line);
        const qint64 start = m_driver->document()->row(line - 1).start;
        QCOMPARE(selection(), std::pair(start, start));
    }
    // Inside a part, back goes to its own first line.
    m_driver->documentView()->setSelection(m_driver->document()->row(8).start + 2,
                                           m_driver->document()->row(8).start + 2);
    press(Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(caretLine(), 7);

    // The parts of the count as the box will hold it once left: beyond the lines, as many as
    // there are lines.
    m_driver->partCountBox()->setValue(500);
    m_driver->documentView()->setSelection(0, 0);
    press(Qt::Key_F8);
    QCOMPARE(caretLine(), 2);
}

// "first line:name:lines" of each part a run would write now.
QStringList TestFindAndGo::partMarks() const
{
    QStringList marks;
    if (const auto &shown = m_driver->textView()->partMarks()) {
        for (int part = 0; part < shown->plan.partCount(); ++part)
            marks << QString("%1:%2:%3")
                         .arg(shown->plan.firstLine(part) + 1)
                         .arg(shown->nameOf(part))
                         .arg(shown->plan.lineCountOf(part));
    }
    return marks;
}

void TestFindAndGo::partMarksFollowTheSettingsAndEdits()
{
    load(numberedLines(10));
    m_driver->partCountBox()->setValue(3);
    QCOMPARE(partMarks(), (QStringList{"1:Part1.txt:3", "4:Part2.txt:3", "7:Part3.txt:4"}));

    m_driver->radio("namePartIndexButton")->click();
    QCOMPARE(partMarks(), (QStringList{"1:textPart1.txt:3", "4:textPart2.txt:3", "7:textPart3.txt:4"}));
    m_driver->radio("indexButton")->click();
    QCOMPARE(partMarks(), (QStringList{"1:1.txt:3", "4:2.txt:3", "7:3.txt:4"}));

    // Two lines more, typed at the end: four lines a part.
    m_driver->documentView()->setSelection(m_driver->document()->size(), m_driver->document()->size());
    QTest::keyClicks(m_driver->documentView(), "x");
    press(Qt::Key_Return);
    QTest::keyClicks(m_driver->documentView(), "y");
    QCOMPARE(partMarks(), (QStringList{"1:1.txt:4", "5:2.txt:4", "9:3.txt:4"}));

    // The count as it is typed, and beyond the lines as many parts as lines.
    m_driver->partCountBox()->setFocus();
    QTest::keyClick(m_driver->partCountBox(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(m_driver->partCountBox(), "5");
    QCOMPARE(partMarks().size(), 5);
    QCOMPARE(partMarks().constLast(), QString("9:5.txt:4"));
    QTest::keyClicks(m_driver->partCountBox(), "0");
    QCOMPARE(partMarks().size(), 12);

    // No marks without a file to name the parts after.
    m_boxes->goesOn = true;
    m_driver->button("closeTextButton")->click();
    QCOMPARE(m_boxes->texts(), QStringList{"Lintrel: The text has changes that are in no part yet. Discard them?"});
    QCOMPARE(partMarks(), QStringList());
    m_driver->setText("a\nb\nc\n");
    QCOMPARE(partMarks(), QStringList());
}

// What the band beside the text says of the rows on screen, as "row:name" for a part's first
// line, "row:...name" for the top row inside a part and "row:N lines" under a name.
static QStringList bandLabels(const PartMarkBand *band)
{
    QStringList labels;
    for (const PartMarkBand::Label &label : band->labels()) {
        const QString prefix = label.kind == PartMarkBand::Label::Kind::PartGoesOn ? "..." : "";
        labels << QString("%1:%2%3").arg(label.row).arg(prefix, label.text);
    }
    return labels;
}

void TestFindAndGo::partMarkBand()
{
    load(numberedLines(10));
    PartMarkBand *band = m_driver->textView()->partMarkBand();
    DocumentView *view = m_driver->documentView();
    m_driver->partCountBox()->setValue(3);
    QVERIFY(band->isVisible());
    QCOMPARE(bandLabels(band), (QStringList{"0:Part1.txt", "1:3 lines", "3:Part2.txt", "4:3 lines",
                                            "6:Part3.txt", "7:4 lines"}));
    // The band keeps room of its own: the text begins right of it.
    QVERIFY(view->viewport()->x() >= band->geometry().right());

    // Each label tells its part's lines when pointed at.
    const PartMarkBand::Label count = band->labels().at(3);
    QHelpEvent help(QEvent::ToolTip, count.rect.center(), band->mapToGlobal(count.rect.center()));
    QCoreApplication::sendEvent(band, &help);
    QCOMPARE(QToolTip::text(), QString("Part2.txt: lines 4 to 6 (3 lines)"));
    QToolTip::hideText();

    // A part's first line that wraps is named on its first row, its count on the next.
    const qint64 fourth = m_driver->document()->row(3).start;
    view->setSelection(fourth, fourth);
    QTest::keyClicks(view, QString(400, u'w'));
    QCOMPARE(bandLabels(band).mid(2, 2), (QStringList{"3:Part2.txt", "4:3 lines"}));

    // Scrolled into a part, the top row says which it is.
    m_boxes->goesOn = true;
    load(numberedLines(200));
    m_driver->partCountBox()->setValue(4);
    view->ensureVisible(m_driver->document()->row(60).start);
    const qint64 top = view->shownRows().front().line;
    QVERIFY(top > 0 && top < 50);
    const QStringList labels = bandLabels(band);
    QCOMPARE(labels.first(), QString("0:...Part1.txt"));
    QVERIFY2(labels.contains(QString("%1:Part2.txt").arg(50 - top)), qPrintable(labels.join(' ')));
    QVERIFY2(labels.contains(QString("%1:50 lines").arg(51 - top)), qPrintable(labels.join(' ')));

    // No marks, no band, and the text has its room back.
    m_driver->button("closeTextButton")->click();
    QVERIFY(!band->isVisible());
    QCOMPARE(view->viewport()->x(), view->contentsRect().x());
}

QTEST_MAIN(TestFindAndGo)
#include "tst_findandgo.moc"
