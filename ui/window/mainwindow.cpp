#include "ui/window/mainwindow.h"

#include "core/session/textsession.h"
#include "core/text/document.h"
#include "core/text/filesize.h"
#include "ui/controls/folderfield.h"
#include "ui/controls/messagebox.h"
#include "ui/controls/partcountbox.h"
#include "ui/editor/documentview.h"
#include "ui/pane/findbar.h"
#include "ui/pane/textview.h"
#include "ui/version.h"
#include "ui/window/aboutdialog.h"
#include "ui/window/appearance.h"
#include "ui/window/filedroptarget.h"
#include "ui/window/folderopener.h"
#include "ui/window/frametitlestyle.h"
#include "ui/window/gotolinedialog.h"
#include "ui/window/growinglayout.h"
#include "ui/window/messages.h"
#include "ui/window/statusbar.h"
#include "ui/window/textfiledialog.h"
#include "ui/window/windowsettings.h"

#include <QAbstractAnimation>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>

#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace {

template <class Widget, class... Args>
Widget *place(QWidget *parent, QRect geometry, const QString &objectName, Args &&...args)
{
    auto *widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setGeometry(geometry);
    widget->setObjectName(objectName);
    return widget;
}

// Captions are never cut: where the font in use is wider than the designed one, the
// control grows to the right by what its caption needs.
template <class Widget>
Widget *fitted(Widget *widget)
{
    widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
    return widget;
}

QPushButton *pictureButton(QWidget *parent, QRect geometry, const QString &name,
                           const QString &caption, const QString &picture)
{
    auto *button = place<QPushButton>(parent, geometry, name, caption);
    button->setIcon(QIcon(QStringLiteral(":/pictures/%1.svg").arg(picture)));
    button->setIconSize(QSize(16, 16));
    return button;
}

// LINTREL_REPORT_FD=N: a benchmark starts the program as `lintrel FILE` is started and times
// from its own clock what the user waits for, which only the window sees happen. Each moment is
// written once to file descriptor N as a line "NAME NANOSECONDS" on CLOCK_MONOTONIC (the clock
// of std::chrono::steady_clock and of QElapsedTimer, shared by every process): "first-screen"
// as the view first paints the rows of a text, "start-available" once the first load ends with
// START enabled. Unset, nothing is connected and nothing is written.
void reportMoments(const QObject *window, const TextSession *session, const DocumentView *view,
                   const QPushButton *startButton)
{
    if (!qEnvironmentVariableIsSet("LINTREL_REPORT_FD"))
        return;
    bool isNumber = false;
    const int descriptor = qEnvironmentVariableIntValue("LINTREL_REPORT_FD", &isNumber);
    if (!isNumber || fcntl(descriptor, F_GETFD) < 0) {
        qWarning("LINTREL_REPORT_FD names no open file descriptor: no moments are reported");
        return;
    }
    const auto write = [descriptor](const char *moment) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        const QByteArray line = QByteArray(moment) + ' '
            + QByteArray::number(qint64(std::chrono::nanoseconds(now).count())) + '\n';
        // One write, so that a reader never sees half a line; a reader gone costs nothing.
        [[maybe_unused]] const ssize_t written = ::write(descriptor, line.constData(), size_t(line.size()));
    };
    auto painted = std::make_shared<QMetaObject::Connection>();
    *painted = QObject::connect(view, &DocumentView::rowsPainted, window, [view, painted, write] {
        if (view->document() && view->document()->size() > 0) {
            QObject::disconnect(*painted);
            write("first-screen");
        }
    });
    // Connected after the window's own handler, which enables START.
    auto loaded = std::make_shared<QMetaObject::Connection>();
    *loaded = QObject::connect(session, &TextSession::loadFinished, window, [startButton, loaded, write] {
        QObject::disconnect(*loaded);
        if (startButton->isEnabled())
            write("start-available");
    });
}

constexpr QSize DesignedSize(674, 471);

constexpr char StartToolTip[] = "Cut the text into parts and write them to the output folder";

// What a screen reader calls each control, and what its tool tip says, with its key if any.
struct Description
{
    const char *objectName;
    const char *accessibleName;
    const char *toolTip;
};

