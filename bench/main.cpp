// Measures loading and splitting huge texts side by side with what a plain Qt program and
// the usual command-line tools do with the same bytes, and prints one table of ratios.
//
//   lintrel_bench [--mb N] [--huge] [--no-plain]
//
// --mb sets the size of the test texts (100 by default); --huge adds a 1 GB text, loaded and
// split without the comparisons; --no-plain skips the slow QPlainTextEdit load.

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
#include <map>

namespace {

using Figures = std::map<QString, double>;

// Both timing helpers take the minimum over this many runs, so it must stay at least 1: an empty
// list has no minimum to read.
constexpr int Runs = 5;

// Starts this same program again with "case" in front of the arguments, which main hands to
// Cases::run, and reads the figures the child prints. Each case gets a process of its own, so
// memory used by one does not show in the next. A failed case ends the whole bench with status 1.
Figures runCase(const QStringList &arguments)
{
    QProcess child;
    // The child's messages pass to this program's error stream, leaving its standard output for
    // the figures alone.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), QStringList{"case"} + arguments);
    child.waitForFinished(-1);
    Figures figures;
    const QString output = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // Pairs are cut at spaces, then at the first equals sign: "seconds=1.25 lines=40" gives 1.25
    // under "seconds" and 40 under "lines". A value that is no number becomes 0.
    for (const QString &pair : output.split(u' ', Qt::SkipEmptyParts))
        figures[pair.section(u'=', 0, 0)] = pair.section(u'=', 1).toDouble();
    // Printing no figures counts as failure too, even with an exit code of 0.
    if (child.exitCode() != 0 || figures.empty()) {
        std::fprintf(stderr, "case %s failed\n", qPrintable(arguments.join(u' ')));
        std::exit(1);
    }
    return figures;
}

// The best of five is the figure least disturbed by the rest of the machine.
double caseSeconds(const QStringList &arguments)
{
    QList<double> runs;
    for (int i = 0; i < Runs; ++i)
        runs << runCase(arguments).at("seconds");
    return *std::min_element(runs.begin(), runs.end());
}

// Times an outside command from its start to its exit, so process start-up is part of the figure.
// Its standard output is thrown away; files it creates under relative names land in `folder`.
double commandSeconds(const QString &program, const QStringList &arguments, const QString &folder)
{
    QList<double> runs;
    for (int i = 0; i < Runs; ++i) {
        QProcess process;
        process.setWorkingDirectory(folder);
        process.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer timer;
        timer.start();
        process.start(program, arguments);
        process.waitForFinished(-1);
        runs << timer.nsecsElapsed() / 1e9;
        if (process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed\n", qPrintable(program));
            std::exit(1);
        }
    }
    return *std::min_element(runs.begin(), runs.end());
}

// Empties the folder as well as making it, so parts left by an earlier part count are gone.
// splitRows calls it once per part count, so the timed runs of one count share a folder.
QString freshFolder(const QTemporaryDir &dir, const QString &name)
{
    QDir(dir.path()).mkpath(name);
    QDir(dir.filePath(name)).removeRecursively();
    QDir(dir.path()).mkpath(name);
    return dir.filePath(name);
}

// Reads the file through in 16 MB pieces and drops the bytes, so that the system's file cache can
// serve the timed runs and the first does not pay for the disk. A file that will not open is
// skipped.
void warm(const QString &path)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        while (!file.read(1 << 24).isEmpty()) {
        }
    }
}

struct Row
{
    QString name;
    QString lintrel;
    QString comparedWith;
    // The plain load divides the other program's time by Lintrel's, so larger is better there; the
    // other rows put Lintrel's figure on top, so smaller is better.
    double ratio;
    QString target;
    // Worked out where the row is made, since `target` is only text to print; compare turns it
    // into the exit status.
    bool met;
    bool informative = false; // a reference figure, with no target of its own
};

