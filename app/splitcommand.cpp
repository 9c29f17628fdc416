/*
 * Drives one TextSession from the command line to an exit status. begin() reads the options and
 * starts the load; from there the session's signals lead on, through textLoaded() to a printed
 * plan or a run, and through runEnded() to the end. What is settled before the event loop runs
 * comes back as begin()'s return value, and what is settled later goes through finish(), which
 * queues the exit once. Messages go to standard error, so that standard output carries just the
 * help or the plan.
 */
#include "app/splitcommand.h"

#include "core/split/partplan.h"
#include "core/text/document.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

const QLatin1String Command("split");

void tell(const QString &message)
{
    std::fprintf(stderr, "lintrel split: %s\n", qUtf8Printable(message));
}

QString quoted(const QString &path)
{
    return u'\'' + path + u'\'';
}

QString causeOf(const FileFailure &failure)
{
    switch (failure.cause) {
    case FileFailure::Cause::System:
        return failure.systemReason;
    case FileFailure::Cause::NotARegularFile:
        return QStringLiteral("not a regular file");
    case FileFailure::Cause::OutOfMemory:
        return QStringLiteral("out of memory");
    }
    return {};
}

QString wordsOf(const FileFailure &failure)
{
    using Kind = FileFailure::Kind;
    const QString path = quoted(failure.path);
    switch (failure.kind) {
    case Kind::CannotOpen:
        // Both values go in with one call, so a path that itself contains %2 is not filled in a
        // second time.
        return QStringLiteral("cannot open %1: %2").arg(path, causeOf(failure));
    case Kind::CannotRead:
        return QStringLiteral("cannot read %1: %2").arg(path, causeOf(failure));
    case Kind::CannotCreate:
        return QStringLiteral("cannot create part %1: %2").arg(path, causeOf(failure));
    case Kind::CannotWrite:
        return QStringLiteral("cannot write part %1: %2").arg(path, causeOf(failure));
    case Kind::ChangedWhileRead:
        return QStringLiteral("%1 changed while it was read").arg(path);
    case Kind::ChangedOnDisk:
        return QStringLiteral("%1 changed on disk since it was opened").arg(path);
    case Kind::ChangedWhileSplit:
        return QStringLiteral("%1 changed while it was split").arg(path);
    case Kind::OutOfMemory:
        return QStringLiteral("out of memory");
    }
    // Reached by no named kind. The switch has no default, so that a compiler that checks enums
    // can point out a kind added later without words.
    return {};
}

// Parts replacing a name are the parts' business; a changed or unreadable text is the input's.
int statusOf(const FileFailure &failure)
{
    using Kind = FileFailure::Kind;
    // These three kinds give 3, the other five 1. Only runEnded() asks: running out of memory
    // before a run, while loading or planning, is Refused whatever its kind.
    const bool part = failure.kind == Kind::CannotCreate || failure.kind == Kind::CannotWrite
        || failure.kind == Kind::OutOfMemory;
    return part ? SplitCommand::PartNotWritten : SplitCommand::Refused;
}

// Compares exactly, case included: "Part" is no scheme and gives nullopt, which readChoice()
// refuses.
std::optional<NamingScheme> schemeNamed(const QString &name)
{
    if (name == u"original")
        return NamingScheme::OriginalNamePartIndex;
    if (name == u"part")
        return NamingScheme::PartIndex;
    if (name == u"index")
        return NamingScheme::Index;
    return std::nullopt;
}

} // namespace

// What `lintrel split` takes, as its help tells it.
struct SplitCommand::CommandGrammar
{
    CommandGrammar();

