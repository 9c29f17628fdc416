#include "windowdriver.h"
#include "ui/window/aboutdialog.h"
#include "ui/window/mainwindow.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QTest>

namespace {

// What the box paints itself, without its background or its children, at the scale given:
// every pixel not transparent is the frame's or the title's.
class OwnPainting
{
public:
    OwnPainting(QWidget *widget, qreal scale)
        : m_image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied)
        , m_scale(scale)
    {
        m_image.setDevicePixelRatio(scale);
        m_image.fill(Qt::transparent);
        widget->render(&m_image, QPoint(), QRegion(), QWidget::RenderFlags());
    }

    // Rows and columns in the image's pixels.
    int height() const { return m_image.height(); }
    int pixels(int logical) const { return qRound(logical * m_scale); }
    bool inked(int x, int y) const { return qAlpha(m_image.pixel(x, y)) > 0; }

    bool anyInked(const QRect &logical) const
    {
        const QRect area = QRect(QPoint(pixels(logical.left()), pixels(logical.top())),
                                 QPoint(pixels(logical.right() + 1) - 1, pixels(logical.bottom() + 1) - 1));
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (inked(x, y))
                    return true;
        return false;
    }

    // Inked pixels in the row between the columns, ends included.
    int inkedInRow(int y, int left, int right) const
    {
        int count = 0;
        for (int x = left; x <= right; ++x)
            count += inked(x, y) ? 1 : 0;
        return count;
    }

private:
    QImage m_image;
    qreal m_scale;
};

// Widgets a user or a screen reader meets: those the program names, and those that take the
// keyboard focus. Qt's own inner widgets are named "qt_...".
bool isControl(const QWidget *widget)
{
    if (widget->objectName().startsWith(QLatin1String("qt_")))
        return false;
    return !widget->objectName().isEmpty() || widget->focusPolicy() != Qt::NoFocus;
}

// The activity panel ends where the bar's own margin begins.
bool reachesTheEnd(const StatusBar *bar)
{
    const QWidget *activity = bar->findChild<QWidget *>("activityPanel");
    return bar->width() - 1 - activity->geometry().right() <= 4;
}

QString nameOf(const QWidget *widget)
{
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

} // namespace

class TestWindowLook : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void designFont();
    void groupBoxTitlesSitInTheirFrames_data();
    void groupBoxTitlesSitInTheirFrames();
    void captionsAreWhole();
    void statusPanelsHoldTheirTexts_data();
    void statusPanelsHoldTheirTexts();
    void longFileNameLeavesTheOtherPanelsWhole();
    void everyControlIsDescribed();

private:
    std::unique_ptr<MainWindow> m_window;
    QString m_style;
};

void TestWindowLook::initTestCase()
{
    m_style = QApplication::style()->name();
}

void TestWindowLook::cleanup()
{
    m_window.reset();
    QApplication::setStyle(m_style);
}

// The window's font is Tahoma wherever Debian's fonts-wine put one, even though fontconfig
// does not know of it.
void TestWindowLook::designFont()
{
    if (!QFile::exists("/usr/share/wine/fonts/tahoma.ttf"))
        QSKIP("fonts-wine is not installed");
    m_window = std::make_unique<MainWindow>();
    QCOMPARE(QFontInfo(m_window->font()).family(), QString("Tahoma"));
    QCOMPARE(m_window->font().pointSize(), 8);
}

void TestWindowLook::groupBoxTitlesSitInTheirFrames_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<qreal>("scale");

    for (const QString &style : {QString("Fusion"), QString("Windows")}) {
        QTest::newRow(qPrintable(style + " at 100%")) << style << 1.0;
        QTest::newRow(qPrintable(style + " at 150%")) << style << 1.5;
    }
}

