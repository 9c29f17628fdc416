// Measures opening, finding in and splitting huge texts as their user meets them, side by side
// with what the usual command-line tools and a plain Qt program do with the same bytes, and
// prints a table of ratios. Every figure is taken in five runs or more, each in a process of its
// own, and shown as its median and its worst run: a user meets the worst run too.
//
//   lintrel_bench [--mb N] [--huge] [--no-plain]
//   lintrel_bench --from-file GB
//
// --mb sets the size of the test texts (100 by default); --huge adds a table for a 1 GB
// text; --no-plain skips the slow QPlainTextEdit load. A table for texts with long lines
// always follows. --from-file measures instead a text of GB gigabytes read from its file, the
// program given 2 GB: opened, counted, split, searched, gone through; then 1 GB given 1 GB
// beside the same text loaded whole.

#include "benchdata.h"
#include "caseruns.h"
#include "cases.h"
#include "commandruns.h"
#include "disk.h"
#include "programruns.h"
#include "resultrow.h"
#include "sample.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using Disk::Output;

namespace {

// Few enough for a default run of minutes, enough for a median that one bad run cannot move.
constexpr int Runs = 5;

// What the window's event loop may be held up for before its user notices.
constexpr double LongestHoldUp = 0.1;
// The program started as `lintrel FILE`: its first screen within 50 ms of the start, and START
// within 1.1 times what wc -l takes to count the same file's lines, its worst run within 1.3
// times wc's worst.
constexpr double FirstScreen = 0.05;
constexpr double CountLimit = 1.1;
constexpr double CountWorstLimit = 1.3;

// What another program takes and gives back before Lintrel starts, in the row of a start
// right after one.
constexpr int AllocatedGigabytes = 3;

// The word a search looks for: it stands on the text's last line alone.
const QString LastWord = QStringLiteral("xylophone");

// Runs each of `sides` once a round, `count` rounds, in the other order every second round: a
// machine whose speed drifts meanwhile (builds of others come and go) moves every side alike.
void inTurn(int count, const QList<std::function<void()>> &sides)
{
    for (int round = 0; round < count; ++round) {
        for (qsizetype i = 0; i < sides.size(); ++i)
            sides.at(round % 2 == 0 ? i : sides.size() - 1 - i)();
    }
}

QString freshFolder(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.filePath(name)).removeRecursively();
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name);
}

void removeFolders(const QTemporaryDir &dir, const QStringList &names)
{
    for (const QString &name : names)
        QDir(dir.filePath(name)).removeRecursively();
}

void makeText(const QString &path, qint64 bytes, bool utf16)
{
    std::printf("making %s\n", qPrintable(path));
    std::fflush(stdout);
    if (utf16)
        BenchData::writeUtf16(path, bytes);
    else
        BenchData::writeWindows1252(path, bytes);
    Disk::warm(path);
}

// The texts made here end every line with a break.
qint64 lineCount(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 lines = 0;
    for (QByteArray block; !(block = file.read(1 << 24)).isEmpty();)
        lines += block.count('\n');
    return lines;
}

// A start whose text was not held, or held where it should not be, measures another path.
void checkHeld(const ProgramRuns &runs, const QString &path, bool held)
{
    const double size = QFile(path).size();
    const double resident = held ? runs.resident().median() : runs.resident().worst();
    if ((resident >= size) != held)
        std::fprintf(stderr, "%s was %s\n", qPrintable(path), held ? "not held" : "held");
}

// The rows of a start of the program: to its first screen, and to START with the kernel's part
// of it.
QList<ResultRow> startRows(const QString &what, const ProgramRuns &program, const QString &wcName, const Sample &wc)
{
    return {ResultRow::within(what + ": `lintrel FILE`, from the start to its first screen drawn",
                              program.firstScreen(), Unit::Milliseconds, FirstScreen),
            ResultRow::against("the same, to START available (its lines counted)", program.startAvailable(),
                               Unit::Seconds, wcName, wc, CountLimit, CountWorstLimit),
            ResultRow::reference("the same, the kernel's time for the process until then, all its threads",
                                 program.kernelTime(), Unit::Seconds, {}, {},
                                 "tells the kernel's work on fresh pages from a busy machine")};
}

