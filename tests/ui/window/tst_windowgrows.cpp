#include "windowdriver.h"
#include "ui/editor/documentview.h"
#include "ui/window/mainwindow.h"

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTest>

namespace {

constexpr QSize Designed(674, 471);

// The controls directly on the window, as the window lays them out, and where each was
// designed at the designed size.
struct Control
{
    const char *name;
    QRect designed;
};

constexpr Control Controls[] = {
    {"openTextButton", {8, 8, 89, 30}},    {"closeTextButton", {104, 8, 89, 30}},
    {"findButton", {434, 8, 113, 30}},     {"goToLineButton", {553, 8, 113, 30}},
    {"folderField", {8, 44, 577, 21}},     {"openFolderButton", {591, 42, 75, 25}},
    {"textView", {8, 73, 658, 248}},       {"optionsBox", {8, 327, 658, 66}},
    {"progressBar", {8, 399, 658, 17}},    {"aboutButton", {8, 417, 30, 30}},
    {"startButton", {434, 417, 113, 30}},  {"stopButton", {553, 417, 113, 30}},
    {"statusBar", {0, 449, 674, 22}},
};

QString overlapText(const QWidget *a, const QWidget *b)
{
    return QStringLiteral("%1 overlaps %2").arg(a->objectName(), b->objectName());
}

} // namespace

class TestWindowGrows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cannotBeMadeSmaller();
    void controlsFollowTheEdges_data();
    void controlsFollowTheEdges();
    void maximised();

private:
    // Every control of the window inside it and clear of the others, the options' inside
    // their group, at the window's size now.
    void checkNothingOverlapsOrIsCut();

    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<WindowDriver> m_driver;
};

void TestWindowGrows::initTestCase()
{
    QCoreApplication::setApplicationName("Lintrel");
}

void TestWindowGrows::init()
{
    m_window = std::make_unique<MainWindow>();
    m_driver = std::make_unique<WindowDriver>(*m_window);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestWindowGrows::cleanup()
{
    m_driver.reset();
    m_window.reset();
}

void TestWindowGrows::checkNothingOverlapsOrIsCut()
{
    QList<QWidget *> shown;
    for (const Control &control : Controls)
        shown << m_window->findChild<QWidget *>(control.name);
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QVERIFY2(m_window->rect().contains(shown.at(i)->geometry()), qPrintable(shown.at(i)->objectName()));
        for (qsizetype j = i + 1; j < shown.size(); ++j)
            QVERIFY2(!shown.at(i)->geometry().intersects(shown.at(j)->geometry()),
                     qPrintable(overlapText(shown.at(i), shown.at(j))));
    }
    auto *options = m_window->findChild<QWidget *>("optionsBox");
    auto *naming = m_window->findChild<QWidget *>("namingBox");
    for (const char *name : {"partCountLabel", "partCountBox", "namingBox"})
        QVERIFY2(options->rect().contains(options->findChild<QWidget *>(name)->geometry()), name);
    for (const char *name : {"namePartIndexButton", "partIndexButton", "indexButton"})
        QVERIFY2(naming->rect().contains(naming->findChild<QWidget *>(name)->geometry()), name);
    // The status bar's panels within it, each holding its text.
    for (auto *panel : m_driver->statusBar()->findChildren<QLabel *>()) {
        QVERIFY2(m_driver->statusBar()->rect().contains(panel->geometry()), qPrintable(panel->objectName()));
        if (panel->objectName() != QLatin1String("fileNamePanel"))
            QVERIFY2(panel->width() >= panel->sizeHint().width(), qPrintable(panel->objectName()));
    }
}

void TestWindowGrows::cannotBeMadeSmaller()
{
    QCOMPARE(m_window->size(), Designed);
    QCOMPARE(m_window->minimumSize(), Designed);
    QVERIFY(m_window->windowFlags() & Qt::WindowMaximizeButtonHint);
    m_window->resize(500, 300);
    QCOMPARE(m_window->size(), Designed);
    for (const Control &control : Controls)
        QCOMPARE(m_window->findChild<QWidget *>(control.name)->geometry(), control.designed);
}

void TestWindowGrows::controlsFollowTheEdges_data()
{
    QTest::addColumn<QSize>("size");

    QTest::newRow("designed") << Designed;
    QTest::newRow("wider only") << QSize(1000, 471);
    QTest::newRow("taller only") << QSize(674, 800);
    QTest::newRow("a large screen") << QSize(1600, 1000);
}

