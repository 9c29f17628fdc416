// Measures loading and splitting huge texts through the real window, driven as its user
// drives it, side by side with what a plain Qt program and the usual command-line tools do
// with the same bytes, and prints a table of ratios.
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
#include "cases.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <ranges>

#include <unistd.h>

namespace {

using Figures = std::map<QString, double>;

// The best of five is the figure least disturbed by the rest of the machine.
constexpr int Runs = 5;
// A 1 GB case takes seconds and each run loads the text anew: fewer runs there.
constexpr int HugeRuns = 3;

// What the window's event loop may be held up for before its user notices.
constexpr double LongestHoldUp = 0.1;

// What a run finds on disk. A split's parts from the run before are removed when asked, and
// whatever the runs wrote so far is written back before each run, Lintrel's or another
// program's: no run pays for the write-back of the one before it.
enum class Output { Kept, Cleared };

void settle(const QString &folder, Output output)
{
    if (output == Output::Cleared) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }
    ::sync();
}

Figures runCase(const QStringList &arguments)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{"case"} + arguments);
    child.waitForFinished(-1);
    Figures figures;
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    for (const QString &pair : output.split(u' ', Qt::SkipEmptyParts))
        figures[pair.section(u'=', 0, 0)] = pair.section(u'=', 1).toDouble();
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || figures.empty()) {
        std::fprintf(stderr, "case %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    return figures;
}

// Each run of a case in a process of its own, so that its memory figures are its own.
class CaseRuns
{
public:
    // A split case's output folder is its last argument.
    CaseRuns(const QStringList &arguments, int count, Output output = Output::Kept)
    {
        for (int i = 0; i < count; ++i) {
            settle(arguments.constLast(), output);
            m_runs << runCase(arguments);
        }
    }

    double best(const QString &figure) const { return pick(figure, std::less<>()); }
    double worst(const QString &figure) const { return pick(figure, std::greater<>()); }

private:
    template <class Before>
    double pick(const QString &figure, Before before) const
    {
        double picked = m_runs.constFirst().at(figure);
        for (const Figures &run : m_runs) {
            if (before(run.at(figure), picked))
                picked = run.at(figure);
        }
        return picked;
    }

    QList<Figures> m_runs;
};

double commandSeconds(const QString &program, const QStringList &arguments, const QString &folder, int count,
                      Output output = Output::Kept)
{
    QList<double> runs;
    for (int i = 0; i < count; ++i) {
        settle(folder, output);
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        process.waitForFinished(-1);
        runs << timer.nsecsElapsed() / 1e9;
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(program));
            std::exit(1);
        }
    }
    return *std::min_element(runs.begin(), runs.end());
}

// How long the kernel takes to put on the disk what it still holds for it.
double flushSeconds()
{
    QElapsedTimer timer;
    timer.start();
    ::sync();
    return timer.nsecsElapsed() / 1e9;
}

// The best time to copy the file's bytes from one place in memory to another, both touched
// before.
double copySeconds(const QString &path, int count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray bytes = file.readAll();
    QByteArray target(bytes.size(), '\0');
    double best = 1e9;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        std::memcpy(target.data(), bytes.constData(), size_t(bytes.size()));
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

QString freshFolder(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.filePath(name)).removeRecursively();
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name);
}

void warm(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.read(1 << 24).isEmpty()) {
        }
    }
}

// Empties the kernel's page cache, so that the next read comes from the disk; false where the
// system does not let this process do it.
bool dropCaches()
{
    ::sync();
    QFile caches(QStringLiteral("/proc/sys/vm/drop_caches"));
    return caches.open(QIODevice::WriteOnly) && caches.write("3") == 1 && caches.flush();
}

// The word a search looks for: it stands on the text's last line alone.
const QString LastWord = QStringLiteral("xylophone");

struct Row
{
    QString name;
    QString lintrel;
    QString comparedWith;
    double ratio;
    QString target;
    bool met;
    bool informative = false; // a reference figure, with no target of its own
};