    QCommandLineParser parser;
    // parse() does not act on any option by itself, unlike process(), so SplitCommand::parse()
    // looks for this one and prints the text.
    const QCommandLineOption help{QStringList{"h", "help"}, QStringLiteral("Shows these options.")};
    // With the smallest count as its default, value() has a number even when the option is not
    // given, and readChoice() needs no case for that.
    const QCommandLineOption parts{QStringList{"n", "parts"},
                                   QStringLiteral("The number of parts, from %1 (default %1).").arg(PartPlan::FewestParts),
                                   QStringLiteral("N"), QString::number(PartPlan::FewestParts)};
    const QCommandLineOption naming{
        QStringList{"naming"},
        QStringLiteral("How parts are named, for a FILE novel.txt: original (novelPart1.txt), part "
                       "(Part1.txt, the default) or index (1.txt)."),
        QStringLiteral("SCHEME"), QStringLiteral("part")};
    // Has no default value here: readChoice() asks isSet() and puts in the current folder.
    const QCommandLineOption output{QStringList{"o", "output"},
                                    QStringLiteral("The folder the parts go to (default: the current one)."),
                                    QStringLiteral("FOLDER")};
    const QCommandLineOption plan{
        QStringList{"plan"},
        QStringLiteral("Writes nothing: prints each part's file name, first line, line count and bytes, "
                       "one part a line, tab-separated.")};
    const QCommandLineOption quiet{QStringList{"q", "quiet"},
                                   QStringLiteral("Tells nothing but what went wrong: no progress, no summary.")};
};

SplitCommand::CommandGrammar::CommandGrammar()
{
    parser.setApplicationDescription(QStringLiteral(
        "Cuts FILE into parts of consecutive lines, as the window's START does: every part but\n"
        "the last takes the whole-number share of the lines, the last the rest too. Each part\n"
        "replaces a file of its name whole, or leaves it as it was."));
    // The options are members with initialisers of their own, so they are complete before this
    // body hands them to the parser.
    parser.addOptions({help, parts, naming, output, plan, quiet});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The text to cut."));
}

bool SplitCommand::isAsked(int argc, char **argv)
{
    // Only the first argument counts, and only when it is exactly this word. A text file called
    // split can still be opened in the window as ./split.
    return argc > 1 && std::strcmp(argv[1], "split") == 0;
}

SplitCommand::SplitCommand(QObject *parent)
    : QObject(parent)
{
    // Connected before begin() can start a load, so no ending of one goes unheard.
    connect(&m_session, &TextSession::loadFinished, this, &SplitCommand::textLoaded);
    connect(&m_session, &TextSession::loadFailed, this, [this](const FileFailure &failure) {
        tell(wordsOf(failure));
        finish(Refused);
    });
    connect(&m_session, &TextSession::runEnded, this, &SplitCommand::runEnded);
    // A stop signal that arrives before the event loop runs waits in the pipe, and interrupt()
    // hears of it once the loop reads there.
    connect(&m_stopSignals, &StopSignals::received, this, &SplitCommand::interrupt);
}

std::optional<int> SplitCommand::begin(const QStringList &arguments)
{
    Options options;
    if (const auto status = parse(arguments, options))
        return status;
    m_choice = options.choice;
    m_planOnly = options.planOnly;
    m_quiet = options.quiet;
    // A failure thrown here is answered by the return value, as no event loop runs yet that
    // finish() could end. A load that fails later is told by loadFailed instead.
    try {
        // Read once from start to end, a text is faster read from its file than copied into
        // memory first: 1 GB into 3 parts took 0.45 s and 20 MB that way, 0.69 s and 870 MB
        // held; into 1000 parts 0.43 s against 1.50 s.
        m_session.load(TextSession::open(options.file), Document::Holding::Never);
    } catch (const Failure &failure) {
        tell(wordsOf(failure.failure()));
        return Refused;
    }
    return std::nullopt;
}

std::optional<int> SplitCommand::parse(const QStringList &arguments, Options &options)
{
    CommandGrammar grammar;
    QStringList own = arguments;
    // The program's name stays in front, since the parser skips the first entry. isAsked() has
    // already found the word at this place.
    own.removeAt(1); // "split": the parser reads what follows it
    if (!grammar.parser.parse(own)) {
        tell(grammar.parser.errorText() + QStringLiteral("\nTry 'lintrel split --help'."));
        return UsageError;
    }
    // Looked at before the files are counted, so that --help works without a FILE. An option the
    // parser does not know has ended in a usage error before this.
    if (grammar.parser.isSet(grammar.help)) {
        QString text = grammar.parser.helpText();
        // The parser knows only the program's name and would leave the command's word out of the
        // usage line.
        text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: lintrel split"));
        std::fputs(qUtf8Printable(text), stdout);
        return Written;
    }
    const QStringList files = grammar.parser.positionalArguments();
    if (files.size() != 1) {
        tell((files.isEmpty() ? QStringLiteral("no FILE given") : QStringLiteral("one FILE only"))
             + QStringLiteral("\nTry 'lintrel split --help'."));
        return UsageError;
    }
    options.file = QFileInfo(files.constFirst()).absoluteFilePath();
    options.planOnly = grammar.parser.isSet(grammar.plan);
    options.quiet = grammar.parser.isSet(grammar.quiet);
    return readChoice(grammar, options.choice);
}

