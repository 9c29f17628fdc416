#include "core/text/documenttext.h"
#include "core/text/edithistory.h"

#include <QList>
#include <QTest>

namespace {

using Edit = EditHistory::Edit;

// One edit as a view makes it: [from, to) replaced by the UTF-8 bytes.
struct Step
{
    qint64 from;
    qint64 to;
    QByteArray bytes;
    Edit edit;
};

// A typed text with its history, no file behind it.
class History
{
public:
    explicit History(const QByteArray &start)
    {
        m_text.replace(0, 0, start);
    }

    void edit(const Step &step)
    {
        const DocumentText::Replaced replaced = m_text.replace(step.from, step.to, step.bytes);
        if (replaced.removed != 0 || replaced.added != 0)
            m_history.add(step.edit, replaced, m_text);
    }
    QString text() const { return m_text.text(0, m_text.size(), nullptr); }
    // The texts each undo gives back, to the first.
    QStringList undoAll()
    {
        QStringList texts;
        while (m_history.isUndoAvailable()) {
            m_history.undo(m_text);
            texts << text();
        }
        return texts;
    }

    DocumentText m_text;
    EditHistory m_history;
};

} // namespace

Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(EditHistory::Change)

class TestEditHistory : public QObject
{
    Q_OBJECT

private slots:
    void runsJoinAsATextBoxJoinsThem_data();
    void runsJoinAsATextBoxJoinsThem();
    void oneStepGroups();
    void markOnUndoneSteps();
};

void TestEditHistory::runsJoinAsATextBoxJoinsThem_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<QList<Step>>("steps");
    // The text after each undo, and where the first undo says it changed the text.
    QTest::addColumn<QStringList>("undone");
    QTest::addColumn<EditHistory::Change>("firstUndo");

    QTest::newRow("typing one character after another")
        << QByteArray("xy") << QList<Step>{{1, 1, "a", Edit::Typing}, {2, 2, "b", Edit::Typing}, {3, 3, "c", Edit::Typing}}
        << QStringList{"xy"} << EditHistory::Change{1, 3, 0};
    QTest::newRow("typing elsewhere begins a step")
        << QByteArray("xy") << QList<Step>{{1, 1, "a", Edit::Typing}, {2, 2, "b", Edit::Typing}, {0, 0, "c", Edit::Typing}}
        << QStringList{"xaby", "xy"} << EditHistory::Change{0, 1, 0};
    QTest::newRow("typing over a selection begins a step")
        << QByteArray("xy") << QList<Step>{{1, 1, "a", Edit::Typing}, {1, 2, "b", Edit::Typing}}
        << QStringList{"xay", "xy"} << EditHistory::Change{1, 1, 1};
    QTest::newRow("Backspace one character after another")
        << QByteArray("abcd") << QList<Step>{{3, 4, "", Edit::DeletingBack}, {2, 3, "", Edit::DeletingBack}}
        << QStringList{"abcd"} << EditHistory::Change{2, 0, 2};
    QTest::newRow("Backspace after a move begins a step")
        << QByteArray("abcd") << QList<Step>{{3, 4, "", Edit::DeletingBack}, {0, 1, "", Edit::DeletingBack}}
        << QStringList{"abc", "abcd"} << EditHistory::Change{0, 0, 1};
    QTest::newRow("Delete at one place")
        << QByteArray("abcd") << QList<Step>{{1, 2, "", Edit::DeletingForward}, {1, 2, "", Edit::DeletingForward}}
        << QStringList{"abcd"} << EditHistory::Change{1, 0, 2};
    QTest::newRow("Delete after a move begins a step")
        << QByteArray("abcd") << QList<Step>{{1, 2, "", Edit::DeletingForward}, {2, 3, "", Edit::DeletingForward}}
        << QStringList{"acd", "abcd"} << EditHistory::Change{2, 0, 1};
    QTest::newRow("Backspace then Delete at the same place")
        << QByteArray("abcd") << QList<Step>{{1, 2, "", Edit::DeletingBack}, {1, 2, "", Edit::DeletingForward}}
        << QStringList{"acd", "abcd"} << EditHistory::Change{1, 0, 1};
    QTest::newRow("typing then Backspace")
        << QByteArray("") << QList<Step>{{0, 0, "a", Edit::Typing}, {0, 1, "", Edit::DeletingBack}}
        << QStringList{"a", ""} << EditHistory::Change{0, 0, 1};
    QTest::newRow("other edits never join")
        << QByteArray("") << QList<Step>{{0, 0, "a", Edit::Other}, {1, 1, "b", Edit::Other}}
        << QStringList{"a", ""} << EditHistory::Change{1, 1, 0};
}

