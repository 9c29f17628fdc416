/*
 * Checks how the memory budget is worked out, first from fixed texts and then against the running
 * process. Table rows feed the parsers of memory fields, group paths and group values, and
 * hand-filled Limits show how the separate headrooms combine into one budget, -1 standing for an
 * unknown one. The last tests work on the live process: they lower its resource limits, set a
 * ceiling and start threads. That state is shared by the whole process, so the order of setting,
 * measuring and putting back matters in them.
 */
#include "testfiles.h"
#include "core/shared/failure.h"
#include "core/text/memorybudget.h"

#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <barrier>
#include <cstdlib>
#include <thread>
#include <vector>

#include <sys/resource.h>

using MemoryBudget::GroupFiles;
using MemoryBudget::Limits;

namespace {

constexpr qint64 MB = qint64(1) << 20;

} // namespace

// addColumn and QFETCH handle column values through their metatypes, so both structs are declared
// as such.
Q_DECLARE_METATYPE(MemoryBudget::Limits)
Q_DECLARE_METATYPE(MemoryBudget::GroupFiles)

class TestMemoryBudget : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot ending in _data first to fill the table, then runs its partner once
    // for each row.
    void readsKilobyteFields_data();
    void readsKilobyteFields();
    void findsTheGroupsFiles_data();
    void findsTheGroupsFiles();
    void readsGroupValues_data();
    void readsGroupValues();
    void budgetFromLimits_data();
    void budgetFromLimits();
    void processLimitsLowerTheBudget_data();
    void processLimitsLowerTheBudget();
    void holdingTakesTheFilesBytes();
    void threadsShareFewArenas();
};

void TestMemoryBudget::readsKilobyteFields_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<qint64>("bytes");

    const QByteArray meminfo = "MemTotal:       24683500 kB\nMemFree:        20326000 kB\n"
                               "MemAvailable:   23475396 kB\nBuffers:          123 kB\n";
    // The cast comes before the multiplication: 23475396 * 1024 is about 24 billion, more than a
    // 32-bit int holds.
    QTest::newRow("available memory") << meminfo << QByteArray("MemAvailable") << qint64(23475396) * 1024;
    QTest::newRow("first line") << meminfo << QByteArray("MemTotal") << qint64(24683500) * 1024;
    QTest::newRow("missing") << meminfo << QByteArray("SwapTotal") << qint64(-1);
    // The name has to match up to its colon, or "Mem" would pick up the MemTotal line.
    QTest::newRow("a field that begins another's name") << meminfo << QByteArray("Mem") << qint64(-1);
    const QByteArray status = "Name:\tlintrel\nVmPeak:\t  999 kB\nVmSize:\t    3896 kB\nVmData:\t     428 kB";
    QTest::newRow("address space, tab separated") << status << QByteArray("VmSize") << qint64(3896) * 1024;
    QTest::newRow("data, last line without a break") << status << QByteArray("VmData") << qint64(428) * 1024;
    // The field is there but holds no number, which gives the same -1 as a missing one.
    QTest::newRow("not a size") << status << QByteArray("Name") << qint64(-1);
}

void TestMemoryBudget::readsKilobyteFields()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, field);
    QFETCH(qint64, bytes);
    QCOMPARE(MemoryBudget::fieldInKilobytes(text, field), bytes);
}

void TestMemoryBudget::findsTheGroupsFiles_data()
{
    QTest::addColumn<QByteArray>("cgroup");
    QTest::addColumn<QList<GroupFiles>>("files");

    // The limit's file comes first in the pair and the usage's second. An empty folder gives the
    // root's own files, such as "/sys/fs/cgroup/memory.max".
    const auto v2 = [](const QString &folder) {
        return GroupFiles{"/sys/fs/cgroup" + folder + "/memory.max", "/sys/fs/cgroup" + folder + "/memory.current"};
    };
    const auto v1 = [](const QString &folder) {
        return GroupFiles{"/sys/fs/cgroup/memory" + folder + "/memory.limit_in_bytes",
                          "/sys/fs/cgroup/memory" + folder + "/memory.usage_in_bytes"};
    };
    // The lists are compared in order, from the process's own group up to the root. The groups
    // above matter because their limits bind the groups inside them too.
    QTest::newRow("version 2, and each group above")
        << QByteArray("0::/user.slice/user-1000.slice/session-2.scope\n")
        << QList<GroupFiles>{v2("/user.slice/user-1000.slice/session-2.scope"), v2("/user.slice/user-1000.slice"),
                             v2("/user.slice"), v2("")};
    // In a container the hierarchy's root is the container's own group.
    QTest::newRow("version 2 at the root") << QByteArray("0::/\n") << QList<GroupFiles>{v2("")};
    // Only the version 1 line that has memory among its controllers, "cpu,memory", yields files;
    // the systemd and pids lines add none. The "0::/" line still adds the version 2 root at the
    // end.
    QTest::newRow("version 1, memory among others")
        << QByteArray("9:name=systemd:/\n8:pids:/\n4:cpu,memory:/process_api/3064\n0::/\n")
        << QList<GroupFiles>{v1("/process_api/3064"), v1("/process_api"), v1(""), v2("")};
    QTest::newRow("nothing to read") << QByteArray("") << QList<GroupFiles>();
}