void printTable(const QString &title, const QList<Row> &rows)
{
    std::printf("\n%s\n\n| case | Lintrel | compared with | ratio | target | met |\n|---|---|---|---|---|---|\n",
                qPrintable(title));
    for (const Row &row : rows) {
        std::printf("| %s | %s | %s | %.2f | %s | %s |\n", qPrintable(row.name), qPrintable(row.lintrel),
                    qPrintable(row.comparedWith), row.ratio, qPrintable(row.target),
                    row.informative ? "-" : row.met ? "yes" : "NO");
    }
    std::fflush(stdout);
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', 3) + " s";
}

QString millisecondsText(double seconds)
{
    return QString::number(seconds * 1e3, 'f', 1) + " ms";
}

QString megabytes(double bytes)
{
    return QString::number(bytes / (1 << 20), 'f', 1) + " MB";
}

// The event loop's longest hold-up: the best run is the figure, the worst shows how much the
// rest of the machine moved it.
Row holdUpRow(const QString &name, const CaseRuns &runs)
{
    const double best = runs.best("stall");
    return Row{name, millisecondsText(best) + " (worst run " + millisecondsText(runs.worst("stall")) + ")",
               millisecondsText(LongestHoldUp), best / LongestHoldUp, "under 100 ms", best < LongestHoldUp};
}

struct Setting
{
    qint64 megabytes;
    int runs;
    bool plain;
    bool utf16;
};

void makeText(const QString &path, qint64 bytes, bool utf16)
{
    std::printf("making %s\n", qPrintable(path));
    std::fflush(stdout);
    if (utf16)
        BenchData::writeUtf16(path, bytes);
    else
        BenchData::writeWindows1252(path, bytes);
    warm(path);
}

// A file without a byte-order mark is read as UTF-8 when all of it is well-formed UTF-8, which
// a second thread finds out while the first indexes the lines. Two figures: what the check
// costs beside the index on one thread over the same bytes in memory, and what it adds to a
// load beside the same bytes read as the code page (a first byte that is no UTF-8 leaves
// nothing to check).
QList<Row> utf8DetectionRows(const QTemporaryDir &dir, const Setting &setting)
{
    const QString utf8 = dir.filePath("text-utf8-unmarked.txt");
    const QString codePage = dir.filePath("text-utf8-read-as-1252.txt");
    std::printf("making %s and %s\n", qPrintable(utf8), qPrintable(codePage));
    std::fflush(stdout);
    BenchData::writeUtf8(utf8, setting.megabytes << 20, false);
    {
        QFile in(utf8), out(codePage);
        if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
            std::exit(1);
        out.write("\xFF\r\n");
        while (!in.atEnd())
            out.write(in.read(1 << 24));
    }
    const Figures alone = runCase({"encoding-check", utf8});
    warm(utf8);
    warm(codePage);
    double checked = std::numeric_limits<double>::max(), unchecked = checked;
    for (int i = 0; i < setting.runs; ++i) {
        checked = std::min(checked, runCase({"load-dropped", utf8}).at("seconds"));
        unchecked = std::min(unchecked, runCase({"load-dropped", codePage}).at("seconds"));
    }
    QFile::remove(utf8);
    QFile::remove(codePage);
    const QString size = QString("%1 MB UTF-8 without a mark").arg(setting.megabytes);
    const double check = alone.at("check"), index = alone.at("index");
    const double added = std::max(0.0, checked - unchecked);
    return {
        Row{"the UTF-8 check of " + size + " beside its line index, one thread, bytes in memory (best of 2)",
            secondsText(check), "the line index: " + secondsText(index), check / index, "at most 0.05x",
            check <= 0.05 * index},
        Row{QString("what the check adds to the load of %1, dropped, to its lines counted (best of %2)")
                .arg(size).arg(setting.runs),
            secondsText(added) + " (" + secondsText(checked) + ")",
            "the same bytes read as Windows-1252, no check: " + secondsText(unchecked), added / unchecked,
            "at most 0.05x", added <= 0.05 * unchecked},
    };
}

