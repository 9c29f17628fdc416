#include "ui/softbreaks.h"

#include <QRandomGenerator>
#include <QStringList>
#include <QTest>

#include <deque>
#include <optional>
#include <string>
#include <vector>

// SoftBreaks follows a document's edits by arithmetic on positions alone. Each edit here is
// made to a plain model too: the document itself, its soft breaks marked bytes that move
// with it, and an editor's undo and redo history holding the bytes each edit took. After
// every edit the two must agree on where the soft breaks are and on every look-up.

namespace {

// How long the random edit runs are; "--steps N" and "--documents N" make them longer.
int g_steps = 1500;
int g_documents = 6;

// A soft break's two bytes in the model, which the text never holds.
constexpr char SoftCr = '<';
constexpr char SoftLf = '>';

// An edit as the editor announces it, just before it makes it.
struct Announcement
{
    bool insertion;
    qint64 position;
    qint64 length;
    bool undoing;

    QString toString() const
    {
        return QString("%1 %2 at %3%4")
            .arg(insertion ? "insert" : "delete")
            .arg(length)
            .arg(position)
            .arg(undoing ? " (undoing)" : "");
    }
};

void announce(SoftBreaks &softBreaks, const Announcement &edit)
{
    if (edit.insertion)
        softBreaks.noteInsertion(edit.position, edit.length, edit.undoing);
    else
        softBreaks.noteDeletion(edit.position, edit.length, edit.undoing);
}

// The document with its soft breaks in it, and its history: an undo takes back the latest
// edit and keeps it for a redo, a new edit drops what could be redone.
class ModelDocument
{
public:
    explicit ModelDocument(std::string bytes) : m_bytes(std::move(bytes)) { }

    const std::string &bytes() const { return m_bytes; }
    qint64 size() const { return qint64(m_bytes.size()); }

    std::vector<qint64> softBreaks() const
    {
        std::vector<qint64> positions;
        for (qint64 at = 0; at < size(); ++at) {
            if (m_bytes[size_t(at)] == SoftCr)
                positions.push_back(at);
        }
        return positions;
    }
    // Between the two bytes of a soft break: no caret is ever there, and no edit starts or
    // ends there.
    bool splitsSoftBreak(qint64 position) const
    {
        return position > 0 && position < size() && m_bytes[size_t(position) - 1] == SoftCr;
    }
    bool isText(qint64 at) const { return m_bytes[size_t(at)] != SoftCr && m_bytes[size_t(at)] != SoftLf; }

    Announcement insert(qint64 position, const std::string &text)
    {
        m_redo.clear();
        m_undo.push_back({true, position, text});
        m_bytes.insert(size_t(position), text);
        return {true, position, qint64(text.size()), false};
    }
    Announcement remove(qint64 position, qint64 length)
    {
        m_redo.clear();
        m_undo.push_back({false, position, m_bytes.substr(size_t(position), size_t(length))});
        m_bytes.erase(size_t(position), size_t(length));
        return {false, position, length, false};
    }
    std::optional<Announcement> undo()
    {
        if (m_undo.empty())
            return std::nullopt;
        const Edit edit = m_undo.back();
        m_undo.pop_back();
        m_redo.push_back(edit);
        // The bytes a deletion took come back as they were, soft breaks and all.
        if (edit.insertion)
            m_bytes.erase(size_t(edit.position), edit.bytes.size());
        else
            m_bytes.insert(size_t(edit.position), edit.bytes);
        return Announcement{!edit.insertion, edit.position, qint64(edit.bytes.size()), true};
    }
    std::optional<Announcement> redo()
    {
        if (m_redo.empty())
            return std::nullopt;
        const Edit edit = m_redo.back();
        m_redo.pop_back();
        m_undo.push_back(edit);
        if (edit.insertion)
            m_bytes.insert(size_t(edit.position), edit.bytes);
        else
            m_bytes.erase(size_t(edit.position), edit.bytes.size());
        return Announcement{edit.insertion, edit.position, qint64(edit.bytes.size()), false};
    }
    void forgetHistory()
    {
        m_undo.clear();
        m_redo.clear();
    }

private:
    struct Edit
    {
        bool insertion;
        qint64 position;
        std::string bytes;
    };

