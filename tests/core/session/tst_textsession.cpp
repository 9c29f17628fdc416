/*
 * Checks a text session through its public calls and signals, with real files in a temporary
 * directory. Each test writes a file, opens it with the static TextSession::open, which throws
 * when it cannot, hands the result to load and lets the event loop turn until a signal tells the
 * end. Splitting goes the same way: start answers at once with a refusal or nothing, and the end
 * of the run comes later by signal. init and cleanup renew the directory and reset the static
 * memory ceiling, so neither passes from one test to the next.
 */
#include "testfiles.h"
#include "core/session/textsession.h"
#include "core/text/document.h"
#include "core/text/memorybudget.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// The session drives a text from its load to its parts without any window: what the window,
// a command line or a test asks of it, and what it tells them.
class TestTextSession : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void loadTellsItsSteps();
    void failedOpenChangesNothing();
    void cutShortWhileReadEmptiesTheText();
    void outputFolderIsTakenAgainstTheTextsFolder();
    void planFollowsTheChoice_data();
    void planFollowsTheChoice();
    void runWritesThePartsAndMarksTheChanges();
    void stopEndsAfterThePartInHand();
    void failedPartEndsTheRun();
    void changedFileIsRefused();

private:
    QString file(const QString &name) const { return m_dir->filePath(name); }
    // Loads the file and waits for its whole text.
    bool load(TextSession &session, const QString &path);
    // Starts a run and waits for its end; the ending, or -1 when it did not start.
    int run(TextSession &session, const TextSession::SplitChoice &choice);

    // Each session is a local of its test, so it is destroyed before cleanup removes the directory
    // with the files it used.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestTextSession::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    // docs and out are siblings, so "../out" taken from docs leads to out, which
    // outputFolderIsTakenAgainstTheTextsFolder needs.
    QVERIFY(QDir(m_dir->path()).mkpath("docs"));
    QVERIFY(QDir(m_dir->path()).mkpath("out"));
}

void TestTextSession::cleanup()
{
    // Qt Test calls cleanup after a failed check too, so a test that lowers the ceiling may return
    // early without passing it on.
    MemoryBudget::setCeiling(-1);
    m_dir.reset();
}

bool TestTextSession::load(TextSession &session, const QString &path)
{
    QSignalSpy finished(&session, &TextSession::loadFinished);
    session.load(TextSession::open(path));
    // wait answers true only for a signal that arrives while it waits, so the second half covers a
    // load that was over before it. The limit is in milliseconds.
    return finished.wait(20000) || !session.isLoading();
}

int TestTextSession::run(TextSession &session, const TextSession::SplitChoice &choice)
{
    QSignalSpy ended(&session, &TextSession::runEnded);
    // start returns an optional refusal: a value means that no run began, and waiting for runEnded
    // would only use up the timeout.
    if (session.start(choice))
        return -1;
    // -2 tells a run that started but did not end in time from a refused one, so a failed
    // comparison in the caller shows which it was.
    if (!ended.wait(20000))
        return -2;
    return ended.at(0).at(0).toInt();
}

void TestTextSession::loadTellsItsSteps()
{
    TextSession session;
    QCOMPARE(session.path(), QString());
    QCOMPARE(session.document().size(), 0);
    // The text is long so that it is still being read when isLoading is checked right after load
    // returns.
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(200000)));
    QSignalSpy replaced(&session, &TextSession::textReplaced);
    QSignalSpy finished(&session, &TextSession::loadFinished);
    session.load(TextSession::open(file("docs/novel.txt")));
    // The old text goes before the new one is read, so that its room counts for the new one.
    QCOMPARE(replaced.size(), 2);
    QCOMPARE(session.path(), file("docs/novel.txt"));
    QCOMPARE(session.folder(), file("docs"));
    QVERIFY(session.isLoading());
    QCOMPARE(session.loadProgress().total, QFileInfo(file("docs/novel.txt")).size());
    QVERIFY(finished.wait(20000));
    QVERIFY(!session.isLoading());
    QCOMPARE(session.loadProgress().percent(), 100);
    QCOMPARE(session.document().lineCount(), 200000);
    QVERIFY(!session.hasChangesInNoPart());

    session.document().replace(0, 0, u"typed ");
    QVERIFY(session.hasChangesInNoPart());
    QVERIFY(session.hasTextToClose());
    session.close();
    QVERIFY(!session.hasTextToClose());
    QCOMPARE(session.path(), QString());
    QCOMPARE(session.folder(), QString());
    QCOMPARE(session.document().size(), 0);
    QVERIFY(!session.hasChangesInNoPart());
}

// Opening is what fails, before anything is given up.
void TestTextSession::failedOpenChangesNothing()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/kept.txt"), "kept\n"));
    QVERIFY(load(session, file("docs/kept.txt")));
    session.document().replace(0, 0, u"typed ");
    QSignalSpy replaced(&session, &TextSession::textReplaced);
    for (const QString &path : {file("docs/missing.txt"), file("docs")}) {
        try {
            TextSession::open(path);
            QFAIL("opened");
        } catch (const Failure &failure) {
            QCOMPARE(failure.failure().kind, FileFailure::Kind::CannotOpen);
            QCOMPARE(failure.failure().path, path);
        }
    }
    QCOMPARE(replaced.size(), 0);
    QCOMPARE(session.path(), file("docs/kept.txt"));
    QCOMPARE(session.document().text(0, session.document().size()), QString("typed kept\n"));
    // The same words alone could come from elsewhere; an undo still on offer shows that the edited
    // document itself was kept.
    QVERIFY(session.document().isUndoAvailable());
}

