#pragma once

#include "app/progressreport.h"
#include "app/stopsignals.h"
#include "core/session/textsession.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>

// `lintrel split [OPTIONS] FILE`: the window's cut, driven from a terminal through the same
// session, on a core application (no display is looked for). It maps what the session tells
// to words on standard error and to the exit status.
class SplitCommand : public QObject
{
    Q_OBJECT

public:
    enum ExitStatus {
        Written = 0,
        Refused = 1,       // the text or an option
        UsageError = 2,
        PartNotWritten = 3,
        // 128 and the signal's number, as a shell tells a program it ended: 130 for SIGINT,
        // 143 for SIGTERM.
        AfterSignal = 128,
    };

    // Whether the command line asks for this command rather than the window.
    static bool isAsked(int argc, char **argv);

    explicit SplitCommand(QObject *parent = nullptr);

    // Takes SIGINT and SIGTERM from here on as a stop. Begins with the program's arguments ("lintrel", "split", ...). The exit status when the
    // command is over already (help, a refusal); else the run goes on in the event loop, which
    // is told to exit with the status once it ends.
    std::optional<int> begin(const QStringList &arguments);

private:
    struct Options
    {
        QString file;
        TextSession::SplitChoice choice;
        bool planOnly = false;
        bool quiet = false;
    };

    struct CommandGrammar;
    std::optional<int> parse(const QStringList &arguments, Options &options);
    static std::optional<int> readChoice(const CommandGrammar &grammar, TextSession::SplitChoice &choice);
    void textLoaded();
    void tellRefusal(TextSession::Refusal refusal);
    void printPlan();
    void startReport();
    // The parts on disk: those begun but the one in hand, all of them once the run is over.
    int partsWritten() const;
    void runEnded(TextSession::Ending ending, const FileFailure &failure);
    void interrupt(int signal);
    void finish(int status);

    TextSession m_session;
    TextSession::SplitChoice m_choice;
    bool m_planOnly = false;
    bool m_quiet = false;
    std::unique_ptr<ProgressReport> m_report;
    QTimer m_reportTick;
    int m_signal = 0; // the first SIGINT or SIGTERM received
    bool m_over = false; // once the exit is on its way
    StopSignals m_stopSignals;
};