// Opening the text as the user does, `lintrel FILE`, in turn with wc -l on the same file; the
// event loop's hold-ups and the memory from a drop on a window, seen from inside; the open
// dialog; beside iconv and a plain QPlainTextEdit.
QList<ResultRow> loadRows(const QTemporaryDir &dir, const QString &text, const QString &label, bool plain)
{
    const double size = QFile(text).size();
    ProgramRuns program(text);
    CommandRuns wc("wc", {"-l", text}, dir.path());
    inTurn(Runs, {[&] { program.run(); }, [&] { wc.run(); }});
    checkHeld(program, text, true);
    QList<ResultRow> rows = startRows("open " + label, program, "wc -l", wc.seconds());

    CommandRuns iconv("iconv", {"-f", "CP1252", "-t", "UTF-8", text}, dir.path());
    CaseRuns opened({"load-opened", text});
    CaseRuns dropped({"load-dropped", text});
    inTurn(Runs, {[&] { iconv.run(); }, [&] { opened.run(); }, [&] { dropped.run(); }});
    if (plain) {
        const CaseRuns plainRuns({"load-plain", text}, Runs);
        rows << ResultRow::against("the same, to START available", program.startAvailable(), Unit::Seconds,
                                   "QString + QPlainTextEdit, file read to text set", plainRuns.sample("seconds"),
                                   1.0 / 15);
    }
    rows << ResultRow::against("the same, to START available", program.startAvailable(), Unit::Seconds,
                               "iconv CP1252 to UTF-8", iconv.seconds(), 2);
    rows << ResultRow::against("the same through Open Text: the dialog's OK to the text drawn and START available",
                               opened.sample("seconds"), Unit::Seconds, "iconv CP1252 to UTF-8", iconv.seconds(), 1.5);
    rows << ResultRow::within("longest event loop hold-up from a drop of the text to its lines counted",
                              dropped.sample("stall"), Unit::Milliseconds, LongestHoldUp);
    rows << ResultRow::within("resident growth once the text is held and counted (from a drop)",
                              dropped.sample("resident"), Unit::Megabytes, 1.05 * size + (64 << 20),
                              "1.05 x file size + 64 MB");
    rows << ResultRow::within("peak resident growth during the load (from a drop)", dropped.sample("peak"),
                              Unit::Megabytes, 1.5 * size, "1.5 x file size");
    return rows;
}

// The same start from a cold page cache, where the system lets the program empty it: ours and
// wc in turn, each after the cache is emptied.
QList<ResultRow> coldLoadRows(const QTemporaryDir &dir, const QString &text, const QString &label,
                              qint64 addressSpaceMegabytes = 0)
{
    if (!Disk::dropCaches())
        return {};
    ProgramRuns program(text, addressSpaceMegabytes);
    CommandRuns wc("wc", {"-l", text}, dir.path());
    // The program's own start from a cold cache, its libraries read from the disk: a text of
    // one line, whose reading costs nothing.
    const QString line = dir.filePath("one-line.txt");
    {
        QFile file(line);
        if (!file.open(QIODevice::WriteOnly) || file.write("one line\r\n") != 10)
            std::exit(1);
    }
    ProgramRuns alone(line, addressSpaceMegabytes);
    inTurn(Runs, {[&] {
                      Disk::dropCaches();
                      program.run();
                  },
                  [&] {
                      Disk::dropCaches();
                      wc.run();
                  },
                  [&] {
                      Disk::dropCaches();
                      alone.run();
                  }});
    Disk::warm(text);
    QFile::remove(line);
    return startRows(label + " from a cold cache", program, "wc -l, cold", wc.seconds())
        << ResultRow::reference("the same, to its first screen drawn, beside the program's own start from a cold cache",
                                program.firstScreen(), Unit::Milliseconds, "`lintrel` on a text of one line, cold",
                                alone.firstScreen(), "shows what the program's start from the disk takes")
        << ResultRow::reference("the same, to START available, beside the program's own start from a cold cache",
                                program.startAvailable(), Unit::Seconds, "`lintrel` on a text of one line, cold",
                                alone.startAvailable(), "shows what the program's start from the disk takes");
}