// A file cut short while it is read: the text goes, the path stays for what follows.
void TestTextSession::cutShortWhileReadEmptiesTheText()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/log.txt"), logLines(0, 4'000'000)));
    // With a ceiling of 0 the text is left in its file rather than held in memory, as isHeld shows
    // in changedFileIsRefused, so the cut matters even to a load that has finished.
    MemoryBudget::setCeiling(0);
    QSignalSpy failed(&session, &TextSession::loadFailed);
    QSignalSpy finished(&session, &TextSession::loadFinished);
    session.load(TextSession::open(file("docs/log.txt")));
    QVERIFY(QFile::resize(file("docs/log.txt"), 1000));
    // The cut races the reading, so either signal may come and both outcomes are accepted, each
    // with its own checks. Waiting for loadFailed alone would time out whenever the reading wins.
    QTRY_VERIFY_WITH_TIMEOUT(!failed.isEmpty() || !finished.isEmpty(), 20000);
    if (!finished.isEmpty()) {
        // Read whole before the cut: the text finds it out when next it looks.
        QSignalSpy textFailed(&session, &TextSession::textFailed);
        session.checkFile();
        QCOMPARE(textFailed.size(), 1);
        QCOMPARE(textFailed.at(0).at(0).value<FileFailure>().kind, FileFailure::Kind::ChangedOnDisk);
        return;
    }
    QCOMPARE(failed.at(0).at(0).value<FileFailure>().path, file("docs/log.txt"));
    QCOMPARE(session.document().size(), 0);
    QVERIFY(!session.isLoading());
    QCOMPARE(session.path(), file("docs/log.txt"));
}

// A relative folder is taken against the text's folder, whatever the process's current one.
void TestTextSession::outputFolderIsTakenAgainstTheTextsFolder()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(4)));
    QVERIFY(load(session, file("docs/novel.txt")));
    // From the root, "../out" taken against the process's folder would not reach the test's out,
    // so Part2.txt found there shows that the text's folder was used.
    QDir::setCurrent(QDir::rootPath());
    TextSession::SplitChoice choice{"../out", 2, NamingScheme::PartIndex};
    // The folder is joined as it stands, without folding the "..", while the absolute one below
    // comes back unchanged.
    QCOMPARE(session.outputFolder(choice), file("docs") + "/../out");
    QCOMPARE(run(session, choice), int(TextSession::Ending::Finished));
    QCOMPARE(readFile(file("out/Part2.txt")), QByteArray("line 2\r\nline 3\r\n"));
    choice.folder = file("out");
    QCOMPARE(session.outputFolder(choice), file("out"));
}

void TestTextSession::planFollowsTheChoice_data()
{
    QTest::addColumn<int>("parts");
    QTest::addColumn<int>("naming");
    QTest::addColumn<QStringList>("marks"); // "first line:name:lines" of each part

    QTest::newRow("3 parts") << 3 << int(NamingScheme::PartIndex)
                             << QStringList{"0:Part1.txt:3", "3:Part2.txt:3", "6:Part3.txt:4"};
    QTest::newRow("named after the file") << 2 << int(NamingScheme::OriginalNamePartIndex)
                                          << QStringList{"0:novelPart1.txt:5", "5:novelPart2.txt:5"};
    // The empty marks are not compared here, as the test returns early for 10 parts. For 11 and 0
    // they are, and mean that there is no plan.
    QTest::newRow("as many as lines") << 10 << int(NamingScheme::Index) << QStringList{};
    QTest::newRow("more than lines") << 11 << int(NamingScheme::Index) << QStringList{};
    QTest::newRow("none") << 0 << int(NamingScheme::Index) << QStringList{};
}

void TestTextSession::planFollowsTheChoice()
{
    QFETCH(int, parts);
    QFETCH(int, naming);
    QFETCH(QStringList, marks);
    TextSession session;
    const TextSession::SplitChoice choice{"out", parts, NamingScheme(naming)};
    QVERIFY(!session.plan(choice));
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(10)));
    QVERIFY(load(session, file("docs/novel.txt")));
    const std::optional<SplitPlan> plan = session.plan(choice);
    if (parts == 10) {
        QVERIFY(plan);
        QCOMPARE(plan->plan.partCount(), 10);
        return;
    }
    QStringList shown;
    // A missing plan ends the loop before its first turn, so shown stays empty and equals the
    // empty marks.
    for (int part = 0; plan && part < plan->plan.partCount(); ++part)
        shown << QString("%1:%2:%3").arg(plan->plan.firstLine(part)).arg(plan->nameOf(part)).arg(plan->plan.lineCountOf(part));
    QCOMPARE(shown, marks);
}

