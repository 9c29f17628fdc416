/*
 * Builds the main window, loads a text into its view and runs a split on the window's own thread.
 * A text comes in by the dialog or by a drop; both set File_name and go through loadText, which
 * also readies the count limit and the output folder. BitBtn1Click then hands the window to a
 * SplitRun, which asks for text and settings and reports progress through the SplitWindow
 * overrides. While it runs, processEvents lets STOP and close requests in, and these only set
 * flags that the run and the scope guard act on.
 */
#include "ui/main.h"

#include "core/filesize.h"
#include "core/failure.h"
#include "core/partnames.h"
#include "core/splitrun.h"
#include "core/textdecoder.h"
#include "ui/appearance.h"
#include "ui/filedroptarget.h"
#include "ui/folderfield.h"
#include "ui/messagebox.h"
#include "ui/partcountbox.h"
#include "ui/statusbar.h"
#include "ui/textview.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <new>

namespace {

template <class Widget, class... Args>
Widget *place(QWidget *parent, QRect geometry, const QString &objectName, Args &&...args)
{
    // The parent comes last in the constructor call and owns the widget from then on, so callers
    // never delete what they get back.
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
    // A label designed 92 wide whose hint is 105 becomes 105 wide; with a hint of 80 it stays at
    // 92.
    widget->resize(std::max(widget->width(), widget->sizeHint().width()), widget->height());
    return widget;
}

QPushButton *pictureButton(QWidget *parent, QRect geometry, const QString &name,
                           const QString &caption, const QString &picture)
{
    auto *button = place<QPushButton>(parent, geometry, name, caption);
    button->setIcon(QIcon(QStringLiteral(":/pictures/%1.png").arg(picture)));
    button->setIconSize(QSize(16, 16));
    return button;
}

} // namespace

TForm1::TForm1(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Lintrel 0.5"));
    setWindowIcon(QIcon(QStringLiteral(":/pictures/lintrel.png")));
    setFixedSize(674, 471);
    Appearance::apply(this);
    // The control pointers have no value until this returns, so the steps below must stay after
    // it.
    createControls();
    setTabOrder();
    connectHandlers();
    applyControlSet(ControlSet::Idle);
    Timer1->start();
}

