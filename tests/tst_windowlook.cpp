#include "ui/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QRadioButton>
#include <QStyle>
#include <QStyleFactory>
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

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