// The same start right after another program took gigabytes, touched them and gave them back:
// the program's fresh pages are then cleared and compacted as it touches them, the worst case
// of a start. wc -l in turn with it, right after the same.
QList<ResultRow> afterAllocationRows(const QTemporaryDir &dir, const QString &text, const QString &label)
{
    ProgramRuns program(text);
    CommandRuns wc("wc", {"-l", text}, dir.path());
    const QStringList allocate{"allocate", QString::number(AllocatedGigabytes)};
    inTurn(Runs, {[&] {
                      runCase(allocate);
                      program.run();
                  },
                  [&] {
                      runCase(allocate);
                      wc.run();
                  }});
    checkHeld(program, text, true);
    return startRows(QString("open %1 right after another process touched and freed %2 GB")
                         .arg(label)
                         .arg(AllocatedGigabytes),
                     program, "wc -l, right after the same", wc.seconds());
}

// The line Go to Line is asked for in a text of gigabytes.
constexpr qint64 FarLine = 100'000'000;

// Finding the word on the last line through the window (the find bar, Enter, to the match on
// screen), in turn with rg and grep on the same file. A text read from its file is also gone
// through: a line far in, the part count changed, its scroll bar dragged to the end.
QList<ResultRow> exploreRows(const QTemporaryDir &dir, const QString &text, const QString &label,
                             qint64 addressSpaceMegabytes)
{
    const bool held = addressSpaceMegabytes == 0;
    CaseRuns explore({"explore", text, QString::number(addressSpaceMegabytes), LastWord,
                      QString::number(held ? 1 : FarLine)});
    CommandRuns rg("rg", {"-c", "-F", LastWord, text}, dir.path());
    CommandRuns grep("grep", {"-c", "-F", LastWord, text}, dir.path());
    inTurn(Runs, {[&] { explore.run(); }, [&] { rg.run(); }, [&] { grep.run(); }});
    if ((explore.sample("held").median() == 1) != held)
        std::fprintf(stderr, "%s was %s\n", qPrintable(text), held ? "not held" : "held");
    const Sample found = explore.sample("found");
    QList<ResultRow> rows{
        ResultRow::against(QString("find the word that stands only on the last line of %1, %2: Enter to the "
                                   "match on screen")
                               .arg(label, held ? "held" : "from its file"),
                           found, Unit::Seconds, "rg -c -F WORD FILE", rg.seconds(), 1.0),
        ResultRow::against("the same", found, Unit::Seconds, "grep -c -F WORD FILE", grep.seconds(), 1.2),
        ResultRow::within("longest event loop hold-up during the search", explore.sample("findStall"),
                          Unit::Milliseconds, LongestHoldUp)};
    if (held)
        return rows;
    rows << ResultRow::within(QString("go to line %L1 (Go to Line, Enter) to the line on screen")
                                  .arg(qint64(explore.sample("line").median())),
                              explore.sample("wentToLine"), Unit::Milliseconds, 0.1);
    rows << ResultRow::within("part count changed to the part marks redrawn (the worst of 7 counts in each run)",
                              explore.sample("marksRedrawn"), Unit::Milliseconds, 0.016);
    rows << ResultRow::within("vertical scroll bar dragged to its end, to the last lines drawn",
                              explore.sample("draggedToEnd"), Unit::Milliseconds, 0.1);
    rows << ResultRow::within("resident memory at its most through that session, line index included",
                              explore.sample("peak"), Unit::Megabytes, 256 << 20);
    return rows;
}