// Desktops set a box's title into its frame's top line, which stops on either side of it, and
// put the box's contents below the title; the frame crosses none of the controls in the box.
void TestWindowLook::groupBoxTitlesSitInTheirFrames()
{
    QFETCH(QString, style);
    QFETCH(qreal, scale);

    QVERIFY(QStyleFactory::keys().contains(style));
    QApplication::setStyle(style);
    m_window = std::make_unique<MainWindow>();
    for (const char *name : {"optionsBox", "namingBox"}) {
        auto *box = m_window->findChild<QGroupBox *>(name);
        QVERIFY(box);
        const OwnPainting painting(box, scale);

        for (const QWidget *control : box->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            QVERIFY2(!painting.anyInked(control->geometry()), qPrintable(QString("%1 crosses %2").arg(name, nameOf(control))));

        // The top line, where it is plain, well right of the title; the title's columns from
        // the frame's side to the title's end.
        const int lineColumn = painting.pixels(box->width() - 8);
        int line = 0;
        while (line < painting.height() && !painting.inked(lineColumn, line))
            ++line;
        const int titleLeft = painting.pixels(4);
        const int titleRight = painting.pixels(4 + box->fontMetrics().horizontalAdvance(box->title()));
        int titleTop = 0;
        while (titleTop < line && painting.inkedInRow(titleTop, titleLeft, titleRight) == 0)
            ++titleTop;
        int titleBottom = line + 1;
        while (painting.inkedInRow(titleBottom + 1, titleLeft, titleRight) > 0)
            ++titleBottom;
        QVERIFY2(titleTop < line && titleBottom > line + 1,
                 qPrintable(QString("%1: title in rows %2 to %3, line at %4").arg(name).arg(titleTop).arg(titleBottom).arg(line)));
        QVERIFY2(painting.inkedInRow(line, titleLeft, titleRight) < titleRight - titleLeft + 1,
                 qPrintable(QString("%1: the line goes on behind the title").arg(name)));
        QVERIFY2(painting.pixels(box->contentsRect().top()) > titleBottom,
                 qPrintable(QString("%1: contents from %2, title down to %3").arg(name).arg(box->contentsRect().top()).arg(titleBottom)));
    }
    auto *naming = m_window->findChild<QGroupBox *>("namingBox");
    for (const QRadioButton *radio : naming->findChildren<QRadioButton *>())
        QVERIFY2(naming->contentsRect().contains(radio->geometry()), qPrintable(radio->objectName()));
}

// However wide the font draws them, no caption is cut, and the naming buttons keep clear of
// each other.
void TestWindowLook::captionsAreWhole()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    auto *about = m_window->findChild<AboutDialog *>();
    QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    widgets << about->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (auto *button = qobject_cast<QPushButton *>(widget)) {
            QStyleOptionButton option;
            option.initFrom(button);
            option.text = button->text();
            option.icon = button->icon();
            option.iconSize = button->iconSize();
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            const int iconWidth = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const int needed = iconWidth + button->fontMetrics().horizontalAdvance(button->text());
            QVERIFY2(needed <= room.width(), qPrintable(QString("%1: %2 of %3").arg(nameOf(button)).arg(needed).arg(room.width())));
        } else if (qobject_cast<QRadioButton *>(widget) || qobject_cast<QLabel *>(widget)) {
            QVERIFY2(widget->width() >= widget->sizeHint().width(), qPrintable(nameOf(widget)));
        }
    }
    const QStringList naming = {"namePartIndexButton", "partIndexButton", "indexButton"};
    for (qsizetype i = 1; i < naming.size(); ++i) {
        const QRect before = m_window->findChild<QRadioButton *>(naming.at(i - 1))->geometry();
        QVERIFY2(before.right() < m_window->findChild<QRadioButton *>(naming.at(i))->x(), qPrintable(naming.at(i - 1)));
    }
}

void TestWindowLook::statusPanelsHoldTheirTexts_data()
{
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("at start") << QStringList{"", "", "", "%0", ""};
    QTest::newRow("loading") << QStringList{"", "", "", "%0", "Loading the file..."};
    QTest::newRow("cleaning") << QStringList{"", "", "", "%0", "Cleaning text..."};
    QTest::newRow("counting a text left in its file")
        << QStringList{"novel.txt", "Counting... 100%", "8589934592 kbytes", "%0", ""};
    QTest::newRow("splitting a text of a terabyte")
        << QStringList{"novel.txt", "2147483647 Lines", "999999999 kbytes", "%100", "Splitting..."};
    QTest::newRow("more lines than the designed panel holds")
        << QStringList{"novel.txt", "123456789012345 Lines", "8 kbytes", "%0", ""};
}

