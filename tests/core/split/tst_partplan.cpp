#include "core/split/partplan.h"

#include <QTest>

#include <vector>

// Which lines each part takes, and the questions the window asks of it, against the parts
// counted out one line at a time: every count of lines and parts up to a few dozen, so that
// empty texts, fewer lines than parts, a remainder and none all come up.
class TestPartPlan : public QObject
{
    Q_OBJECT

private slots:
    void agreesWithLinesCountedOut();
    void emptyText();
};

namespace {

// The part each line goes to: the whole-number share of the lines for each part but the last,
// which takes the rest.
std::vector<int> countedOut(int lines, int parts)
{
    std::vector<int> owner;
    const int share = lines / parts;
    for (int part = 0; part + 1 < parts; ++part)
        owner.insert(owner.end(), share, part);
    owner.resize(lines, parts - 1);
    return owner;
}

} // namespace

void TestPartPlan::agreesWithLinesCountedOut()
{
    for (int lines = 1; lines <= 40; ++lines) {
        for (int parts = 1; parts <= 45; ++parts) {
            const PartPlan plan(lines, parts);
            const std::vector<int> owner = countedOut(lines, parts);
            std::vector<qint64> starts; // of the parts that hold lines
            for (int line = 0; line < lines; ++line) {
                if (line == 0 || owner[line] != owner[line - 1])
                    starts.push_back(line);
            }
            const QByteArray where = QByteArray::number(lines) + " lines, " + QByteArray::number(parts) + " parts";
            for (int part = 0; part < parts; ++part) {
                const qint64 held = std::count(owner.begin(), owner.end(), part);
                QVERIFY2(plan.lineCountOf(part) == held, where + ", part " + QByteArray::number(part));
                if (held > 0)
                    QVERIFY2(owner[plan.firstLine(part)] == part && owner[plan.lastLine(part)] == part, where);
            }
            for (int line = 0; line < lines; ++line) {
                const QByteArray at = where + ", line " + QByteArray::number(line);
                QVERIFY2(plan.partOf(line) == owner[line], at);
                const bool begins = std::find(starts.begin(), starts.end(), line) != starts.end();
                QVERIFY2(plan.partBeginningAt(line) == (begins ? std::optional<int>(owner[line]) : std::nullopt), at);

                const auto after = std::upper_bound(starts.begin(), starts.end(), qint64(line));
                const auto next = after == starts.end() ? std::nullopt : std::optional<qint64>(*after);
                QVERIFY2(plan.nextStart(line, false) == next, at);
                const auto before = std::lower_bound(starts.begin(), starts.end(), qint64(line));
                const auto previous = before == starts.begin() ? std::nullopt : std::optional<qint64>(*(before - 1));
                QVERIFY2(plan.nextStart(line, true) == previous, at);
            }
            QVERIFY(!plan.partBeginningAt(-1) && !plan.partBeginningAt(lines));
        }
    }
}

void TestPartPlan::emptyText()
{
    const PartPlan plan(0, 3);
    QCOMPARE(plan.lineCountOf(2), 0);
    QVERIFY(!plan.partBeginningAt(0));
    QVERIFY(!plan.nextStart(0, false));
    QVERIFY(!plan.nextStart(0, true));
}

QTEST_APPLESS_MAIN(TestPartPlan)
#include "tst_partplan.moc"