// Splits of the held text into 3 and 1000 parts beside GNU split, each on an empty folder
// after sync, in turn.
QList<ResultRow> splitRows(const QTemporaryDir &dir, const QString &text, const QString &label)
{
    QList<ResultRow> rows;
    for (int parts : {3, 1000}) {
        const QString count = QString::number(parts);
        CaseRuns ours({"split", text, count, freshFolder(dir, "ours")}, Output::Cleared);
        CommandRuns split("split", {"-n", "l/" + count, text, "x"}, freshFolder(dir, "theirs"), Output::Cleared);
        inTurn(Runs, {[&] { ours.run(); }, [&] { split.run(); }});
        rows << ResultRow::against(QString("split %1 into %2 parts, held: START to the done box").arg(label, count),
                                   ours.sample("seconds"), Unit::Seconds, "split -n l/" + count, split.seconds(), 1.0);
        rows << ResultRow::within(QString("longest event loop hold-up during the split into %1 parts").arg(parts),
                                  ours.sample("stall"), Unit::Milliseconds, LongestHoldUp);
        if (parts == 3) {
            rows << ResultRow::within("resident growth during the split into 3 parts, over the loaded text",
                                      ours.sample("peak"), Unit::Megabytes, 64 << 20);
        }
    }
    removeFolders(dir, {"ours", "theirs"});
    return rows;
}

// The least any split pays: reading the text once and writing it once. A copy in memory is the
// first, cat into a file on this disk both.
QList<ResultRow> floorRows(const QTemporaryDir &dir, const QString &text)
{
    QFile file(text);
    Sample copy;
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        QByteArray target(bytes.size(), '\0');
        for (int i = 0; i < Runs; ++i) {
            QElapsedTimer timer;
            timer.start();
            std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
            copy.add(timer.nsecsElapsed() / 1e9);
        }
    }
    CommandRuns cat("sh", {"-c", "cat \"$0\" > copy", text}, freshFolder(dir, "copy"), Output::Cleared);
    for (int i = 0; i < Runs; ++i)
        cat.run();
    removeFolders(dir, {"copy"});
    return {ResultRow::reference("floor: a copy of the text in memory, in this process", copy, Unit::Seconds, {}, {},
                                 "the least a split can take"),
            ResultRow::reference("floor: cat FILE > OUT, on this disk", cat.seconds(), Unit::Seconds, {}, {},
                                 "the least a split can take")};
}

// A text with LF breaks, as Linux programs write them, split into parts whose lines end with CR
// LF: beside cat writing the same file once.
QList<ResultRow> lineFeedRows(const QTemporaryDir &dir, qint64 megabytes)
{
    const QString text = dir.filePath("text-1252-lf.txt");
    std::printf("making %s\n", qPrintable(text));
    std::fflush(stdout);
    BenchData::writeWindows1252(text, megabytes << 20, BenchData::Breaks::Lf);
    Disk::warm(text);
    CaseRuns ours({"split", text, "3", freshFolder(dir, "ours")}, Output::Cleared);
    CommandRuns cat("sh", {"-c", "cat \"$0\" > copy", text}, freshFolder(dir, "theirs"), Output::Cleared);
    inTurn(Runs, {[&] { ours.run(); }, [&] { cat.run(); }});
    QFile::remove(text);
    removeFolders(dir, {"ours", "theirs"});
    return {ResultRow::against(QString("split %1 MB Windows-1252 with LF breaks into 3 parts with CR LF breaks, "
                                       "held: START to the done box")
                                   .arg(megabytes),
                               ours.sample("seconds"), Unit::Seconds, "cat FILE > OUT", cat.seconds(), 1.1)};
}