    std::string m_bytes;
    std::vector<Edit> m_undo;
    std::vector<Edit> m_redo;
};

QString listed(const std::vector<qint64> &positions)
{
    QStringList items;
    for (qint64 position : positions)
        items << QString::number(position);
    return "[" + items.join(' ') + "]";
}

// Where the soft breaks and the model part, or nothing.
QString difference(const SoftBreaks &softBreaks, const ModelDocument &model)
{
    std::vector<qint64> positions;
    for (qsizetype i = 0; i < softBreaks.count(); ++i)
        positions.push_back(softBreaks.at(i));
    if (positions != model.softBreaks())
        return QString("soft breaks at %1, not at %2").arg(listed(positions), listed(model.softBreaks()));
    // One sweep through the document counts what lies before each position.
    qsizetype softBreaksBefore = 0;
    qint64 textBefore = 0;
    qint64 unplacedOffset = 0;
    for (qint64 position = 0; position <= model.size(); ++position) {
        // A text offset lies at the first position with that much text before it: before the
        // soft breaks there.
        if (textBefore == unplacedOffset) {
            if (softBreaks.positionOf(textBefore) != position)
                return QString("positionOf(%1) is %2, not %3")
                    .arg(textBefore)
                    .arg(softBreaks.positionOf(textBefore))
                    .arg(position);
            ++unplacedOffset;
        }
        const bool starts = position < model.size() && model.bytes()[size_t(position)] == SoftCr;
        if (softBreaks.startsAt(position) != starts)
            return QString("startsAt(%1) is %2").arg(position).arg(!starts);
        if (softBreaks.countBefore(position) != softBreaksBefore)
            return QString("countBefore(%1) is %2, not %3")
                .arg(position)
                .arg(softBreaks.countBefore(position))
                .arg(softBreaksBefore);
        if (!model.splitsSoftBreak(position) && softBreaks.textOffsetOf(position) != textBefore)
            return QString("textOffsetOf(%1) is %2, not %3")
                .arg(position)
                .arg(softBreaks.textOffsetOf(position))
                .arg(textBefore);
        softBreaksBefore += starts;
        textBefore += position < model.size() && model.isText(position);
    }
    return {};
}

// Edits a model document and the soft breaks of its view alike, and compares them after
// each edit announced.
class EditRun
{
public:
    explicit EditRun(std::string bytes) : m_model(std::move(bytes)) { m_softBreaks.reset(m_model.softBreaks()); }

    const ModelDocument &model() const { return m_model; }

    // The view shows a new document, with no history.
    void load(std::string bytes)
    {
        m_model = ModelDocument(std::move(bytes));
        m_softBreaks.reset(m_model.softBreaks());
        note("new document");
    }
    void insert(qint64 position, const std::string &text) { made(m_model.insert(position, text)); }
    void remove(qint64 position, qint64 length) { made(m_model.remove(position, length)); }
    // Each is false when the history has nothing to undo or redo: the editor announces nothing.
    bool undo()
    {
        const auto edit = m_model.undo();
        if (edit)
            made(*edit);
        return edit.has_value();
    }
    bool redo()
    {
        const auto edit = m_model.redo();
        if (edit)
            made(*edit);
        return edit.has_value();
    }
    void forgetHistory()
    {
        m_model.forgetHistory();
        m_softBreaks.forgetHistory();
        note("history forgotten");
    }