void printTable(const QList<Row> &rows)
{
    std::printf("\n| case | Lintrel | compared with | ratio | target | met |\n|---|---|---|---|---|---|\n");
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

QString megabytes(double bytes)
{
    return QString::number(bytes / (1 << 20), 'f', 1) + " MB";
}

// Adds two rows for each part count: one judged against split, one set beside the bare conversion
// for reference.
void splitRows(QList<Row> &rows, const QTemporaryDir &dir, const QString &text, const QString &label)
{
    // Parts are written from the view's UTF-8 back into the code page: the least a run must
    // do is that conversion, which GNU split never makes.
    const QString utf8 = dir.filePath("text-utf8.txt");
    // This copy is only the input of the conversion measured below, so making it is not timed.
    QProcess convert;
    convert.setStandardOutputFile(utf8);
    convert.start("iconv", {"-f", "CP1252", "-t", "UTF-8", text});
    convert.waitForFinished(-1);
    warm(utf8);
    // Measured once, outside the loop, because it converts the whole text whatever the part count.
    const double back = commandSeconds("iconv", {"-f", "UTF-8", "-t", "CP1252", utf8}, dir.path());
    for (int parts : {3, 1000}) {
        const QString ours = freshFolder(dir, "ours");
        const double lintrel = caseSeconds({"split", text, QString::number(parts), ours});
        const QString theirs = freshFolder(dir, "theirs");
        // "l/3" asks split for 3 pieces without breaking a line between two of them.
        const double split = commandSeconds("split", {"-n", "l/" + QString::number(parts), text, "x"}, theirs);
        rows << Row{QString("split %1 into %2 parts, no pause").arg(label).arg(parts), secondsText(lintrel),
                    "split -n l/" + QString::number(parts) + ": " + secondsText(split), lintrel / split,
                    "at most 2x", lintrel <= 2 * split};
        // `met` is passed as true so that this row cannot change compare's result.
        rows << Row{QString("the same split into %1 parts").arg(parts), secondsText(lintrel),
                    "iconv UTF-8 to CP1252 of the text: " + secondsText(back), lintrel / back,
                    "none: the conversion every part needs", true, true};
    }
}

int compare(qint64 megabytesOfText, bool plain)
{
    QTemporaryDir dir;
    const QString cp1252 = dir.filePath("text-1252.txt");
    const QString utf16 = dir.filePath("text-utf16.txt");
    std::printf("making %lld MB texts in %s\n", megabytesOfText, qPrintable(dir.path()));
    std::fflush(stdout);
    BenchData::writeWindows1252(cp1252, megabytesOfText << 20);
    BenchData::writeUtf16(utf16, megabytesOfText << 20);
    warm(cp1252);
    warm(utf16);
    const double size = QFile(cp1252).size();

    QList<Row> rows;
    // This single run supplies the line count and the memory figures; the time comes from the
    // separate runs on the next line.
    const Figures load = runCase({"load-lintrel", cp1252});
    const double loadSeconds = caseSeconds({"load-lintrel", cp1252});
    const QString lines = QString::number(qint64(load.at("lines")));
    const QString label = QString("%1 MB Windows-1252, %2 lines").arg(megabytesOfText).arg(lines);
    if (plain) {
        const double plainSeconds = runCase({"load-plain", cp1252}).at("seconds");
        // With 30 s for the plain load and 1.5 s for Lintrel the ratio is 20.00, which meets the
        // 15x target.
        rows << Row{"load " + label, secondsText(loadSeconds),
                    "QString + QPlainTextEdit: " + secondsText(plainSeconds), plainSeconds / loadSeconds,
                    "at least 15x faster", plainSeconds >= 15 * loadSeconds};
    }
    const double iconv1252 = commandSeconds("iconv", {"-f", "CP1252", "-t", "UTF-8", cp1252}, dir.path());
    rows << Row{"load " + label, secondsText(loadSeconds), "iconv CP1252: " + secondsText(iconv1252),
                loadSeconds / iconv1252, "at most 2x", loadSeconds <= 2 * iconv1252};

    const double loadUtf16 = caseSeconds({"load-lintrel", utf16});
    // Plain "UTF-16" lets iconv take the byte order from the mark at the start of the text.
    const double iconvUtf16 = commandSeconds("iconv", {"-f", "UTF-16", "-t", "UTF-8", utf16}, dir.path());
    rows << Row{QString("load %1 MB UTF-16LE with mark").arg(megabytesOfText), secondsText(loadUtf16),
                "iconv UTF-16: " + secondsText(iconvUtf16), loadUtf16 / iconvUtf16, "at most 2x",
                loadUtf16 <= 2 * iconvUtf16};

    rows << Row{"resident growth after the load", megabytes(load.at("resident")),
                "file size: " + megabytes(size), load.at("resident") / size, "at most 1.6x",
                load.at("resident") <= 1.6 * size};
    rows << Row{"peak resident growth during the load", megabytes(load.at("peak")),
                "file size: " + megabytes(size), load.at("peak") / size, "at most 2.5x",
                load.at("peak") <= 2.5 * size};

    splitRows(rows, dir, cp1252, label);

    const double tick = runCase({"timer", cp1252}).at("seconds");
    // A tick of 0.00025 s prints as 250.0 us with a ratio of 0.25.
    rows << Row{"status refresh (Timer1Timer) on " + lines + " lines", QString::number(tick * 1e6, 'f', 1) + " us",
                "1 ms", tick / 1e-3, "under 1 ms", tick < 1e-3};
    printTable(rows);
    // A missed target gives 3, distinct from the 1 of a failed case or command.
    return std::all_of(rows.begin(), rows.end(), [](const Row &row) { return row.met; }) ? 0 : 3;
}

// Prints its figures without judging them against a target.
int huge()
{
    QTemporaryDir dir;
    const QString text = dir.filePath("text-1gb.txt");
    std::printf("making a 1 GB text in %s\n", qPrintable(dir.path()));
    std::fflush(stdout);
    BenchData::writeWindows1252(text, qint64(1) << 30);
    const Figures load = runCase({"load-lintrel", text});
    std::printf("1 GB load: %.2f s, %lld lines, resident growth %s, peak %s\n", load.at("seconds"),
                qint64(load.at("lines")), qPrintable(megabytes(load.at("resident"))),
                qPrintable(megabytes(load.at("peak"))));
    for (int parts : {3, 1000}) {
        const Figures split = runCase({"split", text, QString::number(parts), freshFolder(dir, "parts")});
        std::printf("1 GB split into %d parts (load not counted): %.2f s\n", parts, split.at("seconds"));
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Handled before the QCoreApplication below exists: a process may hold only one application
    // object, and this leaves the case free to make its own.
    if (arguments.value(0) == "case")
        return Cases::run(arguments.mid(1));

    QCoreApplication application(argc, argv);
    // The cases are window programs; give them the private runtime folder Qt looks for.
    QTemporaryDir runtime;
    QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Child processes inherit the environment, so this must be set before compare starts the first
    // case.
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qint64 size = 100;
    if (const qsizetype at = arguments.indexOf("--mb"); at >= 0)
        size = arguments.value(at + 1).toLongLong();
    const int result = compare(size, !arguments.contains("--no-plain"));
    if (arguments.contains("--huge"))
        huge();
    return result;
}
