/*
 * Stands in for a real window in tests of code that talks to a SplitWindow. A test fills in the
 * plain fields that the getters hand out, lets the code run, then reads what the setters stored.
 * Time and events are simulated: nothing sleeps, and each event pass gives the test a chance to
 * act through its hook.
 */
#pragma once

#include "core/partbuffer.h"
#include "core/splitwindow.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

// A window made of plain data that records what the run shows and does.
class FakeSplitWindow : public SplitWindow
{
public:
    // The view's text, decoded as a loaded file would be.
    void setText(const QByteArray &text);

    QString sourcePath() const override { return source; }
    int lineCount() const override;
    QByteArrayView text() override { return m_text; }
    QByteArrayView lines(int first, int last) override;
    QString folderText() const override { return folder; }
    double partCount() const override { return parts; }
    NamingScheme namingScheme() const override { return scheme; }

    PartBuffer &partBuffer() override { return buffer; }
    bool stopRequested() const override { return stop; }
    void setStopRequested(bool value) override { stop = value; }

    void setProgressMaximum(int maximum) override { progressMaximum = maximum; }
    void setProgressPosition(int position) override { progressPosition = position; }
    void setPercentText(const QString &text) override;
    void setActivityText(const QString &text) override { activity = text; }
    void applyControlSet(ControlSet set) override;

    void processEvents() override;
    // Returns at once, so pauses cost a test no time; the sum tells how long they would have
    // lasted.
    void wait(std::chrono::milliseconds duration) override { waited += duration; }

    // The three kinds of box share one list, which keeps their order; the prefix tells them apart.
    void errorBox(const QString &message) override { boxes << "Error: " + message; }
    void informationBox(const QString &message) override { boxes << "Lintrel: " + message; }
    void doneBox() override { boxes << "Lintrel -Done-: File is splitted successfully!"; }

    QString source;
    QString folder;
    double parts = 2;
    NamingScheme scheme = NamingScheme::PartIndex;
    PartBuffer buffer;
    bool stop = false;

    int progressMaximum = 0;
    int progressPosition = 0;
    QString percent = QStringLiteral("%0");
    QString activity;
    QStringList percentsSeen;
    QList<ControlSet> controlSets;
    QStringList boxes;
    int eventPasses = 0;
    std::chrono::milliseconds waited{0};
    // Runs during the event pass numbered by its argument (from 1), as a click would.
    std::function<void(int)> duringEvents;

private:
    QByteArray m_text;
    // Offsets into m_text, rebuilt with it by setText. Empty until then, so lines needs that call
    // first.
    QList<qsizetype> m_lineStarts;
};