    // Where the two first parted, with the edits that led there; nothing while they agree.
    QString wrong() const { return m_wrong; }

private:
    void made(const Announcement &edit)
    {
        announce(m_softBreaks, edit);
        ++m_edits;
        note(edit.toString());
        if (!m_wrong.isEmpty())
            return;
        if (const QString difference = ::difference(m_softBreaks, m_model); !difference.isEmpty()) {
            const QString document = m_model.size() <= 200
                                         ? QString::fromStdString(m_model.bytes()).replace("\r", "\\r").replace("\n", "\\n")
                                         : "...";
            m_wrong = QString("edit %1: %2\n   after: %3\n   document now: %4")
                          .arg(m_edits)
                          .arg(difference, QStringList(m_log.begin(), m_log.end()).join(" | "), document);
        }
    }
    void note(const QString &step)
    {
        m_log.push_back(step);
        if (m_log.size() > 16)
            m_log.pop_front();
    }

    ModelDocument m_model;
    SoftBreaks m_softBreaks;
    std::deque<QString> m_log;
    int m_edits = 0; // announced so far
    QString m_wrong;
};

// Letters with soft breaks among them: adjacent ones, and ones at either end, included.
std::string randomDocument(QRandomGenerator &random)
{
    std::string bytes;
    const int size = random.bounded(400);
    while (qint64(bytes.size()) < size) {
        if (random.bounded(12) == 0)
            bytes += {SoftCr, SoftLf};
        else
            bytes += char('a' + random.bounded(26));
    }
    return bytes;
}

// A position where a caret can be.
qint64 randomCaret(QRandomGenerator &random, const ModelDocument &model)
{
    qint64 position = random.bounded(model.size() + 1);
    if (model.splitsSoftBreak(position))
        --position;
    return position;
}

// An edit as a user's keys make them: typing and pasting, deleting by character, word or
// selection, Enter where pieces join (the soft break's bytes become the text's break), undo
// and redo, pressed a few times over. A document that has lost its soft breaks gives way to
// a new one, as a view shows a newly loaded text.
void randomEdit(QRandomGenerator &random, EditRun &run)
{
    const ModelDocument &model = run.model();
    if (model.softBreaks().size() < 2 && random.bounded(8) == 0)
        return run.load(randomDocument(random));
    const int pick = random.bounded(1000);
    const bool large = random.bounded(12) == 0;
    if (pick < (model.size() < 60 ? 450 : 300)) {
        std::string text(size_t(1 + random.bounded(large ? 40 : 3)), 'x');
        for (char &byte : text)
            byte = char('a' + random.bounded(26));
        run.insert(randomCaret(random, model), text);
    } else if (pick < 550) {
        const qint64 start = randomCaret(random, model);
        qint64 end = std::min(model.size(), start + 1 + random.bounded(large ? 80 : 3));
        if (model.splitsSoftBreak(end))
            ++end;
        if (end > start)
            run.remove(start, end - start);
    } else if (pick < 600) {
        const std::vector<qint64> softBreaks = model.softBreaks();
        if (softBreaks.empty())
            return;
        const qint64 at = softBreaks[size_t(random.bounded(qsizetype(softBreaks.size())))];
        run.remove(at, SoftBreaks::Size);
        if (random.bounded(2))
            run.insert(at, "\r\n");
    } else if (pick < 750) {
        for (int times = 1 + random.bounded(4); times > 0 && run.undo(); --times) { }
    } else if (pick < 998) {
        for (int times = 1 + random.bounded(4); times > 0 && run.redo(); --times) { }
    } else {
        run.forgetHistory();
    }
}

} // namespace

class TestSoftBreaks : public QObject
{
    Q_OBJECT

private slots:
    void scriptedEdits_data();
    void scriptedEdits();
    void randomEdits();
};