// `lintrel split` from a terminal, its text read from its file, beside GNU split on the same
// file: a CR LF text, and an LF text whose parts get CR LF, beside split making the same with
// sed and beside split alone.
QList<ResultRow> commandLineRows(const QTemporaryDir &dir, const QString &text, const QString &label,
                                 qint64 megabytes)
{
    const QString lf = dir.filePath("text-1252-lf-terminal.txt");
    std::printf("making %s\n", qPrintable(lf));
    std::fflush(stdout);
    BenchData::writeWindows1252(lf, megabytes << 20, BenchData::Breaks::Lf);
    Disk::warm(lf);
    const QString program = QString::fromLocal8Bit(LINTREL_PROGRAM);
    QList<ResultRow> rows;
    for (int parts : {3, 1000}) {
        const QString count = QString::number(parts);
        const QString ourFolder = freshFolder(dir, "ours"), theirFolder = freshFolder(dir, "theirs");
        CommandRuns ours(program, {"split", "-q", "-n", count, "-o", ".", text}, ourFolder, Output::Cleared);
        CommandRuns split("split", {"-n", "l/" + count, text, "x"}, theirFolder, Output::Cleared);
        CommandRuns oursLf(program, {"split", "-q", "-n", count, "-o", ".", lf}, ourFolder, Output::Cleared);
        CommandRuns splitLf("split", {"-n", "l/" + count, lf, "x"}, theirFolder, Output::Cleared);
        CommandRuns filtered("split", {"-n", "l/" + count, "--filter=sed \"s/$/\\r/\" > $FILE", lf, "x"}, theirFolder,
                             Output::Cleared);
        inTurn(Runs, {[&] { ours.run(); }, [&] { split.run(); }, [&] { oursLf.run(); }, [&] { splitLf.run(); },
                      [&] { filtered.run(); }});
        rows << ResultRow::against(QString("`lintrel split -n %1` of %2, read from its file").arg(count, label),
                                   ours.seconds(), Unit::Seconds, "split -n l/" + count, split.seconds(), 0.8)
             << ResultRow::against(QString("`lintrel split -n %1` of the same size with LF breaks, into CR LF parts")
                                       .arg(count),
                                   oursLf.seconds(), Unit::Seconds,
                                   QString("split -n l/%1 --filter='sed \"s/$/\\r/\" > $FILE'").arg(count),
                                   filtered.seconds(), 0.5)
             << ResultRow::against("the same", oursLf.seconds(), Unit::Seconds, "split -n l/" + count + " alone",
                                   splitLf.seconds(), 1.2);
    }
    QFile::remove(lf);
    removeFolders(dir, {"ours", "theirs"});
    return rows;
}

// A character the code page lacks makes the whole run UTF-8.
QList<ResultRow> unicodeSplitRows(const QTemporaryDir &dir, qint64 megabytes)
{
    const QString text = dir.filePath("text-utf8.txt");
    std::printf("making %s\n", qPrintable(text));
    std::fflush(stdout);
    BenchData::writeUtf8(text, megabytes << 20);
    Disk::warm(text);
    CaseRuns ours({"split", text, "3", freshFolder(dir, "ours")}, Output::Cleared);
    CommandRuns split("split", {"-n", "l/3", text, "x"}, freshFolder(dir, "theirs"), Output::Cleared);
    inTurn(Runs, {[&] { ours.run(); }, [&] { split.run(); }});
    QFile::remove(text);
    removeFolders(dir, {"ours", "theirs"});
    return {ResultRow::against(
        QString("split %1 MB UTF-8 with characters beyond Windows-1252 into 3 parts (a UTF-8 run)").arg(megabytes),
        ours.sample("seconds"), Unit::Seconds, "split -n l/3", split.seconds(), 1.5)};
}

