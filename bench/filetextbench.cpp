// Measures a text split straight from disk (FileText) on large generated texts, side by side
// with the command-line tools that do the nearest thing with the same bytes: `wc -l` for the
// count of lines, `cat FILE > OUT` for the whole text written out, `split -n l/3` for three
// parts. Prints the best of three runs of each and the ratios, for FileText alone and with a
// thread that reads ahead.
//
//   lintrel_filetext_bench [--mb N] [--folder DIR]
//
// --mb sets the size of each text (2048 by default); the texts are made in DIR (the system's
// temporary folder by default) one at a time and removed after their figures. Every run
// reads a text the system has in its cache, as the first run brings it there.

#include "core/filetext.h"
#include "core/workerthread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int Runs = 3;

// Lines of 20 to 140 bytes: words of ASCII with, in `other` of them, a character from a
// given set, and the given break.
QByteArray makePattern(QByteArrayView lineBreak, const QList<QByteArray> &others, QByteArray mark)
{
    QRandomGenerator random(42);
    QByteArray text = mark;
    while (text.size() < (16 << 20)) {
        const int length = random.bounded(20, 140);
        for (int i = 0; i < length; ++i) {
            if (!others.isEmpty() && random.bounded(200) == 0)
                text += others.at(random.bounded(others.size()));
            else
                text += random.bounded(6) == 0 ? ' ' : char('a' + random.bounded(26));
        }
        text += lineBreak;
    }
    return text;
}

bool makeText(const QString &path, const QByteArray &pattern, qint64 megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The mark once, then the pattern's lines over and over.
    const QByteArray body = pattern.startsWith("\xEF\xBB\xBF") ? pattern.sliced(3) : pattern;
    file.write(pattern.first(pattern.size() - body.size()));
    while (file.size() < (megabytes << 20)) {
        if (file.write(body) != body.size())
            return false;
    }
    return true;
}

// Write-back of what the run before wrote must not be paid for by this one.
void settle(const QString &output)
{
    QDir(output).removeRecursively();
    QDir().mkpath(output);
    ::sync();
}

double best(const QString &output, const std::function<void()> &work)
{
    double fastest = 1e30;
    for (int i = 0; i < Runs; ++i) {
        settle(output);
        QElapsedTimer timer;
        timer.start();
        work();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e9);
    }
    return fastest;
}

void shell(const QString &command)
{
    if (QProcess::execute("sh", {"-c", command}) != 0) {
        std::fprintf(stderr, "failed: %s\n", qPrintable(command));
        std::exit(1);
    }
}

QString quoted(const QString &path)
{
    return '\'' + path + '\'';
}

// Writes the lines of each part to a file of its own in `output`, as a run would, less the
// mark's three bytes. The lines were counted before, as when the text was opened.
void writeParts(const QString &path, const FileText::Count &count, const QString &output, int parts,
                WorkerThread *readAhead)
{
    FileText text(path, readAhead);
    qint64 first = 0;
    for (int part = 0; part < parts; ++part) {
        const qint64 lines = part < parts - 1 ? count.lines / parts : count.lines - first;
        const int fd = ::open(QFile::encodeName(output + "/part" + QString::number(part)).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        text.writeLines(first, lines, count.encoding, [fd](QByteArrayView bytes) {
            for (qsizetype done = 0; done < bytes.size();) {
                const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
                if (n <= 0) {
                    std::perror("write");
                    std::exit(1);
                }
                done += n;
            }
        });
        ::close(fd);
        first += lines;
    }
}

struct Kind
{
    const char *name;
    QByteArray pattern;
};

void measure(const Kind &kind, const QString &folder, qint64 megabytes)
{
    const QString path = folder + "/text.txt", output = folder + "/out";
    if (!makeText(path, kind.pattern, megabytes)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    const QString file = quoted(path), out = quoted(output);
    shell("cat " + file + " > /dev/null");

    WorkerThread readAhead;
    FileText::Count counted;
    const double count = best(output, [&] { counted = *FileText(path).count(); });
    const double countAhead = best(output, [&] { counted = *FileText(path, &readAhead).count(); });
    const qint64 lines = counted.lines;
    const double wc = best(output, [&] { shell("wc -l " + file + " > /dev/null"); });
    const double whole = best(output, [&] { writeParts(path, counted, output, 1, nullptr); });
    const double wholeAhead = best(output, [&] { writeParts(path, counted, output, 1, &readAhead); });
    const double cat = best(output, [&] { shell("cat " + file + " > " + out + "/whole"); });
    const double three = best(output, [&] { writeParts(path, counted, output, 3, nullptr); });
    const double threeAhead = best(output, [&] { writeParts(path, counted, output, 3, &readAhead); });
    const double split = best(output, [&] { shell("split -n l/3 " + file + " " + out + "/x"); });
    settle(output);
    QFile::remove(path);

    const double mb = double(megabytes);
    std::printf("%-28s %6lld MB %11lld lines\n", kind.name, static_cast<long long>(megabytes), static_cast<long long>(lines));
    const auto row = [mb](const char *what, double seconds, const char *tool, double toolSeconds) {
        std::printf("  %-24s %7.3f s %6.0f MB/s   %-10s %7.3f s  ratio %.2f\n", what, seconds, mb / seconds, tool,
                    toolSeconds, seconds / toolSeconds);
    };
    row("count", count, "wc -l", wc);
    row("count, read ahead", countAhead, "wc -l", wc);
    row("whole text", whole, "cat", cat);
    row("whole text, read ahead", wholeAhead, "cat", cat);
    row("three parts", three, "split l/3", split);
    row("three parts, read ahead", threeAhead, "split l/3", split);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const qsizetype mbAt = arguments.indexOf("--mb"), folderAt = arguments.indexOf("--folder");
    const qint64 megabytes = mbAt > 0 ? arguments.value(mbAt + 1).toLongLong() : 2048;
    QTemporaryDir dir(folderAt > 0 ? arguments.value(folderAt + 1) + "/lintrel-bench-XXXXXX" : QString());
    if (megabytes <= 0 || !dir.isValid()) {
        std::fprintf(stderr, "usage: lintrel_filetext_bench [--mb N] [--folder DIR]\n");
        return 2;
    }
    const QList<QByteArray> codePage = {"\xE9", "\xFC", "\x80", "\xA0"};
    const QList<QByteArray> wide = {"\xC3\xA9", "\xE2\x82\xAC", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    const Kind kinds[] = {
        {"code page, LF", makePattern("\n", codePage, {})},
        {"code page, CR LF", makePattern("\r\n", codePage, {})},
        {"UTF-8 with mark, LF", makePattern("\n", wide, "\xEF\xBB\xBF")},
        // Counted and checked for UTF-8 in one pass.
        {"UTF-8 without mark, LF", makePattern("\n", wide, {})},
    };
    for (const Kind &kind : kinds)
        measure(kind, dir.path(), megabytes);
    struct rusage usage;
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("largest resident size of this process: %ld MB\n", usage.ru_maxrss / 1024);
    return 0;
}