void TestSoftBreaks::scriptedEdits_data()
{
    QTest::addColumn<QByteArray>("document");
    // "i3,2" inserts 2 bytes at 3, "d3,2" deletes 2 at 3, "u" undoes, "r" redoes and "r0"
    // finds nothing to redo.
    QTest::addColumn<QString>("script");

    QTest::newRow("insertions before a soft break move it, after it do not")
        << QByteArray("ab<>cd") << "i2,3 i7,1 u u r r";
    QTest::newRow("deletions that end where one starts or start where one ends take none")
        << QByteArray("ab<>cd") << "d0,2 u d4,2 u d1,1 u";
    QTest::newRow("Enter where pieces join, undone and redone") << QByteArray("ab<>cd<>ef")
                                                                << "d2,2 i2,2 u u r r u u";
    QTest::newRow("adjacent soft breaks deleted with text on both sides, undone")
        << QByteArray("ab<><><>cd") << "d1,8 u d2,4 u";
    QTest::newRow("soft breaks at both ends") << QByteArray("<>ab<>") << "d0,6 u d0,2 d2,2 u u";
    QTest::newRow("a new edit after undos drops the redo history")
        << QByteArray("ab<>cd<>ef") << "d2,2 d4,2 u u i0,1 r0 d3,2 u";
    QTest::newRow("undos of deletions that took none, between those that took some")
        << QByteArray("ab<>cd<>ef") << "d0,1 d1,3 d0,1 d1,3 u u u u";
    QTest::newRow("a deletion undone, redone and undone again") << QByteArray("ab<>cd") << "d1,4 u r u";
}

void TestSoftBreaks::scriptedEdits()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, script);

    EditRun run(document.toStdString());
    for (const QString &step : script.split(' ')) {
        const QStringList numbers = step.mid(1).split(',');
        const qint64 position = numbers.at(0).toLongLong();
        const qint64 length = numbers.size() > 1 ? numbers.at(1).toLongLong() : 0;
        // As in the editor, no edit starts or ends inside a soft break.
        const bool editsWhole = !run.model().splitsSoftBreak(position)
                                && (step.startsWith('i') || !run.model().splitsSoftBreak(position + length));
        if (step.startsWith('i') || step.startsWith('d'))
            QVERIFY2(editsWhole, qPrintable(step));
        if (step.startsWith('i'))
            run.insert(position, std::string(size_t(length), 'x'));
        else if (step.startsWith('d'))
            run.remove(position, length);
        else if (step == "u")
            QVERIFY(run.undo());
        else if (step == "r")
            QVERIFY(run.redo());
        else if (step == "r0")
            QVERIFY(!run.redo());
        else
            QFAIL(qPrintable("unknown step " + step));
        QVERIFY2(run.wrong().isEmpty(), qPrintable(run.wrong()));
    }
}

// Random edits, undos and redos, checked after each; then all undone and redone again, as
// far as the history goes.
void TestSoftBreaks::randomEdits()
{
    for (int document = 0; document < g_documents; ++document) {
        QRandomGenerator random(quint32(2000 + document));
        EditRun run(randomDocument(random));
        for (int step = 0; step < g_steps && run.wrong().isEmpty(); ++step)
            randomEdit(random, run);
        while (run.wrong().isEmpty() && run.undo()) { }
        while (run.wrong().isEmpty() && run.redo()) { }
        QVERIFY2(run.wrong().isEmpty(), qPrintable(QString("document %1: %2").arg(document).arg(run.wrong())));
    }
}

int main(int argc, char **argv)
{
    // "--steps N" and "--documents N" are this test's own; the rest go to Qt Test.
    std::vector<char *> arguments;
    for (int i = 0; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        int *value = argument == "--steps" ? &g_steps : argument == "--documents" ? &g_documents : nullptr;
        if (!value) {
            arguments.push_back(argv[i]);
            continue;
        }
        bool ok = false;
        *value = i + 1 < argc ? QByteArray(argv[++i]).toInt(&ok) : 0;
        if (!ok || *value < 1) {
            qCritical("%s needs a whole number above 0", argument.constData());
            return 2;
        }
    }
    TestSoftBreaks test;
    return QTest::qExec(&test, int(arguments.size()), arguments.data());
}

#include "tst_softbreaks.moc"