// Values the parser took but the cut refuses: status 1, as the session's refusals.
std::optional<int> SplitCommand::readChoice(const CommandGrammar &grammar, TextSession::SplitChoice &choice)
{
    bool whole = false;
    const QString count = grammar.parser.value(grammar.parts);
    const int partCount = count.toInt(&whole);
    // toInt() clears the flag for an empty value, for "3.5" and for a number too large for an int,
    // such as 3000000000, so none of them passes as a count of 0.
    if (!whole || partCount < PartPlan::FewestParts) {
        tell(QStringLiteral("the number of parts must be a whole number from %1, not %2")
                 .arg(PartPlan::FewestParts)
                 .arg(quoted(count)));
        return Refused;
    }
    const QString name = grammar.parser.value(grammar.naming);
    const auto scheme = schemeNamed(name);
    if (!scheme) {
        tell(QStringLiteral("no naming %1: original, part or index").arg(quoted(name)));
        return Refused;
    }
    // A relative folder is the terminal's, taken against the current one, not the text's.
    const QString folder = grammar.parser.isSet(grammar.output) ? grammar.parser.value(grammar.output) : QDir::currentPath();
    // An empty folder, from -o "", stays empty for the session to refuse; made absolute, it would
    // quietly become the current one. Otherwise "out" given in /tmp becomes /tmp/out, and an
    // absolute path stays as it is.
    choice = {folder.isEmpty() ? folder : QDir::current().absoluteFilePath(folder), partCount, *scheme};
    return std::nullopt;
}

void SplitCommand::textLoaded()
{
    // A stop signal during the load has already queued the exit, but the load may still finish
    // before that exit is handled. Without this check a run would then begin and write parts.
    if (m_over)
        return;
    // refusal() only asks whether the choice can be carried out, while start() also begins the
    // run. An empty answer means no objection.
    const auto refused = m_planOnly ? m_session.refusal(m_choice) : m_session.start(m_choice);
    if (refused) {
        tellRefusal(*refused);
        finish(Refused);
    } else if (m_planOnly) {
        printPlan();
    } else if (!m_quiet) {
        // With --quiet no report is made, and runEnded() takes the null m_report as the sign to
        // print no summary.
        startReport();
    }
}

void SplitCommand::startReport()
{
    const PartNaming naming{m_session.outputFolder(m_choice), m_choice.naming, m_session.path()};
    // Where standard error is a file or a pipe, show() returns at once on every tick, and the
    // closing summary is still printed.
    m_report = std::make_unique<ProgressReport>(naming, m_choice.partCount, ::isatty(STDERR_FILENO) == 1);
    // A few times a second is enough for the eye, and a run of small parts begins thousands.
    m_reportTick.setInterval(100);
    connect(&m_reportTick, &QTimer::timeout, this, [this] { m_report->show(partsWritten()); });
    m_reportTick.start();
}

int SplitCommand::partsWritten() const
{
    const JobProgress::Reading progress = m_session.runProgress();
    // The session counts a part once it is begun: 3 while running means 2 on disk, and 3 after the
    // end means 3. The report reads each file's size only once, so counting the part in hand would
    // fix a half-written size in the total. The floor of 0 covers the time before the first part.
    return int(m_session.isRunning() ? std::max<qint64>(progress.done - 1, 0) : progress.done);
}