// The text takes what the window gains; the controls right of it keep to the right edge,
// those below it to the bottom; the rows across the window take its width.
void TestWindowGrows::controlsFollowTheEdges()
{
    QFETCH(QSize, size);

    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_driver->statusBar()->setPanelText(StatusBar::FileName, "novel.txt");
    m_driver->statusBar()->setPanelText(StatusBar::Activity, "Loading the file...");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto *fileName = m_driver->statusBar()->findChild<QLabel *>("fileNamePanel");
    auto *activity = m_driver->statusBar()->findChild<QLabel *>("activityPanel");
    const int designedFileName = fileName->width();
    const int designedActivity = activity->width();
    m_window->resize(size);
    QCOMPARE(m_window->size(), size);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int wider = size.width() - Designed.width();
    const int taller = size.height() - Designed.height();
    const auto geometry = [this](const char *name) { return m_window->findChild<QWidget *>(name)->geometry(); };

    QCOMPARE(geometry("openTextButton"), QRect(8, 8, 89, 30));
    QCOMPARE(geometry("closeTextButton"), QRect(104, 8, 89, 30));
    QCOMPARE(geometry("findButton"), QRect(434 + wider, 8, 113, 30));
    QCOMPARE(geometry("goToLineButton"), QRect(553 + wider, 8, 113, 30));
    QCOMPARE(geometry("folderField"), QRect(8, 44, 577 + wider, 21));
    QCOMPARE(geometry("openFolderButton"), QRect(591 + wider, 42, 75, 25));
    QCOMPARE(geometry("textView"), QRect(8, 73, 658 + wider, 248 + taller));
    QCOMPARE(geometry("optionsBox"), QRect(8, 327 + taller, 658 + wider, 66));
    QCOMPARE(geometry("progressBar"), QRect(8, 399 + taller, 658 + wider, 17));
    QCOMPARE(geometry("aboutButton"), QRect(8, 417 + taller, 30, 30));
    QCOMPARE(geometry("startButton"), QRect(434 + wider, 417 + taller, 113, 30));
    QCOMPARE(geometry("stopButton"), QRect(553 + wider, 417 + taller, 113, 30));
    QCOMPARE(geometry("statusBar"), QRect(0, 449 + taller, 674 + wider, 22));
    auto *naming = m_window->findChild<QWidget *>("namingBox");
    QCOMPARE(naming->geometry(), QRect(223, 10, 426 + wider, 46));
    QCOMPARE(naming->findChild<QWidget *>("indexButton")->pos(), QPoint(343, 16));

    // The file name's panel is the one that takes the bar's added width.
    QCOMPARE(fileName->width(), designedFileName + wider);
    QCOMPARE(activity->width(), designedActivity);

    // The text shows more of itself, not the same rows spread out.
    m_driver->setText(QString("line\n").repeated(200));
    const QWidget *viewport = m_driver->documentView()->viewport();
    QVERIFY(viewport->width() >= 640 + wider);
    QVERIFY(viewport->height() >= 220 + taller);
    QVERIFY(m_driver->documentView()->shownRows().size() >= std::size_t(10 + taller / 20));
    checkNothingOverlapsOrIsCut();

    // Back to the designed size, every control is back where it was designed.
    m_window->resize(Designed);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    for (const Control &control : Controls)
        QCOMPARE(geometry(control.name), control.designed);
    QCOMPARE(naming->geometry(), QRect(223, 10, 426, 46));
}

void TestWindowGrows::maximised()
{
    // Offscreen's screen of 800 x 800 pixels is smaller than the window at a scale of 1.5,
    // and, having no window manager, it would then give the window less than its least size.
    const QSize screen = m_window->screen()->availableSize();
    if (screen.width() <= Designed.width() || screen.height() <= Designed.height())
        QSKIP("The screen is too small to maximise the window on");
    m_window->showMaximized();
    QTRY_VERIFY(m_window->isMaximized());
    QTRY_VERIFY(m_window->width() > Designed.width() && m_window->height() > Designed.height());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    checkNothingOverlapsOrIsCut();
    const QRect stop = m_window->findChild<QWidget *>("stopButton")->geometry();
    QCOMPARE(stop.right(), m_window->width() - 9);
    QCOMPARE(m_driver->statusBar()->geometry().bottom(), m_window->height() - 1);
}

QTEST_MAIN(TestWindowGrows)
#include "tst_windowgrows.moc"