// A file without a byte-order mark is read as UTF-8 when all of it is well-formed UTF-8, which
// the threads that index its lines find out as they go. Three figures: what the check costs
// beside the index on one thread over the same steps in the cache (repeated in one process),
// the check over the whole text from memory, and what it adds to a start beside the same bytes
// read as the code page (a first byte that is no UTF-8 leaves nothing to check).
QList<ResultRow> utf8DetectionRows(const QTemporaryDir &dir, qint64 megabytes)
{
    const QString utf8 = dir.filePath("text-utf8-unmarked.txt");
    const QString codePage = dir.filePath("text-utf8-read-as-1252.txt");
    std::printf("making %s and %s\n", qPrintable(utf8), qPrintable(codePage));
    std::fflush(stdout);
    BenchData::writeUtf8(utf8, megabytes << 20, false);
    {
        QFile in(utf8), out(codePage);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            std::exit(1);
        out.write("\xFF\r\n");
        while (!in.atEnd())
            out.write(in.read(1 << 24));
    }
    constexpr int Repeats = 7;
    const Figures alone = runCase({"encoding-check", utf8, QString::number(Repeats)});
    if (alone.at("wellFormed").median() != 1)
        std::fprintf(stderr, "the unmarked text was not taken for UTF-8\n");
    Disk::warm(utf8);
    Disk::warm(codePage);
    ProgramRuns checked(utf8);
    ProgramRuns unchecked(codePage);
    inTurn(Runs, {[&] { checked.run(); }, [&] { unchecked.run(); }});
    QFile::remove(utf8);
    QFile::remove(codePage);
    const QString size = QString("%1 MB UTF-8 without a mark").arg(megabytes);
    return {
        ResultRow::against(QString("the UTF-8 check of %1, one thread, a step of 1 MB at a time in the cache as "
                                   "the reading has it (%2 repeats in one process)")
                               .arg(size)
                               .arg(Repeats),
                           alone.at("check"), Unit::Milliseconds, "the line index over the same steps, one thread",
                           alone.at("index"), 0.5),
        ResultRow::reference(QString("the same check over the whole text at once, from memory"),
                             alone.at("checkFromMemory"), Unit::Milliseconds, "the line index in steps",
                             alone.at("index"), "the memory's speed bounds it"),
        ResultRow::against(QString("open %1: `lintrel FILE`, from the start to START available (the check "
                                   "included)")
                               .arg(size),
                           checked.startAvailable(), Unit::Seconds,
                           "the same bytes read as Windows-1252, no check", unchecked.startAvailable(), 1.05),
    };
}

struct Setting
{
    qint64 megabytes;
    bool plain;
    bool utf16;
    // The rows of a start right after another program freed gigabytes: for a text of a
    // gigabyte, where the kernel's work on fresh pages shows.
    bool afterAllocation;
};

QList<ResultRow> measure(const Setting &setting)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("text-1252.txt");
    makeText(text, setting.megabytes << 20, false);
    BenchData::appendLastLine(text, LastWord);
    const QString label = QString("%1 MB Windows-1252, %2 lines").arg(setting.megabytes).arg(lineCount(text));
    QList<ResultRow> rows;
    rows << loadRows(dir, text, label, setting.plain);
    if (setting.afterAllocation)
        rows << afterAllocationRows(dir, text, label);
    rows << coldLoadRows(dir, text, "open " + label);

    if (setting.utf16) {
        const QString utf16 = dir.filePath("text-utf16.txt");
        makeText(utf16, setting.megabytes << 20, true);
        ProgramRuns program(utf16);
        CommandRuns iconv("iconv", {"-f", "UTF-16", "-t", "UTF-8", utf16}, dir.path());
        inTurn(Runs, {[&] { program.run(); }, [&] { iconv.run(); }});
        rows << ResultRow::against(
            QString("open %1 MB UTF-16LE with mark: `lintrel FILE`, from the start to START available")
                .arg(setting.megabytes),
            program.startAvailable(), Unit::Seconds, "iconv UTF-16 to UTF-8", iconv.seconds(), 2);
        QFile::remove(utf16);
    }
    rows << exploreRows(dir, text, label, 0);
    rows << floorRows(dir, text);
    rows << splitRows(dir, text, label);
    rows << lineFeedRows(dir, setting.megabytes);
    rows << commandLineRows(dir, text, label, setting.megabytes);
    if (setting.utf16)
        rows << unicodeSplitRows(dir, setting.megabytes);
    rows << utf8DetectionRows(dir, setting.megabytes);

    const CaseRuns refresh({"refresh", text}, Runs);
    rows << ResultRow::within(QString("status refresh (refreshStatus) on %1 lines (the mean of 2000 in each run)")
                                  .arg(lineCount(text)),
                              refresh.sample("seconds"), Unit::Microseconds, 1e-3);
    return rows;
}

