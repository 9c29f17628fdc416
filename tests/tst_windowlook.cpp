#include "ui/mainwindow.h"

#include <QFile>
#include <QFontInfo>
#include <QTest>

class TestWindowLook : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void designFont();

private:
    std::unique_ptr<MainWindow> m_window;
};

void TestWindowLook::cleanup()
{
    m_window.reset();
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

QTEST_MAIN(TestWindowLook)
#include "tst_windowlook.moc"