constexpr Description Descriptions[] = {
    {"openTextButton", "Open Text", "Open a text file to split (Ctrl+O)"},
    {"closeTextButton", "Close Text", "Close the text (Ctrl+W)"},
    {"findButton", "Find", "Find a text in the text (Ctrl+F; F3: next, Shift+F3: previous)"},
    {"goToLineButton", "Go to Line", "Go to a line by its number (Ctrl+G)"},
    {"folderField", "Output folder",
     "The folder the parts are written to: type it, drop it here or browse for it (Alt+Down)"},
    {"openFolderButton", "Open the output folder", "Show the output folder in the file manager"},
    // A tip would cover the text being read.
    {"textView", "Text", nullptr},
    {"optionsBox", "Splitting Options", nullptr},
    {"partCountLabel", "Number of Chunks:", nullptr},
    {"partCountBox", "Number of chunks",
     "How many parts to cut the text into: from 2 to its number of lines. The text shows where each part begins "
     "(F8: the next part, Shift+F8: the previous)"},
    {"namingBox", "Naming", nullptr},
    {"namePartIndexButton", "Original File Name + Part + Index",
     "Parts named after the text's file: novel.txt gives novelPart1.txt, novelPart2.txt..."},
    {"partIndexButton", "Part + Index", "Parts named Part1, Part2... with the text file's extension"},
    {"indexButton", "Index", "Parts named 1, 2... with the text file's extension"},
    {"progressBar", "Progress", nullptr},
    {"aboutButton", "About Lintrel", "About Lintrel (F1)"},
    {"startButton", "Start", StartToolTip},
    {"stopButton", "Stop", "Stop the split once the part being written is whole"},
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Lintrel %1").arg(QLatin1String(Version::MajorMinor)));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/lintrel.svg")));
    Appearance::apply(this);
    createControls();
    layOutControls();
    restoreSettings();
    describeControls();
    setTabOrder();
    createShortcuts();
    connectControls();
    reportMoments(this, m_session, m_textView->documentView(), m_startButton);
    updateControls();
    m_statusTimer->start();
}

// What was kept last time, where it still applies; the window's least size and the screen
// bound the size.
void MainWindow::restoreSettings()
{
    m_settings = std::make_unique<WindowSettings>();
    if (const auto scheme = m_settings->namingScheme()) {
        const std::pair<NamingScheme, QRadioButton *> buttons[] = {
            {NamingScheme::OriginalNamePartIndex, m_namePartIndexButton},
            {NamingScheme::PartIndex, m_partIndexButton},
            {NamingScheme::Index, m_indexButton},
        };
        for (const auto &[known, button] : buttons)
            button->setChecked(known == *scheme);
    }
    const QString folder = m_settings->outputFolder();
    m_folderField->setLastFolder(folder);
    if (!folder.isEmpty())
        m_folderField->setText(folder);
    const QSize room = screen() ? screen()->availableSize() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    if (const auto size = m_settings->size(DesignedSize, room))
        resize(*size);
    if (m_settings->isMaximized())
        setWindowState(windowState() | Qt::WindowMaximized);
}

// The size the window has when not maximised, so that it comes back to it from a maximised
// start. The output folder as it is resolved, and only a folder that is there.
void MainWindow::keepSettings()
{
    const QRect normal = isMaximized() ? normalGeometry() : geometry();
    m_settings->setSize(normal.isValid() ? normal.size() : size(), isMaximized());
    const QFileInfo folder(m_session->outputFolder(splitChoice()));
    if (!folder.filePath().isEmpty() && folder.isDir())
        m_settings->setOutputFolder(folder.absoluteFilePath());
    m_settings->setNamingScheme(namingScheme());
}

MainWindow::~MainWindow()
{
    // A run's threads read its snapshot of the text: they end, with the part in hand, before
    // the controls go.
    delete m_session;
    // The controls go after the window's own members: what they say as they go (a count box
    // that loses the focus brings its count within limits) is for nobody.
    for (QObject *control : findChildren<QObject *>())
        control->disconnect(this);
}