// A text larger than the memory the program may use, split straight from its file, beside wc
// and GNU split on the same file; with the same text loaded whole beside it where asked.
QList<ResultRow> measureFromFile(qint64 textMegabytes, qint64 limitMegabytes, bool besideLoaded)
{
    QTemporaryDir dir;
    const QString text = dir.filePath("text-1252.txt");
    makeText(text, textMegabytes << 20, false);
    BenchData::appendLastLine(text, LastWord);
    const QString size = textMegabytes >= 1024 ? QString("%1 GB").arg(textMegabytes / 1024.0, 0, 'f', 1)
                                               : QString("%1 MB").arg(textMegabytes);
    const QString limit = QString("memory limited to %1 MB").arg(limitMegabytes);
    const QString what = QString("%1 text, %2").arg(size, limit);

    ProgramRuns program(text, limitMegabytes);
    CommandRuns wc("wc", {"-l", text}, dir.path());
    inTurn(Runs, {[&] { program.run(); }, [&] { wc.run(); }});
    checkHeld(program, text, false);
    QList<ResultRow> rows = startRows(what, program, "wc -l", wc.seconds());

    Sample peak, countStall, splitStall;
    for (int parts : {3, 1000}) {
        const QString count = QString::number(parts);
        // Both leave the bytes to the kernel's write-back, which may still hold gigabytes when
        // they end: the time until those are on the disk shows the disk's part.
        CaseRuns ours({"split-from-file", text, QString::number(limitMegabytes), count, freshFolder(dir, "ours")},
                      Output::Cleared);
        CommandRuns split("split", {"-n", "l/" + count, text, "x"}, freshFolder(dir, "theirs"), Output::Cleared);
        Sample oursFlushed, theirsFlushed;
        inTurn(Runs, {[&] { oursFlushed.add(ours.run().at("seconds").median() + Disk::flushSeconds()); },
                      [&] { theirsFlushed.add(split.run() + Disk::flushSeconds()); }});
        rows << ResultRow::against(
            QString("split %1 from its file into %2 parts (%3): START to the done box").arg(size, count, limit),
            ours.sample("seconds"), Unit::Seconds, "split -n l/" + count, split.seconds(), 1.1);
        rows << ResultRow::reference("the same, until every byte is on the disk (sync after it)", oursFlushed,
                                     Unit::Seconds, "split -n l/" + count + ", then sync", theirsFlushed,
                                     "the disk's part");
        if (besideLoaded) {
            const CaseRuns loaded({"split", text, count, freshFolder(dir, "ours")}, Runs, Output::Cleared);
            rows << ResultRow::reference(
                QString("the same text loaded whole, into %1 parts: START to the done box").arg(parts),
                loaded.sample("seconds"), Unit::Seconds, "split -n l/" + count, split.seconds(),
                "the path for texts that fit");
        }
        peak.add(ours.sample("peak"));
        countStall.add(ours.sample("countStall"));
        splitStall.add(ours.sample("stall"));
    }
    removeFolders(dir, {"ours", "theirs"});
    rows << ResultRow::within("resident memory at its most, the whole process, through a load from a drop, the "
                              "count and a split",
                              peak, Unit::Megabytes, 256 << 20);
    rows << ResultRow::within("longest event loop hold-up while the lines are counted, from a drop",
                              countStall, Unit::Milliseconds, LongestHoldUp);
    rows << ResultRow::within("longest event loop hold-up during the splits", splitStall, Unit::Milliseconds,
                              LongestHoldUp);
    if (besideLoaded) {
        // Beside the text loaded whole, the rows show what each path costs: the targets are for
        // the text that does not fit.
        for (ResultRow &row : rows) {
            if (!row.isReference())
                row.why = "beside the loaded text";
        }
        return rows;
    }
    rows << coldLoadRows(dir, text, what, limitMegabytes);
    rows << exploreRows(dir, text, what, limitMegabytes);
    return rows;
}