// Each row's edits in turn, then undone to the start: the steps are where a text box puts
// them, and the first undo says where its step lay in the text, the run's whole extent.
void TestEditHistory::runsJoinAsATextBoxJoinsThem()
{
    QFETCH(QByteArray, start);
    QFETCH(QList<Step>, steps);
    QFETCH(QStringList, undone);
    QFETCH(EditHistory::Change, firstUndo);
    History history(start);
    for (const Step &step : steps)
        history.edit(step);
    const QString after = history.text();
    const EditHistory::Change change = history.m_history.undo(history.m_text);
    QCOMPARE(change.position, firstUndo.position);
    QCOMPARE(change.removed, firstUndo.removed);
    QCOMPARE(change.added, firstUndo.added);
    QStringList texts{history.text()};
    texts += history.undoAll();
    QCOMPARE(texts, undone);
    // Redone, every step gives back what it undid.
    while (history.m_history.isRedoAvailable())
        history.m_history.redo(history.m_text);
    QCOMPARE(history.text(), after);
}

// Groups are one step, groups inside them too; a group that changes nothing is no step and
// ends no run; undoing ends a run.
void TestEditHistory::oneStepGroups()
{
    History nested("abcd");
    nested.m_history.editAsOneStep([&] {
        nested.edit({0, 1, "", Edit::Other});
        nested.m_history.editAsOneStep([&] { nested.edit({2, 2, "x", Edit::Typing}); });
        nested.edit({4, 4, "y", Edit::Typing});
    });
    QCOMPARE(nested.text(), QString("bcxdy"));
    QCOMPARE(nested.undoAll(), QStringList{"abcd"});

    History nothing("");
    nothing.edit({0, 0, "a", Edit::Typing});
    nothing.m_history.editAsOneStep([&] { nothing.edit({1, 1, "", Edit::Typing}); });
    nothing.edit({1, 1, "b", Edit::Typing});
    QCOMPARE(nothing.undoAll(), QStringList{""});

    History undoing("");
    undoing.edit({0, 0, "a", Edit::Typing});
    undoing.edit({1, 1, "b", Edit::Typing});
    undoing.m_history.undo(undoing.m_text);
    undoing.m_history.redo(undoing.m_text);
    undoing.edit({2, 2, "c", Edit::Typing});
    QCOMPARE(undoing.undoAll(), (QStringList{"ab", ""}));
}

// A mark set where steps were undone stays reachable when new edits replace the steps after
// it, as it lies before them; redone past, the text is modified.
void TestEditHistory::markOnUndoneSteps()
{
    History history("");
    history.edit({0, 0, "a", Edit::Other});
    history.edit({1, 1, "b", Edit::Other});
    history.m_history.undo(history.m_text);
    history.m_history.markUnmodified();
    QVERIFY(!history.m_history.isModified());
    history.m_history.redo(history.m_text);
    QVERIFY(history.m_history.isModified());
    history.m_history.undo(history.m_text);
    QVERIFY(!history.m_history.isModified());
    history.edit({1, 1, "c", Edit::Other});
    QVERIFY(history.m_history.isModified());
    QVERIFY(!history.m_history.isRedoAvailable());
    history.m_history.undo(history.m_text);
    QCOMPARE(history.text(), QString("a"));
    QVERIFY(!history.m_history.isModified());
    history.m_history.undo(history.m_text);
    QVERIFY(history.m_history.isModified());
}

QTEST_GUILESS_MAIN(TestEditHistory)
#include "tst_edithistory.moc"