// At the designed size every control is where it was designed; a larger window gives its
// room to the text, and the controls around it keep to the edges they belong to.
void MainWindow::layOutControls()
{
    using Growth = GrowingLayout::Growth;
    auto *layout = new GrowingLayout(this, DesignedSize);
    const std::pair<QWidget *, GrowingLayout::Growths> controls[] = {
        {m_openTextButton, Growth::Stays},
        {m_closeTextButton, Growth::Stays},
        {m_findButton, Growth::KeepsRight},
        {m_goToLineButton, Growth::KeepsRight},
        {m_folderField, Growth::Widens},
        {m_openFolderButton, Growth::KeepsRight},
        {m_textView, Growth::Widens | Growth::Heightens},
        {m_optionsBox, Growth::KeepsBottom | Growth::Widens},
        {m_progressBar, Growth::KeepsBottom | Growth::Widens},
        {m_aboutButton, Growth::KeepsBottom},
        {m_startButton, Growth::KeepsBottom | Growth::KeepsRight},
        {m_stopButton, Growth::KeepsBottom | Growth::KeepsRight},
        {m_statusBar, Growth::KeepsBottom | Growth::Widens},
    };
    for (const auto &[control, growth] : controls)
        layout->addWidget(control, growth);
    // The naming group takes the options' added width; its buttons stay at its left.
    auto *options = new GrowingLayout(m_optionsBox, m_optionsBox->size());
    for (QWidget *control : m_optionsBox->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        options->addWidget(control, control->objectName() == QLatin1String("namingBox") ? Growth::Widens : Growth::Stays);
    resize(DesignedSize);
    layout->activate();
}

void MainWindow::createControls()
{
    m_openTextButton = pictureButton(this, {8, 8, 89, 30}, "openTextButton", "Open Text", "open-text");
    m_closeTextButton = pictureButton(this, {104, 8, 89, 30}, "closeTextButton", "Close Text", "close-text");
    // Over START and STOP, in the top row's free end: finding is of the text, as opening is.
    m_findButton = pictureButton(this, {434, 8, 113, 30}, "findButton", "Find...", "find");
    m_goToLineButton = pictureButton(this, {553, 8, 113, 30}, "goToLineButton", "Go to Line...", "go-to-line");
    m_folderField = place<FolderField>(this, {8, 44, 577, 21}, "folderField");
    m_openFolderButton = pictureButton(this, {591, 42, 75, 25}, "openFolderButton", "Open", "open-folder");
    m_textView = place<TextView>(this, {8, 73, 658, 248}, "textView");

    m_optionsBox = place<QGroupBox>(this, {8, 327, 658, 66}, "optionsBox", "Splitting Options");
    fitted(place<QLabel>(m_optionsBox, {16, 28, 92, 13}, "partCountLabel", "Number of Chunks:"));
    m_partCountBox = place<PartCountBox>(m_optionsBox, {113, 24, 88, 21}, "partCountBox");
    auto *namingBox = place<QGroupBox>(m_optionsBox, {223, 10, 426, 46}, "namingBox", "Naming");
    FrameTitleStyle::applyTo(m_optionsBox);
    FrameTitleStyle::applyTo(namingBox);
    m_namePartIndexButton = fitted(place<QRadioButton>(namingBox, {8, 16, 177, 16}, "namePartIndexButton",
                                                       "Original File Name + Part + Index"));
    m_partIndexButton = fitted(place<QRadioButton>(namingBox, {216, 16, 113, 16}, "partIndexButton", "Part + Index"));
    m_indexButton = fitted(place<QRadioButton>(namingBox, {343, 16, 66, 16}, "indexButton", "Index"));
    m_partIndexButton->setChecked(true);

    m_progressBar = place<QProgressBar>(this, {8, 399, 658, 17}, "progressBar");
    m_progressBar->setValue(0);
    m_progressBar->setTextVisible(false);
    m_progressTick = new QTimer(this);
    m_progressTick->setObjectName(QStringLiteral("progressTick"));
    m_progressTick->setInterval(16);
    m_aboutButton = place<QPushButton>(this, {8, 417, 30, 30}, "aboutButton", "?");
    m_startButton = pictureButton(this, {434, 417, 113, 30}, "startButton", "START", "start");
    m_stopButton = pictureButton(this, {553, 417, 113, 30}, "stopButton", "STOP", "stop");
    m_statusBar = place<StatusBar>(this, {0, 449, 674, 22}, "statusBar");
    m_statusBar->setDesignedWidth(DesignedSize.width());
    m_statusBar->setPanelText(StatusBar::Percent, QStringLiteral("%0"));

    m_statusTimer = new QTimer(this);
    m_statusTimer->setObjectName(QStringLiteral("statusTimer"));
    m_statusTimer->setInterval(250);

    m_dropTarget = new FileDropTarget(this);
    m_dropTarget->setObjectName(QStringLiteral("dropTarget"));
    m_dropTarget->cover(this, {m_folderField});

    m_aboutDialog = new AboutDialog(this);
    m_folderOpener = new FolderOpener(this);
    m_folderOpener->setObjectName(QStringLiteral("folderOpener"));
    m_session = new TextSession(this);
    showText();
}

// A control that hands its focus to an inner widget names that one too: it is the one a
// screen reader meets.
void MainWindow::describeControls()
{
    for (const Description &description : Descriptions) {
        auto *control = findChild<QWidget *>(QLatin1String(description.objectName));
        Q_ASSERT(control);
        const QString name = QLatin1String(description.accessibleName);
        control->setAccessibleName(name);
        if (QWidget *inner = control->focusProxy())
            inner->setAccessibleName(name);
        if (description.toolTip)
            control->setToolTip(QLatin1String(description.toolTip));
    }
}

void MainWindow::setTabOrder()
{
    const QList<QWidget *> order = {m_openTextButton, m_folderField, m_startButton, m_partCountBox,
                                    m_namePartIndexButton, m_partIndexButton, m_indexButton,
                                    m_closeTextButton, m_openFolderButton, m_stopButton,
                                    m_aboutButton, m_findButton, m_goToLineButton, m_textView};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

// Each key clicks its button, and so does nothing while the button is unavailable.
void MainWindow::createShortcuts()
{
    const std::pair<QKeySequence, QPushButton *> keys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_O), m_openTextButton},
        {QKeySequence(Qt::CTRL | Qt::Key_W), m_closeTextButton},
        {QKeySequence(Qt::Key_F1), m_aboutButton},
        {QKeySequence(Qt::CTRL | Qt::Key_F), m_findButton},
        {QKeySequence(Qt::CTRL | Qt::Key_G), m_goToLineButton},
    };
    for (const auto &[key, button] : keys) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
    // Keys of the text alone, with no button: they do nothing while the text is locked.
    const std::pair<QKeySequence, std::function<void()>> textKeys[] = {
        {QKeySequence(Qt::Key_F3), [this] { m_textView->findNext(false); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F3), [this] { m_textView->findNext(true); }},
        {QKeySequence(Qt::Key_F8), [this] { m_textView->goToPartStart(false); }},
        {QKeySequence(Qt::SHIFT | Qt::Key_F8), [this] { m_textView->goToPartStart(true); }},
    };
    for (const auto &[key, action] : textKeys) {
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, this, [this, action] {
            if (m_textView->isEnabled())
                action();
        });
    }
}