void SplitCommand::tellRefusal(TextSession::Refusal refusal)
{
    using Refusal = TextSession::Refusal;
    const QString folder = m_choice.folder;
    switch (refusal) {
    case Refusal::NoSourceFile:
    case Refusal::TooFewParts:
        // Neither can come here: textLoaded() runs only after a file was loaded, and readChoice()
        // has turned down counts below the fewest. A new way to set m_choice must keep that check,
        // since Q_UNREACHABLE() makes arriving here undefined in a release build.
        Q_UNREACHABLE();
        break;
    case Refusal::NoText:
        tell(QStringLiteral("%1 has no lines to split").arg(quoted(m_session.path())));
        break;
    case Refusal::NoFolder:
        tell(QStringLiteral("no output folder given"));
        break;
    case Refusal::FolderMissing:
        // The one refusal covers two cases, told apart here: a path that exists but is a file, and
        // a path where there is nothing.
        tell(QFileInfo::exists(folder) ? QStringLiteral("the output folder %1 is not a folder").arg(quoted(folder))
                                       : QStringLiteral("the output folder %1 does not exist").arg(quoted(folder)));
        break;
    case Refusal::OverwritesSource:
        tell(QStringLiteral("a part would replace the source file %1").arg(quoted(m_session.path())));
        break;
    case Refusal::FileChanged:
        // The refusal itself carries no details, so the document's failure supplies the path and
        // the kind. It is dereferenced unchecked and has to be set whenever this refusal is given.
        tell(wordsOf(*m_session.document().failure()));
        break;
    }
}

// One part a line, its fields apart by tabs, for scripts: name, first line (from 1), lines, bytes.
void SplitCommand::printPlan()
{
    std::optional<QList<TextSession::PlannedPart>> parts;
    try {
        // The whole plan is worked out before its first line is printed, so a failure leaves
        // standard output empty instead of giving a script half a plan.
        parts = m_session.plannedParts(m_choice);
    } catch (const Failure &failure) {
        tell(wordsOf(failure.failure()));
        finish(Refused);
        return;
    }
    for (const TextSession::PlannedPart &part : *parts)
        std::printf("%s\t%lld\t%lld\t%lld\n", qUtf8Printable(part.fileName), part.firstLine + 1, part.lineCount,
                    part.bytes);
    // Output is buffered, so a full disk may show only at the flush; ferror() also remembers a
    // write that failed earlier. Either gives status 3 rather than a success with lines missing.
    finish(std::fflush(stdout) == 0 && !std::ferror(stdout) ? Written : PartNotWritten);
}

void SplitCommand::runEnded(TextSession::Ending ending, const FileFailure &failure)
{
    // Stopped first, so that no late tick draws the bar again over the summary or the message.
    m_reportTick.stop();
    if (m_report && ending != TextSession::Ending::Failed) {
        const bool stopped = ending == TextSession::Ending::Stopped;
        // Only interrupt() stops a run, and it records the signal first, so a stop that was not
        // SIGTERM's was SIGINT's.
        m_report->summarize(partsWritten(), stopped && m_signal == SIGTERM ? QStringLiteral("SIGTERM")
                                                : stopped                  ? QStringLiteral("SIGINT")
                                                                           : QString());
    }
    if (ending == TextSession::Ending::Failed) {
        // The line the bar is on is the message's.
        if (m_report)
            m_report->clear();
        tell(wordsOf(failure));
        finish(statusOf(failure));
        return;
    }
    // A stopped run arrives here too: finish() turns the 0 into the signal's status.
    finish(Written);
}

// As STOP: the part in hand is finished, and the run ends before the next. Before the run,
// nothing has been written yet.
void SplitCommand::interrupt(int signal)
{
    // The first signal decides the status: SIGTERM after SIGINT still ends in 130.
    if (m_signal != 0)
        return;
    m_signal = signal;
    // A running session ends later through runEnded(), which calls finish(); with no run there is
    // nothing to wait for.
    if (m_session.isRunning())
        m_session.stop();
    else
        finish(Written);
}

// A part that failed tells its status over the signal's: what should be on disk is not.
void SplitCommand::finish(int status)
{
    // The first ending wins. A load that fails after a stop signal has ended the command cannot
    // change the status or queue a second exit.
    if (m_over)
        return;
    m_over = true;
    // SIGINT is 2, so 0 becomes 130, while a 3 from a failed part stays 3.
    if (m_signal != 0 && status == Written)
        status = AfterSignal + m_signal;
    // Queued: the session's signal that brought the end is still being handled, and exit()
    // is lost on a loop that has not begun.
    QMetaObject::invokeMethod(this, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}