// Opening the text: from the drop to its first screen, and to the whole text editable with its
// lines counted beside wc -l on the same file; the memory it then holds.
QList<Row> loadRows(const QTemporaryDir &dir, const QString &text, const QString &label, const Setting &setting)
{
    const int runs = setting.runs;
    const QString best = QString(", best of %1").arg(runs);
    const CaseRuns dropped({"load-dropped", text}, runs);
    const double wc = commandSeconds("wc", {"-l", text}, dir.path(), runs);
    const double size = QFile(text).size();
    QList<Row> rows;
    const double painted = dropped.best("painted");
    rows << Row{"open " + label + ": dropped, to its first screen drawn" + best, millisecondsText(painted), "100 ms",
                painted / 0.1, "under 100 ms", painted < 0.1};
    const double counted = dropped.best("seconds");
    rows << Row{"the same, to the whole text editable, its lines counted (START available)" + best,
                secondsText(counted), "wc -l: " + secondsText(wc), counted / wc, "at most 1.1x", counted <= 1.1 * wc};
    if (setting.plain) {
        const double plainSeconds = runCase({"load-plain", text}).at("seconds");
        rows << Row{"the same", secondsText(counted), "QString + QPlainTextEdit: " + secondsText(plainSeconds),
                    plainSeconds / counted, "at least 15x faster", plainSeconds >= 15 * counted};
    }
    const double iconv = commandSeconds("iconv", {"-f", "CP1252", "-t", "UTF-8", text}, dir.path(), runs);
    rows << Row{"the same", secondsText(counted), "iconv CP1252 to UTF-8: " + secondsText(iconv), counted / iconv,
                "at most 2x", counted <= 2 * iconv};
    const double opened = CaseRuns({"load-opened", text}, runs).best("seconds");
    rows << Row{"the same through Open Text: dialog's OK to the text drawn and idle" + best, secondsText(opened),
                "iconv CP1252 to UTF-8: " + secondsText(iconv), opened / iconv, "at most 1.5x",
                opened <= 1.5 * iconv};
    rows << holdUpRow("longest event loop hold-up from the drop to the lines counted" + best, dropped);
    const double resident = dropped.worst("resident");
    const double bound = 1.05 * size + (64 << 20);
    rows << Row{"resident growth once the text is held and counted (worst run)", megabytes(resident),
                "1.05 x file size + 64 MB: " + megabytes(bound), resident / bound, "at most 1x", resident <= bound};
    const double peak = dropped.worst("peak");
    rows << Row{"peak resident growth during the load (worst run)", megabytes(peak), "file size: " + megabytes(size),
                peak / size, "at most 1.5x", peak <= 1.5 * size};
    return rows;
}

// The same from a cold page cache, where the system lets the program empty it: ours and wc
// in turn, each after the cache is emptied, the better of two runs.
QList<Row> coldLoadRows(const QTemporaryDir &dir, const QString &text, const QString &label)
{
    double painted = std::numeric_limits<double>::max(), counted = painted, wc = painted;
    for (int i = 0; i < 2; ++i) {
        if (!dropCaches())
            return {};
        const Figures load = runCase({"load-dropped", text});
        painted = std::min(painted, load.at("painted"));
        counted = std::min(counted, load.at("seconds"));
        dropCaches();
        wc = std::min(wc, commandSeconds("wc", {"-l", text}, dir.path(), 1));
    }
    warm(text);
    return {Row{"open " + label + " from a cold cache: to its first screen drawn (best of 2)",
                millisecondsText(painted), "100 ms", painted / 0.1, "under 100 ms", painted < 0.1},
            Row{"the same, cold, to its lines counted (best of 2)", secondsText(counted),
                "wc -l, cold: " + secondsText(wc), counted / wc, "at most 1.1x", counted <= 1.1 * wc}};
}