void MainWindow::connectControls()
{
    connect(m_openTextButton, &QPushButton::clicked, this, [this] { reportingFailures([this] { openText(); }); });
    connect(m_closeTextButton, &QPushButton::clicked, this, &MainWindow::closeText);
    connect(m_dropTarget, &FileDropTarget::dropped, this, &MainWindow::openFiles);
    connect(m_openFolderButton, &QPushButton::clicked, this, &MainWindow::openOutputFolder);
    connect(m_startButton, &QPushButton::clicked, this, [this] { reportingFailures([this] { startSplit(); }); });
    connect(m_stopButton, &QPushButton::clicked, this, [this] { m_session->stop(); });
    connect(m_aboutButton, &QPushButton::clicked, this, &MainWindow::showAbout);
    connect(m_findButton, &QPushButton::clicked, m_textView, &TextView::openFindBar);
    connect(m_goToLineButton, &QPushButton::clicked, this, &MainWindow::goToLine);
    connect(m_textView, &TextView::reloadRequested, this,
            [this] { reportingFailures([this] { loadText(m_session->path()); }); });
    connect(m_partCountBox, &PartCountBox::valueChanged, this, &MainWindow::updatePartMarks);
    for (QRadioButton *scheme : {m_namePartIndexButton, m_partIndexButton, m_indexButton})
        connect(scheme, &QRadioButton::toggled, this, &MainWindow::updatePartMarks);
    connect(m_statusTimer, &QTimer::timeout, this, &MainWindow::refreshStatus);
    connect(m_progressTick, &QTimer::timeout, this, &MainWindow::showProgress);
    connect(m_session, &TextSession::textReplaced, this, &MainWindow::showText);
    connect(m_session, &TextSession::loadFinished, this, [this] { finishLoad(QString()); });
    connect(m_session, &TextSession::loadFailed, this,
            [this](const FileFailure &failure) { finishLoad(Messages::failure(failure)); });
    connect(m_session, &TextSession::textFailed, this, &MainWindow::textFailed);
    // The marks follow the lines as they are typed, not a status refresh later.
    connect(m_session, &TextSession::textEdited, this, &MainWindow::updatePartMarks);
    connect(m_session, &TextSession::partStarted, this, &MainWindow::showPartStarted);
    connect(m_session, &TextSession::runEnded, this, &MainWindow::endRun);
    connect(m_folderOpener, &FolderOpener::failed, this,
            [this](const QString &message) { MessageBox::show(this, MessageBox::Kind::Error, message); });
}