// Each panel is at least as wide as designed and as its text; the activity panel takes the
// rest of the bar, to its right end.
void TestWindowLook::statusPanelsHoldTheirTexts()
{
    QFETCH(QStringList, texts);

    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    StatusBar *bar = WindowDriver(*m_window).statusBar();
    const QStringList names = {"fileNamePanel", "linesPanel", "sizePanel", "percentPanel", "activityPanel"};
    const QList<int> designed = {300, 100, 100, 50, 50};
    for (int panel = StatusBar::FileName; panel <= StatusBar::Activity; ++panel)
        bar->setPanelText(StatusBar::Panel(panel), texts.at(panel));
    // The bar lays its panels out again as the event loop comes round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(reachesTheEnd(bar));

    int previousRight = -1;
    for (int panel = StatusBar::FileName; panel <= StatusBar::Activity; ++panel) {
        auto *label = bar->findChild<QLabel *>(names.at(panel));
        QVERIFY(label);
        const int textWidth = label->fontMetrics().horizontalAdvance(texts.at(panel));
        QVERIFY2(label->contentsRect().width() - label->indent() >= textWidth,
                 qPrintable(QString("%1: %2 for a text of %3").arg(names.at(panel)).arg(label->contentsRect().width()).arg(textWidth)));
        QVERIFY2(label->width() >= designed.at(panel), qPrintable(names.at(panel)));
        QVERIFY2(label->x() > previousRight, qPrintable(names.at(panel)));
        previousRight = label->geometry().right();
    }
}

// A file name may be longer than the bar: its panel gives way, and shows the whole name in
// its tool tip; the other panels keep their texts whole.
void TestWindowLook::longFileNameLeavesTheOtherPanelsWhole()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    StatusBar *bar = WindowDriver(*m_window).statusBar();
    const QString name = QString("a very long name ").repeated(8) + ".txt";
    bar->setPanelText(StatusBar::FileName, name);
    bar->setPanelText(StatusBar::Lines, "Counting... 100%");
    bar->setPanelText(StatusBar::Activity, "Loading the file...");
    // The bar lays its panels out again as the event loop comes round.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QVERIFY(reachesTheEnd(bar));

    auto *fileName = bar->findChild<QLabel *>("fileNamePanel");
    QVERIFY(fileName->width() >= 300);
    QVERIFY(fileName->width() < fileName->fontMetrics().horizontalAdvance(name));
    QCOMPARE(fileName->toolTip(), name);
    QCOMPARE(bar->panelText(StatusBar::FileName), name);
    for (const char *panel : {"linesPanel", "activityPanel"}) {
        auto *label = bar->findChild<QLabel *>(panel);
        QVERIFY2(label->contentsRect().width() - label->indent() >= label->fontMetrics().horizontalAdvance(label->text()), panel);
    }
}

// Every control has a name a screen reader can give; every button and field has a tool tip,
// which names its key where it has one.
void TestWindowLook::everyControlIsDescribed()
{
    m_window = std::make_unique<MainWindow>();
    auto *about = m_window->findChild<AboutDialog *>();
    QList<QWidget *> widgets = m_window->findChildren<QWidget *>();
    widgets << about->findChildren<QWidget *>();
    QStringList controls;
    for (QWidget *widget : widgets) {
        if (!isControl(widget) || widget == about)
            continue;
        controls << nameOf(widget);
        QVERIFY2(!widget->accessibleName().isEmpty(), qPrintable(nameOf(widget) + " has no accessible name"));
        const bool buttonOrField = qobject_cast<QAbstractButton *>(widget) || qobject_cast<QLineEdit *>(widget)
                                || qobject_cast<QAbstractSpinBox *>(widget);
        QVERIFY2(!buttonOrField || !widget->toolTip().isEmpty(), qPrintable(nameOf(widget) + " has no tool tip"));
    }
    // The walk met the inner widgets that take the focus as well.
    QVERIFY2(controls.contains("documentView"), qPrintable(controls.join(", ")));
    for (const char *panel : {"fileNamePanel", "linesPanel", "sizePanel", "percentPanel", "activityPanel", "progressBar"})
        QVERIFY2(controls.contains(panel), panel);

    const QList<QPair<QString, QString>> keys = {{"openTextButton", "Ctrl+O"}, {"closeTextButton", "Ctrl+W"},
                                                 {"aboutButton", "F1"}, {"browse", "Alt+Down"},
                                                 {"folderField", "Alt+Down"}, {"okButton", "Enter"}};
    for (const auto &[name, key] : keys) {
        QWidget *widget = name == "okButton" ? about->findChild<QWidget *>(name) : m_window->findChild<QWidget *>(name);
        QVERIFY2(widget->toolTip().contains(key), qPrintable(name + ": " + widget->toolTip()));
    }
}

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