// Find in a held text: Enter in the find bar to the word on the last line selected on screen,
// beside grep -c -F on the same file.
QList<Row> findRows(const QTemporaryDir &dir, const QString &text, const QString &label, int runs)
{
    double found = std::numeric_limits<double>::max(), grep = found, stall = found;
    for (int i = 0; i < runs; ++i) {
        const Figures explored = runCase({"explore", text, "0", LastWord, "1"});
        if (explored.at("held") != 1)
            std::fprintf(stderr, "the text was not held\n");
        found = std::min(found, explored.at("found"));
        stall = std::min(stall, explored.at("findStall"));
        grep = std::min(grep, commandSeconds("grep", {"-c", "-F", LastWord, text}, dir.path(), 1));
    }
    return {Row{QString("find a word on the last line of %1, held: Enter to the match on screen (best of %2)")
                    .arg(label).arg(runs),
                secondsText(found), "grep -c -F: " + secondsText(grep), found / grep, "at most 1.2x",
                found <= 1.2 * grep},
            Row{"longest event loop hold-up during the search", millisecondsText(stall),
                millisecondsText(LongestHoldUp), stall / LongestHoldUp, "under 100 ms", stall < LongestHoldUp}};
}

// Splits of the held text into 3 and 1000 parts beside GNU split, each on an empty folder
// after sync.
QList<Row> splitRows(const QTemporaryDir &dir, const QString &text, const QString &label, int runs)
{
    const QString best = QString(", best of %1").arg(runs);
    QList<Row> rows;
    for (int parts : {3, 1000}) {
        const CaseRuns ours({"split", text, QString::number(parts), freshFolder(dir, "ours")}, runs, Output::Cleared);
        const double lintrel = ours.best("seconds");
        const double split = commandSeconds("split", {"-n", "l/" + QString::number(parts), text, "x"},
                                            freshFolder(dir, "theirs"), runs, Output::Cleared);
        const QString yardstick = "split -n l/" + QString::number(parts) + ": " + secondsText(split);
        const QString name = QString("split %1 into %2 parts, held: START to the done box%3").arg(label).arg(parts).arg(best);
        if (parts == 1000)
            rows << Row{name, secondsText(lintrel), yardstick, lintrel / split, "at most 1.2x", lintrel <= 1.2 * split};
        rows << Row{parts == 1000 ? QString("the same, against the held text's own bound") : name, secondsText(lintrel),
                    yardstick, lintrel / split, "at most 1.0x", lintrel <= split};
        rows << holdUpRow(QString("longest event loop hold-up during the split into %1 parts%2").arg(parts).arg(best),
                          ours);
        if (parts == 3) {
            const double peak = ours.worst("peak");
            rows << Row{"resident growth during the split into 3 parts, over the loaded text (worst run)",
                        megabytes(peak), "64 MB", peak / (64 << 20), "at most 64 MB", peak <= (64 << 20)};
        }
    }
    QDir(dir.filePath("ours")).removeRecursively();
    QDir(dir.filePath("theirs")).removeRecursively();
    return rows;
}