// What may be used while a run is going on: nothing that changes the text or the run's
// settings under it, though the text is still read, searched and copied from (the run reads
// its own snapshot of it). While a text is read, it is looked at (it may take a minute for
// tens of gigabytes) and may be closed or given up for another, but not split before its
// lines are all counted; nor once its file has changed under it.
void MainWindow::updateControls()
{
    const bool running = m_session->isRunning();
    const bool unsplittable = m_session->document().failure().has_value();
    m_stopButton->setEnabled(running);
    m_startButton->setEnabled(!running && !m_session->isLoading() && !unsplittable);
    m_startButton->setToolTip(unsplittable ? QStringLiteral("The text's file changed on disk since it was opened: "
                                                            "reload it to split it")
                                           : QLatin1String(StartToolTip));
    const QList<QWidget *> lockedByRuns = {m_openTextButton, m_closeTextButton, m_optionsBox, m_folderField,
                                           m_aboutButton};
    for (QWidget *control : lockedByRuns)
        control->setEnabled(!running);
    m_textView->setReadOnly(running);
    m_dropTarget->setEnabled(!running);
}

void MainWindow::reportingFailures(const std::function<void()> &handler)
{
    // Exceptions must not cross Qt's event loop: a failure ends the handler here.
    try {
        handler();
    } catch (const Failure &failure) {
        MessageBox::show(this, MessageBox::Kind::ErrorReport, Messages::failure(failure.failure()));
    } catch (const std::exception &failure) {
        MessageBox::show(this, MessageBox::Kind::ErrorReport, QString::fromUtf8(failure.what()));
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    const QScreen *screen = this->screen();
    if (!screen || isMaximized())
        return;
    // A window kept as large as the screen keeps its title bar on it, to be moved by.
    const QRect room = screen->availableGeometry();
    QRect frame = frameGeometry();
    frame.moveCenter(room.center());
    move(std::max(frame.left(), room.left()), std::max(frame.top(), room.top()));
}

// Escape stops a run as STOP does, once what has the focus has not taken it for its own
// (the find bar stops a search with it, or closes).
void MainWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && m_session->isRunning()) {
        m_stopButton->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Asked once: the window closes for good when a run it stopped ends.
    if (!m_closeRequested) {
        const bool goOn = m_session->isRunning() ? MessageBox::ask(this, MessageBox::Question::StopAndQuit)
                                                 : mayDiscardChanges();
        if (!goOn) {
            event->ignore();
            return;
        }
        m_closeRequested = true;
    }
    // A run ends after the part in hand, and the window closes once it has (the run may have
    // ended while the question was asked); a text being read is given up at once.
    if (m_session->isRunning()) {
        m_session->stop();
        event->ignore();
        return;
    }
    keepSettings();
    m_session->close();
    QWidget::closeEvent(event);
}

bool MainWindow::mayDiscardChanges()
{
    return !m_session->hasChangesInNoPart() || MessageBox::ask(this, MessageBox::Question::DiscardChanges);
}