// A run writes its parts of the text as it was at START; once they are whole the text's
// changes are in them, and nothing is lost if it goes.
void TestTextSession::runWritesThePartsAndMarksTheChanges()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(6)));
    QVERIFY(load(session, file("docs/novel.txt")));
    session.document().replace(0, 0, u"typed ");
    QSignalSpy started(&session, &TextSession::partStarted);
    const TextSession::SplitChoice choice{file("out"), 3, NamingScheme::PartIndex};
    QVERIFY(!session.refusal(choice));
    QVERIFY(!session.start(choice));
    QVERIFY(session.isRunning());
    QCOMPARE(session.runProgress().total, 3);
    // Connecting after start is early enough because the end of the run is delivered while wait
    // turns the event loop.
    QSignalSpy ended(&session, &TextSession::runEnded);
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.at(0).at(0).value<TextSession::Ending>(), TextSession::Ending::Finished);
    QVERIFY(!session.isRunning());
    QCOMPARE(started.size(), 3);
    QCOMPARE(started.at(2).at(1).toInt(), 100);
    QCOMPARE(session.runProgress().done, 3);
    // 6 lines in 3 parts are 2 each. The insertion adds no line break, so the bounds stay and only
    // the first part's words change.
    QCOMPARE(readFile(file("out/Part1.txt")), QByteArray("typed line 0\r\nline 1\r\n"));
    QCOMPARE(readFile(file("out/Part3.txt")), QByteArray("line 4\r\nline 5\r\n"));
    QVERIFY(!session.hasChangesInNoPart());
}

void TestTextSession::stopEndsAfterThePartInHand()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(10)));
    QVERIFY(load(session, file("docs/novel.txt")));
    session.document().replace(0, 0, u"typed ");
    // stop is called from within partStarted, as part 2 of 5 begins: that part is still written
    // and part 3 is not. The numbers count from 1, in step with the part names.
    connect(&session, &TextSession::partStarted, this, [&](int number) {
        if (number == 2)
            session.stop();
    });
    QCOMPARE(run(session, {file("out"), 5, NamingScheme::PartIndex}), int(TextSession::Ending::Stopped));
    QCOMPARE(QDir(file("out")).entryList(QDir::Files | QDir::Hidden), (QStringList{"Part1.txt", "Part2.txt"}));
    // Some of the changes may be in no part.
    QVERIFY(session.hasChangesInNoPart());
}

void TestTextSession::failedPartEndsTheRun()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(6)));
    QVERIFY(load(session, file("docs/novel.txt")));
    // A directory that already has the name of part 2 makes creating that file fail, after part 1
    // is whole and before part 3 is begun.
    QVERIFY(QDir(file("out")).mkdir("Part2.txt"));
    QSignalSpy ended(&session, &TextSession::runEnded);
    QVERIFY(!session.start({file("out"), 3, NamingScheme::PartIndex}));
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.at(0).at(0).value<TextSession::Ending>(), TextSession::Ending::Failed);
    const auto failure = ended.at(0).at(1).value<FileFailure>();
    QCOMPARE(failure.kind, FileFailure::Kind::CannotCreate);
    QCOMPARE(failure.path, file("out/Part2.txt"));
    QCOMPARE(readFile(file("out/Part1.txt")), QByteArray("line 0\r\nline 1\r\n"));
    QVERIFY(!QFile::exists(file("out/Part3.txt")));
}

// A text read from its file whose file changed is never split: START finds it out when the
// window has not yet looked.
void TestTextSession::changedFileIsRefused()
{
    TextSession session;
    QVERIFY(writeFile(file("docs/novel.txt"), numberedLines(6)));
    MemoryBudget::setCeiling(0);
    QVERIFY(load(session, file("docs/novel.txt")));
    // The ceiling counts while the text is loaded; putting it back does not bring the text into
    // memory, as the next check shows.
    MemoryBudget::setCeiling(-1);
    QVERIFY(!session.document().isHeld());
    const TextSession::SplitChoice choice{file("out"), 3, NamingScheme::PartIndex};
    QVERIFY(session.plan(choice));
    QFile grown(file("docs/novel.txt"));
    // "more\n" is 5 bytes because the file is not opened in text mode. The close after it writes
    // out Qt's buffer, so the new length is on disk before start looks.
    QVERIFY(grown.open(QIODevice::Append) && grown.write("more\n") == 5);
    grown.close();
    QSignalSpy failed(&session, &TextSession::textFailed);
    QCOMPARE(session.start(choice), TextSession::Refusal::FileChanged);
    // start tells of the change by its answer and by one textFailed. The session then remembers
    // it: refusal gives the same answer, and plan, which had a value before the change, gives
    // none.
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.at(0).at(0).value<FileFailure>().kind, FileFailure::Kind::ChangedOnDisk);
    QCOMPARE(session.refusal(choice), TextSession::Refusal::FileChanged);
    QVERIFY(!session.plan(choice));
    QVERIFY(!session.isRunning());
    QCOMPARE(QDir(file("out")).entryList(QDir::Files), QStringList());
}

QTEST_GUILESS_MAIN(TestTextSession)
#include "tst_textsession.moc"