QList<Row> measure(const Setting &setting)
{
    QTemporaryDir dir;
    const int runs = setting.runs;
    const QString best = QString(", best of %1").arg(runs);
    const QString text = dir.filePath("text-1252.txt");
    makeText(text, setting.megabytes << 20, false);
    BenchData::appendLastLine(text, LastWord);
    QList<Row> rows;
    const QString lines = QString::number(qint64(runCase({"load-dropped", text}).at("lines")));
    const QString label = QString("%1 MB Windows-1252, %2 lines").arg(setting.megabytes).arg(lines);
    rows << loadRows(dir, text, label, setting);
    rows << coldLoadRows(dir, text, label);

    if (setting.utf16) {
        const QString utf16 = dir.filePath("text-utf16.txt");
        makeText(utf16, setting.megabytes << 20, true);
        const double load = CaseRuns({"load-dropped", utf16}, runs).best("seconds");
        const double iconv = commandSeconds("iconv", {"-f", "UTF-16", "-t", "UTF-8", utf16}, dir.path(), runs);
        rows << Row{QString("load %1 MB UTF-16LE with mark, dropped, to idle%2").arg(setting.megabytes).arg(best),
                    secondsText(load), "iconv UTF-16: " + secondsText(iconv), load / iconv, "at most 2x",
                    load <= 2 * iconv};
        QFile::remove(utf16);
    }
    rows << findRows(dir, text, label, std::min(runs, 2));

    // The least any split pays: reading the text once and writing it once. A copy in memory
    // is the first, cat into a file on this disk both.
    const double copy = copySeconds(text, runs);
    const double cat = commandSeconds("sh", {"-c", "cat \"$0\" > copy", text}, dir.path(), runs);
    QFile::remove(dir.filePath("copy"));
    rows << Row{"floors: a copy of the text in memory; cat FILE > OUT", secondsText(copy) + "; " + secondsText(cat),
                "-", 0, "none: the least a split can take", true, true};
    rows << splitRows(dir, text, label, runs);
    if (setting.utf16) {
        // A character the code page lacks makes the whole run UTF-8.
        const QString unicode = dir.filePath("text-utf8.txt");
        std::printf("making %s\n", qPrintable(unicode));
        BenchData::writeUtf8(unicode, setting.megabytes << 20);
        warm(unicode);
        const double lintrel =
            CaseRuns({"split", unicode, "3", freshFolder(dir, "ours")}, runs, Output::Cleared).best("seconds");
        const double split =
            commandSeconds("split", {"-n", "l/3", unicode, "x"}, freshFolder(dir, "theirs"), runs, Output::Cleared);
        rows << Row{QString("split %1 MB UTF-8 with characters beyond Windows-1252 into 3 parts (a UTF-8 run)%2")
                        .arg(setting.megabytes).arg(best),
                    secondsText(lintrel), "split -n l/3: " + secondsText(split), lintrel / split, "at most 1.5x",
                    lintrel <= 1.5 * split};
        QFile::remove(unicode);
        QDir(dir.filePath("ours")).removeRecursively();
        QDir(dir.filePath("theirs")).removeRecursively();
    }
    rows << utf8DetectionRows(dir, setting);

    const double tick = runCase({"refresh", text}).at("seconds");
    rows << Row{"status refresh (refreshStatus) on " + lines + " lines", QString::number(tick * 1e6, 'f', 1) + " us",
                "1 ms", tick / 1e-3, "under 1 ms", tick < 1e-3};
    return rows;
}

// The line Go to Line is asked for in a text of gigabytes.
constexpr qint64 FarLine = 100'000'000;