// A text of one long line against one of ordinary lines of the same size, and typing into
// such a line.
QList<ResultRow> measureLongLines()
{
    QTemporaryDir dir;
    constexpr qint64 Size = 50;
    const QString oneLine = dir.filePath("one-line.txt");
    const QString ordinary = dir.filePath("ordinary.txt");
    std::printf("making %s\n", qPrintable(oneLine));
    BenchData::writeOneLine(oneLine, Size << 20);
    Disk::warm(oneLine);
    makeText(ordinary, Size << 20, false);
    QList<ResultRow> rows;
    const QString ordinaryLines = QString("%1 MB in ordinary lines").arg(Size);

    ProgramRuns openLong(oneLine), openOrdinary(ordinary);
    inTurn(Runs, {[&] { openLong.run(); }, [&] { openOrdinary.run(); }});
    rows << ResultRow::against(
        QString("open %1 MB in one line: `lintrel FILE`, from the start to the text drawn and START available")
            .arg(Size),
        openLong.shownAndAvailable(), Unit::Seconds, ordinaryLines, openOrdinary.shownAndAvailable(), 1.5);
    CaseRuns splitLong({"split", oneLine, "2", freshFolder(dir, "long")}, Output::Cleared);
    CaseRuns splitOrdinary({"split", ordinary, "2", freshFolder(dir, "ordinary")}, Output::Cleared);
    inTurn(Runs, {[&] { splitLong.run(); }, [&] { splitOrdinary.run(); }});
    rows << ResultRow::against(QString("split %1 MB in one line into 2 parts: START to the done box").arg(Size),
                               splitLong.sample("seconds"), Unit::Seconds, ordinaryLines,
                               splitOrdinary.sample("seconds"), 1.5);

    const QString typed = dir.filePath("typed.txt");
    BenchData::writeOneLine(typed, 20 << 20);
    const CaseRuns keys({"type", typed}, Runs);
    rows << ResultRow::within("a key press in the middle of a 20 MB line, to the change drawn (the worst of 20 "
                              "presses in each run)",
                              keys.sample("seconds"), Unit::Milliseconds, LongestHoldUp);
    return rows;
}

// What else ran beside the benchmark: the machine is shared, and a row whose worst run stands
// out beside a busy machine is worth running again.
void printMachine()
{
    QFile load(QStringLiteral("/proc/loadavg"));
    const QByteArray average = load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').mid(0, 3).join(' ') : "?";
    std::printf("\nTaken on %d processors; load average over 1, 5 and 15 minutes at the table's end: %s\n",
                QThread::idealThreadCount(), average.constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (arguments.value(0) == "case")
        return Cases::run(arguments.mid(1));

    QCoreApplication application(argc, argv);
    // The cases are window programs; give them the private runtime folder Qt looks for.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    // The window keeps its size and folders between uses: every run starts as the first one,
    // whatever the user's own window was left as.
    QTemporaryDir configuration;
    qputenv("XDG_CONFIG_HOME", configuration.path().toLocal8Bit());
    const QString each = QString("the median and the worst of %1 runs or more, each in a process of its own").arg(Runs);
    qint64 size = 100;
    if (const qsizetype at = arguments.indexOf("--mb"); at >= 0)
        size = arguments.value(at + 1).toLongLong();
    if (const qsizetype at = arguments.indexOf("--from-file"); at >= 0) {
        // A text of that many gigabytes with 2 GB for the program, then 1 GB with 1 GB for it,
        // beside the same text loaded whole. A text under 2 GB would fit in the 2 GB and load.
        const qint64 gigabytes = std::max<qint64>(2, arguments.value(at + 1).toLongLong());
        const QList<ResultRow> large = measureFromFile(gigabytes << 10, 2048, false);
        printTable("A text larger than memory, read and split straight from its file; " + each, large);
        printMachine();
        const QList<ResultRow> gigabyte = measureFromFile(1024, 1024, true);
        printTable("1 GB split straight from its file, beside the same text loaded whole; " + each, gigabyte);
        printMachine();
        return allMet(large) && allMet(gigabyte) ? 0 : 3;
    }

    const QList<ResultRow> rows = measure({size, !arguments.contains("--no-plain"), true, false});
    printTable(QString("%1 MB texts; %2").arg(size).arg(each), rows);
    printMachine();
    const QList<ResultRow> longLines = measureLongLines();
    printTable("Long lines; " + each, longLines);
    printMachine();
    bool met = allMet(rows) && allMet(longLines);
    if (arguments.contains("--huge")) {
        // Without the plain view, which takes minutes, and the UTF-16 text, which is 2 GB.
        const QList<ResultRow> huge = measure({1024, false, false, true});
        printTable("1 GB text; " + each, huge);
        printMachine();
        met = met && allMet(huge);
    }
    return met ? 0 : 3;
}