void MainWindow::openText()
{
    // A dialog of its own each time. Qt's own dialog completes typed names in a list that is
    // a window of its own: Enter pressed in that list closes the dialog but not the list,
    // which then stays over this window and takes the next click. It goes with its dialog.
    TextFileDialog dialog(this);
    const QString folder = m_settings->openFolder();
    dialog.setDirectory(folder.isEmpty() ? QDir::homePath() : folder);
    if (!m_textFilter.isEmpty())
        dialog.selectNameFilter(m_textFilter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    m_textFilter = dialog.chosenFilter();
    const QString path = dialog.selectedFiles().constFirst();
    m_settings->setOpenFolder(QFileInfo(path).absolutePath());
    if (!QFileInfo(path).isFile())
        return;
    loadText(path);
}

void MainWindow::openFiles(const QStringList &paths)
{
    if (!paths.isEmpty())
        reportingFailures([this, &paths] { loadText(paths.constFirst()); });
}

// The file is opened first, and the text it replaces given up only then, once the user agrees
// to lose its changes: a file that cannot be opened (it throws) leaves the text, its edits and
// undo, the status bar, the part count and the current folder as they were.
void MainWindow::loadText(const QString &path)
{
    TextSession::OpenedFile file = TextSession::open(path);
    if (!mayDiscardChanges())
        return;
    if (!m_session->isLoading())
        m_progressMaximum = m_progressBar->maximum();
    m_progressBar->setRange(0, 0);
    setActivity(QStringLiteral("Cleaning text..."));
    m_session->load(std::move(file));
    if (m_session->isLoading()) {
        setActivity(QStringLiteral("Loading the file..."));
        updateControls();
        m_progressTick->start();
    }
}

// The view shows the session's text as it comes: reading the old one, if it is read, stops.
void MainWindow::showText()
{
    m_textView->hideNotice();
    m_textView->setDocument(&m_session->document());
    updatePartMarks();
}

void MainWindow::textFailed(const FileFailure &failure)
{
    // A text read from its file, which then changed: the text the view would show is no
    // longer the one loaded, and what was typed into it cannot be put back on the file's bytes.
    // It stays to be looked at as far as it can be read, and copied from.
    m_textView->showNotice(MessageBox::errorReportText(Messages::failure(failure))
                               + QStringLiteral(" Its text can no longer be edited or split."),
                           true);
    updatePartMarks();
    updateControls();
}

// The load's closing steps, whether the text was read whole or failed to be.
void MainWindow::finishLoad(const QString &failure)
{
    endBusyProgress();
    m_partCountBox->setMaximum(lineCount());
    m_statusBar->setPanelText(StatusBar::FileName, FileNameOf(m_session->path()));
    const QString folder = m_session->folder();
    // The file's folder is the current one from now on, for the file dialogs: no path of the
    // session's is taken against it.
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
    m_folderField->setStartFolder(folder);
    setActivity(QString());
    updatePartMarks();
    updateControls();
    refreshStatus();
    if (!failure.isEmpty())
        MessageBox::show(this, MessageBox::Kind::ErrorReport, failure);
}

qint64 MainWindow::lineCount() const
{
    return m_session->document().lineCount();
}

// Back to its normal style. The style animates a busy bar with an animation of the bar's own,
// which it stops only when the bar shows progress: an empty bar was redrawn thirty times a
// second for as long as the program ran.
void MainWindow::endBusyProgress()
{
    m_progressTick->stop();
    m_progressBar->setRange(0, m_progressMaximum);
    for (QAbstractAnimation *animation : m_progressBar->findChildren<QAbstractAnimation *>())
        animation->stop();
}

void MainWindow::closeText()
{
    const bool loading = m_session->isLoading();
    if (!m_session->hasTextToClose() || !mayDiscardChanges())
        return;
    m_session->close();
    if (loading) {
        endBusyProgress();
        updateControls();
    }
    for (auto panel : {StatusBar::FileName, StatusBar::Lines, StatusBar::Size, StatusBar::Activity})
        m_statusBar->setPanelText(panel, QString());
}

void MainWindow::openOutputFolder()
{
    const QString folder = m_session->outputFolder(splitChoice());
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    m_folderOpener->open(QFileInfo(folder).absoluteFilePath());
}

TextSession::SplitChoice MainWindow::splitChoice() const
{
    return TextSession::SplitChoice{m_folderField->folder(), m_partCountBox->count(), namingScheme()};
}

NamingScheme MainWindow::namingScheme() const
{
    if (m_namePartIndexButton->isChecked())
        return NamingScheme::OriginalNamePartIndex;
    if (m_partIndexButton->isChecked())
        return NamingScheme::PartIndex;
    return NamingScheme::Index;
}

void MainWindow::startSplit()
{
    if (const auto refusal = m_session->start(splitChoice())) {
        if (*refusal == TextSession::Refusal::FileChanged)
            MessageBox::show(this, MessageBox::Kind::ErrorReport, Messages::failure(*m_session->document().failure()));
        else
            MessageBox::show(this, MessageBox::Kind::Error, Messages::refusal(*refusal));
        return;
    }
    m_progressBar->setMaximum(int(m_session->runProgress().total));
    updateControls();
    m_progressTick->start();
}

void MainWindow::showPartStarted(int, int percent)
{
    setActivity(QStringLiteral("Splitting..."));
    m_statusBar->setPanelText(StatusBar::Percent, u'%' + QString::number(percent));
}

// Whatever a long job has come to, read at one tick: the bar of a run, the lines counted of a
// load. QProgressBar draws itself at once for each new value, and a run of small parts begins
// hundreds a second: moved a frame at most, it spends no time drawing what nobody sees.
void MainWindow::showProgress()
{
    if (m_session->isRunning())
        m_progressBar->setValue(int(m_session->runProgress().done));
    else if (m_session->isLoading())
        m_statusBar->setPanelText(StatusBar::Lines,
                                  QStringLiteral("Counting... %1%").arg(m_session->loadProgress().percent()));
    else
        m_progressTick->stop();
}

// A failed part is reported once the window is back to idle, even to a closing window: a
// part that should be on disk is not. Nobody is left to be told the rest once it is closing;
// the bar shows the last part by the time a box comes.
void MainWindow::endRun(TextSession::Ending ending, const FileFailure &failure)
{
    m_progressBar->setValue(int(m_session->runProgress().done));
    if (!m_closeRequested && ending == TextSession::Ending::Finished)
        MessageBox::show(this, MessageBox::Kind::Done, QStringLiteral("File is splitted successfully!"));
    else if (!m_closeRequested && ending == TextSession::Ending::Stopped)
        MessageBox::show(this, MessageBox::Kind::Information, QStringLiteral("Stopped by user!"));
    m_progressTick->stop();
    m_progressBar->setValue(0);
    m_statusBar->setPanelText(StatusBar::Percent, QStringLiteral("%0"));
    setActivity(QString());
    updateControls();
    if (ending == TextSession::Ending::Failed)
        MessageBox::show(this, MessageBox::Kind::ErrorReport, Messages::failure(failure));
    if (m_closeRequested)
        close();
}

void MainWindow::showAbout()
{
    m_aboutDialog->exec();
}

void MainWindow::goToLine()
{
    GoToLineDialog dialog(this);
    dialog.setLineCount(lineCount());
    const bool accepted = dialog.exec() == QDialog::Accepted;
    // The keys go on to the text: a desktop without a window manager to make this window
    // active again would leave its shortcuts dead.
    activateWindow();
    if (accepted)
        m_textView->goToLine(dialog.line());
}

// Where a run started now would begin each part, by the count the box will hold once left.
void MainWindow::updatePartMarks()
{
    TextSession::SplitChoice choice = splitChoice();
    choice.partCount = int(std::clamp<qint64>(choice.partCount, m_partCountBox->minimum(),
                                              std::max<qint64>(m_partCountBox->minimum(), lineCount())));
    m_textView->setPartMarks(m_session->plan(choice));
}

void MainWindow::refreshStatus()
{
    // A text read from its file is looked after: a change is told as soon as it is seen.
    m_session->checkFile();
    const qint64 lines = lineCount();
    if (m_session->isLoading()) {
        showProgress();
    } else if (lines == 0 && m_session->path().isEmpty()) {
        // No text at all, as at start and after Close Text.
        return;
    } else {
        m_statusBar->setPanelText(StatusBar::Lines, QString::number(lines) + QLatin1String(" Lines"));
        // The limit follows edits; set only when it changes, as setting it brings the value
        // within it, which would undo what the user is typing.
        if (m_partCountBox->maximum() != lines)
            m_partCountBox->setMaximum(lines);
    }
    m_statusBar->setPanelText(StatusBar::Size,
                              QString::number(FileSizeOf(m_session->path()) / 1024) + QLatin1String(" kbytes"));
}

void MainWindow::setActivity(const QString &text)
{
    m_statusBar->setPanelText(StatusBar::Activity, text);
}