// A text read from its file, explored through the window: found, gone to a line far in, its
// part count changed, its scroll bar dragged to the end. The first run from a cold cache where
// the system lets the program empty it (its load rows say so), the second warm; beside wc -l
// and grep -c -F taken the same way.
QList<Row> exploreRows(const QTemporaryDir &dir, const QString &text, const QString &size, qint64 limitMegabytes)
{
    const QString memory = QString::number(limitMegabytes);
    const bool cold = dropCaches();
    const Figures first = runCase({"explore", text, memory, LastWord, QString::number(FarLine)});
    if (cold)
        dropCaches();
    const double wcFirst = commandSeconds("wc", {"-l", text}, dir.path(), 1);
    const Figures second = runCase({"explore", text, memory, LastWord, QString::number(FarLine)});
    const double wcSecond = commandSeconds("wc", {"-l", text}, dir.path(), 1);
    const double grep = commandSeconds("grep", {"-c", "-F", LastWord, text}, dir.path(), 1);
    const auto better = [&](const char *figure) { return std::min(first.at(figure), second.at(figure)); };
    const auto worse = [&](const char *figure) { return std::max(first.at(figure), second.at(figure)); };
    QList<Row> rows;
    if (cold) {
        rows << Row{QString("%1 text from a cold cache: dropped, to its first screen drawn").arg(size),
                    millisecondsText(first.at("painted")), "100 ms", first.at("painted") / 0.1, "under 100 ms",
                    first.at("painted") < 0.1};
        rows << Row{"the same, cold, to its lines counted (START available)", secondsText(first.at("counted")),
                    "wc -l, cold: " + secondsText(wcFirst), first.at("counted") / wcFirst, "at most 1.1x",
                    first.at("counted") <= 1.1 * wcFirst};
    }
    rows << Row{"the same, warm, to its lines counted (window session for the rows below)",
                secondsText(second.at("counted")), "wc -l: " + secondsText(wcSecond), second.at("counted") / wcSecond,
                "at most 1.1x", second.at("counted") <= 1.1 * wcSecond};
    const double found = better("found");
    rows << Row{"find the word that stands only on its last line: Enter to the match on screen (better of 2)",
                secondsText(found), "grep -c -F: " + secondsText(grep), found / grep, "at most 1.2x",
                found <= 1.2 * grep};
    rows << Row{"longest event loop hold-up during the search (worse of 2)", millisecondsText(worse("findStall")),
                millisecondsText(LongestHoldUp), worse("findStall") / LongestHoldUp, "under 100 ms",
                worse("findStall") < LongestHoldUp};
    rows << Row{QString("go to line %L1 (Go to Line, Enter) to the line on screen (worse of 2)")
                    .arg(qint64(second.at("line"))),
                millisecondsText(worse("wentToLine")), "100 ms", worse("wentToLine") / 0.1, "under 100 ms",
                worse("wentToLine") < 0.1};
    rows << Row{"part count changed to the part marks redrawn (worst of 7 counts, worse of 2)",
                millisecondsText(worse("marksRedrawn")), "16 ms", worse("marksRedrawn") / 0.016, "under 16 ms",
                worse("marksRedrawn") < 0.016};
    rows << Row{"vertical scroll bar dragged to its end, to the last lines drawn (worse of 2)",
                millisecondsText(worse("draggedToEnd")), "100 ms", worse("draggedToEnd") / 0.1, "under 100 ms",
                worse("draggedToEnd") < 0.1};
    const double peak = worse("peak");
    rows << Row{"resident memory at its most through that session, line index included (worse of 2)",
                megabytes(peak), "256 MB", peak / (256 << 20), "under 256 MB", peak < (256 << 20)};
    return rows;
}