void TestMemoryBudget::findsTheGroupsFiles()
{
    QFETCH(QByteArray, cgroup);
    QFETCH(QList<GroupFiles>, files);
    QCOMPARE(MemoryBudget::groupFilesOf(cgroup, "/sys/fs/cgroup"), files);
}

void TestMemoryBudget::readsGroupValues_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("no limit, version 2") << QByteArray("max\n") << qint64(-1);
    // This is 2^63 - 4096, which still fits a qint64, so parsing it does not fail: it has to be
    // recognized as no limit by its size.
    QTest::newRow("no limit, version 1") << QByteArray("9223372036854771712\n") << qint64(-1);
    QTest::newRow("a limit") << QByteArray("4294967296\n") << qint64(4294967296);
    QTest::newRow("no file") << QByteArray() << qint64(-1);
}

void TestMemoryBudget::readsGroupValues()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, value);
    QCOMPARE(MemoryBudget::groupValue(text), value);
}

void TestMemoryBudget::budgetFromLimits_data()
{
    QTest::addColumn<Limits>("limits");
    QTest::addColumn<qint64>("budget");

    // The fields are, in order, the available memory, the group's headroom, the address headroom
    // and the data headroom. The first is halved: 8000 becomes 4000.
    QTest::newRow("half of the free memory") << Limits{8000 * MB, -1, -1, -1} << 4000 * MB;
    // The smallest candidate wins: 3000 / 2 = 1500 for the group against 8000 / 2 = 4000 for the
    // memory.
    QTest::newRow("half of a group's room") << Limits{8000 * MB, 3000 * MB, -1, -1} << 1500 * MB;
    // The process's own limits are not halved but lose a margin of 256 MB: 1000 - 256 = 744.
    QTest::newRow("all of the address space left but a margin") << Limits{8000 * MB, -1, 1000 * MB, -1} << 744 * MB;
    // 600 - 256 = 344 is less than both 5000 - 256 = 4744 and 4000.
    QTest::newRow("the data limit too") << Limits{8000 * MB, -1, 5000 * MB, 600 * MB} << 344 * MB;
    // 100 - 256 would be negative, and the budget stops at 0 instead.
    QTest::newRow("no room") << Limits{8000 * MB, -1, 100 * MB, -1} << qint64(0);
    QTest::newRow("nothing known") << Limits{} << std::numeric_limits<qint64>::max();
}

void TestMemoryBudget::budgetFromLimits()
{
    QFETCH(Limits, limits);
    QFETCH(qint64, budget);
    QCOMPARE(MemoryBudget::budgetFrom(limits), budget);
}

void TestMemoryBudget::processLimitsLowerTheBudget_data()
{
    QTest::addColumn<int>("resource");
    QTest::newRow("address space") << int(RLIMIT_AS);
    QTest::newRow("data") << int(RLIMIT_DATA);
}

// The soft limit is lowered to 1 GB above what the process uses, and put back after.
void TestMemoryBudget::processLimitsLowerTheBudget()
{
    QFETCH(int, resource);
    const auto headroomOf = [resource](const Limits &limits) {
        return resource == RLIMIT_AS ? limits.addressHeadroom : limits.dataHeadroom;
    };
    QFile status("/proc/self/status");
    QVERIFY(status.open(QIODevice::ReadOnly));
    // Each limit is paired with the status field that tells how much of it is used.
    const qint64 used = MemoryBudget::fieldInKilobytes(status.readAll(), resource == RLIMIT_AS ? "VmSize" : "VmData");
    QVERIFY(used > 0);

    struct rlimit before;
    QCOMPARE(::getrlimit(resource, &before), 0);
    // A soft limit cannot be set above the hard one, so the test needs a hard limit of at least
    // the use plus 1 GB.
    if (before.rlim_max != RLIM_INFINITY && before.rlim_max < rlim_t(used + 1024 * MB))
        QSKIP("the hard limit leaves no room for the test");
    // Set up before the limit is lowered, because a failing QVERIFY or QCOMPARE returns from the
    // function at once; the later tests would otherwise run under the lowered limit.
    const auto restore = qScopeGuard([&] { ::setrlimit(resource, &before); });
    struct rlimit lowered = before;
    lowered.rlim_cur = rlim_t(used + 1024 * MB);
    QCOMPARE(::setrlimit(resource, &lowered), 0);

    const Limits limits = MemoryBudget::systemLimits();
    // The process may take more memory between reading its use and this call, so up to 64 MB of
    // the 1024 may be gone.
    QVERIFY2(headroomOf(limits) <= 1024 * MB && headroomOf(limits) > 960 * MB, qPrintable(QString::number(headroomOf(limits))));
    const qint64 budget = MemoryBudget::available();
    // 1024 MB less the margin of 256 MB.
    QVERIFY(budget <= 768 * MB);
    // On a machine short of memory the free memory or the group sets the budget, so the lower
    // bound is the smaller of 700 MB and what those two alone would give.
    QVERIFY(budget >= std::min(700 * MB, MemoryBudget::budgetFrom(Limits{limits.available, limits.groupHeadroom, -1, -1})));
}

