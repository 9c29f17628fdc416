/*
 * Starts the program as a child process, times what it reports through a pipe, then kills it and
 * adds one figure to each sample. The child sends lines made of a name and a clock reading, and
 * run() subtracts the reading it took itself just before the fork. Memory and kernel time come
 * from /proc, so they are read while the child still lives. A failed start or a missing moment
 * prints the child's error output and exits before any sample is touched.
 */
#include "programruns.h"

#include <QFile>
#include <QTemporaryFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// Nothing the program is waited for takes this long, even for a text of gigabytes from a cold
// cache on a busy machine.
constexpr int LimitMilliseconds = 10 * 60 * 1000;

const char *const Moments[] = {"first-screen", "start-available"};

// The clock the window writes its moments on (steady_clock, QElapsedTimer): one for every
// process.
qint64 monotonicNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

[[noreturn]] void fail(const QString &what, QTemporaryFile &errors)
{
    // The child's stderr shares this file's offset, which its writes moved on, so reading starts
    // with a rewind.
    errors.seek(0);
    std::fprintf(stderr, "%s\n%s", qPrintable(what), errors.readAll().constData());
    std::exit(1);
}

double kernelSecondsOf(pid_t process)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(process));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The name, in parentheses, may hold spaces; the system time is the 15th field, the 13th
    // after it.
    const QByteArray fields = stat.readAll();
    // The last parenthesis counts, as the name may hold one too. Past it and the space, field 3
    // has index 0, so field 15 has index 12; 25 ticks at 100 a second give 0.25 s.
    const QList<QByteArray> after = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
    return after.size() > 12 ? after.at(12).toDouble() / double(sysconf(_SC_CLK_TCK)) : -1;
}

qint64 residentOf(pid_t process)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // A line with 2048 kB gives 2048 * 1024 = 2097152 bytes.
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    }
    return -1;
}

// The environment the program is started with: this one's, on the offscreen platform, told to
// report to `descriptor`.
std::vector<QByteArray> environmentFor(int descriptor)
{
    std::vector<QByteArray> environment;
    for (char **each = environ; *each; ++each) {
        const QByteArray variable(*each);
        // Inherited values are dropped so that each of the two names occurs once, with the value
        // set below.
        if (!variable.startsWith("QT_QPA_PLATFORM=") && !variable.startsWith("LINTREL_REPORT_FD="))
            environment.push_back(variable);
    }
    environment.push_back("QT_QPA_PLATFORM=offscreen");
    environment.push_back("LINTREL_REPORT_FD=" + QByteArray::number(descriptor));
    return environment;
}

} // namespace

ProgramRuns::ProgramRuns(const QString &path, qint64 addressSpaceMegabytes)
    : m_path(path)
    , m_addressSpaceMegabytes(addressSpaceMegabytes)
{
}

void ProgramRuns::run()
{
    QTemporaryFile errors;
    int report[2];
    if (!errors.open() || pipe2(report, O_CLOEXEC) != 0) {
        std::perror("lintrel's start");
        std::exit(1);
    }
    // All that the child needs is made before the fork: it only runs async-signal-safe calls.
    QByteArray program(LINTREL_PROGRAM);
    QByteArray file = QFile::encodeName(m_path);
    char *arguments[] = {program.data(), file.data(), nullptr};
    std::vector<QByteArray> environment = environmentFor(report[1]);
    // These pointers lead into environment, which must not change or go away before execve.
    std::vector<char *> variables;
    for (QByteArray &variable : environment)
        variables.push_back(variable.data());
    variables.push_back(nullptr);
    const int nothing = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const rlimit limit{rlim_t(m_addressSpaceMegabytes) << 20, rlim_t(m_addressSpaceMegabytes) << 20};

    const qint64 started = monotonicNanoseconds();
    const pid_t child = fork();
    if (child == 0) {
        dup2(nothing, STDOUT_FILENO);
        dup2(errors.handle(), STDERR_FILENO);
        // The pipe was made to close on exec; clearing the flag lets the program inherit this end
        // under the number its environment names.
        fcntl(report[1], F_SETFD, 0);
        if (m_addressSpaceMegabytes > 0 && setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(126);
        // execve returns only when it fails. _exit then ends the copy without running this
        // process's exit handlers or flushing its stdio buffers a second time.
        execve(program.constData(), arguments, variables.data());
        _exit(127);
    }
    ::close(nothing);
    ::close(report[1]);
    // This has to come before the kill below: given -1, kill() signals every process it is allowed
    // to.
    if (child < 0)
        fail("lintrel could not be started", errors);

    std::map<QByteArray, qint64> moments;
    qint64 resident = -1;
    double kernelSeconds = -1;
    QByteArray pending;
    const qint64 deadline = started + qint64(LimitMilliseconds) * 1'000'000;
    while (moments.size() < std::size(Moments)) {
        pollfd readable{report[0], POLLIN, 0};
        const int wait = int(std::max<qint64>(0, (deadline - monotonicNanoseconds()) / 1'000'000));
        if (poll(&readable, 1, wait) <= 0)
            break;
        char buffer[256];
        const ssize_t got = ::read(report[0], buffer, sizeof buffer);
        if (got <= 0)
            break; // the program ended, or closed its end
        pending.append(buffer, got);
        // A read may stop in the middle of a line; that piece stays in pending until its newline
        // arrives.
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1)) {
            const QList<QByteArray> fields = pending.first(end).split(' ');
            if (fields.size() == 2)
                moments[fields.at(0)] = fields.at(1).toLongLong();
        }
        if (moments.count("start-available") && resident < 0) {
            resident = residentOf(child);
            kernelSeconds = kernelSecondsOf(child);
        }
    }
    ::close(report[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Waiting also ensures the child writes no more to the error file before fail() reads it.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    for (const char *moment : Moments) {
        if (!moments.count(moment))
            fail(QStringLiteral("lintrel %1 told no %2").arg(m_path, QLatin1String(moment)), errors);
    }
    const double firstScreen = (moments.at("first-screen") - started) / 1e9;
    const double startAvailable = (moments.at("start-available") - started) / 1e9;
    m_firstScreen.add(firstScreen);
    m_startAvailable.add(startAvailable);
    // The later moment is taken run by run: runs of 0.2 and 0.5 s, then 0.6 and 0.3 s, add 0.5 and
    // 0.6.
    m_shownAndAvailable.add(std::max(firstScreen, startAvailable));
    m_resident.add(double(resident));
    m_kernelTime.add(kernelSeconds);
}