// A text larger than the memory the program may use, split straight from its file, beside wc
// and GNU split on the same file; with the same text loaded whole beside it where asked.
QList<Row> measureFromFile(qint64 textMegabytes, qint64 limitMegabytes, bool besideLoaded)
{
    // Beside the text loaded whole, the rows show what each path costs: the targets are for
    // the text that does not fit.
    const auto informative = [besideLoaded](QList<Row> rows) {
        for (Row &row : rows) {
            if (besideLoaded) {
                row.informative = true;
                row.target = "none: beside the loaded text";
            }
        }
        return rows;
    };
    QTemporaryDir dir;
    const QString text = dir.filePath("text-1252.txt");
    makeText(text, textMegabytes << 20, false);
    BenchData::appendLastLine(text, LastWord);
    const QString size = textMegabytes >= 1024 ? QString("%1 GB").arg(textMegabytes / 1024.0, 0, 'f', 1)
                                               : QString("%1 MB").arg(textMegabytes);
    const QString limit = QString("memory limited to %1 MB").arg(limitMegabytes);
    const double wc = commandSeconds("wc", {"-l", text}, dir.path(), 1);
    QList<Row> rows;
    QList<Figures> runs;
    for (int parts : {3, 1000}) {
        const QString count = QString::number(parts);
        // The shared disk's speed halves or doubles within minutes: each side splits twice, in
        // turn first and second, and the better of its runs counts. Both leave the bytes to
        // the kernel's write-back, which may still hold gigabytes when they end: the time until
        // those are on the disk shows the disk's part.
        constexpr double None = std::numeric_limits<double>::max();
        double lintrel = None, lintrelFlushed = None, split = None, splitFlushed = None;
        const auto splitOurs = [&] {
            const QString folder = freshFolder(dir, "ours");
            settle(folder, Output::Cleared);
            const Figures ours = runCase({"split-from-file", text, QString::number(limitMegabytes), count, folder});
            runs << ours;
            lintrel = std::min(lintrel, ours.at("seconds"));
            lintrelFlushed = std::min(lintrelFlushed, ours.at("seconds") + flushSeconds());
        };
        const auto splitTheirs = [&] {
            const double seconds = commandSeconds("split", {"-n", "l/" + count, text, "x"}, freshFolder(dir, "theirs"),
                                                  1, Output::Cleared);
            split = std::min(split, seconds);
            splitFlushed = std::min(splitFlushed, seconds + flushSeconds());
        };
        splitOurs();
        splitTheirs();
        splitTheirs();
        splitOurs();
        rows << Row{QString("split %1 from its file into %2 parts (%3): START to the done box").arg(size).arg(parts).arg(limit),
                    secondsText(lintrel), "split -n l/" + count + ": " + secondsText(split), lintrel / split,
                    "at most 1.1x", lintrel <= 1.1 * split};
        rows << Row{QString("the same, until every byte is on the disk (sync after it)"), secondsText(lintrelFlushed),
                    "split -n l/" + count + ", sync: " + secondsText(splitFlushed), lintrelFlushed / splitFlushed,
                    "none: the disk's part", true, true};
        if (besideLoaded) {
            const double loaded = CaseRuns({"split", text, QString::number(parts), freshFolder(dir, "ours")}, 1,
                                           Output::Cleared)
                                      .best("seconds");
            rows << Row{QString("the same text loaded whole, into %1 parts: START to the done box").arg(parts),
                        secondsText(loaded), "split -n l/" + QString::number(parts) + ": " + secondsText(split),
                        loaded / split, "none: the path for texts that fit", true, true};
        }
    }
    // One figure of every run.
    const auto each = [&runs](const char *figure) {
        return runs | std::views::transform([figure](const Figures &run) { return run.at(figure); });
    };
    const auto most = [&each](const char *figure) { return std::ranges::max(each(figure)); };
    const double shown = std::ranges::min(each("shown"));
    const double counted = std::ranges::min(each("counted"));
    rows.prepend(Row{QString("%1 text, %2: its lines counted, from the drop to START available").arg(size).arg(limit),
                     secondsText(counted), "wc -l: " + secondsText(wc), counted / wc, "at most 1.1x",
                     counted <= 1.1 * wc});
    rows.prepend(Row{QString("%1 text, %2: dropped, to its first screen drawn").arg(size).arg(limit),
                     millisecondsText(shown), "100 ms", shown / 0.1, "under 100 ms", shown < 0.1});
    const double peak = most("peak");
    rows << Row{"resident memory at its most, the whole process, through the load, the count and every split",
                megabytes(peak), "256 MB", peak / (256 << 20), "under 256 MB", peak < (256 << 20)};
    const double countStall = most("countStall");
    rows << Row{"longest event loop hold-up while the lines are counted (worse run)", millisecondsText(countStall),
                millisecondsText(LongestHoldUp), countStall / LongestHoldUp, "under 100 ms", countStall < LongestHoldUp};
    const double splitStall = most("stall");
    rows << Row{"longest event loop hold-up during the splits (worse run)", millisecondsText(splitStall),
                millisecondsText(LongestHoldUp), splitStall / LongestHoldUp, "under 100 ms", splitStall < LongestHoldUp};
    QDir(dir.filePath("ours")).removeRecursively();
    QDir(dir.filePath("theirs")).removeRecursively();
    if (!besideLoaded)
        rows << exploreRows(dir, text, size, limitMegabytes);
    return informative(rows);
}

