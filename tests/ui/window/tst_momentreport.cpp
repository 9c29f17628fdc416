#include "testfiles.h"
#include "windowdriver.h"
#include "core/text/document.h"
#include "ui/editor/documentview.h"
#include "ui/window/mainwindow.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

#include <fcntl.h>
#include <unistd.h>

// What a benchmark reads of the window under LINTREL_REPORT_FD: the moments its user waits for,
// each once, on the clock every process shares.

namespace {

qint64 monotonicNow()
{
    return std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A pipe whose reading end never blocks: what was written so far, and nothing more.
class ReportPipe
{
public:
    ReportPipe()
    {
        if (pipe2(m_ends, O_NONBLOCK | O_CLOEXEC) != 0)
            m_ends[0] = m_ends[1] = -1;
    }
    ~ReportPipe()
    {
        for (int end : m_ends) {
            if (end >= 0)
                ::close(end);
        }
    }

    bool isOpen() const { return m_ends[0] >= 0; }
    int writingEnd() const { return m_ends[1]; }
    QByteArray read()
    {
        QByteArray bytes;
        char buffer[256];
        for (ssize_t got; (got = ::read(m_ends[0], buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, got);
        return bytes;
    }

private:
    int m_ends[2];
};

} // namespace

class TestMomentReport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void momentsAreWrittenOnceInOrder();
    void nothingIsWrittenUnlessAsked_data();
    void nothingIsWrittenUnlessAsked();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Loads the file as `lintrel FILE` does, into a shown window, and waits until its rows are
    // painted and the load is over.
    bool loadShown(MainWindow &window, const QString &path);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxCapture> m_boxes;
};

void TestMomentReport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_boxes = std::make_unique<BoxCapture>();
    // A text the reading takes a while over, so that the window paints while it counts.
    QVERIFY(writeFile(file("log.txt"), logLines(0, 400'000)));
    QVERIFY(writeFile(file("other.txt"), numberedLines(50)));
}

void TestMomentReport::cleanup()
{
    qunsetenv("LINTREL_REPORT_FD");
    m_boxes.reset();
    m_dir.reset();
}

bool TestMomentReport::loadShown(MainWindow &window, const QString &path)
{
    WindowDriver driver(window);
    DocumentView *view = driver.documentView();
    bool painted = false;
    const auto connection = connect(view, &DocumentView::rowsPainted, this, [&] {
        painted = painted || (view->document() && view->document()->size() > 0);
    });
    window.openFiles({path});
    const bool shown = driver.waitUntilIdle() && QTest::qWaitFor([&] { return painted; }, 10000);
    disconnect(connection);
    return shown;
}

void TestMomentReport::momentsAreWrittenOnceInOrder()
{
    ReportPipe pipe;
    QVERIFY(pipe.isOpen());
    qputenv("LINTREL_REPORT_FD", QByteArray::number(pipe.writingEnd()));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(100);
    // The empty view has painted: that is no screen of a text.
    QCOMPARE(pipe.read(), QByteArray());

    const qint64 before = monotonicNow();
    QVERIFY(loadShown(window, file("log.txt")));
    const qint64 after = monotonicNow();
    QVERIFY(window.findChild<QPushButton *>("startButton")->isEnabled());

    const QList<QByteArray> lines = pipe.read().split('\n');
    QCOMPARE(lines.size(), 3); // two moments, each ended by a break
    QCOMPARE(lines.last(), QByteArray());
    QStringList names;
    qint64 previous = before;
    for (const QByteArray &line : lines.first(2)) {
        const QList<QByteArray> fields = line.split(' ');
        QCOMPARE(fields.size(), 2);
        names << QString::fromLatin1(fields.at(0));
        bool isNumber = false;
        const qint64 at = fields.at(1).toLongLong(&isNumber);
        QVERIFY2(isNumber, line.constData());
        QVERIFY2(at >= previous && at <= after, line.constData());
        previous = at;
    }
    names.sort();
    QCOMPARE(names, QStringList({"first-screen", "start-available"}));

    // Once: another text, its screen and its START, tells nothing more.
    QVERIFY(loadShown(window, file("other.txt")));
    QCOMPARE(pipe.read(), QByteArray());
}

void TestMomentReport::nothingIsWrittenUnlessAsked_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("warned");
    QTest::newRow("unset") << QByteArray() << false;
    QTest::newRow("not a number") << QByteArray("three") << true;
    QTest::newRow("no open descriptor") << QByteArray("987") << true;
}

void TestMomentReport::nothingIsWrittenUnlessAsked()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, warned);
    QVERIFY(fcntl(987, F_GETFD) < 0);
    ReportPipe pipe;
    QVERIFY(pipe.isOpen());
    if (!value.isNull())
        qputenv("LINTREL_REPORT_FD", value);
    if (warned)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^LINTREL_REPORT_FD names no open file descriptor"));
    else
        QTest::failOnWarning(QRegularExpression("LINTREL_REPORT_FD"));
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(loadShown(window, file("log.txt")));
    QCOMPARE(pipe.read(), QByteArray());
}

QTEST_MAIN(TestMomentReport)
#include "tst_momentreport.moc"