// A file is held when its bytes and their index fit, never above a ceiling set for tests.
void TestMemoryBudget::holdingTakesTheFilesBytes()
{
    const qint64 gigabyte = qint64(1) << 30;
    QCOMPARE(MemoryBudget::neededToHold(0), qint64(0));
    QVERIFY(MemoryBudget::neededToHold(gigabyte) > gigabyte);
    // The index must take something, but less than a 1024th of the file: under 1 MB for 1 GB.
    QVERIFY(MemoryBudget::neededToHold(gigabyte) < gigabyte + (gigabyte >> 10));
    QVERIFY(MemoryBudget::fitsInMemory(1 << 20));
    // The ceiling is compared with the file's bytes alone, without the index: 1000 still fits and
    // 1001 does not. Setting -1 takes the ceiling away again.
    MemoryBudget::setCeiling(1000);
    QVERIFY(MemoryBudget::fitsInMemory(1000));
    QVERIFY(!MemoryBudget::fitsInMemory(1001));
    MemoryBudget::setCeiling(-1);
    QVERIFY(MemoryBudget::fitsInMemory(1001));
}

// Threads that each allocate a little, all alive at once, take about their stacks of the
// address space, not 64 MB each besides: a process under a limit of it can start its threads.
void TestMemoryBudget::threadsShareFewArenas()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    QSKIP("the sanitizers allocate through arenas of their own");
#endif
    // Called before any of the test's threads exists, so that their first allocations already
    // follow it.
    MemoryBudget::shareFewArenas();
    const auto addressSpace = [] {
        QFile status("/proc/self/status");
        return status.open(QIODevice::ReadOnly) ? MemoryBudget::fieldInKilobytes(status.readAll(), "VmSize") : -1;
    };
    constexpr int Threads = 16;
    constexpr qint64 Stack = qint64(8) << 20, Arena = qint64(64) << 20;
    // Both barriers count the 16 threads and the test itself. The first holds the measurement
    // until every thread has allocated, the second keeps every thread alive, with its stack and
    // blocks, until the measurement is done.
    std::barrier allocated(Threads + 1), measured(Threads + 1);
    std::vector<std::thread> threads;
    const qint64 before = addressSpace();
    for (int i = 0; i < Threads; ++i) {
        // Allocating all at once, as the counting, writing and searching threads do: a
        // thread that finds an arena taken by another is given one of its own.
        threads.emplace_back([&] {
            std::vector<void *> blocks;
            // Sizes run from 64 to 4159 bytes, and at most 64 blocks are kept, so the blocks
            // themselves hardly count; what could grow is the address space reserved for arenas.
            for (int round = 0; round < 20000; ++round) {
                blocks.push_back(std::malloc(size_t(64 + round % 4096)));
                if (blocks.size() > 64) {
                    std::free(blocks.front());
                    blocks.erase(blocks.begin());
                }
            }
            allocated.arrive_and_wait();
            measured.arrive_and_wait();
            for (void *block : blocks)
                std::free(block);
        });
    }
    allocated.arrive_and_wait();
    const qint64 grown = addressSpace() - before;
    measured.arrive_and_wait();
    // Joined before the check, since a failing QVERIFY2 returns and destroying a joinable
    // std::thread ends the program.
    for (std::thread &thread : threads)
        thread.join();
    // Each thread's stack, four arenas at the most, and room for the rest of the process.
    QVERIFY2(grown < Threads * Stack + 4 * Arena + Arena, qPrintable(QString("%1 MB").arg(grown >> 20)));
}

QTEST_GUILESS_MAIN(TestMemoryBudget)
#include "tst_memorybudget.moc"