// A text of one long line against one of ordinary lines of the same size, and typing into
// such a line.
QList<Row> measureLongLines(int runs)
{
    QTemporaryDir dir;
    constexpr qint64 Size = 50;
    const QString oneLine = dir.filePath("one-line.txt");
    const QString ordinary = dir.filePath("ordinary.txt");
    std::printf("making %s\n", qPrintable(oneLine));
    BenchData::writeOneLine(oneLine, Size << 20);
    warm(oneLine);
    makeText(ordinary, Size << 20, false);
    QList<Row> rows;

    const double loadLong = CaseRuns({"load-dropped", oneLine}, runs).best("shown");
    const double loadOrdinary = CaseRuns({"load-dropped", ordinary}, runs).best("shown");
    rows << Row{QString("load %1 MB in one line, dropped, to the text drawn and idle").arg(Size), secondsText(loadLong),
                QString("%1 MB in ordinary lines: ").arg(Size) + secondsText(loadOrdinary), loadLong / loadOrdinary,
                "at most 1.5x", loadLong <= 1.5 * loadOrdinary};
    const double splitLong =
        CaseRuns({"split", oneLine, "2", freshFolder(dir, "long")}, runs, Output::Cleared).best("seconds");
    const double splitOrdinary =
        CaseRuns({"split", ordinary, "2", freshFolder(dir, "ordinary")}, runs, Output::Cleared).best("seconds");
    rows << Row{QString("split %1 MB in one line into 2 parts: START to the done box").arg(Size),
                secondsText(splitLong), QString("%1 MB in ordinary lines: ").arg(Size) + secondsText(splitOrdinary),
                splitLong / splitOrdinary, "at most 1.5x", splitLong <= 1.5 * splitOrdinary};

    const QString typed = dir.filePath("typed.txt");
    BenchData::writeOneLine(typed, 20 << 20);
    const double key = CaseRuns({"type", typed}, runs).best("seconds");
    rows << Row{"a key press in the middle of a 20 MB line, to the change drawn (worst of 20 presses)",
                millisecondsText(key), millisecondsText(LongestHoldUp), key / LongestHoldUp, "under 100 ms",
                key < LongestHoldUp};
    return rows;
}

bool allMet(const QList<Row> &rows)
{
    return std::all_of(rows.begin(), rows.end(), [](const Row &row) { return row.met; });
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
    qint64 size = 100;
    if (const qsizetype at = arguments.indexOf("--mb"); at >= 0)
        size = arguments.value(at + 1).toLongLong();
    if (const qsizetype at = arguments.indexOf("--from-file"); at >= 0) {
        // A text of that many gigabytes with 2 GB for the program, then 1 GB with 1 GB for it,
        // beside the same text loaded whole. A text under 2 GB would fit in the 2 GB and load.
        const qint64 gigabytes = std::max<qint64>(2, arguments.value(at + 1).toLongLong());
        const QList<Row> large = measureFromFile(gigabytes << 10, 2048, false);
        printTable("A text larger than memory, split straight from its file; splits the better of two runs, in turn first and second", large);
        const QList<Row> gigabyte = measureFromFile(1024, 1024, true);
        printTable("1 GB split straight from its file, beside the same text loaded whole; splits the better of two runs",
                   gigabyte);
        return allMet(large) && allMet(gigabyte) ? 0 : 3;
    }

    const QList<Row> rows = measure({size, Runs, !arguments.contains("--no-plain"), true});
    printTable(QString("%1 MB texts; timings are the best of %2 runs, each case in a process of its own")
                   .arg(size)
                   .arg(Runs),
               rows);
    const QList<Row> longLines = measureLongLines(Runs);
    printTable(QString("Long lines; timings are the best of %1 runs").arg(Runs), longLines);
    bool met = allMet(rows) && allMet(longLines);
    if (arguments.contains("--huge")) {
        // Without the plain view, which takes minutes, and the UTF-16 text, which is 2 GB.
        const QList<Row> huge = measure({1024, HugeRuns, false, false});
        printTable(QString("1 GB text; timings are the best of %1 runs").arg(HugeRuns), huge);
        met = met && allMet(huge);
    }
    return met ? 0 : 3;
}