void TForm1::createControls()
{
    BitBtn2 = pictureButton(this, {8, 8, 89, 30}, "BitBtn2", "Open Text", "open-text");
    BitBtn3 = pictureButton(this, {104, 8, 89, 30}, "BitBtn3", "Close Text", "close-text");
    open_folder = place<FolderField>(this, {8, 44, 577, 21}, "open_folder");
    BitBtn4 = pictureButton(this, {591, 42, 75, 25}, "BitBtn4", "Open", "open-folder");
    Text = place<TextView>(this, {8, 73, 658, 248}, "Text");
    // The editor draws text in its own style's font, not in the widget's.
    Text->setFont(font());

    GroupBox2 = place<QGroupBox>(this, {8, 327, 658, 66}, "GroupBox2", "Splitting Options");
    // Positions inside a group box count from the box's own corner: this label at 16, 28 lies at
    // 24, 355 in the window, as GroupBox2 is at 8, 327.
    fitted(place<QLabel>(GroupBox2, {16, 28, 92, 13}, "Label5", "Number of Chunks:"));
    JvSpinEdit1 = place<PartCountBox>(GroupBox2, {113, 24, 88, 21}, "JvSpinEdit1");
    Naming = place<QGroupBox>(GroupBox2, {223, 10, 426, 46}, "Naming", "Naming");
    RadioButton1 = fitted(place<QRadioButton>(Naming, {8, 16, 177, 16}, "RadioButton1",
                                              "Original File Name + Part + Index"));
    RadioButton2 = fitted(place<QRadioButton>(Naming, {216, 16, 113, 16}, "RadioButton2", "Part + Index"));
    RadioButton3 = fitted(place<QRadioButton>(Naming, {343, 16, 66, 16}, "RadioButton3", "Index"));
    RadioButton2->setChecked(true);

    progress1 = place<QProgressBar>(this, {8, 399, 658, 17}, "progress1");
    progress1->setValue(0);
    progress1->setTextVisible(false);
    Button1 = place<QPushButton>(this, {8, 417, 30, 30}, "Button1", "?");
    BitBtn1 = pictureButton(this, {434, 417, 113, 30}, "BitBtn1", "START", "start");
    BitBtn5 = pictureButton(this, {553, 417, 113, 30}, "BitBtn5", "STOP", "stop");
    StatusBar1 = place<StatusBar>(this, {0, 449, 674, 22}, "StatusBar1");
    StatusBar1->setPanelText(StatusBar::Percent, QStringLiteral("%0"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(250);

    OpenDialog1 = new QFileDialog(this, QStringLiteral("Open Text Files"));
    OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
    OpenDialog1->setFileMode(QFileDialog::ExistingFile);
    OpenDialog1->setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
    OpenDialog1->setDefaultSuffix(QStringLiteral("txt"));

    JvDragDrop1 = new FileDropTarget(this);
    JvDragDrop1->setObjectName(QStringLiteral("JvDragDrop1"));
    JvDragDrop1->cover(this, {open_folder});
}

void TForm1::setTabOrder()
{
    const QList<QWidget *> order = {BitBtn2, open_folder, BitBtn1, JvSpinEdit1, RadioButton1,
                                    RadioButton2, RadioButton3, BitBtn3, BitBtn4, BitBtn5,
                                    Button1, Text};
    // Each call links two neighbours, 11 calls for the 12 widgets. They must go from the front of
    // the list to its end, since a later call moves its second widget to follow the first.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
}

void TForm1::connectHandlers()
{
    // Loading rethrows its failures, so the two ways into it, and the start of a run, go through
    // reportingFailures.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { reportingFailures([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { reportingFailures([this] { BitBtn2Click(); }); });
    connect(BitBtn3, &QPushButton::clicked, this, &TForm1::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TForm1::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(open_folder, &FolderField::clicked, this, &TForm1::open_folderClick);
    connect(JvDragDrop1, &FileDropTarget::dropped, this, [this](const QStringList &paths) {
        reportingFailures([this, &paths] { JvDragDrop1Drop(paths); });
    });
}

void TForm1::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    // Moves by the distance between the two centres, frame included. With the screen's centre at
    // 960, 520, the frame's at 400, 300 and the window at 60, 50, it goes to 620, 270. Done on the
    // first show only, so a window shown again stays where the user left it.
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // A run owns the stack below this event: it ends after the part being written, and the
    // window closes once it has.
    if (m_running) {
        stop = true;
        // The scope guard in BitBtn1Click calls close() again when it sees this, and m_running is
        // false by then, so that second close goes through.
        m_closeRequested = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TForm1::BitBtn2Click()
{
    if (OpenDialog1->exec() != QDialog::Accepted || OpenDialog1->selectedFiles().isEmpty())
        return;
    File_name = OpenDialog1->selectedFiles().constFirst();
    if (!QFileInfo(File_name).isFile())
        return;
    loadText(File_name);
}

void TForm1::JvDragDrop1Drop(const QStringList &paths)
{
    File_name = paths.constFirst();
    loadText(File_name);
}

void TForm1::loadText(const QString &path)
{
    Text->setUpdatesEnabled(false);
    const int maximum = progress1->maximum();
    // A range of 0 to 0 makes the bar show a busy state. The old maximum is kept aside because a
    // later run's setValue needs a real range to draw against.
    progress1->setRange(0, 0);
    std::exception_ptr failure;
    try {
        decodeIntoView(path);
    } catch (...) {
        // Held back rather than let through, so that painting, the progress range and the status
        // panels are restored after a failure too. It is thrown again as the last step.
        failure = std::current_exception();
    }
    Text->setUpdatesEnabled(true);
    progress1->setRange(0, maximum);
    JvSpinEdit1->setMaximum(Text->lineCount());
    StatusBar1->setPanelText(StatusBar::FileName, FileNameOf(path));
    // Keeps the slash: "/home/a/b.txt" gives "/home/a/" and "/b.txt" gives "/". A bare "b.txt" has
    // no slash, so lastIndexOf gives -1, the folder is empty and the current directory stays as it
    // was.
    const QString folder = path.first(path.lastIndexOf(u'/') + 1);
    if (!folder.isEmpty())
        QDir::setCurrent(folder);
    // The root keeps its "/"; any other folder loses its trailing one.
    open_folder->setStartFolder(folder.size() > 1 ? folder.chopped(1) : folder);
    StatusBar1->setPanelText(StatusBar::Activity, QString());
    if (failure)
        std::rethrow_exception(failure);
}

void TForm1::decodeIntoView(const QString &path)
{
    StatusBar1->setPanelText(StatusBar::Activity, QStringLiteral("Cleaning text..."));
    Text->clearText();
    StatusBar1->setPanelText(StatusBar::Activity, QStringLiteral("Loading the file..."));
    try {
        Text->replaceText([&path](TextSink &sink) { TextDecoder::decodeFile(path, sink); });
    } catch (const std::bad_alloc &) {
        // Running out of memory becomes a message the user can read; other exceptions pass through
        // unchanged to loadText.
        throw Failure(QStringLiteral("Text exceeds memo capacity"));
    }
}

void TForm1::BitBtn3Click()
{
    if (Text->lineCount() == 0 || File_name.isEmpty())
        return;
    File_name.clear();
    Text->clearText();
    // Timer1Timer returns early while there are no lines, so it would leave the old line count and
    // size standing. The percent panel belongs to the run and is not touched.
    for (auto panel : {StatusBar::FileName, StatusBar::Lines, StatusBar::Size, StatusBar::Activity})
        StatusBar1->setPanelText(panel, QString());
}

void TForm1::BitBtn4Click()
{
    const QString folder = open_folder->text();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return;
    // A relative path is taken from the current directory, which loadText sets to the text's
    // folder, so it is made absolute before it becomes a URL.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath()));
}

void TForm1::open_folderClick()
{
    // Only the placeholder is cleared; a click on a folder already chosen keeps it.
    if (open_folder->text() == FolderField::Placeholder)
        open_folder->clear();
}

void TForm1::reportingFailures(const std::function<void()> &handler)
{
    // Exceptions must not cross Qt's event loop: a failure ends the handler here.
    try {
        handler();
    } catch (const std::exception &failure) {
        // Only std::exception and types derived from it are caught, so whatever a handler throws
        // must derive from it.
        MessageBox::show(this, MessageBox::Kind::ErrorReport, QString::fromUtf8(failure.what()));
    }
}

void TForm1::BitBtn1Click()
{
    // The text must not change under a run: drops wait until it is over.
    m_running = true;
    JvDragDrop1->setEnabled(false);
    // The guard also runs when run() throws. It clears m_running before calling close(), or
    // closeEvent would refuse the close once more.
    const auto finish = qScopeGuard([this] {
        m_running = false;
        JvDragDrop1->setEnabled(true);
        if (m_closeRequested)
            close();
    });
    SplitRun(*this).run();
}

void TForm1::BitBtn5Click()
{
    // This click arrives while the run is still on the stack below, so it can only leave a flag
    // for the run to read through stopRequested().
    stop = true;
}

void TForm1::Button1Click()
{
    if (Form2)
        Form2->exec();
}

void TForm1::Timer1Timer()
{
    const int lines = Text->lineCount();
    // Without text the panels are left alone, so those emptied by BitBtn3Click stay empty.
    if (lines == 0)
        return;
    StatusBar1->setPanelText(StatusBar::Lines, QString::number(lines) + QLatin1String(" Lines"));
    StatusBar1->setPanelText(StatusBar::Size,
                             QString::number(FileSizeOf(File_name) / 1024) + QLatin1String(" kbytes"));
}

int TForm1::lineCount() const
{
    return Text->lineCount();
}

QByteArrayView TForm1::text()
{
    // The returned view owns no bytes: it is good only while the text stays unchanged, which the
    // locked controls and the disabled drop target see to during a run.
    return Text->allText();
}

QByteArrayView TForm1::lines(int first, int last)
{
    return Text->lineRange(first, last);
}

QString TForm1::folderText() const
{
    return open_folder->text();
}

double TForm1::partCount() const
{
    return JvSpinEdit1->value();
}

NamingScheme TForm1::namingScheme() const
{
    if (RadioButton1->isChecked())
        return NamingScheme::OriginalNamePartIndex;
    if (RadioButton2->isChecked())
        return NamingScheme::PartIndex;
    // Index is what remains when neither of the other two is checked.
    return NamingScheme::Index;
}

void TForm1::setProgressMaximum(int maximum)
{
    progress1->setMaximum(maximum);
}

void TForm1::setProgressPosition(int position)
{
    progress1->setValue(position);
}

void TForm1::setPercentText(const QString &text)
{
    StatusBar1->setPanelText(StatusBar::Percent, text);
}

void TForm1::setActivityText(const QString &text)
{
    StatusBar1->setPanelText(StatusBar::Activity, text);
}

void TForm1::applyControlSet(ControlSet set)
{
    const bool running = set == ControlSet::Running;
    BitBtn5->setEnabled(running);
    // Disabling GroupBox2 disables the count box and the naming buttons inside it. BitBtn4 is not
    // in the list and stays usable during a run, as it only opens a folder. Drops are switched off
    // separately, in BitBtn1Click.
    const QList<QWidget *> idleOnly = {BitBtn1, GroupBox2, BitBtn2, BitBtn3, open_folder, Button1, Text};
    for (QWidget *control : idleOnly)
        control->setEnabled(!running);
}

void TForm1::processEvents()
{
    // Handlers run nested inside the split here, so the controls that could change the text or the
    // settings must be disabled before the first call.
    QCoreApplication::processEvents();
}

void TForm1::wait(std::chrono::milliseconds duration)
{
    // Asked for 250 ms, it sleeps 100 under the default limit; a limit of 0 skips the sleep. The
    // window's thread is blocked meanwhile, so the limit also bounds how long a click on STOP
    // waits here.
    if (const auto pause = std::min(duration, pauseLimit); pause.count() > 0)
        QThread::msleep(pause.count());
}

void TForm1::errorBox(const QString &message)
{
    // Shown even when the window is about to close, unlike the two boxes below.
    MessageBox::show(this, MessageBox::Kind::Error, message);
}

void TForm1::informationBox(const QString &message)
{
    // Nobody is left to read it once the window is closing.
    if (!m_closeRequested)
        MessageBox::show(this, MessageBox::Kind::Information, message);
}

void TForm1::doneBox()
{
    if (!m_closeRequested)
        MessageBox::show(this, MessageBox::Kind::Done, QStringLiteral("File is splitted successfully!"));
}
