#include "core/shared/workerthread.h"
#include "core/split/partgate.h"

#include <QTest>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

class TestPartGate : public QObject
{
    Q_OBJECT

private slots:
    void waitEndsAsTheGateIsOpenedOrClosed_data();
    void waitEndsAsTheGateIsOpenedOrClosed();
};

void TestPartGate::waitEndsAsTheGateIsOpenedOrClosed_data()
{
    QTest::addColumn<QString>("acts"); // what the gate is told, in order, after the wait began
    QTest::addColumn<bool>("begins");

    QTest::newRow("opened for the part") << "open 2" << true;
    QTest::newRow("opened for a later part") << "open 3" << true;
    QTest::newRow("opened for the part before, then closed") << "open 1, close" << false;
    // The part in hand begins whatever comes after its start.
    QTest::newRow("opened for the part, then closed") << "open 2, close" << true;
    QTest::newRow("closed") << "close" << false;
}

// A worker waits for part 2 long past the time it waits awake: whatever ends the wait wakes
// it, and the gate then says whether the part begins.
void TestPartGate::waitEndsAsTheGateIsOpenedOrClosed()
{
    QFETCH(QString, acts);
    QFETCH(bool, begins);

    PartGate gate;
    WorkerThread worker;
    std::future<bool> waited = worker.submit([&gate] { return gate.waitFor(2); });
    std::this_thread::sleep_for(20ms);
    QCOMPARE(waited.wait_for(0s), std::future_status::timeout);
    for (const QString &act : acts.split(", ")) {
        if (act == "close")
            gate.close();
        else
            gate.open(act.sliced(5).toInt());
        std::this_thread::sleep_for(20ms);
    }
    QCOMPARE(waited.wait_for(10s), std::future_status::ready);
    QCOMPARE(waited.get(), begins);
    QCOMPARE(gate.neverOpens(2), !begins);
}

QTEST_GUILESS_MAIN(TestPartGate)
#include "tst_partgate.moc"
